#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The modern database file: an Argon2id key and an XChaCha20-Poly1305 seal over the same
// plaintext the classic file holds. docs/file-format.md gives the layout byte by byte.
namespace kelvane {

// The cost of one Argon2id derivation, as the file's header holds it.
struct KdfParams {
    std::uint64_t memoryBytes = 0;
    std::uint32_t passes = 0;

    bool operator==(const KdfParams&) const = default;
};

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Never less is written, and a file asking for less is refused: a planted weak header would
// otherwise be re-saved with the user's password under it.
inline constexpr KdfParams kMinimumKdf{64 * kMiB, 3};
// A header asking for more is refused before anything is allocated.
inline constexpr std::uint64_t kMaximumKdfMemory = 1024 * kMiB;
inline constexpr std::uint32_t kMaximumKdfPasses = 100;

inline constexpr std::size_t kModernMagicBytes = 8;
inline constexpr std::size_t kModernSaltBytes = 16;
inline constexpr std::size_t kModernKeyBytes = 32;
inline constexpr std::size_t kModernNonceBytes = 24;
inline constexpr std::size_t kModernTagBytes = 16;
inline constexpr std::size_t kModernHeaderBytes = 104;
inline constexpr std::uint32_t kModernVersion = 1;

using ModernSalt = std::array<unsigned char, kModernSaltBytes>;

// What a password gives for one header: the cipher key and the check the header stores.
struct ModernKey {
    KdfParams kdf;
    ModernSalt salt{};
    std::array<unsigned char, kModernKeyBytes> cipherKey{};
    std::array<unsigned char, kModernKeyBytes> keyCheck{};
};

// What a modern file's header says, checked against the bounds and the file's size.
struct ModernHeader {
    KdfParams kdf;
    ModernSalt salt{};
    std::array<unsigned char, kModernKeyBytes> keyCheck{};
};

// Runs work, perhaps on another thread, and returns when it is done; work throws nothing.
using SlowWork = std::function<void(const std::function<void()>& work)>;
// Runs work right here.
void RunHere(const std::function<void()>& work);

// The file starts with the modern magic.
bool IsModernDatabase(std::string_view fileBytes);

// The header of a file that starts with the magic. Throws DamagedFileError naming path when
// the version is unknown, a parameter is out of bounds, or the sizes do not add up to the
// file's size (a cut or extended file).
ModernHeader ParseModernHeader(std::string_view fileBytes, const std::string& path);

// The key of password under kdf and salt. Throws StoreError when the derivation fails (too
// little memory, say).
ModernKey DeriveModernKey(std::string_view password, const KdfParams& kdf, const ModernSalt& salt);

// DeriveModernKey with a fresh random salt.
ModernKey MakeModernKey(std::string_view password, const KdfParams& kdf);

// True when key was derived from the password the header was written with.
bool KeyCheckMatches(const ModernHeader& header, const ModernKey& key);

// Opens the seal of fileBytes (whose header was parsed and whose key check matched) in place:
// afterwards the buffer holds the plaintext. Throws DamagedFileError naming path when the
// header or the ciphertext was changed; the buffer is then wiped.
void OpenSealInPlace(std::string& fileBytes, const ModernKey& key, const std::string& path);

// The size of a modern file holding textSize bytes of plaintext.
std::size_t SealedSize(std::size_t textSize);

// Seals the buffer of SealedSize(textSize) bytes whose plaintext stands at
// kModernHeaderBytes: header in front, a fresh nonce, the tag at the end.
void SealInPlace(std::string& bytes, std::size_t textSize, const ModernKey& key);

// Overwrites the key's secrets.
void Wipe(ModernKey& key);

}  // namespace kelvane
