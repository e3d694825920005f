/*
 * Turns the bytes of a CSV export into a tree of groups and entries, and such a tree back into CSV
 * text. On import the header row is matched against a table of known layouts, which gives one
 * Column per position; each later row is then read by position, and its entry is hung on the node
 * its group path leads to. The nodes live in a GroupNode tree while rows arrive and are moved into
 * plain InterchangeGroup values at the end. An error in any row drops the whole import, since the
 * tree is local until then. Export walks the groups recursively and writes one line per entry.
 */
#include "store/csv_interchange.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "store/csv.h"
#include "store/import_text.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// kIgnored marks a column that is recognised but not imported. It has to be listed all the same,
// because a name missing from a kind's table makes MatchHeader reject that kind.
enum class Column { kIgnored, kGroup, kTitle, kUserName, kPassword, kUrl, kNotes, kTotp, kFields };

struct KnownColumn {
    std::string_view name;
    Column column;
};

// columns lists every header name the kind may have, required those without which it is not
// recognised. A new optional column goes into columns alone.
struct CsvKind {
    std::vector<KnownColumn> columns;
    std::vector<std::string_view> required;
    bool pathHasRoot = false;  // the group path begins with the root group's name
};

// The table is static, so the pointer to a kind that MatchHeader returns stays valid after the
// call.
const std::vector<CsvKind>& CsvKinds() {
    static const std::vector<CsvKind> kinds = {
        // KeePassXC
        {{{"Group", Column::kGroup},
          {"Title", Column::kTitle},
          {"Username", Column::kUserName},
          {"Password", Column::kPassword},
          {"URL", Column::kUrl},
          {"Notes", Column::kNotes},
          {"TOTP", Column::kTotp},
          {"Icon", Column::kIgnored},
          {"Last Modified", Column::kIgnored},
          {"Created", Column::kIgnored}},
         {"Group", "Title", "Username", "Password", "URL", "Notes"},
         true},
        // Bitwarden, a personal vault (folder) or an organisation's (collections)
        {{{"folder", Column::kGroup},
          {"collections", Column::kGroup},
          {"favorite", Column::kIgnored},
          {"type", Column::kIgnored},
          {"name", Column::kTitle},
          {"notes", Column::kNotes},
          {"fields", Column::kFields},
          {"reprompt", Column::kIgnored},
          {"login_uri", Column::kUrl},
          {"login_username", Column::kUserName},
          {"login_password", Column::kPassword},
          {"login_totp", Column::kTotp}},
         {"type", "name", "login_uri", "login_username", "login_password"},
         false},
        // Chrome and the browsers built on it
        {{{"name", Column::kTitle},
          {"url", Column::kUrl},
          {"username", Column::kUserName},
          {"password", Column::kPassword},
          {"note", Column::kNotes}},
         {"name", "url", "username", "password"},
         false},
        // Firefox
        {{{"url", Column::kUrl},
          {"username", Column::kUserName},
          {"password", Column::kPassword},
          {"httpRealm", Column::kIgnored},
          {"formActionOrigin", Column::kIgnored},
          {"guid", Column::kIgnored},
          {"timeCreated", Column::kIgnored},
          {"timeLastUsed", Column::kIgnored},
          {"timePasswordChanged", Column::kIgnored}},
         {"url", "username", "password"},
         false},
    };
    return kinds;
}

std::optional<Column> ColumnOf(const CsvKind& kind, std::string_view name) {
    for (const KnownColumn& known : kind.columns) {
        // Names are compared exactly, case included: "Title" belongs to the first kind, "title" to
        // none.
        if (known.name == name) {
            return known.column;
        }
    }
    return std::nullopt;
}

// What each header column holds, for the first kind that knows every column and has all it needs.
std::optional<std::pair<const CsvKind*, std::vector<Column>>> MatchHeader(
    const std::vector<std::string>& header) {
    // Column order does not matter, only the set of names. For example url,username,password fails
    // the Chrome kind for want of name and matches Firefox; with name added it matches Chrome,
    // while Firefox fails because it does not know name.
    for (const CsvKind& kind : CsvKinds()) {
        std::vector<Column> columns;
        for (const std::string& name : header) {
            const std::optional<Column> column = ColumnOf(kind, name);
            if (!column) {
                break;
            }
            columns.push_back(*column);
        }
        // The loop above stops at the first unknown name, which leaves columns shorter than the
        // header.
        const bool allKnown = columns.size() == header.size();
        const bool complete = std::all_of(
            kind.required.begin(), kind.required.end(), [&header](std::string_view name) {
                return std::find(header.begin(), header.end(), name) != header.end();
            });
        if (allKnown && complete) {
            return std::make_pair(&kind, std::move(columns));
        }
    }
    return std::nullopt;
}

std::string HeaderText(const CsvRecord& header) {
    std::string text;
    for (const std::string& field : header.fields) {
        text += (text.empty() ? "" : ",") + field;
    }
    // Counted in bytes. Without a limit, a file with no line breaks could put its whole text into
    // the error message.
    constexpr std::size_t kShown = 200;
    return text.size() > kShown ? text.substr(0, kShown) + "…" : text;
}

// The groups as a tree that stays put while it grows, found by their paths.
struct GroupNode {
    InterchangeGroup group;
    // Each node has its own allocation, so growing this vector moves only the pointers; those in
    // byName and the references Child returns stay valid.
    std::vector<std::unique_ptr<GroupNode>> children;
    // An index into children, which owns the nodes and keeps the order in which groups first
    // appeared.
    std::map<std::string, GroupNode*, std::less<>> byName;

    // Finds the subgroup called name or makes it, so rows that share a path end up in one group
    // even when they are not adjacent in the file.
    GroupNode& Child(const std::string& name) {
        if (const auto found = byName.find(name); found != byName.end()) {
            return *found->second;
        }
        children.push_back(std::make_unique<GroupNode>());
        children.back()->group.name = name;
        byName.emplace(name, children.back().get());
        return *children.back();
    }

    // Call once, after the last row: subgroups are attached to group only here, children first,
    // and the entries are moved out of the nodes. The recursion goes no deeper than the
    // kMaxImportDepth levels PlaceRow allows.
    InterchangeGroup Take() {
        for (const auto& child : children) {
            group.groups.push_back(child->Take());
        }
        return std::move(group);
    }
};

// Empty parts are dropped: "/Work//Mail/" gives Work and Mail, and an empty path gives no parts.
std::vector<std::string> PathParts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        // Past the last part this is path.size() + 1, which ends the loop.
        start = end + 1;
    }
    return parts;
}

// Bitwarden's custom fields: one "name: value" line each.
void AddFieldLines(InterchangeEntry& entry, std::string_view text, const std::string& where) {
    const std::string lf = WithLfBreaks(text);
    std::size_t start = 0;
    while (start < lf.size()) {
        std::size_t end = lf.find('\n', start);
        if (end == std::string::npos) {
            end = lf.size();
        }
        const std::string_view line = std::string_view(lf).substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        // Tested after blank lines are skipped, so they do not count; exactly kMaxImportFields
        // fields are accepted and the next one throws.
        if (entry.fields.size() == kMaxImportFields) {
            throw ImportError(where + ": больше " + std::to_string(kMaxImportFields) +
                              " полей записи");
        }
        // The first ": " splits the line: "PIN: 12: 34" becomes the name PIN with the value "12:
        // 34". A line without it, such as "PIN:12", becomes a name with an empty value.
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) {
            entry.fields.push_back({std::string(line), "", false});
        } else {
            entry.fields.push_back(
                {std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)), false});
        }
    }
}

void PlaceRow(const CsvRecord& record, const std::vector<Column>& columns, bool pathHasRoot,
              GroupNode& root) {
    const std::string where = "Строка " + std::to_string(record.line);
    // Columns are known by position alone, so a short or long row cannot be assigned; this check
    // also keeps the index into record.fields in range.
    if (record.fields.size() != columns.size()) {
        throw ImportError(where + ": полей " + std::to_string(record.fields.size()) +
                          ", а в заголовке " + std::to_string(columns.size()));
    }
    InterchangeEntry entry;
    std::string group;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A copy, as record is const; the original stays in the records, which ReadCsvImport
        // wipes.
        std::string value = record.fields[i];
        switch (columns[i]) {
            case Column::kIgnored:
                break;
            case Column::kGroup:
                // The limit is on the whole path, not on each group's name.
                RequireAtMost(value, kMaxImportNameBytes, where, "путь группы");
                group = std::move(value);
                break;
            case Column::kTitle:
                RequireAtMost(value, kMaxImportNameBytes, where, "название");
                entry.title = std::move(value);
                break;
            case Column::kUserName:
                entry.userName = std::move(value);
                break;
            case Column::kPassword:
                entry.password = std::move(value);
                break;
            case Column::kUrl:
                entry.url = std::move(value);
                break;
            case Column::kNotes:
                entry.notes = WithLfBreaks(value);
                break;
            case Column::kTotp:
                entry.totp = std::move(value);
                break;
            case Column::kFields:
                AddFieldLines(entry, value, where);
                break;
        }
    }
    std::vector<std::string> parts = PathParts(group);
    // Whatever the root is called in the file, its name is dropped: "Root/Work/Mail" leads to
    // Work, then Mail, and "Root" alone puts the entry in the root. The depth limit below
    // therefore does not count it.
    if (pathHasRoot && !parts.empty()) {
        parts.erase(parts.begin());
    }
    if (parts.size() > kMaxImportDepth) {
        throw ImportError(where + ": группы вложены глубже " + std::to_string(kMaxImportDepth));
    }
    // With no parts the entry stays in the root. Groups are created only after every check on the
    // row has passed.
    GroupNode* node = &root;
    for (const std::string& part : parts) {
        node = &node->Child(part);
    }
    node->group.entries.push_back(std::move(entry));
}

// Writes a group's own entries, then its subgroups, depth first. A group with no entries anywhere
// below it yields no line and so is absent from the CSV.
void AppendRows(std::string& text, const InterchangeGroup& group, const std::string& path) {
    for (const InterchangeEntry& entry : group.entries) {
        // The layout has no column for custom fields, so they follow the notes: notes "hi" and a
        // field PIN of 12 give "hi", a line break and "PIN: 12". ReadCsvImport reads them back as
        // notes, not as fields.
        std::string notes = entry.notes;
        for (const InterchangeField& field : entry.fields) {
            notes += (notes.empty() ? "" : "\n") + field.name + ": " + field.value;
        }
        // The order must match the header row written by KeePassXcCsv.
        text += CsvLine(
            {path, entry.title, entry.userName, entry.password, entry.url, notes, entry.totp});
    }
    for (const InterchangeGroup& child : group.groups) {
        AppendRows(text, child, path + "/" + child.name);
    }
}

}  // namespace

bool LooksLikeXml(std::string_view bytes) {
    bytes = WithoutByteOrderMark(bytes);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // Empty or all-blank input has no first character and counts as not XML; the npos test must
    // precede the indexing.
    return first != std::string_view::npos && bytes[first] == '<';
}

InterchangeGroup ReadCsvImport(std::string_view bytes, const ImportProgress& progress) {
    RequireText(bytes);
    std::vector<CsvRecord> records = ReadCsv(WithoutByteOrderMark(bytes), progress);
    // Declared after records, so it is destroyed before them and overwrites their fields on return
    // and on every throw below.
    const struct WipeRecords {
        std::vector<CsvRecord>& records;
        ~WipeRecords() {
            for (CsvRecord& record : records) {
                for (std::string& field : record.fields) {
                    Wipe(field);
                }
            }
        }
    } wipeRecords{records};
    if (records.empty()) {
        throw ImportError("Строка 1: файл пуст, нет даже строки заголовка");
    }
    const auto match = MatchHeader(records.front().fields);
    if (!match) {
        throw ImportError(
            "Строка " + std::to_string(records.front().line) + ": заголовок \"" +
            HeaderText(records.front()) +
            "\" не узнан; читается CSV KeePassXC (\"Group\",\"Title\",\"Username\",\"Password\","
            "\"URL\",\"Notes\",…), Bitwarden (folder,favorite,type,name,notes,fields,…), Firefox "
            "(url,username,password,…) и Chrome (name,url,username,password,note)");
    }
    GroupNode root;
    // Record 0 is the header; a file holding nothing else gives a root without entries or groups.
    for (std::size_t i = 1; i < records.size(); ++i) {
        PlaceRow(records[i], match->second, match->first->pathHasRoot, root);
    }
    return root.Take();
}

std::string KeePassXcCsv(const InterchangeGroup& root) {
    // These names satisfy the first kind in CsvKinds, so ReadCsvImport recognises this output.
    std::string text = CsvLine({"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP"});
    AppendRows(text, root, root.name);
    return text;
}

}  // namespace kelvane
