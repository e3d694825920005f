/*
 * Passes changes of the session's cards to a recovery journal that is created only when needed. A
 * change first tries to start the journal; when that copies all cards, or the journal has just
 * asked for them, the copy already holds the change and the single card is not sent. The last
 * draft is kept here too, and it and the old file key are wiped when dropped. Remove and Stop set
 * ended_, which blocks new journals until StartOver; Restart leaves it alone.
 */
#include "mainwindow/recovery_keeper.h"

#include <utility>

#include "store/database_key.h"
#include "store/file_identity.h"
#include "store/session.h"
#include "store/wipe.h"

namespace {

kelvane::FileOps* journalFileOps = nullptr;

// The file is still the one read at start, as far as its status tells: the journal's thread
// can then read the cards from it instead of this thread copying them all.
bool FileAsRead(const Session& session) {
    const kelvane::FileIdentity now = kelvane::StatusOf(session.dbPath);
    const kelvane::FileIdentity& read = session.dbIdentity;
    // A database that did not exist at start counts as unchanged while it is still absent.
    if (!read.exists)
        return !now.exists;
    // A file replaced by another of equal size and time still differs in its inode, so the cards
    // are copied.
    return read.steady && now.exists && now.size == read.size &&
           now.mtimeSeconds == read.mtimeSeconds && now.mtimeNanoseconds == read.mtimeNanoseconds &&
           now.device == read.device && now.inode == read.inode;
}

}  // namespace

RecoveryKeeper::ScopedJournalFileOps::ScopedJournalFileOps(kelvane::FileOps& ops)
    : previous_(std::exchange(journalFileOps, &ops)) {}

RecoveryKeeper::ScopedJournalFileOps::~ScopedJournalFileOps() {
    journalFileOps = previous_;
}

RecoveryKeeper::RecoveryKeeper(Session& session) : session_(session) {}

RecoveryKeeper::~RecoveryKeeper() {
    Stop();
}

void RecoveryKeeper::StartJournal(bool withCards) {
    kelvane::RecoveryJournal::Setup setup;
    setup.dbPath = session_.dbPath;
    setup.keys = fileKey_ ? *fileKey_ : session_.dbKey;
    setup.base = session_.dbIdentity;
    setup.onFailure = onFailure_;
    setup.ops = journalFileOps;
    if (withCards)
        setup.cards = session_.karts;
    journal_ = std::make_unique<kelvane::RecoveryJournal>(std::move(setup));
}

// False can also mean that no journal runs, so callers test journal_ afterwards.
bool RecoveryKeeper::Begin() {
    if (journal_ || ended_ || !allowed_)
        return false;
    const bool copied = !FileAsRead(session_);
    StartJournal(copied);
    return copied;
}

// Needs a running journal: journal_ is used without a test.
bool RecoveryKeeper::GaveCards() {
    if (!journal_->NeedsCards())
        return false;
    journal_->HandOver(session_.karts);
    return true;
}

void RecoveryKeeper::CardChanged(std::int32_t id) {
    // The written change replaces this card's draft; a draft of another card stays.
    if (draft_ && draft_->id == id)
        EndDraft();
    if (Begin() || !journal_ || GaveCards())
        return;
    if (const tkart* card = kelvane::CardById(session_.karts, id))
        journal_->CardChanged(*card);
}

void RecoveryKeeper::CardChangedIfKept(std::int32_t id) {
    if (journal_)
        CardChanged(id);
}

void RecoveryKeeper::CardRemoved(std::int32_t id) {
    EndDraft();
    if (Begin() || !journal_ || GaveCards())
        return;
    journal_->CardRemoved(id);
}

void RecoveryKeeper::Draft(const tkart& card) {
    Begin();
    if (!journal_)
        return;
    // The result is ignored because the draft is not in the session's cards yet and must be sent
    // either way.
    GaveCards();
    journal_->Draft(card);
    EndDraft();
    draft_ = card;
}

void RecoveryKeeper::DraftEnded() {
    EndDraft();
    if (journal_)
        journal_->DraftEnded();
}

void RecoveryKeeper::ApplyDraft() {
    if (!draft_)
        return;
    // A draft equal to its card leaves the modified flag as it was.
    if (tkart* card = kelvane::CardById(session_.karts, draft_->id); card && *card != *draft_) {
        kelvane::Wipe(*card);
        *card = std::move(*draft_);
        session_.modified = true;
    }
    EndDraft();
}

void RecoveryKeeper::EndDraft() {
    if (draft_)
        kelvane::Wipe(*draft_);
    draft_.reset();
}

void RecoveryKeeper::KeepAllCards() {
    if (!journal_ && !ended_ && allowed_)
        StartJournal(true);
}

// Without a journal of this run the file, if any, is another run's: it stays.
void RecoveryKeeper::Remove() {
    ended_ = true;
    FileTakesRunKey();
    if (journal_)
        journal_->Remove();
    journal_.reset();
}

// fileKey_ stays: after a restored section the database file is still under its old key.
void RecoveryKeeper::Restart() {
    EndDraft();
    if (journal_)
        journal_->Remove();
    journal_.reset();
}

void RecoveryKeeper::Stop() {
    ended_ = true;
    journal_.reset();
    EndDraft();
    FileTakesRunKey();
}

void RecoveryKeeper::KeyChanging() {
    // Only the first key is kept: changing A to B to C without a save leaves A, which the file
    // still has.
    if (!fileKey_)
        fileKey_ = session_.dbKey;
}

void RecoveryKeeper::FileTakesRunKey() {
    if (fileKey_)
        kelvane::Wipe(*fileKey_);
    fileKey_.reset();
}
