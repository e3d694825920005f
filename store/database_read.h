#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/cipher.h"
#include "store/lines.h"
#include "store/sha256.h"

namespace kelvane {

struct FileIdentity;
class FileReader;

// The deciphered lines of the database file at dbPath, header lines included; with identity,
// the identity of the bytes read (status before and after, SHA-256). The digest of a large
// file is taken on another thread while its bytes are deciphered and split. Throws IoError as
// ReadWholeFile does, and IoError when the digest cannot be made.
Lines ReadDecipheredLines(const std::string& dbPath, const Keys& keys, FileIdentity* identity);

// The same for bytes already read from dbPath, whose status was before; bytes are consumed.
Lines DecipheredLinesOfRead(const std::string& dbPath, std::string& bytes, const Keys& keys,
                            const FileIdentity& before, FileIdentity* identity);

// Whether the open reads a file of this size a piece at a time (StreamedLines) rather than
// whole: a large one, whose whole bytes would cost memory that the cards need.
bool StreamedOpenFits(std::uint64_t fileBytes);
std::size_t StreamPieceBytes();

// The deciphered lines of the classic database file that reader has begun to read, first being
// what it gave first (StreamPieceBytes() long unless the file ended there), read on a piece at
// a time; the pieces are dropped once split. With sha256, the SHA-256 of every byte read, taken
// meanwhile on another thread (nothing when it could not be made). Throws IoError as
// FileReader::Read does.
Lines StreamedLines(FileReader& reader, std::string_view first, const Keys& keys,
                    std::optional<Sha256Digest>* sha256);

}  // namespace kelvane
