#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lines.h"

using Keys = std::array<std::uint64_t, 8>;

namespace kelvane {

struct FileIdentity;

// MD5 digest as 32 lowercase hex digits.
std::string Md5Hex(std::string_view bytes);

// The eight key slots of a password (its UTF-8 bytes).
Keys DeriveKeys(std::string_view password);

// XORs the text, padded with zero bytes to whole 8-byte blocks plus the final padding block,
// with the slots; the bytes a database file holds.
std::string EncipherText(std::string_view text, const Keys& keys);

// Deciphers the whole blocks of file bytes (a trailing partial block is ignored) and strips
// the zero bytes at the end.
std::string DecipherBytes(std::string_view fileBytes, const Keys& keys);

// DecipherBytes in the bytes' own buffer, without a copy.
void DecipherInPlace(std::string& bytes, const Keys& keys);

// The size of EncipherText's result for a text of textSize bytes.
std::size_t EncipheredSize(std::size_t textSize);

// EncipherText in a buffer of EncipheredSize(textSize) bytes whose first textSize bytes hold
// the text; the rest is overwritten with the padding.
void EncipherInPlace(std::string& bytes, std::size_t textSize, const Keys& keys);

// Reads the database at dbPath into dbLines without its two header lines; true when the
// check line matches. Throws IoError when the file cannot be read and IndexError when it
// holds fewer than two lines. When identity is given it receives the identity of the bytes
// read (store/file_identity.h), for the save at exit to tell whether the file changed since.
bool ReadDatabase(const std::string& dbPath, const Keys& keys, Lines& dbLines,
                  FileIdentity* identity = nullptr);

// Puts a fresh salt line (position 1) and its check line (position 0) in front of dbLines.
void AddCheckLines(Lines& dbLines);

// Enciphers dbLines and replaces the file at dbPath with them, so that the file is always
// either the old one or the complete new one. Throws IoError.
void WriteDatabase(const std::string& dbPath, const Keys& keys, const Lines& dbLines);

}  // namespace kelvane
