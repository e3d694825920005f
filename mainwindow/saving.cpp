// The main window's hold on its database: the lock taken before the password, the messages an
// earlier run left, and the save at exit, which never replaces what another program wrote
// meanwhile and never ends a run with its edits lost.
#include <QString>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/password_dialog.h"
#include "mainwindow/main_form.h"
#include "mainwindow/save_questions.h"
#include "store/card_text.h"
#include "store/database_copy.h"
#include "store/database_save.h"
#include "store/errors.h"
#include "store/notice_file.h"
#include "store/paths.h"
#include "store/settings_file.h"
#include "store/text_digest.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/open_dialog.h"

namespace {

// How long a save waits for another window's save of the same database.
constexpr int kSaveLockWaitMs = 10000;

// The database's lines as a save writes them, wiped when the save is over.
class SavedLines {
public:
    explicit SavedLines(const Cards& karts) : lines_(kelvane::SerializeCards(karts)) {
        kelvane::AddCheckLines(lines_);
    }
    ~SavedLines() { kelvane::Wipe(lines_); }
    SavedLines(const SavedLines&) = delete;
    SavedLines& operator=(const SavedLines&) = delete;

    const Lines& get() const { return lines_; }

    // The card lines (after the two header lines) are the text that was read.
    bool SameCardsAs(const std::optional<kelvane::TextDigest>& read) const {
        return read && kelvane::JoinedTextIs(lines_, 2, *read);
    }

private:
    Lines lines_;
};

// A failed backup does not stop the save; once the database is written it is told like any
// error, or on stderr when nobody can answer. What the ring did on its own goes to stderr.
const kelvane::BackupReport kBackupReport{
    [](const std::string& message) { kt::ShowException(kelvane::IoError(message)); },
    [](const std::string& note) { kt::ReportOnStderr(QString::fromStdString(note)); }};

// Said once, when the save took group and other users' access away from the database.
void TellIfNowOwnerOnly(const kelvane::DatabaseWritten& written, const std::string& path) {
    if (written.wasOpenToOthers)
        kt::ReportOnStderr(QString::fromStdString(kelvane::OpenToOthersNotice(path)));
}

}  // namespace

// One way of writing the run's cards, tried again after a failure: target names the file in
// the failure's question; a step over the database looks at the file first.
struct TForm1::SaveStep {
    std::string target;
    // The file as the step has just looked at it, when it did.
    std::function<void(const Lines&, const kelvane::FileIdentity* fileNow)> write;
    bool overDatabase = false;
};

// ---- Start-up ----

DatabaseLock& TForm1::Lock() {
    if (!dbLock_)
        dbLock_ = std::make_unique<DatabaseLock>(session.dbPath);
    return *dbLock_;
}

bool TForm1::TakeDatabaseLock() {
    switch (Lock().Take()) {
        case DatabaseLock::Outcome::kTaken:
            return true;
        case DatabaseLock::Outcome::kUnavailable:
            kt::ReportOnStderr(
                QStringLiteral("не удалось создать блокировку \"%1\"; база открыта без неё")
                    .arg(dbLock_->Path()));
            return true;
        case DatabaseLock::Outcome::kHeld:
            break;
    }
    const save_questions::LockAnswer answer =
        save_questions::AskWhenLocked(this, session.dbPath, dbLock_->HolderPid());
    return answer == save_questions::LockAnswer::kOpenAnyway && !kt::Unattended();
}

bool TForm1::AskPassword() {
    TForm2 Form2(this, session);
    const bool unlocked = Form2.ShowModal() == kt::mrOK;
    if (session.modified)
        SetModified();
    return unlocked && !kt::Unattended();
}

std::vector<std::string> TForm1::NoticePaths() const {
    std::vector<std::string> paths = {kelvane::NoticePath(exeDir)};
    if (const std::string dataDir = kelvane::DataDir(); !dataDir.empty() && dataDir != exeDir)
        paths.push_back(kelvane::NoticePath(dataDir));
    return paths;
}

// Shown once: the files go when the user has seen them.
void TForm1::ShowNotices() {
    std::vector<std::string> notices;
    for (const std::string& path : NoticePaths()) {
        for (std::string& notice : kelvane::ReadNotices(path))
            notices.push_back(std::move(notice));
    }
    if (notices.empty())
        return;
    save_questions::ShowNotices(this, notices, kelvane::SettingsPath(exeDir));
    if (kt::Unattended())
        return;
    for (const std::string& path : NoticePaths())
        kelvane::RemoveNotices(path);
}

// On stderr at once, and for the next start beside the settings file, or in the program's
// data folder when that cannot take it.
void TForm1::KeepNotice(const std::string& text) {
    kt::ReportOnStderr(QString::fromStdString(text));
    std::string failures;
    for (const std::string& path : NoticePaths()) {
        try {
            kelvane::MakeOwnerOnlyDir(kelvane::SplitPath(path).dir);
            kelvane::AppendNotice(path, text);
            return;
        } catch (const kelvane::IoError& error) {
            failures += std::string(failures.empty() ? "" : "; ") + error.what();
        }
    }
    kt::ReportOnStderr(QStringLiteral("сообщение не сохранено для следующего запуска: %1")
                           .arg(QString::fromStdString(failures)));
}

// ---- Shut-down ----

// The file as another program may have left it. One that cannot even be read is never
// steady, so it counts as changed: it is kept, and the cards go to a copy.
kelvane::FileIdentity TForm1::DatabaseFileNow() const {
    try {
        return kelvane::CurrentIdentity(session.dbPath);
    } catch (const kelvane::IoError&) {
        kelvane::FileIdentity unreadable;
        unreadable.exists = true;
        unreadable.steady = false;
        return unreadable;
    }
}

TForm1::SaveStep TForm1::OverDatabase() {
    auto writer = std::make_shared<kelvane::DatabaseWriter>(session.dbPath, session.dbDir, session.dbName,
                                                            PreparedBackup());
    return {session.dbPath,
            [this, writer](const Lines& lines, const kelvane::FileIdentity* fileNow) {
                TellIfNowOwnerOnly(writer->Write(session.keys, lines, kBackupReport, fileNow),
                                   session.dbPath);
            },
            true};
}

// The copy gets the name the question gave it, at whatever time it is written.
TForm1::SaveStep TForm1::BesideDatabase(kelvane::FileChange change, std::time_t named) {
    return {session.dbDir + kelvane::CopyName(session.dbName, named),
            [this, change, named](const Lines& lines, const kelvane::FileIdentity*) {
                const std::string copy =
                    kelvane::WriteCopy(session.dbDir, session.dbName, session.keys, lines, named);
                KeepNotice(save_questions::KeptCopyNotice(change, session.dbPath, copy));
            }};
}

// The settings name the other file once the cards are there.
TForm1::SaveStep TForm1::InOtherFile(const std::string& path) {
    const kelvane::PathParts parts = kelvane::SplitPath(path);
    auto writer = std::make_shared<kelvane::DatabaseWriter>(path, parts.dir, parts.name);
    return {path, [this, writer, path](const Lines& lines, const kelvane::FileIdentity*) {
                TellIfNowOwnerOnly(writer->Write(session.keys, lines, kBackupReport), path);
                SetDatabasePath(path);
            }};
}

// The window stays until the cards are written or the user gives them up. Each attempt looks
// at the file and writes under the save lock, which is not held while the user is asked; a
// file that changed again meanwhile is asked about again. An end request during a question
// saves the cards on its own (SaveUnattended), and that ends this too.
bool TForm1::SaveAtClose() {
    if (!session.modified || databaseSettled_)
        return true;
    const SavedLines lines(session.karts);
    // Nothing to save: nothing is written, asked or archived, whatever became of the file.
    if (lines.SameCardsAs(session.cardText)) {
        databaseSettled_ = true;
        return true;
    }
    // The version of the file the cards may replace: the one read at start, or one the user
    // chose to replace; none: whatever is there (a file that could not be read).
    std::optional<kelvane::FileIdentity> replaceable = session.dbIdentity;
    SaveStep step = OverDatabase();
    for (;;) {
        if (databaseSettled_)
            return true;
        kelvane::FileIdentity now;
        kelvane::FileChange change = kelvane::FileChange::kNone;
        std::string failure;
        {
            const DatabaseLock::SaveHold hold(Lock(), kSaveLockWaitMs);
            if (step.overDatabase && replaceable) {
                now = DatabaseFileNow();
                change = kelvane::ChangeBetween(*replaceable, now);
            }
            if (change == kelvane::FileChange::kNone) {
                try {
                    step.write(lines.get(), step.overDatabase && replaceable ? &now : nullptr);
                    databaseSettled_ = true;
                    return true;
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            }
        }
        if (change == kelvane::FileChange::kNone) {
            AnswerFailedSave(step, failure);
            continue;
        }
        const std::time_t copyNamed = std::time(nullptr);
        const save_questions::ChangeAnswer answer = save_questions::AskAboutChange(
            this, change, session.dbPath, kelvane::CopyName(session.dbName, copyNamed));
        if (databaseSettled_)
            return true;
        switch (answer) {
            case save_questions::ChangeAnswer::kBack:
                return false;
            case save_questions::ChangeAnswer::kKeepBoth:
                step = BesideDatabase(change, copyNamed);
                break;
            case save_questions::ChangeAnswer::kReplace:
                // The version the user saw, archived first by a writer of its own.
                replaceable = now.steady ? std::optional(now) : std::nullopt;
                step = OverDatabase();
                break;
        }
    }
}

void TForm1::AnswerFailedSave(SaveStep& step, const std::string& reason) {
    switch (save_questions::AskAfterFailedSave(this, step.target, reason)) {
        case save_questions::FailureAnswer::kRetry:
            break;
        case save_questions::FailureAnswer::kSaveElsewhere: {
            kt::SaveDialog dialog;
            dialog.title = QStringLiteral("Сохранить базу в другой файл");
            dialog.defaultExt = QStringLiteral("kvd");
            dialog.filters = OpenDialog1.filters;
            dialog.initialDir = QString::fromStdString(session.dbDir);
            if (!databaseSettled_ && dialog.Execute(this))
                step = InOtherFile(dialog.FileName());
            break;
        }
        case save_questions::FailureAnswer::kCloseWithoutSaving:
            if (!databaseSettled_ && save_questions::ConfirmCloseWithoutSaving(this, session.dbPath))
                databaseSettled_ = true;
            break;
    }
}

// The end of a run nobody can answer: no question and no box. The cards go over the database
// when it is as it was read; otherwise, or when that write fails, into a copy in the first
// place that takes one.
void TForm1::SaveUnattended() {
    if (!session.modified || databaseSettled_)
        return;
    databaseSettled_ = true;  // whatever happens now is the run's last word
    const SavedLines lines(session.karts);
    if (lines.SameCardsAs(session.cardText))
        return;
    const DatabaseLock::SaveHold hold(Lock(), kSaveLockWaitMs);
    const kelvane::FileIdentity now = DatabaseFileNow();
    if (const kelvane::FileChange change = kelvane::ChangeBetween(session.dbIdentity, now);
        change != kelvane::FileChange::kNone) {
        WriteRescueCopy(lines.get(), [&](const std::string& copy) {
            return save_questions::KeptCopyNotice(change, session.dbPath, copy);
        });
        return;
    }
    try {
        OverDatabase().write(lines.get(), &now);
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        WriteRescueCopy(lines.get(), [&](const std::string& copy) {
            return save_questions::RescuedCopyNotice(session.dbPath, reason, copy);
        });
    }
}

void TForm1::WriteRescueCopy(const Lines& lines,
                             const std::function<std::string(const std::string&)>& notice) {
    try {
        const std::string copy =
            kelvane::WriteCopyInFirstPlace(kelvane::CopyPlaces(session.dbDir, exeDir), session.dbName,
                                           session.keys, lines, std::time(nullptr));
        KeepNotice(notice(copy));
    } catch (const std::exception& error) {
        kt::ReportOnStderr(
            QString::fromStdString(save_questions::LostEditsReport(session.dbPath, error.what())));
    }
}
