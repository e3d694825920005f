#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "store/cards.h"
#include "store/interchange.h"

// Import and export files as a whole: their kind told by the content or the name, read and
// made into sections, or made from the cards and written.
namespace kelvane {

enum class ExportFormat { kKeePassXml, kKeePassXcCsv };

// The groups and entries of the file at path: KeePass 2 XML when it begins with "<", else one
// of the CSV kinds told by its header row. Throws ImportError (or IoError) before anything is
// made of a file that is not one of them.
InterchangeGroup ReadImportFile(const std::string& path, const ImportProgress& progress = {});

// The name of the section an import of path goes under: "Импорт " and the file's name.
std::string ImportSectionName(const std::string& path);

// Reads the file at path and appends what it holds under one new top-level section; all or
// nothing. Returns the number of sections made under that section.
std::size_t ImportFile(Cards& karts, const std::string& path, const ImportProgress& progress = {});

// The format a name asks for by its extension (".xml", ".csv", in any case), else chosen.
ExportFormat ExportFormatOf(const std::string& path, ExportFormat chosen);

// The cards as a file of the format; the root group is named rootName.
std::string ExportBytes(const Cards& karts, ExportFormat format, const std::string& rootName);

// Writes the cards to path in the format, owner-only and never through a link.
void ExportFile(const Cards& karts, const std::string& path, ExportFormat format);

}  // namespace kelvane
