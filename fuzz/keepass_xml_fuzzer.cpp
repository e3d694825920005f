// The KeePass 2 XML import: ReadKeePassXml refuses with ImportError only, and what it accepts
// makes sound sections; the XML an export writes of them is read back with as many entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/import_checks.h"
#include "mainwindow/interchange/keepass_xml.h"
#include "store/interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kelvane::InterchangeGroup root;
    try {
        root = kelvane::ReadKeePassXml(bytes);
    } catch (const kelvane::ImportError&) {
        return 0;
    }
    CheckImported(root);
    Cards karts;
    kelvane::AppendImported(karts, root, "Импорт fuzz");
    const kelvane::InterchangeGroup exported = kelvane::ExportedGroup(karts, "Kelvane");
    const kelvane::InterchangeGroup back = kelvane::ReadKeePassXml(kelvane::KeePassXml(exported));
    if (kelvane::CountEntries(back) != kelvane::CountEntries(exported)) {
        std::abort();
    }
    return 0;
}
