/*
 * Infers the Caps Lock state from key presses seen through an event filter, without consuming
 * them. A typed letter sets the state, the lock key flips it once a letter has made it known, and
 * the callback runs only when the value changes.
 */
#include "toolkit/caps_lock_watch.h"

#include <QKeyEvent>
#include <QWidget>
#include <utility>

namespace kt {

CapsLockWatch::CapsLockWatch(QObject* parent, std::function<void(bool)> changed)
    : QObject(parent), changed_(std::move(changed)) {}

void CapsLockWatch::Watch(QWidget* field) {
    field->installEventFilter(this);
}

bool CapsLockWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == Qt::Key_CapsLock) {
        if (known_)
            Set(!on_);
        return false;
    }
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isLetter() || text[0].isUpper() == text[0].isLower())
        return false;  // no letter, or one without case: says nothing
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    known_ = true;
    // "a" typed with Shift held gives false != true, so the lock is on.
    Set(text[0].isUpper() != shift);
    return false;
}

void CapsLockWatch::Set(bool on) {
    if (on == on_)
        return;
    on_ = on;
    changed_(on_);
}

}  // namespace kt
