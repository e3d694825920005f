#pragma once

#include <string>

// The name and bytes of the only member of a ZIP archive; empty name when the archive cannot
// be read or does not hold exactly one member.
struct ZipMember {
    std::string name;
    std::string bytes;
};

ZipMember ReadOnlyZipMember(const std::string& archivePath);
