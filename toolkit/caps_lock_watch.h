#pragma once

#include <QObject>
#include <functional>

class QEvent;
class QWidget;

namespace kt {

// Tells whether Caps Lock seems on, from the keys typed into the watched fields: Qt has no
// portable query of the lock state. A letter whose case disagrees with Shift means it is on,
// one that agrees means it is off; the Caps Lock key itself turns a known state over.
class CapsLockWatch : public QObject {
public:
    // changed: called with the new state whenever it changes.
    CapsLockWatch(QObject* parent, std::function<void(bool)> changed);

    void Watch(QWidget* field);
    bool On() const { return on_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Set(bool on);

    std::function<void(bool)> changed_;
    bool on_ = false;
    bool known_ = false;
};

}  // namespace kt
