#pragma once

#include <sys/stat.h>

#include <string>

// Files that steer the program (the settings, the notices of the last run) are used only when
// they belong to the user or to root: where the program is kept in a folder others may write,
// another user's file there could send a new database into their folder or show false
// instructions.
namespace kelvane {

bool OwnedByUserOrRoot(const struct stat& info);

// "<what> \"<path>\" принадлежит другому пользователю (uid N) ...": what is refused and why.
std::string ForeignFileMessage(const std::string& what, const std::string& path,
                               const struct stat& info);

}  // namespace kelvane
