// The main window's start on its database: the lock taken before the password, the password,
// and the messages an earlier run left.
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/password_dialog.h"
#include "mainwindow/kept_notices.h"
#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "mainwindow/save_questions.h"
#include "store/settings_file.h"
#include "toolkit/run_state.h"

namespace {

// What the password opened becomes the run's: a new database is modified from the start.
void TakeUnlocked(Session& session, PasswordResult& unlocked) {
    session.dbKey = unlocked.dbKey;
    session.dbLines = std::move(unlocked.dbLines);
    session.dbIdentity = unlocked.dbIdentity;
    if (unlocked.newDatabase)
        session.modified = true;
}

}  // namespace

DatabaseLock& TForm1::Lock() {
    if (!dbLock_)
        dbLock_ = std::make_unique<DatabaseLock>(session.dbPath);
    return *dbLock_;
}

bool TForm1::TakeDatabaseLock() {
    switch (Lock().Take()) {
        case DatabaseLock::Outcome::kTaken:
            Recovery().Allow(true);  // the recovery file beside the database is this run's
            return true;
        case DatabaseLock::Outcome::kUnavailable:
            kt::ReportOnStderr(
                QStringLiteral("не удалось взять блокировку \"%1\" (%2); база открыта без неё")
                    .arg(dbLock_->Path(), dbLock_->Failure()));
            return true;
        case DatabaseLock::Outcome::kHeld:
            break;
    }
    const save_questions::LockAnswer answer =
        save_questions::AskWhenLocked(this, session.dbPath, dbLock_->HolderPid());
    return answer == save_questions::LockAnswer::kOpenAnyway && !kt::Unattended();
}

bool TForm1::AskPassword() {
    TForm2 Form2(this, session.dbPath);
    const bool unlocked = Form2.ShowModal() == kt::mrOK;
    if (unlocked)
        TakeUnlocked(session, Form2.Result());
    if (session.modified)
        SetModified();
    return unlocked && !kt::Unattended();
}

// Shown once: the files go when the user has seen them.
void TForm1::ShowNotices() {
    const KeptNotices kept(exeDir);
    const std::vector<std::string> notices = kept.Read();
    if (notices.empty())
        return;
    save_questions::ShowNotices(this, notices, kelvane::SettingsPath(exeDir));
    if (kt::Unattended())
        return;
    kept.Remove();
}
