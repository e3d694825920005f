#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Whole-file reads and writes of the card store.
namespace kelvane {

// The file's bytes. Throws IoError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// Replaces the file at path with bytes so that it is at every moment either the old file or
// the complete new one: the bytes go to a new file beside it, which is flushed to disk and
// then renamed over it. An existing file keeps its mode, a new one gets newFileMode whatever
// the umask. When path is a symbolic link, the link stays and its target is replaced. On any
// failure the old file is untouched, no temporary file is left and IoError is thrown.
// Goes through CurrentFileOps().
void ReplaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode);

}  // namespace kelvane
