#include "mainwindow/lost_display.h"

#include <cstdlib>
#include <utility>

namespace {

std::function<void()>& PendingAction() {
    static std::function<void()> action;
    return action;
}

// Runs at most once; the action is taken out first, so that an exit() from inside it ends
// the process without running it again.
void RunAtExit() {
    std::function<void()> action = std::exchange(PendingAction(), {});
    if (!action)
        return;
    try {
        action();
    } catch (...) {
        // The process ends now whatever happened; the recovery file is left for the next start.
    }
}

}  // namespace

LostDisplayEnd::LostDisplayEnd(std::function<void()> action) {
    static const bool registered = std::atexit(RunAtExit) == 0;
    (void)registered;
    PendingAction() = std::move(action);
}

LostDisplayEnd::~LostDisplayEnd() {
    PendingAction() = {};
}
