/*
 * Reads and writes the modern database format in one buffer: a fixed header, then ciphertext, then
 * a tag. To read, ParseModernHeader checks the header, DeriveModernKey builds a key from its salt
 * and costs, KeyCheckMatches tells whether the password fits, and OpenSealInPlace decrypts; each
 * step relies on the one before. To write, the caller sizes the buffer with SealedSize, puts the
 * plaintext after the header space and calls SealInPlace. The header is authenticated along with
 * the text, so both directions must agree on each of its bytes.
 */
#include "store/modern_format.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "store/errors.h"

namespace kelvane {
namespace {

// 0x89 first so that no text file starts with it; CR LF, ^Z, LF catch a transfer that changes
// line ends. Bytes 4 to 7 are no hexadecimal digits, so no classic file starts with it either
// (those bytes of a classic file are its check line's digits, stored as they are).
constexpr unsigned char kMagic[kModernMagicBytes] = {0x89, 'K', 'V', 'D', '\r', '\n', 0x1A, '\n'};

// Offsets within the header.
constexpr std::size_t kVersionAt = 8;
// Each field ends where the next begins: passes 12 to 16, memory 16 to 24, salt 24 to 40, key
// check 40 to 72, nonce 72 to 96, length 96 to 104. Widening one moves all that follow.
constexpr std::size_t kPassesAt = 12;
constexpr std::size_t kMemoryAt = 16;
constexpr std::size_t kSaltAt = 24;
constexpr std::size_t kKeyCheckAt = 40;
constexpr std::size_t kNonceAt = 72;
constexpr std::size_t kSealedLengthAt = 96;
static_assert(kSealedLengthAt + 8 == kModernHeaderBytes);

// The static runs sodium_init once, even with several threads, and keeps its result, so a failure
// is thrown again on later calls. A result of 1 means already initialised and is fine.
void InitSodium() {
    static const int result = sodium_init();
    if (result < 0)
        throw StoreError("Не удалось запустить библиотеку шифрования libsodium");
}

unsigned char* Bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

// Goes from the last byte down, so 02 01 00 00 gives 0x0102. Indexing is unchecked: the caller
// must know that at + width lies within bytes.
std::uint64_t LoadLe(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The reverse of LoadLe: 0x0102 in width 4 becomes 02 01 00 00. The bytes must already exist, and
// bits above width are dropped.
void StoreLe(std::string& bytes, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

// Returns the error instead of throwing it, so that the throw stays visible at the call.
DamagedFileError Damaged(const std::string& path, const std::string& why) {
    return DamagedFileError("Файл базы \"" + path + "\" повреждён или изменён: " + why +
                            ". Файл не прочитан и не изменён");
}

// Rounds down, for messages only.
std::string MiB(std::uint64_t bytes) {
    return std::to_string(bytes / kMiB) + " МиБ";
}

}  // namespace

void RunHere(const std::function<void()>& work) {
    work();
}

bool IsModernDatabase(std::string_view fileBytes) {
    // The size test comes first because memcmp reads all the magic's bytes.
    return fileBytes.size() >= kModernMagicBytes &&
           std::memcmp(fileBytes.data(), kMagic, kModernMagicBytes) == 0;
}

ModernHeader ParseModernHeader(std::string_view fileBytes, const std::string& path) {
    // At least 104 + 16 = 120 bytes: this covers each fixed offset read below and keeps the size
    // subtractions here and in OpenSealInPlace from wrapping.
    if (fileBytes.size() < kModernHeaderBytes + kModernTagBytes)
        throw Damaged(path, "он короче заголовка современного формата");
    const std::uint64_t version = LoadLe(fileBytes, kVersionAt, 4);
    if (version != kModernVersion)
        throw Damaged(path, "версия формата " + std::to_string(version) +
                                " неизвестна (эта программа читает версию 1)");
    ModernHeader header;
    header.kdf.passes = static_cast<std::uint32_t>(LoadLe(fileBytes, kPassesAt, 4));
    header.kdf.memoryBytes = LoadLe(fileBytes, kMemoryAt, 8);
    // The upper bounds are settled before DeriveModernKey can spend memory or time on numbers
    // taken from the file. The memory bound also makes its cast to size_t lossless.
    if (header.kdf.memoryBytes > kMaximumKdfMemory)
        throw Damaged(path, "заголовок требует " + MiB(header.kdf.memoryBytes) +
                                " памяти для ключа, больше предела " + MiB(kMaximumKdfMemory));
    if (header.kdf.passes > kMaximumKdfPasses)
        throw Damaged(path, "заголовок требует " + std::to_string(header.kdf.passes) +
                                " проходов Argon2id, больше предела " +
                                std::to_string(kMaximumKdfPasses));
    // Argon2 counts memory in whole KiB, hence the test for a remainder.
    if (header.kdf.memoryBytes < kMinimumKdf.memoryBytes || header.kdf.memoryBytes % 1024 != 0 ||
        header.kdf.passes < kMinimumKdf.passes)
        throw Damaged(path, "параметры Argon2id в заголовке (" + MiB(header.kdf.memoryBytes) +
                                ", " + std::to_string(header.kdf.passes) +
                                " прохода) слабее тех, что пишет эта программа");
    const std::uint64_t sealed = LoadLe(fileBytes, kSealedLengthAt, 8);
    // The stored length includes the tag: a file of 1000 bytes must say 896, of which 880 are
    // text.
    if (sealed != fileBytes.size() - kModernHeaderBytes)
        throw Damaged(path, "заголовок называет " + std::to_string(sealed) +
                                " байт шифротекста, а в файле их " +
                                std::to_string(fileBytes.size() - kModernHeaderBytes) +
                                " (файл обрезан или дополнен)");
    std::memcpy(header.salt.data(), fileBytes.data() + kSaltAt, kModernSaltBytes);
    std::memcpy(header.keyCheck.data(), fileBytes.data() + kKeyCheckAt, kModernKeyBytes);
    return header;
}

// One derivation gives 64 bytes: the cipher key, then the check the header keeps.
ModernKey DeriveModernKey(std::string_view password, const KdfParams& kdf, const ModernSalt& salt) {
    InitSodium();
    ModernKey key;
    key.kdf = kdf;
    key.salt = salt;
    unsigned char derived[2 * kModernKeyBytes];
    // Salt and costs must be those of the header, since a change in either gives a different key.
    // The second half of the output is stored in the clear as the key check; the first half must
    // stay secret.
    if (crypto_pwhash(derived, sizeof derived, password.data(), password.size(), salt.data(),
                      kdf.passes, static_cast<std::size_t>(kdf.memoryBytes),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(derived, sizeof derived);
        throw StoreError("Не удалось вычислить ключ Argon2id (" + MiB(kdf.memoryBytes) + ", " +
                         std::to_string(kdf.passes) + " проходов): не хватает памяти");
    }
    std::memcpy(key.cipherKey.data(), derived, kModernKeyBytes);
    std::memcpy(key.keyCheck.data(), derived + kModernKeyBytes, kModernKeyBytes);
    sodium_memzero(derived, sizeof derived);
    return key;
}

// The salt is new on each call, so the same password gives a different key each time.
ModernKey MakeModernKey(std::string_view password, const KdfParams& kdf) {
    InitSodium();
    ModernSalt salt;
    randombytes_buf(salt.data(), salt.size());
    return DeriveModernKey(password, kdf, salt);
}

// sodium_memcmp takes the same time wherever the bytes differ. Costs and salt are not compared, so
// the key must have been derived from this header's own.
bool KeyCheckMatches(const ModernHeader& header, const ModernKey& key) {
    return sodium_memcmp(header.keyCheck.data(), key.keyCheck.data(), kModernKeyBytes) == 0;
}

void OpenSealInPlace(std::string& fileBytes, const ModernKey& key, const std::string& path) {
    InitSodium();
    // Both subtractions count on the minimum size that ParseModernHeader enforced.
    const std::size_t sealed = fileBytes.size() - kModernHeaderBytes;
    const std::size_t textSize = sealed - kModernTagBytes;
    unsigned char* header = Bytes(fileBytes);
    unsigned char* text = header + kModernHeaderBytes;
    // The whole header, nonce included, is passed as associated data, so a change to any of its
    // bytes fails here just as changed ciphertext does.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
            text, nullptr, text, textSize, text + textSize, header, kModernHeaderBytes,
            header + kNonceAt, key.cipherKey.data()) != 0) {
        // Wiped before clear(), which merely sets the length to 0 and leaves the bytes in memory.
        sodium_memzero(fileBytes.data(), fileBytes.size());
        fileBytes.clear();
        throw Damaged(path, "заголовок или содержимое не совпадают с подписью");
    }
    sodium_memzero(text + textSize, kModernTagBytes);
    // Erasing and shrinking stay within the same allocation, so no second buffer of plaintext is
    // made.
    fileBytes.erase(0, kModernHeaderBytes);
    fileBytes.resize(textSize);
}

// Empty text still takes 120 bytes; 880 bytes of text take 1000.
std::size_t SealedSize(std::size_t textSize) {
    return kModernHeaderBytes + textSize + kModernTagBytes;
}

// The buffer must already have its full size, as nothing here grows it. The header is completed
// before encryption because the tag covers it; a field set afterwards would make the file
// impossible to open.
void SealInPlace(std::string& bytes, std::size_t textSize, const ModernKey& key) {
    InitSodium();
    std::memcpy(bytes.data(), kMagic, kModernMagicBytes);
    StoreLe(bytes, kVersionAt, 4, kModernVersion);
    StoreLe(bytes, kPassesAt, 4, key.kdf.passes);
    StoreLe(bytes, kMemoryAt, 8, key.kdf.memoryBytes);
    std::memcpy(bytes.data() + kSaltAt, key.salt.data(), kModernSaltBytes);
    std::memcpy(bytes.data() + kKeyCheckAt, key.keyCheck.data(), kModernKeyBytes);
    unsigned char* header = Bytes(bytes);
    // A new nonce for each seal, because one key may seal many saves and must not repeat a nonce.
    // At 24 bytes, random ones do not collide in practice.
    randombytes_buf(header + kNonceAt, kModernNonceBytes);
    StoreLe(bytes, kSealedLengthAt, 8, textSize + kModernTagBytes);
    unsigned char* text = header + kModernHeaderBytes;
    // Encrypts over the plaintext, whose length does not change, and puts the tag right behind it.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        text, text + textSize, nullptr, text, textSize, header, kModernHeaderBytes, nullptr,
        header + kNonceAt, key.cipherKey.data());
}

// Costs and salt stay, since the file's header shows them anyway. sodium_memzero is not optimised
// away as a plain memset could be.
void Wipe(ModernKey& key) {
    sodium_memzero(key.cipherKey.data(), key.cipherKey.size());
    sodium_memzero(key.keyCheck.data(), key.keyCheck.size());
}

}  // namespace kelvane
