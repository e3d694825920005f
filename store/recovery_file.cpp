/*
 * Keeps a log of card changes as separately encrypted records and rebuilds the cards from it.
 * RecoveryEncoder::Preamble begins a log and resets the record counter; SealStart must follow,
 * because ReplayRecovery takes nothing else as record 0, and later records must be stored in the
 * order they were sealed. Replay derives the same key from the salt in the preamble, opens each
 * record and passes it to Apply, stopping at the first that is cut, altered or senseless but
 * keeping the changes before it. The Put functions and Reader mirror each other field by field and
 * must change together.
 */
#include "store/recovery_file.h"

#include <sodium.h>

#include <climits>
#include <cstring>
#include <optional>

#include "store/errors.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

constexpr std::string_view kMagic{"KVRECOV\x01", 8};
constexpr std::size_t kPreambleSize = kMagic.size() + kRecoverySaltSize;
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Part of the key derivation: with another text here, existing recovery files no longer open.
constexpr std::string_view kKeyContext = "kelvane recovery file key, v1";
constexpr std::size_t kSuffixLength = sizeof(".recovery") - 1;

// These sizes are part of the file layout, so a library with others must fail the build.
static_assert(kNonceSize == 24 && kTagSize == 16 && kRecoveryKeySize == 32);

// DeriveRecoveryKey calls this first, and both the encoder's constructor and ReplayRecovery derive
// a key before they use libsodium otherwise.
void EnsureSodium() {
    if (::sodium_init() < 0)
        throw DigestError("Не удалось подготовить libsodium");
}

// ---- Encoding: little-endian integers, byte strings with their u32 length ----

void PutU8(std::string& out, std::uint8_t value) {
    out += static_cast<char>(value);
}

template <class T>
void PutInt(std::string& out, T value) {
    // Unsigned, so that negative numbers shift down cleanly: -2 as 32 bits is written FE FF FF FF.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out += static_cast<char>(bits & 0xFF);
        bits = static_cast<decltype(bits)>(bits >> 8);
    }
}

void PutBytes(std::string& out, std::string_view bytes) {
    PutInt<std::uint32_t>(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

// An entry takes at least 4 + 4 + 1 = 9 bytes, two lengths and the attribute; Reader::Card relies
// on that minimum, so a change here must be made there too.
void PutCard(std::string& out, const tkart& card) {
    PutInt<std::int32_t>(out, card.parent);
    PutInt<std::int32_t>(out, card.id);
    PutU8(out, card.expanded ? 1 : 0);
    PutBytes(out, card.name);
    PutBytes(out, card.notes);
    PutInt<std::uint32_t>(out, static_cast<std::uint32_t>(card.entries.size()));
    for (const tzapkart& entry : card.entries) {
        PutBytes(out, entry.name);
        PutBytes(out, entry.value);
        PutU8(out, entry.attr);
    }
}

// Written field by field rather than as raw memory, so padding and the machine's byte order stay
// out of the file.
void PutIdentity(std::string& out, const FileIdentity& identity) {
    PutU8(out, identity.exists ? 1 : 0);
    PutU8(out, identity.steady ? 1 : 0);
    PutInt<std::int64_t>(out, identity.size);
    PutInt<std::int64_t>(out, identity.mtimeSeconds);
    PutInt<std::int64_t>(out, identity.mtimeNanoseconds);
    PutInt<std::uint64_t>(out, identity.device);
    PutInt<std::uint64_t>(out, identity.inode);
    out.append(reinterpret_cast<const char*>(identity.sha256.data()), identity.sha256.size());
}

// Reads what the Put functions wrote; every read is checked against the end, and a failed
// one leaves the reader failed.
class Reader {
public:
    // Keeps a view, so the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool ok() const { return ok_; }
    // Also false when bytes are left over, so a record must be used up exactly.
    bool AtEnd() const { return ok_ && rest_.empty(); }

    template <class T>
    T Int() {
        // A failed read gives zero and takes nothing, which lets callers read a whole record and
        // test ok() or AtEnd() once at the end.
        if (!Need(sizeof(T)))
            return T{};
        std::make_unsigned_t<T> bits = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            bits = static_cast<decltype(bits)>((bits << 8) | static_cast<unsigned char>(rest_[i]));
        rest_.remove_prefix(sizeof(T));
        return static_cast<T>(bits);
    }

    std::string Bytes() {
        const auto size = Int<std::uint32_t>();
        // Checked before the string is made, so a false length near 4 GiB allocates nothing. If
        // the length itself could not be read, this fails too.
        if (!Need(size))
            return {};
        std::string bytes(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return bytes;
    }

    void Raw(unsigned char* into, std::size_t size) {
        if (!Need(size))
            return;
        std::memcpy(into, rest_.data(), size);
        rest_.remove_prefix(size);
    }

    tkart Card() {
        tkart card;
        card.parent = Int<std::int32_t>();
        card.id = Int<std::int32_t>();
        card.expanded = Int<std::uint8_t>() != 0;
        card.name = Bytes();
        card.notes = Bytes();
        const auto entries = Int<std::uint32_t>();
        // Each entry takes at least 9 bytes: a count no record can hold reserves nothing.
        if (!Need(std::size_t{entries} * 9))
            return card;
        card.entries.reserve(entries);
        for (std::uint32_t i = 0; i < entries && ok_; ++i) {
            tzapkart entry;
            entry.name = Bytes();
            entry.value = Bytes();
            entry.attr = Int<std::uint8_t>();
            card.entries.push_back(std::move(entry));
        }
        return card;
    }

    FileIdentity Identity() {
        FileIdentity identity;
        identity.exists = Int<std::uint8_t>() != 0;
        identity.steady = Int<std::uint8_t>() != 0;
        identity.size = Int<std::int64_t>();
        identity.mtimeSeconds = Int<std::int64_t>();
        identity.mtimeNanoseconds = Int<std::int64_t>();
        identity.device = Int<std::uint64_t>();
        identity.inode = Int<std::uint64_t>();
        Raw(identity.sha256.data(), identity.sha256.size());
        return identity;
    }

private:
    // Failure sticks: after one short read even a read of 0 bytes fails, so later fields cannot
    // pick up from the wrong place.
    bool Need(std::size_t size) {
        if (!ok_ || rest_.size() < size)
            ok_ = false;
        return ok_;
    }

    std::string_view rest_;
    bool ok_ = true;
};

// Ties a record to its file's preamble and to its place in it. A record that is moved, repeated,
// or follows a removed one meets a different index and does not open.
std::string AssociatedData(std::string_view preamble, std::uint64_t index) {
    std::string data(preamble);
    PutInt<std::uint64_t>(data, index);
    return data;
}

// Wiped first, because reset() frees the card's strings without clearing them.
void DropDraft(std::optional<tkart>& draft) {
    if (draft)
        Wipe(*draft);
    draft.reset();
}

// Applies one opened record to the cards; false when it makes no sense for them.
bool Apply(RecoveryRecordKind kind, Reader& reader, Cards& karts, std::optional<tkart>& draft) {
    switch (kind) {
        case RecoveryRecordKind::kCard: {
            tkart card = reader.Card();
            // An id is a position counted from 1. With 3 cards, id 2 replaces the second, 4
            // appends, and 5 is refused because it would leave a gap.
            if (!reader.AtEnd() || card.id < 1 ||
                static_cast<std::size_t>(card.id) > karts.size() + 1)
                return false;
            // The stored card is newer than its draft, which would otherwise overwrite it at the
            // end of the replay. A draft of another card stays.
            if (draft && draft->id == card.id)
                draft.reset();
            if (static_cast<std::size_t>(card.id) == karts.size() + 1) {
                karts.push_back(std::move(card));
            } else {
                Wipe(karts[static_cast<std::size_t>(card.id) - 1]);
                karts[static_cast<std::size_t>(card.id) - 1] = std::move(card);
            }
            return true;
        }
        case RecoveryRecordKind::kRemove: {
            const auto id = reader.Int<std::int32_t>();
            // Checked before RemoveCard, so a bad id changes nothing.
            if (!reader.AtEnd() || id < 1 || static_cast<std::size_t>(id) > karts.size())
                return false;
            RemoveCard(karts, id);
            // Dropped whichever card it belongs to: its id is a position, which may mean another
            // card after a removal.
            DropDraft(draft);
            return true;
        }
        case RecoveryRecordKind::kDraft: {
            tkart card = reader.Card();
            // A draft must belong to a card that exists; unlike kCard it cannot append one.
            if (!reader.AtEnd() || card.id < 1 || static_cast<std::size_t>(card.id) > karts.size())
                return false;
            // Held aside, leaving the stored card as it was, so that a later kDraftEnd can still
            // discard it.
            draft = std::move(card);
            return true;
        }
        case RecoveryRecordKind::kDraftEnd:
            DropDraft(draft);
            return reader.AtEnd();
        case RecoveryRecordKind::kStart:
            // A start is valid only as record 0, which ReplayRecovery handles itself. Here it is
            // refused, as is a kind with no case.
            break;
    }
    return false;
}

}  // namespace

std::string RecoveryName(const std::string& dbName) {
    // Room is kept for the leading dot and the 9 characters of the suffix: with a NAME_MAX of 255,
    // up to 245 bytes of the name remain.
    std::size_t keep = std::min(dbName.size(), std::size_t{NAME_MAX} - 1 - kSuffixLength);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to that
    // character's start instead of splitting it.
    while (keep > 0 && keep < dbName.size() &&
           (static_cast<unsigned char>(dbName[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + dbName.substr(0, keep) + ".recovery";
}

std::string RecoveryPath(const std::string& dbDir, const std::string& dbName) {
    return dbDir + RecoveryName(dbName);
}

// A modern database's recovery is as strong as its file: its secret is the Argon2id key.
std::string_view RecoveryKeyInput(const DatabaseKey& keys) {
    // Both results are views into keys, not copies, and must not outlive it.
    if (keys.format == DatabaseFormat::kModern)
        return {reinterpret_cast<const char*>(keys.modern.cipherKey.data()),
                keys.modern.cipherKey.size()};
    return {reinterpret_cast<const char*>(keys.keys.data()), sizeof keys.keys};
}

RecoveryKey DeriveRecoveryKey(const DatabaseKey& keys, const RecoverySalt& salt) {
    EnsureSodium();
    const std::string_view secret = RecoveryKeyInput(keys);
    RecoveryKey key{};
    crypto_generichash_state state;
    // The context takes BLAKE2b's key argument, which sets this hash apart from other hashes of
    // the same secret. The secret goes in before the salt; that order is part of the format.
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(kKeyContext.data()),
                            kKeyContext.size(), key.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
    crypto_generichash_update(&state, salt.data(), salt.size());
    crypto_generichash_final(&state, key.data(), key.size());
    ::sodium_memzero(&state, sizeof state);
    return key;
}

// The caller's salt is kept as well as used, because the preamble must carry it for replay to
// derive the same key.
RecoveryEncoder::RecoveryEncoder(const DatabaseKey& keys, const RecoverySalt& salt)
    : salt_(salt), key_(DeriveRecoveryKey(keys, salt)) {}

RecoveryEncoder::~RecoveryEncoder() {
    ::sodium_memzero(key_.data(), key_.size());
}

std::string RecoveryEncoder::Preamble() {
    // Replay counts from 0 after each preamble. Calling this in the middle of a log would give the
    // following records indexes that do not open.
    index_ = 0;
    std::string preamble(kMagic);
    preamble.append(reinterpret_cast<const char*>(salt_.data()), salt_.size());
    return preamble;
}

// Appends one record to out: length, nonce, ciphertext with tag. A removal has 5 plain bytes, so
// its length field says 21 and the record takes 4 + 24 + 21 = 49 bytes. The plaintext is wiped at
// the end, so the caller cannot use it again.
void RecoveryEncoder::Seal(std::string& plain, std::string& out) {
    // Random rather than taken from index_, which returns to 0 at each preamble while the key
    // stays the same; a nonce made from it would repeat.
    unsigned char nonce[kNonceSize];
    ::randombytes_buf(nonce, sizeof nonce);
    // Built again here because calling Preamble() would reset the counter.
    std::string preamble(kMagic);
    preamble.append(reinterpret_cast<const char*>(salt_.data()), salt_.size());
    // The counter moves on with each sealed record, so a record that is sealed but never stored
    // makes the ones after it unreadable.
    const std::string data = AssociatedData(preamble, index_++);
    const std::size_t sealedSize = plain.size() + kTagSize;
    PutInt<std::uint32_t>(out, static_cast<std::uint32_t>(sealedSize));
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    // An offset, not a pointer, since resize may move the buffer.
    const std::size_t at = out.size();
    out.resize(at + sealedSize);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out.data() + at), &written,
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, nonce,
        key_.data());
    Wipe(plain);
}

// Holds all the cards as well as the base file's identity, so replay needs no database file to
// begin from.
void RecoveryEncoder::SealStart(const RecoveryStart& start, const Cards& karts, std::string& out) {
    std::string plain;
    PutU8(plain, static_cast<std::uint8_t>(RecoveryRecordKind::kStart));
    PutInt<std::int64_t>(plain, static_cast<std::int64_t>(start.when));
    PutIdentity(plain, start.base);
    PutInt<std::uint32_t>(plain, static_cast<std::uint32_t>(karts.size()));
    for (const tkart& card : karts)
        PutCard(plain, card);
    Seal(plain, out);
}

// Serves kCard and kDraft: both carry the whole card, and just the kind byte decides what Apply
// does with it.
void RecoveryEncoder::SealCard(RecoveryRecordKind kind, const tkart& card, std::string& out) {
    std::string plain;
    PutU8(plain, static_cast<std::uint8_t>(kind));
    PutCard(plain, card);
    Seal(plain, out);
}

void RecoveryEncoder::SealRemove(std::int32_t id, std::string& out) {
    std::string plain;
    PutU8(plain, static_cast<std::uint8_t>(RecoveryRecordKind::kRemove));
    PutInt<std::int32_t>(plain, id);
    Seal(plain, out);
}

void RecoveryEncoder::SealDraftEnd(std::string& out) {
    std::string plain;
    PutU8(plain, static_cast<std::uint8_t>(RecoveryRecordKind::kDraftEnd));
    Seal(plain, out);
}

RecoveryReadResult ReplayRecovery(std::string_view bytes, const DatabaseKey& keys,
                                  RecoveredRun& run) {
    // A failure here leaves run untouched; beyond this point it is reset.
    if (bytes.size() < kPreambleSize || bytes.substr(0, kMagic.size()) != kMagic)
        return RecoveryReadResult::kNotOpened;
    const std::string_view preamble = bytes.substr(0, kPreambleSize);
    RecoverySalt salt{};
    std::memcpy(salt.data(), bytes.data() + kMagic.size(), salt.size());
    RecoveryKey key = DeriveRecoveryKey(keys, salt);

    run = RecoveredRun{};
    std::optional<tkart> draft;
    std::string_view rest = bytes.substr(kPreambleSize);
    bool started = false;
    // Counts as the encoder's index_ did, since the index is part of what each record
    // authenticates.
    for (std::uint64_t index = 0;; ++index) {
        // Ending exactly between two records is a normal end, so droppedTail stays false.
        if (rest.empty())
            break;
        // One buffer for each record: a wipe covers its capacity, which the first record
        // would leave as large as all the cards.
        std::string plain;
        Reader header(rest);
        const auto sealedSize = header.Int<std::uint32_t>();
        // The size of rest is tested before the subtraction, which would otherwise wrap. The least
        // sealed size is 17: the tag and one kind byte.
        if (!header.ok() || rest.size() < kLengthSize + kNonceSize || sealedSize < kTagSize + 1 ||
            rest.size() - kLengthSize - kNonceSize < sealedSize) {
            run.droppedTail = true;
            break;
        }
        const auto* nonce = reinterpret_cast<const unsigned char*>(rest.data() + kLengthSize);
        const auto* sealed = nonce + kNonceSize;
        const std::string data = AssociatedData(preamble, index);
        plain.assign(sealedSize - kTagSize, '\0');
        unsigned long long opened = 0;
        const bool authentic =
            crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(plain.data()), &opened, nullptr, sealed,
                sealedSize, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nonce,
                key.data()) == 0;
        if (!authentic) {
            Wipe(plain);
            // If record 0 does not open, the key is wrong or the log's beginning is changed, and
            // there is nothing to build on. A later failure costs just the tail.
            if (index == 0) {
                ::sodium_memzero(key.data(), key.size());
                return RecoveryReadResult::kNotOpened;
            }
            run.droppedTail = true;
            break;
        }
        rest.remove_prefix(kLengthSize + kNonceSize + sealedSize);
        Reader reader(plain);
        const auto kind = static_cast<RecoveryRecordKind>(reader.Int<std::uint8_t>());
        bool applied = false;
        if (index == 0) {
            if (kind == RecoveryRecordKind::kStart) {
                run.start.when = static_cast<std::time_t>(reader.Int<std::int64_t>());
                run.start.base = reader.Identity();
                const auto count = reader.Int<std::uint32_t>();
                // Stops at the first failed read, so a false count cannot keep the loop running.
                for (std::uint32_t i = 0; i < count && reader.ok(); ++i)
                    run.karts.push_back(reader.Card());
                // Leftover bytes refuse the start as well as missing ones.
                applied = reader.AtEnd();
                started = applied;
            }
            if (!applied) {
                Wipe(plain);
                // Cards read before the failure are already in run and must not stay there.
                Wipe(run.karts);
                ::sodium_memzero(key.data(), key.size());
                return RecoveryReadResult::kNotOpened;
            }
        } else {
            applied = Apply(kind, reader, run.karts, draft);
            // The record is authentic but does not fit the cards. Those after it build on it, so
            // replay ends here.
            if (!applied) {
                run.droppedTail = true;
                Wipe(plain);
                break;
            }
            // Counts drafts and draft ends too, but not the start.
            ++run.changes;
        }
        Wipe(plain);
    }
    // A draft still pending at the end is the latest text of its card and takes its place. Apply
    // has already refused ids below 1, so the index cannot wrap.
    if (draft && static_cast<std::size_t>(draft->id) <= run.karts.size()) {
        Wipe(run.karts[static_cast<std::size_t>(draft->id) - 1]);
        run.karts[static_cast<std::size_t>(draft->id) - 1] = std::move(*draft);
    }
    ::sodium_memzero(key.data(), key.size());
    // Reached when nothing follows the preamble or record 0 is cut short: the loop ends without a
    // start, and there is nothing to recover.
    if (!started) {
        Wipe(run.karts);
        return RecoveryReadResult::kNotOpened;
    }
    return RecoveryReadResult::kRecovered;
}

}  // namespace kelvane
