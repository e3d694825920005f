/*
 * Arm keeps a copy of the secret and schedules a wipe, which clears the clipboard if its text
 * still equals that copy. Arm and Disarm raise a generation number, so callbacks scheduled before
 * them find a mismatch and do nothing.
 */
#include "toolkit/clipboard_wiper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "toolkit/clipboard.h"
#include "toolkit/text_wipe.h"

namespace kt {

namespace {

ClipboardWiper::Scheduler RealTimer(QObject* context) {
    return [context](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

}  // namespace

ClipboardWiper::ClipboardWiper(QObject* parent, std::chrono::milliseconds delay,
                               Scheduler scheduler)
    : QObject(parent),
      delay_(delay),
      scheduler_(scheduler ? std::move(scheduler) : RealTimer(this)) {}

ClipboardWiper::~ClipboardWiper() {
    // Wipe compares the clipboard's text, so it must run before GiveUpClipboard empties it.
    Wipe();
    GiveUpClipboard();
}

void ClipboardWiper::Arm(const std::string& text) {
    text_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    armed_ = true;
    const unsigned generation = ++generation_;
    // A scheduler supplied by the caller may run the callback after this object is gone; the
    // QPointer is null then.
    QPointer<ClipboardWiper> self(this);
    scheduler_(delay_, [self, generation] {
        if (self)
            self->WipeIfCurrent(generation);
    });
}

void ClipboardWiper::Disarm() {
    armed_ = false;
    ++generation_;
    // The characters go first: clear() alone would only drop this reference to them.
    WipeSharedBuffer(text_);
    text_.clear();
}

void ClipboardWiper::Wipe() {
    if (!armed_)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) {
        // The clipboard's data shares its buffer with this copy: wiped in place, both go.
        const QString current = clipboard->text();
        if (current == text_) {
            WipeSharedBuffer(current);
            clipboard->clear();
        }
    }
    Disarm();
}

void ClipboardWiper::WipeIfCurrent(unsigned generation) {
    if (generation == generation_)
        Wipe();
}

}  // namespace kt
