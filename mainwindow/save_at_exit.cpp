#include "mainwindow/save_at_exit.h"

#include <QString>
#include <exception>
#include <utility>

#include "mainwindow/database_lock.h"
#include "store/background_archive.h"
#include "store/card_text.h"
#include "store/database_copy.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/paths.h"
#include "store/text_digest.h"
#include "store/wipe.h"
#include "toolkit/run_state.h"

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

// Said once, when the save took group and other users' access away from the database.
void TellIfNowOwnerOnly(const kelvane::DatabaseWritten& written, const std::string& path) {
    if (written.wasOpenToOthers)
        kt::ReportOnStderr(QString::fromStdString(kelvane::OpenToOthersNotice(path)));
}

}  // namespace

// One way of writing the run's cards, tried again after a failure: target names the file in
// the failure's question; a step over the database looks at the file first.
struct SaveAtExit::SaveStep {
    std::string target;
    // The file as the step has just looked at it, when it did.
    std::function<void(const Lines&, const kelvane::FileIdentity* fileNow)> write;
    bool overDatabase = false;
};

// The way the close writes now, and the version of the file the cards may replace: the one
// read at start, or one the user chose to replace; none: whatever is there (a file that
// could not be read).
struct SaveAtExit::Attempt {
    SaveStep step;
    std::optional<kelvane::FileIdentity> replaceable;
};

// What one attempt found: the file changed (as it is now), or the write failed.
struct SaveAtExit::Look {
    bool written = false;
    kelvane::FileChange change = kelvane::FileChange::kNone;
    kelvane::FileIdentity now;
    std::string failure;
    bool changedMeanwhile = false;  // between the look and the write: look again
};

SaveAtExit::SaveAtExit(Session& session, std::string exeDir, Questions& questions,
                       std::function<DatabaseLock&()> lock)
    : session_(session),
      exeDir_(std::move(exeDir)),
      questions_(questions),
      lock_(std::move(lock)),
      notices_(exeDir_),
      recovery_(session) {}

SaveAtExit::~SaveAtExit() = default;

void SaveAtExit::PrepareBackup() {
    if (backgroundArchive_ || !session_.dbIdentity.exists || !session_.dbIdentity.steady)
        return;
    backgroundArchive_ = std::make_shared<kelvane::BackgroundArchive>(
        session_.dbPath, session_.dbDir, session_.dbName, session_.dbIdentity);
}

void SaveAtExit::DropPreparedBackup() {
    backgroundArchive_.reset();
}

void SaveAtExit::StartOver() {
    DropPreparedBackup();
    state_ = State::kNotStarted;
}

void SaveAtExit::StartOnOtherDatabase() {
    StartOver();
    recovery_.Restart();
    recovery_.FileTakesRunKey();
}

bool SaveAtExit::Settled() const {
    return state_ == State::kWritten || state_ == State::kGivenUp || state_ == State::kLost;
}

void SaveAtExit::EndRecovery() {
    if (CleanEnd()) {
        recovery_.Remove();
    } else {
        recovery_.Stop();
    }
}

void SaveAtExit::WithoutDisplay() {
    kt::SetUnattended(true);
    if (!Settled())
        recovery_.ApplyDraft();
    Unattended();
    EndRecovery();
}

bool SaveAtExit::CleanEnd() const {
    return !session_.modified || state_ == State::kWritten || state_ == State::kGivenUp;
}

// Each attempt looks at the file and writes under the save lock, which is not held while the
// user is asked; a file that changed again meanwhile is asked about again. An end request
// during a question saves the cards on its own (Unattended), and that ends this too.
bool SaveAtExit::AtClose() {
    if (!session_.modified || Settled())
        return true;
    const SavedLines lines(session_.karts);
    // Nothing to save: nothing is written, asked or archived, whatever became of the file.
    if (lines.SameCardsAs(session_.cardText)) {
        state_ = State::kWritten;
        return true;
    }
    state_ = State::kAsking;
    Attempt attempt{OverDatabase(), session_.dbIdentity};
    while (state_ == State::kAsking) {
        if (!TryOnce(lines.get(), attempt)) {
            state_ = State::kNotStarted;
            return false;
        }
    }
    return true;
}

SaveAtExit::MidRunResult SaveAtExit::SaveNow() {
    if (Settled())
        return MidRunResult::kBack;
    wroteDatabase_ = false;
    ringNote_.clear();
    if (!session_.modified)
        return MidRunResult::kSaved;
    const std::optional<kelvane::TextDigest> written =
        kelvane::JoinedTextDigest(SavedLines(session_.karts).get(), 2);
    const bool nothingToSave = written == session_.cardText;
    if (!AtClose())
        return MidRunResult::kBack;
    if (kt::Unattended())
        return MidRunResult::kBack;  // the end of the run saved; it stays settled
    const State reached = state_;
    state_ = State::kNotStarted;
    if (reached == State::kGivenUp)
        return MidRunResult::kGivenUp;
    if (!nothingToSave && !wroteDatabase_)
        return MidRunResult::kElsewhere;
    // The file just written is the one the next save looks at and archives, and the one a
    // recovery file of later changes would start from.
    StartOver();
    recovery_.Restart();
    recovery_.FileTakesRunKey();
    session_.dbIdentity = DatabaseFileNow();
    session_.cardText = written;
    session_.modified = false;
    return MidRunResult::kSaved;
}

bool SaveAtExit::TryOnce(const Lines& lines, Attempt& attempt) {
    const Look look = WriteUnderLock(lines, attempt);
    if (look.written) {
        state_ = State::kWritten;
        return true;
    }
    if (look.changedMeanwhile)
        return true;
    if (look.change != kelvane::FileChange::kNone)
        return AnswerChange(attempt, look);
    AnswerFailure(attempt.step, look.failure);
    return true;
}

SaveAtExit::Look SaveAtExit::WriteUnderLock(const Lines& lines, const Attempt& attempt) {
    Look look;
    const DatabaseLock::SaveHold hold(lock_(), kSaveLockWaitMs);
    const bool looks = attempt.step.overDatabase && attempt.replaceable;
    if (looks) {
        look.now = DatabaseFileNow();
        look.change = kelvane::ChangeBetween(*attempt.replaceable, look.now);
        if (look.change != kelvane::FileChange::kNone)
            return look;
    }
    try {
        attempt.step.write(lines, looks ? &look.now : nullptr);
        look.written = true;
    } catch (const kelvane::FileChangedError&) {
        look.changedMeanwhile = true;
    } catch (const std::exception& error) {
        look.failure = error.what();
    }
    return look;
}

bool SaveAtExit::AnswerChange(Attempt& attempt, const Look& look) {
    const std::time_t copyNamed = std::time(nullptr);
    const save_questions::ChangeAnswer answer = questions_.AskAboutChange(
        look.change, session_.dbPath, kelvane::CopyName(session_.dbName, copyNamed));
    if (Settled())
        return true;
    switch (answer) {
        case save_questions::ChangeAnswer::kBack:
            return false;
        case save_questions::ChangeAnswer::kKeepBoth:
            attempt.step = BesideDatabase(look.change, copyNamed);
            break;
        case save_questions::ChangeAnswer::kReplace:
            // The version the user saw, archived first by a writer of its own.
            attempt.replaceable = look.now.steady ? std::optional(look.now) : std::nullopt;
            attempt.step = OverDatabase();
            break;
    }
    return true;
}

void SaveAtExit::AnswerFailure(SaveStep& step, const std::string& reason) {
    switch (questions_.AskAfterFailedSave(step.target, reason)) {
        case save_questions::FailureAnswer::kRetry:
            break;
        case save_questions::FailureAnswer::kSaveElsewhere:
            if (Settled())
                break;
            if (const std::string path = questions_.AskOtherFile(session_.dbDir); !path.empty())
                step = InOtherFile(path);
            break;
        case save_questions::FailureAnswer::kCloseWithoutSaving:
            if (!Settled() && questions_.ConfirmCloseWithoutSaving(session_.dbPath) && !Settled())
                state_ = State::kGivenUp;
            break;
    }
}

// The cards go over the database when it is as it was read; otherwise, or when that write
// fails, into a copy in the first place that takes one.
void SaveAtExit::Unattended() {
    if (!session_.modified || Settled())
        return;
    state_ = State::kWritten;  // whatever happens now is the run's last word
    const SavedLines lines(session_.karts);
    if (lines.SameCardsAs(session_.cardText))
        return;
    const DatabaseLock::SaveHold hold(lock_(), kSaveLockWaitMs);
    const kelvane::FileIdentity now = DatabaseFileNow();
    if (const kelvane::FileChange change = kelvane::ChangeBetween(session_.dbIdentity, now);
        change != kelvane::FileChange::kNone) {
        WriteRescueCopy(lines.get(), [&](const std::string& copy) {
            return save_questions::KeptCopyNotice(change, session_.dbPath, copy);
        });
        return;
    }
    try {
        OverDatabase().write(lines.get(), &now);
    } catch (const kelvane::FileChangedError&) {
        WriteRescueCopy(lines.get(), [&](const std::string& copy) {
            return save_questions::KeptCopyNotice(kelvane::FileChange::kChanged, session_.dbPath,
                                                  copy);
        });
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        WriteRescueCopy(lines.get(), [&](const std::string& copy) {
            return save_questions::RescuedCopyNotice(session_.dbPath, reason, copy);
        });
    }
}

void SaveAtExit::WriteRescueCopy(const Lines& lines,
                                 const std::function<std::string(const std::string&)>& notice) {
    try {
        const std::string copy = kelvane::WriteCopyInFirstPlace(
            kelvane::CopyPlaces(session_.dbDir, exeDir_), session_.dbName, session_.dbKey, lines,
            std::time(nullptr));
        notices_.Keep(notice(copy));
    } catch (const std::exception& error) {
        state_ = State::kLost;
        kt::ReportOnStderr(
            QString::fromStdString(save_questions::LostEditsReport(session_.dbPath, error.what())));
    }
}

// The file as another program may have left it. One that cannot even be read is never
// steady, so it counts as changed: it is kept, and the cards go to a copy.
kelvane::FileIdentity SaveAtExit::DatabaseFileNow() const {
    try {
        return kelvane::CurrentIdentity(session_.dbPath);
    } catch (const kelvane::IoError&) {
        kelvane::FileIdentity unreadable;
        unreadable.exists = true;
        unreadable.steady = false;
        return unreadable;
    }
}

// A failed backup does not stop the save; once the database is written it is told. What the
// ring did on its own (healing, which deletes archives) is told on stderr, kept for the next
// start, and held for a window that goes on after the save.
kelvane::BackupReport SaveAtExit::Report() {
    return {[this](const std::string& message) { questions_.TellBackupNotMade(message); },
            [this](const std::string& note) {
                notices_.Keep(note);
                ringNote_ = note;
            }};
}

SaveAtExit::SaveStep SaveAtExit::OverDatabase() {
    auto writer = std::make_shared<kelvane::DatabaseWriter>(session_.dbPath, session_.dbDir,
                                                            session_.dbName, backgroundArchive_);
    return {session_.dbPath,
            [this, writer](const Lines& lines, const kelvane::FileIdentity* fileNow) {
                TellIfNowOwnerOnly(writer->Write(session_.dbKey, lines, Report(), fileNow),
                                   session_.dbPath);
                wroteDatabase_ = true;
            },
            true};
}

// The copy gets the name the question gave it, at whatever time it is written.
SaveAtExit::SaveStep SaveAtExit::BesideDatabase(kelvane::FileChange change, std::time_t named) {
    return {session_.dbDir + kelvane::CopyName(session_.dbName, named),
            [this, change, named](const Lines& lines, const kelvane::FileIdentity*) {
                const std::string copy = kelvane::WriteCopy(session_.dbDir, session_.dbName,
                                                            session_.dbKey, lines, named);
                notices_.Keep(save_questions::KeptCopyNotice(change, session_.dbPath, copy));
            }};
}

// The settings name the other file once the cards are there.
SaveAtExit::SaveStep SaveAtExit::InOtherFile(const std::string& path) {
    const kelvane::PathParts parts = kelvane::SplitPath(path);
    auto writer = std::make_shared<kelvane::DatabaseWriter>(path, parts.dir, parts.name);
    return {path, [this, writer, path](const Lines& lines, const kelvane::FileIdentity*) {
                TellIfNowOwnerOnly(writer->Write(session_.dbKey, lines, Report()), path);
                kelvane::SetDatabasePath(session_, path);
                wroteDatabase_ = true;
            }};
}
