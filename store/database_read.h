#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/cipher.h"
#include "store/lines.h"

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

// From this size on the open reads a file a piece at a time (StreamedLines) rather than whole:
// the whole bytes of a large file would cost memory that the cards need. Below it, the digest
// is taken in line and the bytes deciphered in place: beside the work, threads save little
// there.
inline constexpr std::uint64_t kStreamedFileBytes = std::uint64_t{1} << 23;
// Deciphered a piece at a time into a buffer that stays in the processor's cache.
inline constexpr std::size_t kStreamPieceBytes = std::size_t{1} << 18;

// DecipheredLinesOfRead, with the identity, for the classic database file at dbPath that
// reader has begun to read, first being what it gave first (kStreamPieceBytes long unless the
// file ended there): read on a piece at a time, each piece dropped once split, the SHA-256 of
// the bytes taken meanwhile on another thread. Throws IoError as FileReader::Read does, and
// IoError when the digest cannot be made.
Lines StreamedLines(const std::string& dbPath, FileReader& reader, std::string_view first,
                    const Keys& keys, const FileIdentity& before, FileIdentity& identity);

}  // namespace kelvane
