/*
 * Edits arrive on the caller's thread and are only queued under mutex_; a worker thread swaps the
 * queue out, applies each change to its own copy of the cards and seals matching records while a
 * file is open. It then either appends and flushes those records or writes a whole new file from
 * the copy, and afterwards moves durable_ up to the count it took. Because the copy already holds
 * the batch, a failed write loses nothing: the file is closed, and a closed file makes the next
 * round write everything again. The cards, draft, encoder and descriptor belong to the worker and
 * need no lock, as other threads touch them only before it starts or after it is joined.
 */
#include "store/recovery_journal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include "store/card_text.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_io.h"
#include "store/io_failure.h"
#include "store/lines.h"
#include "store/paths.h"
#include "store/temp_file.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// A failed write is tried again this long after.
constexpr auto kRetryAfter = std::chrono::seconds(1);
// The file is started anew once the changes appended exceed the cards, or this.
constexpr std::uint64_t kLeastRestartBytes = std::uint64_t{1} << 20;

FileInDirectory RecoveryTarget(const std::string& dbPath) {
    FileInDirectory target = OpenParentDirectory(dbPath, FileAccess::kWrite);
    target.name = RecoveryName(target.name);
    return target;
}

// Write may take only part: of 100 bytes with 60 taken, the loop goes on with the last 40. A
// result of 0 sets no errno, so it is reported as EIO instead of looping forever.
void WriteAll(FileOps& ops, int fd, std::string_view bytes, const std::string& shownPath) {
    while (!bytes.empty()) {
        const ssize_t done = ops.Write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            ThrowIoErrno("Не удалось записать файл", shownPath, done < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

}  // namespace

std::string RecoveryPathOf(const std::string& dbPath) {
    return RecoveryTarget(dbPath).ShownPath();
}

bool ReadRecovery(const std::string& dbPath, const DatabaseKey& keys, RecoveryReadResult& result,
                  RecoveredRun& run) {
    const std::string path = RecoveryPathOf(dbPath);
    if (!FileExists(path))
        return false;
    std::string bytes = ReadWholeFile(path, kMaxRecoveryBytes);
    result = ReplayRecovery(bytes, keys, run);
    return true;
}

void RemoveRecovery(const std::string& dbPath) {
    try {
        const FileInDirectory target = RecoveryTarget(dbPath);
        // The directory is flushed only after a successful unlink, when there is a removal to make
        // lasting.
        if (CurrentFileOps().Unlinkat(target.dir.get(), target.name.c_str(), 0) == 0)
            FlushDirectory(target.dir.get());
    } catch (const IoError&) {
        // Left for the next start, which offers it again.
    }
}

// path_ is built from setup_.dbPath, not from the parameter, which has been moved from by then;
// this relies on setup_ being declared before path_.
RecoveryJournal::RecoveryJournal(Setup setup)
    : setup_(std::move(setup)), path_(RecoveryTarget(setup_.dbPath).ShownPath()) {
    start_.when = std::time(nullptr);
    start_.base = setup_.base;
    if (setup_.cards) {
        cards_ = std::move(setup_.cards);
        // A moved-from optional still counts as engaged, so it is emptied explicitly.
        setup_.cards.reset();
    }
    worker_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

// The worker leaves on a stop only with an empty queue, so pending changes get one more attempt.
// The members are wiped after the join, when nothing else uses them.
RecoveryJournal::~RecoveryJournal() {
    worker_.request_stop();
    if (worker_.joinable())
        worker_.join();
    CloseFile();
    if (cards_)
        Wipe(*cards_);
    EndDraft();
    Wipe(setup_.keys);
}

void RecoveryJournal::Push(Change change) {
    {
        const std::lock_guard lock(mutex_);
        // Queue and count change under one lock, so the count read along with a swapped queue
        // covers exactly the changes taken so far.
        queue_.push_back(std::move(change));
        ++submitted_;
    }
    wake_.notify_one();
}

void RecoveryJournal::CardChanged(const tkart& card) {
    Push({RecoveryRecordKind::kCard, card.id, card, std::nullopt});
}

void RecoveryJournal::CardRemoved(std::int32_t id) {
    Push({RecoveryRecordKind::kRemove, id, {}, std::nullopt});
}

void RecoveryJournal::Draft(const tkart& card) {
    Push({RecoveryRecordKind::kDraft, card.id, card, std::nullopt});
}

void RecoveryJournal::DraftEnded() {
    Push({RecoveryRecordKind::kDraftEnd, 0, {}, std::nullopt});
}

void RecoveryJournal::HandOver(Cards karts) {
    needsCards_ = false;
    Push({RecoveryRecordKind::kStart, 0, {}, std::move(karts)});
}

std::uint64_t RecoveryJournal::Submitted() const {
    const std::lock_guard lock(mutex_);
    return submitted_;
}

std::uint64_t RecoveryJournal::Durable() const {
    const std::lock_guard lock(mutex_);
    return durable_;
}

// A failure ends the wait early but does not count as success: with count 5, durable_ 3 and
// failing_ set, this returns false at once.
bool RecoveryJournal::WaitDurable(std::uint64_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    durableChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return durable_ >= count || failing_; });
    return durable_ >= count;
}

void RecoveryJournal::Remove() {
    {
        const std::lock_guard lock(mutex_);
        // Set before the stop request, so that the worker quits without writing what is still
        // queued, as the file is about to go.
        removing_ = true;
    }
    worker_.request_stop();
    if (worker_.joinable())
        worker_.join();
    CloseFile();
    RemoveRecovery(setup_.dbPath);
}

void RecoveryJournal::Run(std::stop_token stop) {
    std::optional<ScopedFileOps> use;
    if (setup_.ops != nullptr)
        use.emplace(*setup_.ops);
    if (!cards_ && !LoadCards())
        needsCards_ = true;
    for (;;) {
        std::vector<Change> batch;
        std::uint64_t upTo = 0;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return !queue_.empty() || removing_; };
            if (failing_) {
                // The timeout lets a failed write be retried with no new change; a new change
                // wakes the worker sooner.
                wake_.wait_for(lock, stop, kRetryAfter, ready);
            } else {
                wake_.wait(lock, stop, ready);
            }
            if (removing_ || (queue_.empty() && stop.stop_requested()))
                break;
            batch.swap(queue_);
            upTo = submitted_;
        }
        std::string records;
        for (Change& change : batch)
            Apply(change, records);
        // durable_ stays behind here and catches up later: if changes 1 to 3 were skipped and the
        // hand-over is number 4, writing it sets durable_ to 4.
        if (!cards_)
            continue;  // waiting for the cards: what came before them is in them
        try {
            // No file is open before the first change, after a hand-over or after a failure. Any
            // sealed records are then dropped, since the new file is written from cards that
            // include them.
            if (fd_ < 0) {
                StartFile();
            } else {
                AppendRecords(records);
                // With a 3 MiB start the file is renewed after more than 3 MiB of changes; with a
                // 10 KiB start, after more than 1 MiB.
                if (fileBytes_ - startBytes_ > std::max(startBytes_, kLeastRestartBytes))
                    StartFile();
            }
        } catch (const std::exception& error) {  // a full disk, or no memory for the cards
            Failed(error.what());
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            // Not submitted_, which may have grown while the lock was released for writing.
            durable_ = upTo;
            failing_ = false;
        }
        reported_ = false;
        durableChanged_.notify_all();
    }
    durableChanged_.notify_all();
}

// The cards of the database file as the run read it; false when the file is another by now.
bool RecoveryJournal::LoadCards() {
    if (!setup_.base.exists) {
        cards_.emplace();
        return true;
    }
    if (!setup_.base.steady)
        return false;
    try {
        Lines lines;
        FileIdentity read;
        // Changes name cards by position, so applying them to a file with other contents would
        // alter the wrong cards; hence the hash must match.
        if (!ReadDatabase(setup_.dbPath, setup_.keys, lines, &read) ||
            read.sha256 != setup_.base.sha256) {
            Wipe(lines);
            return false;
        }
        Cards karts;
        ParseCards(std::move(lines), karts);
        cards_ = std::move(karts);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RecoveryJournal::Apply(Change& change, std::string& records) {
    if (change.kind == RecoveryRecordKind::kStart) {
        if (cards_)
            Wipe(*cards_);
        cards_ = std::move(change.all);
        CloseFile();  // started anew with these cards
        return;
    }
    if (!cards_)
        return;
    Cards& karts = *cards_;
    // Without an open file nothing is sealed, as the next StartFile writes the resulting cards
    // whole.
    const bool writing = fd_ >= 0;
    switch (change.kind) {
        case RecoveryRecordKind::kCard: {
            const auto id = static_cast<std::size_t>(change.id);
            // With 3 cards, ids 1 to 4 pass and 4 appends. A negative id becomes a huge unsigned
            // value and is refused too. Refused changes leave no record, because replay would stop
            // at one.
            if (id < 1 || id > karts.size() + 1)
                return;
            // Sealed first, because the card is moved from below.
            if (writing)
                encoder_->SealCard(change.kind, change.card, records);
            // The written-back card replaces its draft; a kept draft would be sealed after the
            // newer card in the next new file and override it on replay.
            if (draft_ && draft_->id == change.id)
                EndDraft();
            if (id == karts.size() + 1) {
                karts.push_back(std::move(change.card));
            } else {
                Wipe(karts[id - 1]);
                karts[id - 1] = std::move(change.card);
            }
            return;
        }
        case RecoveryRecordKind::kRemove:
            if (change.id < 1 || static_cast<std::size_t>(change.id) > karts.size())
                return;
            if (writing)
                encoder_->SealRemove(change.id, records);
            RemoveCard(karts, change.id);
            // Unlike kCard, this drops the draft whichever card it belongs to.
            EndDraft();
            return;
        case RecoveryRecordKind::kDraft:
            if (change.id < 1 || static_cast<std::size_t>(change.id) > karts.size())
                return;
            if (writing)
                encoder_->SealCard(change.kind, change.card, records);
            EndDraft();
            // The draft stays apart from karts, so ending it leaves the stored card as it was.
            draft_ = std::move(change.card);
            return;
        case RecoveryRecordKind::kDraftEnd:
            if (writing)
                encoder_->SealDraftEnd(records);
            EndDraft();
            return;
        case RecoveryRecordKind::kStart:
            return;
    }
}

// A new file of all the cards, renamed over the old one once it is on disk, then kept open
// for the changes after it.
void RecoveryJournal::StartFile() {
    // Only the descriptor goes; the old file keeps its name until the rename, so a failure before
    // that leaves it in place.
    CloseFile();
    const FileInDirectory target = RecoveryTarget(setup_.dbPath);
    // A fresh salt gives each new file its own key.
    RecoverySalt salt{};
    ::randombytes_buf(salt.data(), salt.size());
    encoder_.emplace(setup_.keys, salt);
    std::string bytes = encoder_->Preamble();
    encoder_->SealStart(start_, *cards_, bytes);
    if (draft_)
        encoder_->SealCard(RecoveryRecordKind::kDraft, *draft_, bytes);

    FileOps& ops = CurrentFileOps();
    struct stat written {};
    {
        TemporaryFile temp(target);
        // Taken while the temporary file is still open; a rename keeps device and inode, so they
        // identify the file when it is reopened.
        if (ops.Fstat(temp.Fd(), &written) != 0)
            ThrowIoErrno("Не удалось записать файл", temp.ShownPath(), errno);
        temp.Write(bytes);
        temp.SyncAndClose();
        temp.MoveIntoPlace();
    }
    // Without O_CREAT a missing file is an error, and O_NOFOLLOW refuses a symbolic link under
    // that name.
    const int fd = ops.Openat(target.dir.get(), target.name.c_str(),
                              O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        ThrowIoErrno("Не удалось записать файл", target.ShownPath(), errno);
    struct stat reopened {};
    if (ops.Fstat(fd, &reopened) != 0 || reopened.st_ino != written.st_ino ||
        reopened.st_dev != written.st_dev) {
        ops.Close(fd);
        ThrowIo("Не удалось записать файл", target.ShownPath(), "его подменили во время записи");
    }
    // Set only once the checks pass, so a throw above leaves fd_ at -1 and the next round starts
    // over.
    fd_ = fd;
    fileBytes_ = startBytes_ = bytes.size();
    RemoveOrphanedTemps(target);
}

void RecoveryJournal::AppendRecords(const std::string& records) {
    // A batch of refused changes yields no records, and then needs no write or flush.
    if (records.empty())
        return;
    FileOps& ops = CurrentFileOps();
    WriteAll(ops, fd_, records, path_);
    if (ops.Fsync(fd_) != 0)
        ThrowIoErrno("Не удалось записать файл", path_, errno);
    fileBytes_ += records.size();
}

// The file may now end in a torn record, which a reader drops: it is never appended to
// again, but started anew at the next try.
void RecoveryJournal::Failed(const std::string& reason) {
    CloseFile();
    {
        const std::lock_guard lock(mutex_);
        failing_ = true;
    }
    durableChanged_.notify_all();
    // Called without the lock, so the callback can use Submitted or Durable. reported_ is cleared
    // only by a successful round.
    if (!reported_ && setup_.onFailure)
        setup_.onFailure(reason);
    reported_ = true;
}

void RecoveryJournal::EndDraft() {
    if (draft_)
        Wipe(*draft_);
    draft_.reset();
}

void RecoveryJournal::CloseFile() {
    if (fd_ >= 0)
        CurrentFileOps().Close(fd_);
    // -1 is what tells Run to start a new file, and it makes a second call harmless.
    fd_ = -1;
}

}  // namespace kelvane
