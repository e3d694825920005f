#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mainwindow/kept_notices.h"
#include "mainwindow/recovery_keeper.h"
#include "mainwindow/save_questions.h"
#include "store/backup.h"
#include "store/database_save.h"
#include "store/file_identity.h"
#include "store/session.h"

class DatabaseLock;

namespace kelvane {
class BackgroundArchive;
}  // namespace kelvane

// The run's one save of its cards: at the close the user makes, which may ask, or at an end
// nobody can answer, which asks nothing and writes a copy where the database cannot take the
// cards. It never replaces what another program wrote meanwhile without a question and never
// ends a run with its edits lost while one place still takes them. It holds the archive of
// the database file made in the background since the first change, for the writer that
// replaces the file.
class SaveAtExit {
public:
    // What the save asks and tells the user; the main window answers with message boxes.
    class Questions {
    public:
        virtual ~Questions() = default;
        // copyName is the name the copy of the run's cards would get.
        virtual save_questions::ChangeAnswer AskAboutChange(kelvane::FileChange change,
                                                            const std::string& dbPath,
                                                            const std::string& copyName) = 0;
        virtual save_questions::FailureAnswer AskAfterFailedSave(const std::string& target,
                                                                 const std::string& reason) = 0;
        // The file to save the cards in instead, starting in dir; empty: none was chosen.
        virtual std::string AskOtherFile(const std::string& dir) = 0;
        virtual bool ConfirmCloseWithoutSaving(const std::string& dbPath) = 0;
        // The file replaced could not be archived (told once the database is written).
        virtual void TellBackupNotMade(const std::string& message) = 0;
    };

    enum class State {
        kNotStarted,  // nothing asked yet, or the user went back to the window
        kAsking,      // the close is asking the user
        kWritten,     // the run's cards are in a file: written now, or already there
        kGivenUp,     // the user closed without saving
        kLost,        // nobody could be asked and no place took the cards
    };

    // lock returns the database's lock, whose save lock each write holds.
    SaveAtExit(Session& session, std::string exeDir, Questions& questions,
               std::function<DatabaseLock&()> lock);
    ~SaveAtExit();
    SaveAtExit(const SaveAtExit&) = delete;
    SaveAtExit& operator=(const SaveAtExit&) = delete;

    // Starts archiving the database file read at start, once, when there is one: the save
    // that replaces it then only has to move the archive into the backup ring.
    void PrepareBackup();
    // The archive being made; nullptr before PrepareBackup, for a new database, and once the
    // run is over.
    const std::shared_ptr<kelvane::BackgroundArchive>& PreparedBackup() const {
        return backgroundArchive_;
    }

    // The save at a close the user makes. The window stays until the cards are written or the
    // user gives them up; false: the user went back to the window.
    bool AtClose();
    // A save the user asks for while the run goes on ("Сохранить", and before another
    // database is opened): the close's save, questions and all. Once the cards are in the
    // database the run goes on from that file as if it had just been read (its identity and
    // text, a new archive at the next change) and has nothing left to save.
    enum class MidRunResult {
        kSaved,      // the database holds the cards (or already did); modified is cleared
        kElsewhere,  // the cards went into a copy beside the database, which stays another's
        kBack,       // the user went back to the window; or the run is ending meanwhile
        kGivenUp,    // the user chose not to save
    };
    MidRunResult SaveNow();
    // Another database took the window's place: nothing prepared, decided or kept for
    // recovery of the last one holds.
    void StartOnOtherDatabase();
    // What the backup ring did on its own at the last SaveNow; empty when nothing.
    const std::string& RingNote() const { return ringNote_; }

    // The end of a run nobody can answer: no question and no box. Does nothing when the close
    // saved already; also ends a close that is still asking.
    void Unattended();
    // At the end of the run: an archive the save did not use goes with its file.
    void DropPreparedBackup();
    // For a run that goes on after its save, on the database read afresh (its identity and
    // card text in the session): the next close or end saves again.
    void StartOver();

    // The recovery file that keeps the run's changes until this save is made.
    RecoveryKeeper& Recovery() { return recovery_; }
    // After the save: a clean end removes the recovery file; any other end stops keeping it
    // and leaves it for the next start.
    void EndRecovery();
    // The display is gone and the process ends now (lost_display.h): what an editor held is
    // written into the cards, the save is made unattended, the recovery ended. No widgets.
    void WithoutDisplay();

    State CurrentState() const { return state_; }
    // The run's cards are written or the user gave them up: nothing more is saved.
    bool Settled() const;
    // The run ended with no edit left only in memory: nothing to save, written, or given up.
    bool CleanEnd() const;

private:
    struct SaveStep;
    struct Attempt;
    struct Look;

    bool TryOnce(const Lines& lines, Attempt& attempt);  // false: back to the window
    Look WriteUnderLock(const Lines& lines, const Attempt& attempt);
    bool AnswerChange(Attempt& attempt, const Look& look);  // false: back to the window
    void AnswerFailure(SaveStep& step, const std::string& reason);
    void WriteRescueCopy(const Lines& lines,
                         const std::function<std::string(const std::string&)>& notice);
    SaveStep OverDatabase();
    SaveStep BesideDatabase(kelvane::FileChange change, std::time_t named);
    SaveStep InOtherFile(const std::string& path);
    kelvane::FileIdentity DatabaseFileNow() const;
    kelvane::BackupReport Report();

    Session& session_;
    const std::string exeDir_;
    Questions& questions_;
    std::function<DatabaseLock&()> lock_;
    KeptNotices notices_;
    // Shared with the writers of a save under way, so that it outlives an end of the run that
    // comes while the save asks the user.
    std::shared_ptr<kelvane::BackgroundArchive> backgroundArchive_;
    State state_ = State::kNotStarted;
    RecoveryKeeper recovery_;
    bool wroteDatabase_ = false;  // the last write put the cards into dbPath
    std::string ringNote_;
};
