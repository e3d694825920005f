#pragma once

#include <optional>
#include <string>

namespace kelvane {

// The slot path dbDir + "wceb<n>.zip", n = 1..3.
std::string BackupSlotPath(const std::string& dbDir, int n);

// Archives the file at dbPath into the first missing slot as the single Deflate-9 member
// dbName, then deletes the slot after it, and returns the slot's path. With all three slots
// present it does nothing and returns nullopt. Throws IoError with the ZIP writer's message.
std::optional<std::string> MakeBackup(const std::string& dbPath, const std::string& dbDir,
                                      const std::string& dbName);

}  // namespace kelvane
