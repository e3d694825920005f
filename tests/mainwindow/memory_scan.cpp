/*
 * Counts how often a text occurs in this process's own memory by reading the kernel's list of
 * mappings and searching each chosen range byte by byte. It works on raw addresses, so the ranges
 * must stay mapped until the search ends.
 */
#include "tests/mainwindow/memory_scan.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Region {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// A line such as "7f10a000-7f10c000 rw-p 00000000 00:00 0" gives begin 0x7f10a000 and end
// 0x7f10c000, the end being exclusive. Anonymous mappings have no name after the inode, which
// leaves name empty.
std::vector<Region> WritableRegions() {
    std::vector<Region> regions;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields, name);
        name.erase(0, name.find_first_not_of(' '));
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w')
            continue;
        if (!name.empty() && name != "[heap]")
            continue;  // files, the stack, vdso
        Region region;
        const std::size_t dash = range.find('-');
        region.begin = std::stoull(range.substr(0, dash), nullptr, 16);
        region.end = std::stoull(range.substr(dash + 1), nullptr, 16);
        regions.push_back(region);
    }
    return regions;
}

}  // namespace

// Only the needle's own buffer is left out of the count. The buffer behind text counts as a copy
// if it lies on the heap, so callers must allow for it.
int CopiesInMemory(const QString& text) {
    // The needle itself lives in a buffer of its own, skipped below.
    std::vector<char> needle(static_cast<std::size_t>(text.size()) * 2);
    std::memcpy(needle.data(), text.constData(), needle.size());
    const auto ownBegin = reinterpret_cast<std::uintptr_t>(needle.data());
    const std::vector<Region> regions = WritableRegions();
    int copies = 0;
    for (const Region& region : regions) {
        const char* at = reinterpret_cast<const char*>(region.begin);
        const char* end = reinterpret_cast<const char*>(region.end);
        while (at + needle.size() <= end) {
            const void* found =
                memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size());
            if (found == nullptr)
                break;
            const auto where = reinterpret_cast<std::uintptr_t>(found);
            if (where != ownBegin)
                ++copies;
            // Moves on by one UTF-16 unit, not by the whole match, so overlapping matches count
            // too: "aa" is found twice in "aaa".
            at = static_cast<const char*>(found) + 2;
        }
    }
    return copies;
}
