#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Keys = std::array<std::uint64_t, 8>;

namespace kelvane {

// MD5 digest as 32 lowercase hex digits. Throws DigestError when the digest cannot be made.
std::string Md5Hex(std::string_view bytes);

// The eight key slots of a password (its UTF-8 bytes). Throws DigestError.
Keys DeriveKeys(std::string_view password);

// XORs the text, padded with zero bytes to whole 8-byte blocks plus the final padding block,
// with the slots; the bytes a database file holds.
std::string EncipherText(std::string_view text, const Keys& keys);

// Deciphers the whole blocks of file bytes (a trailing partial block is ignored) and strips
// the zero bytes at the end.
std::string DecipherBytes(std::string_view fileBytes, const Keys& keys);

// DecipherBytes in the bytes' own buffer, without a copy.
void DecipherInPlace(std::string& bytes, const Keys& keys);

// The whole blocks of piece, a part of a file's bytes that starts at a multiple of
// kPieceAlignment bytes into the file (one block per key slot), deciphered into out; the
// number of bytes written. No zero bytes are stripped.
inline constexpr std::size_t kPieceAlignment = 64;
std::size_t DecipherPiece(std::string_view piece, const Keys& keys, char* out);

// The size of EncipherText's result for a text of textSize bytes.
std::size_t EncipheredSize(std::size_t textSize);

// EncipherText in a buffer of EncipheredSize(textSize) bytes whose first textSize bytes hold
// the text; the rest is overwritten with the padding.
void EncipherInPlace(std::string& bytes, std::size_t textSize, const Keys& keys);

}  // namespace kelvane
