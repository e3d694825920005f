#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// What locks the window.
enum class LockCause {
    kUser,           // Ctrl+L, "Заблокировать"
    kScreenLocked,   // the desktop's screen saver came on
    kSessionLocked,  // logind locked the session
    kUserSwitched,   // another user's session became the active one
    kIdle,           // no input for the idle time
};

// Only the user's own lock has someone to answer a question.
bool Attended(LockCause cause);

// Where the user was, in positions only: nothing of the database's text survives a lock.
struct ViewPlace {
    std::int32_t selectedId = 0;  // data value of the selected node; 0: none
    std::vector<std::int32_t> expandedIds;
    int page = 0;  // of the card pane
};

// The lock: the end of a run without the end of the program. The cards are saved as at a
// close (asking only when the user locked), everything of the database is forgotten, and the
// password is asked again; the database is then read afresh and the window comes back where
// the user left it. Cancel ends the program. The window does the steps; this class keeps their
// order and the state between them.
class RunLock {
public:
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool Unlocked() const = 0;  // a database is open to lock
        virtual bool ModalOpen() const = 0;
        // Closes the dialog or box in front, as Esc would.
        virtual void CloseModal() = 0;
        virtual ViewPlace Place() const = 0;
        // Writes back open editors and saves the cards as at a close; attended: the usual
        // questions, else the rules of an end nobody can answer. False: the user went back to
        // the window, or the cards could not be saved anywhere; the window stays unlocked.
        virtual bool EndRun(bool attended) = 0;
        virtual void Forget() = 0;  // wipes and releases everything of the database
        enum class UnlockResult { kUnlocked, kCancelled, kUnreadable };
        // The password again, and the database read afresh as at start.
        virtual UnlockResult Unlock() = 0;
        virtual void Restore(const ViewPlace& place) = 0;
        virtual void EndProgram() = 0;  // nothing left to save
    };
    // Runs a step from the event loop, outside the handler that asked: as soon as that is
    // done, or, waiting for a dialog to close, a little later.
    using Later = std::function<void(std::function<void()> step, bool waiting)>;

    RunLock(Window& window, Later later);

    // A lock asked for. While the lock is under way a second one changes nothing, except
    // that an unattended cause ends a question the user's lock is asking: nobody is there.
    void Request(LockCause cause);
    bool Locked() const { return locked_; }

private:
    void Run();
    void Unlock(const ViewPlace& place);

    Window& window_;
    Later later_;
    bool scheduled_ = false;
    bool attended_ = true;  // of the lock scheduled or running
    bool ending_ = false;   // the run's save is under way
    bool unattendedCame_ = false;
    bool locked_ = false;
};
