/*
 * Turns a tree of groups and entries into a flat list of cards and back. A card's id is its
 * position in the list counted from one, and its parent is another card's id, or 0 at the top.
 * Importing walks the tree depth first into CardsMade, so a parent gets its id before its
 * children, and appends the finished cards to the caller's list at the end. Exporting sorts the
 * cards by parent in GroupExport, then builds nested groups from them, matching card entries to
 * the standard fields by attribute and name.
 */
#include "store/interchange.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "store/import_text.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

constexpr const char* kUntitled = "Без названия";
constexpr const char* kUnnamedField = "Поле";
// Names an export may not give a field of its own: the standard fields' and the one-time
// password's, as the peers spell them.
constexpr std::string_view kReservedFieldNames[] = {"Title", "UserName", "Password",
                                                    "URL",   "Notes",    "otp"};
// Compared with the output of Lower, so a name added here must be in lower case.
constexpr std::string_view kLoginNames[] = {"логин", "login", "user", "username", "user name"};
constexpr std::string_view kPasswordNames[] = {"пароль", "password"};

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string OnOneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

// Notes as cards keep them: every line followed by CR LF.
std::string CardNotes(std::string_view text) {
    const std::string lf = WithLfBreaks(text);
    std::string notes;
    notes.reserve(lf.size() + lf.size() / 16 + 2);
    std::size_t start = 0;
    // A break at the very end starts no further line: "a" and "a\n" both give "a\r\n", and empty
    // text stays empty.
    while (start < lf.size()) {
        std::size_t end = lf.find('\n', start);
        if (end == std::string::npos) {
            end = lf.size();
        }
        notes.append(lf, start, end - start);
        notes += "\r\n";
        start = end + 1;
    }
    return notes;
}

// Puts a break between the two pieces only where the first does not already end in one.
void AppendNotes(std::string& notes, std::string_view more) {
    if (more.empty()) {
        return;
    }
    if (!notes.empty() && notes.back() != '\n') {
        notes += '\n';
    }
    notes += more;
}

// The host of an address: what lies between "scheme://" (and "user@") and the path.
std::string SiteOf(std::string_view url) {
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) {
        url.remove_prefix(at + 1);
    }
    return OnOneLine(url);
}

// Falls back from the title to the host of the address, then to the fixed name, so the result is
// never empty.
std::string SectionName(const InterchangeEntry& entry) {
    if (!entry.title.empty()) {
        return OnOneLine(entry.title);
    }
    std::string site = SiteOf(entry.url);
    return site.empty() ? kUntitled : site;
}

// Collects new cards apart from the existing list while numbering them as if already appended.
// With 5 cards before, the first one made gets id 6, and ById(6) finds it at index 0. The ids hold
// only if the list still has that length when the cards are appended.
class CardsMade {
public:
    explicit CardsMade(std::size_t before) : before_(before) {}

    tkart& Add(std::int32_t parent, std::string name) {
        tkart& card = made_.emplace_back();
        // The card is already in made_ here, so the size counts it and ids start at before_ + 1.
        card.id = static_cast<std::int32_t>(before_ + made_.size());
        card.parent = parent;
        card.name = name.empty() ? std::string(kUntitled) : std::move(name);
        return card;
    }

    // The card just added may be moved by the next Add: callers keep its id, not a reference.
    tkart& ById(std::int32_t id) { return made_[static_cast<std::size_t>(id) - before_ - 1]; }

    Cards& Made() { return made_; }

private:
    std::size_t before_;
    Cards made_;
};

// A field goes into the card as an entry; a value of several lines, which an entry cannot
// hold, goes into the notes under the field's name.
void AddField(tkart& card, std::string& notes, const std::string& name, const std::string& value,
              std::uint8_t attr) {
    if (HasLineBreak(value)) {
        AppendNotes(notes, OnOneLine(name) + ":\n" + value);
        return;
    }
    card.entries.push_back(tzapkart{OnOneLine(name), value, attr});
}

// The notes parameter brings text that must stand ahead of the entry's own, such as the group's
// notes. The names and attributes given here are the ones ExportedEntry looks for, so a change on
// one side needs the same on the other.
void FillCard(tkart& card, const InterchangeEntry& entry, std::string notes) {
    AppendNotes(notes, entry.notes);
    if (!entry.userName.empty()) {
        AddField(card, notes, kLoginEntryName, entry.userName, 0);
    }
    if (!entry.password.empty()) {
        AddField(card, notes, kPasswordEntryName, entry.password, kAttrHidden);
    }
    if (!entry.url.empty()) {
        AddField(card, notes, kUrlEntryName, entry.url, kAttrHyperlink);
    }
    for (const InterchangeField& field : entry.fields) {
        AddField(card, notes, field.name, field.value, field.hidden ? kAttrHidden : 0);
    }
    if (!entry.totp.empty()) {
        AddField(card, notes, kTotpEntryName, entry.totp, kAttrHidden);
    }
    // Converted last, because each AddField above may still have added a multi-line value to the
    // notes.
    card.notes = CardNotes(notes);
}

// Recognises the entry FillGroup writes first for a card that has both children and content of its
// own. Its title is the group's name, compared exactly.
bool HoldsGroupItself(const InterchangeGroup& group) {
    return !group.entries.empty() && group.entries.front().title == group.name;
}

std::size_t AddGroupContents(CardsMade& cards, std::int32_t id, const InterchangeGroup& group,
                             bool mayHoldItself);

std::size_t AddGroup(CardsMade& cards, std::int32_t parent, const InterchangeGroup& group) {
    // The id is copied out at once, since adding the contents may move the card.
    const std::int32_t id = cards.Add(parent, OnOneLine(group.name)).id;
    return 1 + AddGroupContents(cards, id, group, true);
}

// Returns the number of cards added below id, not counting id itself; AddGroup adds one for its
// own. An entry folded into the group's card is not counted, as it makes no card.
std::size_t AddGroupContents(CardsMade& cards, std::int32_t id, const InterchangeGroup& group,
                             bool mayHoldItself) {
    std::size_t first = 0;
    if (mayHoldItself && HoldsGroupItself(group)) {
        FillCard(cards.ById(id), group.entries.front(), group.notes);
        first = 1;
    } else {
        cards.ById(id).notes = CardNotes(group.notes);
    }
    std::size_t added = 0;
    for (std::size_t i = first; i < group.entries.size(); ++i) {
        const InterchangeEntry& entry = group.entries[i];
        // The new card is filled before the next Add, so the reference is still good.
        FillCard(cards.Add(id, SectionName(entry)), entry, {});
        ++added;
    }
    for (const InterchangeGroup& child : group.groups) {
        added += AddGroup(cards, id, child);
    }
    return added;
}

// --- export ---

std::string Lower(std::string_view text) {
    // Lower case for the ASCII letters and the Cyrillic ones the names use (two-byte UTF-8).
    std::string lower;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            lower += static_cast<char>(std::tolower(c));
        } else if ((c == 0xD0) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[++i]);
            // Capitals up to П keep their lead byte: Л is D0 9B and becomes D0 BB. From Р on, the
            // small letters lie under D1: Р is D0 A0 and becomes D1 80. Other letters under D0,
            // such as Ё, pass unchanged.
            if (next >= 0x90 && next <= 0x9F) {  // А..П
                lower += '\xD0';
                lower += static_cast<char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) {  // Р..Я
                lower += '\xD1';
                lower += static_cast<char>(next - 0x20);
            } else {
                lower += static_cast<char>(c);
                lower += static_cast<char>(next);
            }
        } else {
            lower += static_cast<char>(c);
        }
    }
    return lower;
}

template <std::size_t N>
bool NamedAsOneOf(const std::string& name, const std::string_view (&names)[N]) {
    const std::string lower = Lower(name);
    return std::find(std::begin(names), std::end(names), lower) != std::end(names);
}

bool IsEmptyEntry(const tzapkart& entry) {
    return entry.name.empty() && entry.value.empty();
}

bool HasOwnContent(const tkart& card) {
    return !card.notes.empty() ||
           std::any_of(card.entries.begin(), card.entries.end(),
                       [](const tzapkart& entry) { return !IsEmptyEntry(entry); });
}

// Takes off the one break CardNotes puts after the last line: "a\r\nb\r\n" becomes "a\nb". Further
// blank lines at the end stay.
std::string ExportedNotes(const std::string& notes) {
    std::string lf = WithLfBreaks(notes);
    if (!lf.empty() && lf.back() == '\n') {
        lf.pop_back();
    }
    return lf;
}

// Gives the fields of one entry distinct names. The reserved names count as used from the start,
// so a field "URL" becomes "URL (2)"; three fields "PIN" become "PIN", "PIN (2)" and "PIN (3)".
// The comparison is case-sensitive.
class FieldNames {
public:
    FieldNames() : used_(std::begin(kReservedFieldNames), std::end(kReservedFieldNames)) {}

    std::string Unique(const std::string& name) {
        const std::string base = name.empty() ? std::string(kUnnamedField) : name;
        std::string unique = base;
        for (int n = 2; used_.count(unique) != 0; ++n) {
            unique = base + " (" + std::to_string(n) + ")";
        }
        used_.insert(unique);
        return unique;
    }

private:
    std::set<std::string, std::less<>> used_;
};

InterchangeEntry ExportedEntry(const tkart& card) {
    InterchangeEntry entry;
    entry.title = card.name;
    entry.notes = ExportedNotes(card.notes);
    // Each standard field is taken by the first entry that fits, even one with an empty value;
    // later ones that fit go to the entry's own fields. The flags record this, as an empty text
    // could not.
    bool login = false, password = false, url = false, totp = false;
    FieldNames names;
    for (const tzapkart& field : card.entries) {
        if (IsEmptyEntry(field)) {
            continue;
        }
        if (!login && field.attr == 0 && NamedAsOneOf(field.name, kLoginNames)) {
            entry.userName = field.value;
            login = true;
        } else if (!password && field.attr == kAttrHidden &&
                   NamedAsOneOf(field.name, kPasswordNames)) {
            entry.password = field.value;
            password = true;
        } else if (!url && field.attr == kAttrHyperlink) {
            entry.url = field.value;
            url = true;
        } else if (!totp && field.attr == kAttrHidden && Lower(field.name) == "totp") {
            entry.totp = field.value;
            totp = true;
        } else {
            entry.fields.push_back(
                {names.Unique(field.name), field.value, (field.attr & kAttrHidden) != 0});
        }
    }
    return entry;
}

class GroupExport {
public:
    // Slot n of children_ lists the indexes of the cards whose parent id is n. The card at index i
    // has id i + 1, so an earlier card is one whose id is at most i. Since a parent always
    // precedes its child, FillGroup cannot run in a circle.
    explicit GroupExport(const Cards& karts) : karts_(karts), children_(karts.size() + 1) {
        for (std::size_t i = 0; i < karts.size(); ++i) {
            const std::int32_t parent = karts[i].parent;
            // A parent that is no earlier card (only a file written elsewhere has one) puts
            // the card at the top, so that nothing is left out.
            const bool known = parent > 0 && static_cast<std::size_t>(parent) <= i;
            children_[known ? static_cast<std::size_t>(parent) : 0].push_back(i);
        }
    }

    void FillGroup(InterchangeGroup& group, std::size_t slot) const {
        for (const std::size_t child : children_[slot]) {
            const tkart& card = karts_[child];
            // A card without children becomes a plain entry, one with children a group. The two
            // kinds go to separate lists, so their order relative to each other is not kept.
            if (children_[child + 1].empty()) {
                group.entries.push_back(ExportedEntry(card));
                continue;
            }
            InterchangeGroup& sub = group.groups.emplace_back();
            sub.name = card.name;
            if (HasOwnContent(card)) {
                // Must come before the children are added: HoldsGroupItself looks only at the
                // first entry.
                sub.entries.push_back(ExportedEntry(card));
            }
            FillGroup(sub, child + 1);
        }
    }

private:
    const Cards& karts_;
    std::vector<std::vector<std::size_t>> children_;  // by parent id; 0: the top
};

}  // namespace

std::size_t AppendImported(Cards& karts, const InterchangeGroup& root,
                           const std::string& sectionName) {
    CardsMade cards(karts.size());
    tkart& top = cards.Add(0, sectionName);
    // Set before the contents are added, because top may dangle after the next Add.
    top.expanded = true;
    // The false keeps a first entry that happens to bear the root's name as a card of its own,
    // since ExportedGroup writes no such entry for the root.
    const std::size_t added = AddGroupContents(cards, top.id, root, false);
    // The list is untouched until the new cards are complete, so an exception while making them
    // leaves it as it was.
    karts.reserve(karts.size() + cards.Made().size());
    std::move(cards.Made().begin(), cards.Made().end(), std::back_inserter(karts));
    return added;
}

InterchangeGroup ExportedGroup(const Cards& karts, const std::string& rootName) {
    InterchangeGroup root;
    root.name = rootName;
    GroupExport(karts).FillGroup(root, 0);
    return root;
}

void Wipe(InterchangeGroup& group) {
    Wipe(group.name);
    Wipe(group.notes);
    for (InterchangeEntry& entry : group.entries) {
        for (std::string* text : {&entry.title, &entry.userName, &entry.password, &entry.url,
                                  &entry.totp, &entry.notes}) {
            Wipe(*text);
        }
        for (InterchangeField& field : entry.fields) {
            Wipe(field.name);
            Wipe(field.value);
        }
    }
    // Cleared only after the texts were overwritten, since clearing frees the strings.
    group.entries.clear();
    for (InterchangeGroup& child : group.groups) {
        Wipe(child);
    }
    group.groups.clear();
}

// Counts entries, not groups, so it can differ from what AppendImported returns: a root holding
// group A with the single entry B gives 1 here and 2 there.
std::size_t CountEntries(const InterchangeGroup& group) {
    std::size_t count = group.entries.size();
    for (const InterchangeGroup& child : group.groups) {
        count += CountEntries(child);
    }
    return count;
}

}  // namespace kelvane
