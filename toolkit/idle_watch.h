#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kt {

// Calls onIdle once when the program has had no keyboard or mouse input for the interval;
// any key, click, wheel turn or mouse movement over one of its windows starts the wait
// afresh. A zero interval watches nothing.
class IdleWatch : public QObject {
public:
    explicit IdleWatch(std::function<void()> onIdle, QObject* parent = nullptr);
    ~IdleWatch() override;

    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const { return interval_; }
    // Stops watching until Resume (while there is nothing to guard).
    void Pause();
    void Resume();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restart();

    std::function<void()> onIdle_;
    std::chrono::milliseconds interval_{0};
    bool paused_ = false;
    QTimer timer_;
};

}  // namespace kt
