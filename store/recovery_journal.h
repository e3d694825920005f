#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/cards.h"
#include "store/cipher.h"
#include "store/database_key.h"
#include "store/file_identity.h"
#include "store/file_ops.h"
#include "store/recovery_file.h"

// Keeps a run's changes in its recovery file (store/recovery_file.h) while the run goes on.
//
// The thread that edits the cards hands over each change as it is made: a card as it now is,
// a removal, or what an open editor holds. That costs it a copy of the one card and a lock,
// whatever the number of cards. A thread of its own does the rest: it keeps a copy of all
// cards (read from the database file the run began from, or handed over once), seals the
// changes, appends them to the file and flushes it, so that each change is on disk within a
// second. The file starts as a new file holding all the cards, made owner-only beside the
// database, flushed, then renamed into place (never through a link); when the appended
// changes have grown larger than the cards, it is started again the same way. A failing write
// is told once through onFailure (on the journal's thread) and tried again, the file then
// started anew.
namespace kelvane {

// The recovery file of the database at dbPath, as a path for messages.
std::string RecoveryPathOf(const std::string& dbPath);

// Reads and replays the recovery file of the database at dbPath (ReplayRecovery). Throws
// IoError when it is there but cannot be read; false when there is none.
bool ReadRecovery(const std::string& dbPath, const DatabaseKey& keys, RecoveryReadResult& result,
                  RecoveredRun& run);

// Removes the recovery file of the database at dbPath; failures are ignored (the next start
// offers what is left).
void RemoveRecovery(const std::string& dbPath);

class RecoveryJournal {
public:
    struct Setup {
        std::string dbPath;  // the recovery goes beside it (RecoveryPath)
        DatabaseKey keys;    // the database's format and key
        // The database file as the run read it, named in the recovery for a later save.
        FileIdentity base;
        // The cards as they are before the first change handed over; when none are given,
        // they are read from the database file, which must still be base (otherwise the
        // journal asks for them: NeedsCards).
        std::optional<Cards> cards;
        // Told the reason when keeping the changes on disk fails, once for each run of
        // failures; called on the journal's thread.
        std::function<void(const std::string&)> onFailure;
        // The file operations of the journal's thread; the real ones when null. Must outlive
        // the journal.
        FileOps* ops = nullptr;
    };

    explicit RecoveryJournal(Setup setup);
    // Stops the thread once what was handed over is written (or given up); the file stays.
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    void CardChanged(const tkart& card);  // also a card appended (id one past the last)
    void CardRemoved(std::int32_t id);
    void Draft(const tkart& card);  // the card with what an open editor holds
    void DraftEnded();
    // The cards could not be read from the database file: the next HandOver gives them.
    bool NeedsCards() const { return needsCards_.load(); }
    void HandOver(Cards karts);

    // The run ended cleanly: stops the thread and removes the file (and any temporary file
    // of it). Failures are ignored: the next start offers what is left.
    void Remove();

    // Changes handed over so far, and how many of them are on disk.
    std::uint64_t Submitted() const;
    std::uint64_t Durable() const;
    // Waits until the first count changes are on disk, or the writes fail, at most timeoutMs;
    // true when they are on disk.
    bool WaitDurable(std::uint64_t count, int timeoutMs);

    const std::string& Path() const { return path_; }

private:
    struct Change {
        RecoveryRecordKind kind;
        std::int32_t id = 0;
        tkart card;
        std::optional<Cards> all;  // a hand-over of all cards
    };

    void Push(Change change);
    void Run(std::stop_token stop);
    bool LoadCards();
    void Apply(Change& change, std::string& records);
    void StartFile();
    void AppendRecords(const std::string& records);
    void Failed(const std::string& reason);
    void EndDraft();
    void CloseFile();

    Setup setup_;
    const std::string path_;
    RecoveryStart start_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable durableChanged_;
    std::vector<Change> queue_;
    std::uint64_t submitted_ = 0;
    std::uint64_t durable_ = 0;
    bool failing_ = false;
    bool removing_ = false;
    std::atomic<bool> needsCards_{false};

    // The journal's thread alone, until it has ended.
    std::optional<Cards> cards_;
    std::optional<tkart> draft_;
    std::optional<RecoveryEncoder> encoder_;
    int fd_ = -1;
    std::uint64_t fileBytes_ = 0;
    std::uint64_t startBytes_ = 0;
    bool reported_ = false;

    std::jthread worker_;  // last: it starts once everything it uses is there
};

}  // namespace kelvane
