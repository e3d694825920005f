#include "toolkit/clipboard_wiper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <functional>
#include <vector>

#include "toolkit/clipboard.h"

namespace {

// A clock the test turns by hand: Elapse() runs every callback whose delay has passed.
class ManualClock {
public:
    kt::ClipboardWiper::Scheduler Scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            pending_.push_back({now_ + delay, std::move(callback)});
        };
    }

    void Elapse(std::chrono::milliseconds step) {
        now_ += step;
        std::vector<Timer> due;
        std::erase_if(pending_, [&](Timer& timer) {
            if (timer.at > now_)
                return false;
            due.push_back(std::move(timer));
            return true;
        });
        for (Timer& timer : due)
            timer.callback();
    }

private:
    struct Timer {
        std::chrono::milliseconds at;
        std::function<void()> callback;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Timer> pending_;
};

using namespace std::chrono_literals;

QString ClipboardText() {
    return QApplication::clipboard()->text();
}

class ClipboardWiperTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::clipboard()->clear(); }

    void CopySecret(kt::ClipboardWiper& wiper, const std::string& text) {
        kt::SetClipboardSecretText(text);
        wiper.Arm(text);
    }

    ManualClock clock;
};

TEST_F(ClipboardWiperTest, ASecretIsRemovedWhenTheDelayHasPassed) {
    kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
    CopySecret(wiper, "пароль");

    clock.Elapse(29s);
    EXPECT_EQ(ClipboardText(), QStringLiteral("пароль"));
    clock.Elapse(1s);
    EXPECT_TRUE(ClipboardText().isEmpty());
}

TEST_F(ClipboardWiperTest, WhatTheUserCopiedSinceIsNeverTouched) {
    kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
    CopySecret(wiper, "пароль");
    QApplication::clipboard()->setText(QStringLiteral("своё"));

    clock.Elapse(30s);
    EXPECT_EQ(ClipboardText(), QStringLiteral("своё"));
    wiper.Wipe();
    EXPECT_EQ(ClipboardText(), QStringLiteral("своё"));
}

TEST_F(ClipboardWiperTest, ANewerCopyRestartsTheDelayAndTheOldTimerDoesNothing) {
    kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
    CopySecret(wiper, "первый");
    clock.Elapse(20s);
    CopySecret(wiper, "второй");

    clock.Elapse(10s);  // the first timer fires here
    EXPECT_EQ(ClipboardText(), QStringLiteral("второй"));
    clock.Elapse(20s);
    EXPECT_TRUE(ClipboardText().isEmpty());
}

TEST_F(ClipboardWiperTest, APlainValueCopiedAfterASecretStays) {
    kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
    CopySecret(wiper, "пароль");
    kt::SetClipboardSecretText("логин");
    wiper.Disarm();

    clock.Elapse(30s);
    EXPECT_EQ(ClipboardText(), QStringLiteral("логин"));
}

TEST_F(ClipboardWiperTest, ASecretStillOnTheClipboardIsRemovedAtExit) {
    {
        kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
        CopySecret(wiper, "пароль");
    }
    EXPECT_TRUE(ClipboardText().isEmpty());
    clock.Elapse(30s);  // the timer of the destroyed wiper must not reach it
}

// At the program's end (the wiper goes with the main window) the program's last copy leaves
// the clipboard too, secret or not, so that nothing waits to be handed to a clipboard manager.
TEST_F(ClipboardWiperTest, AtTheEndTheProgramsLastCopyLeavesTheClipboard) {
    {
        kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
        kt::SetClipboardSecretText("логин");  // a plain value: no secret to wipe
        wiper.Wipe();
        EXPECT_EQ(ClipboardText(), QStringLiteral("логин"));
    }
    EXPECT_TRUE(ClipboardText().isEmpty());

    {
        kt::ClipboardWiper wiper(nullptr, 30s, clock.Scheduler());
        kt::SetClipboardSecretText("логин");
        QApplication::clipboard()->setText(QStringLiteral("своё"));
    }
    // Copied since: kept, unless the platform tells that this process owns it (X11 does;
    // the headless one does not), and then it is given up as well.
    if (!QApplication::clipboard()->ownsClipboard()) {
        EXPECT_EQ(ClipboardText(), QStringLiteral("своё"));
    }
}

}  // namespace
