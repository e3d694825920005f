#pragma once

#include <optional>
#include <string>

namespace kelvane {

// What a save does to a database another account owns, or one with more than one hard link:
// it is replaced by a new owner-only file of this user's (a rename), which takes the file from
// its owner and splits it from its other links. The message says so; nothing when neither
// holds (or there is no file).
std::optional<std::string> SharedFileNotice(const std::string& dbPath);

}  // namespace kelvane
