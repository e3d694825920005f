#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Writes an export, which holds every secret in the clear: owner-only (0600 whatever the
// umask), by a temporary file renamed into place, so a reader never sees half of it. A path
// that is a symbolic link, or anything but a regular file, is refused: the export is never
// written through a link. Throws IoError naming path.
void WriteExportFile(const std::string& path, std::string_view bytes);

}  // namespace kelvane
