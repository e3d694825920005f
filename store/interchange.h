#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/cards.h"
#include "store/errors.h"

// What the password keepers we read from and write to have in common: groups of entries, an
// entry with a title, user name, password, address, one-time password seed, notes and
// fields of its own. Imports are read into it and become cards; exports are made from cards.
namespace kelvane {

// A file to import is not what it claims to be; the message names the line or element.
class ImportError : public StoreError {
public:
    using StoreError::StoreError;
};

inline constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;
inline constexpr std::size_t kMaxImportValueBytes = std::size_t{1} << 20;  // a value, notes
inline constexpr std::size_t kMaxImportNameBytes = 64 * 1024;  // a title, group, field name
inline constexpr std::size_t kMaxImportFields = 1000;          // fields of one entry
inline constexpr std::size_t kMaxImportDepth = 100;            // groups within groups

// Told now and then how far a read has got: done of total (bytes or characters), done never
// decreasing and at most total.
using ImportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// How many entries or records a read goes through between two reports of its progress.
inline constexpr std::size_t kProgressStep = 1000;

struct InterchangeField {
    std::string name;
    std::string value;
    bool hidden = false;

    bool operator==(const InterchangeField&) const = default;
};

struct InterchangeEntry {
    std::string title;
    std::string userName;
    std::string password;
    std::string url;
    std::string totp;
    std::string notes;  // lines separated by LF
    std::vector<InterchangeField> fields;

    bool operator==(const InterchangeEntry&) const = default;
};

struct InterchangeGroup {
    std::string name;
    std::string notes;
    std::vector<InterchangeEntry> entries;
    std::vector<InterchangeGroup> groups;

    bool operator==(const InterchangeGroup&) const = default;
};

// The names of the entries an import makes, in their order.
inline constexpr const char* kLoginEntryName = "Логин";
inline constexpr const char* kPasswordEntryName = "Пароль";
inline constexpr const char* kUrlEntryName = "Адрес";
inline constexpr const char* kTotpEntryName = "TOTP";

// Appends root to karts as one new top-level section named sectionName: every group a section,
// nested as the groups are, every entry a section under its group. An entry that comes first
// in its group and bears the group's name holds the group's own entries and notes (that is how
// an export writes a section that has sections under it). Nothing that was in karts changes.
// Returns the number of sections made under the new one.
std::size_t AppendImported(Cards& karts, const InterchangeGroup& root,
                           const std::string& sectionName);

// The cards as one root group named rootName; the mapping AppendImported undoes.
InterchangeGroup ExportedGroup(const Cards& karts, const std::string& rootName);

// Overwrites every text of the group and of the groups within, and empties it.
void Wipe(InterchangeGroup& group);

// Wipes the group when it goes out of scope, on error paths too.
class GroupWipeOnExit {
public:
    explicit GroupWipeOnExit(InterchangeGroup& group) : group_(group) {}
    ~GroupWipeOnExit() { Wipe(group_); }
    GroupWipeOnExit(const GroupWipeOnExit&) = delete;
    GroupWipeOnExit& operator=(const GroupWipeOnExit&) = delete;

private:
    InterchangeGroup& group_;
};

// The entries of a group (and of the groups within), counted.
std::size_t CountEntries(const InterchangeGroup& group);

}  // namespace kelvane
