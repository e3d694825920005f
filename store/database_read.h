#pragma once

#include <string>

#include "store/cipher.h"
#include "store/lines.h"

namespace kelvane {

struct FileIdentity;

// The deciphered lines of the database file at dbPath, header lines included; with identity,
// the identity of the bytes read (status before and after, SHA-256). The digest of a large
// file is taken on another thread while its bytes are deciphered and split. Throws IoError as
// ReadWholeFile does, and IoError when the digest cannot be made.
Lines ReadDecipheredLines(const std::string& dbPath, const Keys& keys, FileIdentity* identity);

// The same for bytes already read from dbPath, whose status was before; bytes are consumed.
Lines DecipheredLinesOfRead(const std::string& dbPath, std::string& bytes, const Keys& keys,
                            const FileIdentity& before, FileIdentity* identity);

}  // namespace kelvane
