#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "store/cards.h"
#include "store/database_key.h"
#include "store/file_ops.h"
#include "store/recovery_journal.h"

struct Session;

// The main window's side of the recovery file (store/recovery_journal.h): it starts the
// journal at the run's first change and hands it each change after that, by card id. Only a
// run that holds the database's lock keeps a recovery file; a second window opened anyway
// leaves the first one's alone. No widgets: the window calls it from its handlers.
class RecoveryKeeper {
public:
    explicit RecoveryKeeper(Session& session);
    ~RecoveryKeeper();
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // Told, on the journal's thread, why changes are not being kept on disk; set before the
    // first change.
    void SetOnFailure(std::function<void(const std::string&)> onFailure) {
        onFailure_ = std::move(onFailure);
    }

    // Whether this run may keep the database's recovery file (it holds the lock).
    void Allow(bool allowed) { allowed_ = allowed; }
    bool Allowed() const { return allowed_; }

    // The card of this id was changed or appended; starts the journal at the first change.
    void CardChanged(std::int32_t id);
    // The same, only when the journal runs already: a change that alone does not mark the run
    // modified (a section expanded or collapsed).
    void CardChangedIfKept(std::int32_t id);
    void CardRemoved(std::int32_t id);
    // What an open editor holds for a card, not written back yet; and that nothing is held.
    void Draft(const tkart& card);
    void DraftEnded();
    // Starts the journal now with the cards as they are (restored from a lost run).
    void KeepAllCards();
    // Writes what an open editor held at the last draft into the cards, as its editor would
    // have: for an end that can no longer ask the widgets.
    void ApplyDraft();

    // A clean end: the journal stops and its file goes (a file of another run stays).
    void Remove();
    // The run goes on from a file that holds every change so far (saved, or another database
    // opened): the journal's file goes, and a new one starts at the next change.
    void Restart();
    // Any other end: the journal stops once what it was given is on disk; the file stays.
    void Stop();
    // The run's key is about to change. The database file keeps the key it was written with
    // until the run writes it, and the next start opens the recovery file with that key: the
    // journal (running or started later) goes on under it, and reads the file with it.
    void KeyChanging();
    // The database file now holds the run's key: written, or another database opened.
    void FileTakesRunKey();
    // A new run on the database read afresh after a clean end (the lock): a recovery file is
    // kept again from its first change.
    void StartOver() {
        ended_ = false;
        FileTakesRunKey();
    }

    // The journal while it runs, else nullptr.
    kelvane::RecoveryJournal* Journal() { return journal_.get(); }

    // Test seam: the file operations the journals started while it lives use on their
    // thread (store/file_ops.h). The substitute must outlive the journals.
    class ScopedJournalFileOps {
    public:
        explicit ScopedJournalFileOps(kelvane::FileOps& ops);
        ~ScopedJournalFileOps();
        ScopedJournalFileOps(const ScopedJournalFileOps&) = delete;
        ScopedJournalFileOps& operator=(const ScopedJournalFileOps&) = delete;

    private:
        kelvane::FileOps* previous_;
    };

private:
    // Starts the journal unless it runs; true when it started with a copy of the cards as they
    // are now, which holds the change being handed over already.
    bool Begin();
    void StartJournal(bool withCards);
    void EndDraft();
    bool GaveCards();  // hands the cards over when the journal asked for them

    Session& session_;
    std::function<void(const std::string&)> onFailure_;
    bool allowed_ = false;
    bool ended_ = false;
    std::optional<tkart> draft_;  // the last one handed over, until it ended
    // The key of the database file while the run's key differs from it.
    std::optional<kelvane::DatabaseKey> fileKey_;
    std::unique_ptr<kelvane::RecoveryJournal> journal_;
};
