/*
 * Turns import files into sections and cards into export files, with an InterchangeGroup as the
 * form in between. Importing reads the whole file, picks a reader by its content and appends the
 * resulting group to the cards; exporting builds a group, renders it as text and writes that. The
 * buffers and groups held here contain secrets, so each gets a wipe guard as soon as it exists,
 * which also runs when a later step throws.
 */
#include "mainwindow/interchange/interchange_files.h"

#include <algorithm>
#include <cctype>

#include "mainwindow/interchange/keepass_xml.h"
#include "store/csv_interchange.h"
#include "store/export_file.h"
#include "store/file_io.h"
#include "store/paths.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

constexpr const char* kRootGroupName = "Kelvane";

std::string LowerExtension(const std::string& path) {
    const std::string name = SplitPath(path).name;
    // The last dot decides: "a.b.XML" gives ".xml", and a name without a dot gives an empty
    // string.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = name.substr(dot);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 names can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

InterchangeGroup ReadImportFile(const std::string& path, const ImportProgress& progress) {
    std::string bytes = ReadWholeFile(path, kMaxImportBytes);
    const WipeOnExit wipe(bytes);
    // Calling an empty std::function would throw, and the parameter defaults to one.
    if (progress) {
        progress(0, bytes.size());
    }
    return LooksLikeXml(bytes) ? ReadKeePassXml(bytes, progress) : ReadCsvImport(bytes, progress);
}

std::string ImportSectionName(const std::string& path) {
    return "Импорт " + SplitPath(path).name;
}

std::size_t ImportFile(Cards& karts, const std::string& path, const ImportProgress& progress) {
    // Parsing ends before karts is touched, so a file that is refused leaves the cards as they
    // were.
    InterchangeGroup root = ReadImportFile(path, progress);
    const GroupWipeOnExit wipe(root);
    return AppendImported(karts, root, ImportSectionName(path));
}

ExportFormat ExportFormatOf(const std::string& path, ExportFormat chosen) {
    const std::string extension = LowerExtension(path);
    if (extension == ".xml") {
        return ExportFormat::kKeePassXml;
    }
    if (extension == ".csv") {
        return ExportFormat::kKeePassXcCsv;
    }
    return chosen;
}

std::string ExportBytes(const Cards& karts, ExportFormat format, const std::string& rootName) {
    InterchangeGroup root = ExportedGroup(karts, rootName);
    const GroupWipeOnExit wipe(root);
    return format == ExportFormat::kKeePassXml ? KeePassXml(root) : KeePassXcCsv(root);
}

void ExportFile(const Cards& karts, const std::string& path, ExportFormat format) {
    std::string bytes = ExportBytes(karts, format, kRootGroupName);
    const WipeOnExit wipe(bytes);
    WriteExportFile(path, bytes);
}

}  // namespace kelvane
