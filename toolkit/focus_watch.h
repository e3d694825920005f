#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace kt {

// Calls onLeave whenever the focus moves from owner, or a widget inside it, to another
// control of the same active window, or drops to none while that window stays active.
// Focus moving to a modal dialog or to another window, and the window's deactivation, do
// not count.
class FocusLeaveWatch : public QObject {
public:
    FocusLeaveWatch(QWidget& owner, std::function<void()> onLeave);

private:
    void FocusChanged(QWidget* old, QWidget* now);

    QWidget& owner_;
    std::function<void()> onLeave_;
};

bool IsInside(const QWidget& owner, const QWidget* widget);

}  // namespace kt
