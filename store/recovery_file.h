#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "store/cards.h"
#include "store/cipher.h"
#include "store/database_key.h"
#include "store/file_identity.h"

// The recovery file of a database: the changes of a run that has not ended yet, kept beside
// the database as ".<name>.recovery" so that a run killed, crashed or cut off from its display
// loses nothing it had typed. The next start on that database replays it.
//
// Layout: a preamble (8 magic bytes, 24 random salt bytes), then records, each
//     u32 length (little-endian) | 24-byte nonce | sealed bytes (length, with a 16-byte tag)
// sealed with XChaCha20-Poly1305 under a key derived from the run's keys and the salt; the
// preamble and the record's position are the associated data, so records cannot be moved,
// left out in the middle or taken from another file. The first record holds the run's start
// (its time, the database file it began from) and all its cards; each later one a change. A
// record that is cut short or does not authenticate ends the file there: a torn tail is
// dropped and everything before it counts. No byte of a card is ever written in the clear.
namespace kelvane {

inline constexpr std::size_t kRecoverySaltSize = 24;
inline constexpr std::size_t kRecoveryKeySize = 32;
using RecoverySalt = std::array<unsigned char, kRecoverySaltSize>;
using RecoveryKey = std::array<unsigned char, kRecoveryKeySize>;

// ".<dbName>.recovery", the name cut at a character boundary where the whole would not fit a
// file name.
std::string RecoveryName(const std::string& dbName);
// RecoveryName in the database's directory (dbDir ends in "/", or is empty).
std::string RecoveryPath(const std::string& dbDir, const std::string& dbName);

// The secret a recovery file's key comes from: the keys that open the database.
std::string_view RecoveryKeyInput(const DatabaseKey& keys);
RecoveryKey DeriveRecoveryKey(const DatabaseKey& keys, const RecoverySalt& salt);

// What one record says.
enum class RecoveryRecordKind : std::uint8_t {
    kStart = 1,     // the run's start and all its cards
    kCard = 2,      // one card as it now is; the id one past the last appends it
    kRemove = 3,    // the card of this id removed (RemoveCard)
    kDraft = 4,     // a card with what an open editor holds, not yet written back
    kDraftEnd = 5,  // no editor holds anything unwritten any more
};

// The run a recovery file tells of.
struct RecoveryStart {
    std::time_t when = 0;  // when the run's first change was kept
    // The database file the run had read, for the save of the recovered cards to tell whether
    // another program changed it since.
    FileIdentity base;
};

// Encodes records and seals them for one file.
class RecoveryEncoder {
public:
    RecoveryEncoder(const DatabaseKey& keys, const RecoverySalt& salt);
    ~RecoveryEncoder();
    RecoveryEncoder(const RecoveryEncoder&) = delete;
    RecoveryEncoder& operator=(const RecoveryEncoder&) = delete;

    // The preamble; the record count starts again at 0.
    std::string Preamble();
    // Appends a sealed record to out.
    void SealStart(const RecoveryStart& start, const Cards& karts, std::string& out);
    void SealCard(RecoveryRecordKind kind, const tkart& card, std::string& out);
    void SealRemove(std::int32_t id, std::string& out);
    void SealDraftEnd(std::string& out);

private:
    void Seal(std::string& plain, std::string& out);

    RecoverySalt salt_;
    RecoveryKey key_;
    std::uint64_t index_ = 0;
};

// A recovery file as read back.
struct RecoveredRun {
    RecoveryStart start;
    Cards karts;               // the cards as the run left them, drafts applied
    std::size_t changes = 0;   // the records after the start that were applied
    bool droppedTail = false;  // bytes after the last whole record were left out
};

enum class RecoveryReadResult {
    kRecovered,
    kNotOpened,  // not a recovery file, or the keys do not open its first record
};

// Replays the bytes of a recovery file. A tail cut short or damaged is dropped; a record that
// opens but makes no sense (a card id out of range) ends the replay there, like a torn tail.
RecoveryReadResult ReplayRecovery(std::string_view bytes, const DatabaseKey& keys,
                                  RecoveredRun& run);

// A recovery file is never larger.
inline constexpr std::uint64_t kMaxRecoveryBytes = std::uint64_t{4} << 30;

}  // namespace kelvane
