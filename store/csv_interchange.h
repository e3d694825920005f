#pragma once

#include <string>
#include <string_view>

#include "store/interchange.h"

// The password lists the peers write as CSV, told apart by their header row: KeePassXC's
// ("Group","Title","Username","Password","URL","Notes",...), Bitwarden's (folder,favorite,type,
// name,notes,fields,...) and the browsers' (Firefox url,username,password,...; Chrome name,url,
// username,password,note).
namespace kelvane {

// True when bytes (after a byte order mark and blanks) look like XML rather than CSV.
bool LooksLikeXml(std::string_view bytes);

// The groups and entries of a CSV file of one of the kinds above. Throws ImportError naming
// the line for anything that is not such a file, before anything is made of it.
InterchangeGroup ReadCsvImport(std::string_view bytes, const ImportProgress& progress = {});

// KeePassXC's CSV ("Group","Title","Username","Password","URL","Notes","TOTP"): the group path
// begins with the root's name; fields of an entry's own go into its Notes as "name: value" lines.
std::string KeePassXcCsv(const InterchangeGroup& root);

}  // namespace kelvane
