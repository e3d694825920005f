#include "store/cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "base/wipe_memory.h"
#include "store/errors.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

using Digest = std::array<unsigned char, 16>;
constexpr std::size_t kBlockSize = 8;

// A failure (MD5 not offered by the library's providers, say) must not pass for a digest of
// zeros: every key would be zero and every check line would match.
Digest Md5(std::string_view bytes) {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 ||
        size != digest.size()) {
        const unsigned long code = ERR_get_error();
        ERR_clear_error();
        char reason[256] = "неизвестная ошибка";
        if (code != 0) {
            ERR_error_string_n(code, reason, sizeof reason);
        }
        throw DigestError(std::string("Не удалось вычислить MD5: ") + reason);
    }
    return digest;
}

// Slot s of a digest: its bytes 4s..4s+3 read big-endian; the high 32 bits stay zero.
void FillSlots(const Digest& digest, Keys& keys, std::size_t firstSlot) {
    for (std::size_t s = 0; s < 4; ++s) {
        std::uint64_t slot = 0;
        for (std::size_t j = 4 * s; j < 4 * s + 4; ++j) {
            slot = (slot << 8) | digest[j];
        }
        keys[firstSlot + s] = slot;
    }
}

// The password's bytes, then each of them once more minus 1 (mod 256).
std::string ExtendedPassword(std::string_view password) {
    std::string extended(password);
    for (char c : password) {
        extended += static_cast<char>(static_cast<unsigned char>(c) - 1);
    }
    return extended;
}

// Blocks are little-endian 64-bit numbers, so XOR with a slot changes bytes 0-3 only.
void XorBlocks(char* data, std::size_t size, const Keys& keys) {
    const std::size_t blocks = size / kBlockSize;
    for (std::size_t b = 0; b < blocks; ++b) {
        char* block = data + b * kBlockSize;
        const std::uint64_t slot = keys[b % keys.size()];
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t word;
            std::memcpy(&word, block, kBlockSize);
            word ^= slot;
            std::memcpy(block, &word, kBlockSize);
        } else {
            for (std::size_t i = 0; i < kBlockSize; ++i) {
                block[i] = static_cast<char>(static_cast<unsigned char>(block[i]) ^
                                             static_cast<unsigned char>(slot >> (8 * i)));
            }
        }
    }
}

void XorBlocks(std::string& bytes, const Keys& keys) {
    XorBlocks(bytes.data(), bytes.size(), keys);
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const Digest digest = Md5(bytes);
    std::string hex;
    hex.reserve(2 * digest.size());
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

Keys DeriveKeys(std::string_view password) {
    Keys keys{};
    Digest digest = Md5(password);
    FillSlots(digest, keys, 0);
    std::string extended = ExtendedPassword(password);
    WipeOnExit wipeExtended(extended);
    try {
        digest = Md5(extended);
    } catch (const DigestError&) {
        WipeMemory(digest.data(), digest.size());
        Wipe(keys);
        throw;
    }
    FillSlots(digest, keys, 4);
    WipeMemory(digest.data(), digest.size());
    return keys;
}

// Always one block more than the whole blocks of the text: the last one holds the 0 to 7
// remaining bytes and at least one zero byte of padding.
std::size_t EncipheredSize(std::size_t textSize) {
    return (textSize / kBlockSize + 1) * kBlockSize;
}

void EncipherInPlace(std::string& bytes, std::size_t textSize, const Keys& keys) {
    std::memset(bytes.data() + textSize, 0, bytes.size() - textSize);
    XorBlocks(bytes, keys);
}

std::string EncipherText(std::string_view text, const Keys& keys) {
    std::string bytes(EncipheredSize(text.size()), '\0');
    if (!text.empty()) {
        std::memcpy(bytes.data(), text.data(), text.size());
    }
    EncipherInPlace(bytes, text.size(), keys);
    return bytes;
}

void DecipherInPlace(std::string& bytes, const Keys& keys) {
    const std::size_t whole = bytes.size() / kBlockSize * kBlockSize;
    WipeMemory(bytes.data() + whole, bytes.size() - whole);
    bytes.resize(whole);
    XorBlocks(bytes, keys);
    const std::size_t end = bytes.find_last_not_of('\0');
    bytes.resize(end == std::string::npos ? 0 : end + 1);
}

std::size_t DecipherPiece(std::string_view piece, const Keys& keys, char* out) {
    const std::size_t whole = piece.size() / kBlockSize * kBlockSize;
    std::memcpy(out, piece.data(), whole);
    XorBlocks(out, whole, keys);
    return whole;
}

std::string DecipherBytes(std::string_view fileBytes, const Keys& keys) {
    std::string text(fileBytes.substr(0, fileBytes.size() / kBlockSize * kBlockSize));
    DecipherInPlace(text, keys);
    return text;
}

}  // namespace kelvane
