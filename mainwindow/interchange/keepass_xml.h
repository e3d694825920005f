#pragma once

#include <string>
#include <string_view>

#include "store/interchange.h"

// KeePass 2 XML, as KeePass and KeePassXC (keepassxc-cli export -f xml) write it and read it.
namespace kelvane {

// The root group of the file, its groups, entries, fields, protected flags and notes; the
// recycle bin and the entries' history are left out. Throws ImportError naming the line and
// element for XML that is not well formed, a DOCTYPE that declares entities (no entity is
// expanded, none is ever fetched), an element or value over the size limits, attachments, and
// anything that is not KeePass's XML, before anything is made of it.
// progress, when given, is told the characters read every kProgressStep entries.
InterchangeGroup ReadKeePassXml(std::string_view bytes, const ImportProgress& progress = {});

// The group as a KeePass 2 XML file that keepassxc-cli import and KeePass read whole: groups
// and entries with fresh UUIDs, the fields of an entry's own protected when hidden.
std::string KeePassXml(const InterchangeGroup& root);

}  // namespace kelvane
