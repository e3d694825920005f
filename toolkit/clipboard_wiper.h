#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

namespace kt {

// Takes a copied secret off the clipboard again: when the delay has passed, and when Wipe()
// is called at exit. The clipboard is cleared only while it still holds that very text, so
// whatever the user copied since is never touched. Destroyed at the program's end (with the
// main window), it also gives up whatever else the program still holds on the clipboard
// (GiveUpClipboard), so that the process ends without waiting for a clipboard manager.
class ClipboardWiper : public QObject {
public:
    // Runs the callback once after the delay. Tests give their own clock.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    static constexpr std::chrono::milliseconds kDefaultDelay{30'000};

    explicit ClipboardWiper(QObject* parent = nullptr,
                            std::chrono::milliseconds delay = kDefaultDelay,
                            Scheduler scheduler = {});
    ~ClipboardWiper() override;

    // text has just been put on the clipboard; remove it after the delay.
    void Arm(const std::string& text);
    // A copied value that is no secret: forget any pending wipe.
    void Disarm();
    // Clears the clipboard now if it still holds the armed text.
    void Wipe();

    bool Armed() const { return armed_; }

private:
    void WipeIfCurrent(unsigned generation);

    std::chrono::milliseconds delay_;
    Scheduler scheduler_;
    QString text_;
    bool armed_ = false;
    unsigned generation_ = 0;  // a timer left over from an earlier Arm does nothing
};

}  // namespace kt
