#include "mainwindow/run_lock.h"

#include <utility>

bool Attended(LockCause cause) {
    return cause == LockCause::kUser;
}

RunLock::RunLock(Window& window, Later later) : window_(window), later_(std::move(later)) {}

void RunLock::Request(LockCause cause) {
    if (locked_ || !window_.Unlocked())
        return;
    if (ending_) {
        if (!Attended(cause) && !unattendedCame_) {
            unattendedCame_ = true;
            if (window_.ModalOpen())
                window_.CloseModal();
        }
        return;
    }
    if (scheduled_) {
        attended_ = attended_ && Attended(cause);
        return;
    }
    scheduled_ = true;
    attended_ = Attended(cause);
    later_([this] { Run(); }, false);
}

// Nothing is wiped under a dialog or box: the handler that opened it still works on the cards.
// It is closed, and the lock waits until the handler is done.
void RunLock::Run() {
    scheduled_ = false;
    if (locked_ || !window_.Unlocked())
        return;
    if (window_.ModalOpen()) {
        window_.CloseModal();
        scheduled_ = true;
        later_([this] { Run(); }, true);
        return;
    }
    const ViewPlace place = window_.Place();
    ending_ = true;
    unattendedCame_ = false;
    bool ended = window_.EndRun(attended_);
    if (!ended && attended_ && unattendedCame_)
        ended = window_.EndRun(false);
    ending_ = false;
    if (!ended)
        return;
    locked_ = true;
    window_.Forget();
    Unlock(place);
}

void RunLock::Unlock(const ViewPlace& place) {
    for (;;) {
        switch (window_.Unlock()) {
            case Window::UnlockResult::kUnlocked:
                locked_ = false;
                window_.Restore(place);
                return;
            case Window::UnlockResult::kCancelled:
                window_.EndProgram();
                return;
            case Window::UnlockResult::kUnreadable:
                window_.Forget();  // what the parse took of the file
                break;
        }
    }
}
