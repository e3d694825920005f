// The CSV import: ReadCsvImport refuses with ImportError only, and what it accepts makes sound
// sections; the KeePassXC CSV an export writes of them is read back with as many entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/import_checks.h"
#include "store/csv_interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return FuzzImport(
        bytes, [](std::string_view in) { return kelvane::ReadCsvImport(in); },
        [](const kelvane::InterchangeGroup& group) { return kelvane::KeePassXcCsv(group); });
}
