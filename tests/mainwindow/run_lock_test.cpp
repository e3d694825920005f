#include "mainwindow/run_lock.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// A window that records the steps asked of it and answers from the test's script.
class ScriptedWindow : public RunLock::Window {
public:
    bool Unlocked() const override { return unlocked; }
    bool ModalOpen() const override { return modals > 0; }
    void CloseModal() override {
        steps.push_back("close modal");
        if (modalCloses)
            --modals;
    }
    ViewPlace Place() const override { return place; }
    bool EndRun(bool attended) override {
        steps.push_back(attended ? "end run asking" : "end run unattended");
        if (duringEndRun) {
            auto action = std::move(duringEndRun);
            duringEndRun = nullptr;
            action();
        }
        const bool ended = endRunAnswers.empty() ? true : endRunAnswers.front();
        if (!endRunAnswers.empty())
            endRunAnswers.pop_front();
        return ended;
    }
    void Forget() override { steps.push_back("forget"); }
    UnlockResult Unlock() override {
        steps.push_back("unlock");
        const UnlockResult result = unlockAnswers.front();
        unlockAnswers.pop_front();
        return result;
    }
    void Restore(const ViewPlace& restored) override {
        steps.push_back("restore " + std::to_string(restored.selectedId));
    }
    void EndProgram() override { steps.push_back("end program"); }

    bool unlocked = true;
    int modals = 0;
    bool modalCloses = true;
    ViewPlace place{7, {1, 3}, 1};
    std::deque<bool> endRunAnswers;
    std::deque<UnlockResult> unlockAnswers{UnlockResult::kUnlocked};
    std::function<void()> duringEndRun;
    std::vector<std::string> steps;
};

// Steps asked "later" wait in a queue the test runs by hand, as the event loop would.
class RunLockTest : public testing::Test {
protected:
    void RunLater() {
        while (!later.empty()) {
            auto step = std::move(later.front());
            later.pop_front();
            step();
        }
    }

    ScriptedWindow window;
    std::deque<std::function<void()>> later;
    RunLock lock{window,
                 [this](std::function<void()> step, bool) { later.push_back(std::move(step)); }};
};

using Steps = std::vector<std::string>;
using Unlock = RunLock::Window::UnlockResult;

TEST_F(RunLockTest, EachCauseEndsTheRunAsksAgainAndComesBack) {
    const std::vector<std::pair<LockCause, const char*>> cases = {
        {LockCause::kUser, "end run asking"},
        {LockCause::kScreenLocked, "end run unattended"},
        {LockCause::kSessionLocked, "end run unattended"},
        {LockCause::kUserSwitched, "end run unattended"},
        {LockCause::kIdle, "end run unattended"},
    };
    for (const auto& [cause, ending] : cases) {
        window.steps.clear();
        window.unlockAnswers = {Unlock::kUnlocked};
        lock.Request(cause);
        EXPECT_TRUE(window.steps.empty()) << "nothing runs inside the handler that asked";
        RunLater();
        EXPECT_EQ(window.steps, Steps({ending, "forget", "unlock", "restore 7"}));
        EXPECT_FALSE(lock.Locked());
    }
}

// Requests before the lock runs make one lock; any unattended one makes it unattended.
TEST_F(RunLockTest, RequestsTogetherLockOnceAndNobodyIsAsked) {
    lock.Request(LockCause::kUser);
    lock.Request(LockCause::kIdle);
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"end run unattended", "forget", "unlock", "restore 7"}));
}

TEST_F(RunLockTest, BackToTheWindowOrNoPlaceForTheCardsLocksNothing) {
    window.endRunAnswers = {false};
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"end run asking"}));
    EXPECT_FALSE(lock.Locked());
    lock.Request(LockCause::kUser);  // and the next lock works as ever
    RunLater();
    EXPECT_EQ(window.steps.back(), "restore 7");
}

// The screen locking while the user's lock asks: the question is closed and the run ends by
// the unattended rules.
TEST_F(RunLockTest, AnUnattendedCauseEndsTheUsersQuestion) {
    window.endRunAnswers = {false, true};
    window.duringEndRun = [this] {
        window.modals = 1;
        lock.Request(LockCause::kScreenLocked);
        lock.Request(LockCause::kIdle);  // once is enough
    };
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"end run asking", "close modal", "end run unattended", "forget",
                                   "unlock", "restore 7"}));
}

// A dialog in front belongs to a handler still working on the cards: it is closed first, and
// the lock waits for it to be gone.
TEST_F(RunLockTest, ADialogInFrontIsClosedFirst) {
    window.modals = 2;
    lock.Request(LockCause::kIdle);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"close modal", "close modal", "end run unattended", "forget",
                                   "unlock", "restore 7"}));
}

TEST_F(RunLockTest, WhileLockedNothingLocksAgain) {
    window.unlockAnswers = {Unlock::kCancelled};
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"end run asking", "forget", "unlock", "end program"}));
    EXPECT_TRUE(lock.Locked());
    lock.Request(LockCause::kScreenLocked);
    RunLater();
    EXPECT_EQ(window.steps.size(), 4u);
}

// Lines that do not parse: what the parse took is forgotten and the password asked again.
TEST_F(RunLockTest, AnUnreadableFileAsksAgain) {
    window.unlockAnswers = {Unlock::kUnreadable, Unlock::kUnreadable, Unlock::kUnlocked};
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_EQ(window.steps, Steps({"end run asking", "forget", "unlock", "forget", "unlock",
                                   "forget", "unlock", "restore 7"}));
}

TEST_F(RunLockTest, AWindowWithoutADatabaseDoesNotLock) {
    window.unlocked = false;
    lock.Request(LockCause::kUser);
    RunLater();
    EXPECT_TRUE(window.steps.empty());
    EXPECT_FALSE(lock.Locked());
}

}  // namespace
