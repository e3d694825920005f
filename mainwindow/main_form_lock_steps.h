#pragma once

#include "mainwindow/main_form.h"
#include "mainwindow/run_lock.h"

// The main window's side of the lock: each step of RunLock done on the window's panes.
class TForm1::LockSteps : public RunLock::Window {
public:
    explicit LockSteps(TForm1& form) : form_(form) {}

    bool Unlocked() const override;
    bool ModalOpen() const override;
    void CloseModal() override;
    ViewPlace Place() const override;
    bool EndRun(bool attended) override;
    void Forget() override;
    UnlockResult Unlock() override;
    void Restore(const ViewPlace& place) override;
    void EndProgram() override;

private:
    Session& session() const { return form_.session; }

    TForm1& form_;
};
