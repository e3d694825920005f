// Writes the seed corpus of the fuzz targets into the directory given as the only argument:
// small valid databases (made with the store's own cipher) and broken ones, card line lists
// and settings files.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/fuzz_password.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/lines.h"

namespace {

namespace fs = std::filesystem;

// A failed open leaves the stream failed as well, so the one test after the write covers both;
// either ends the program with status 1.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "cannot write " << path << '\n';
        std::exit(1);
    }
}

// A fixed salt, so the corpus comes out the same on every run.
Lines WithCheckLines(const Lines& cardLines, bool uppercaseCheck = false) {
    // The three digests joined make a salt of 96 hex digits, and the check line is the digest of
    // that text.
    const std::string salt = kelvane::Md5Hex("1") + kelvane::Md5Hex("22") + kelvane::Md5Hex("333");
    std::string check = kelvane::Md5Hex(salt);
    if (uppercaseCheck) {
        // Only the letters a to f change. The cast to unsigned char is there because toupper is
        // undefined for negative values.
        for (char& c : check) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    Lines lines{check, salt};
    lines.append(cardLines.begin(), cardLines.end());
    return lines;
}

std::string Database(const Lines& cardLines, const char* password = kFuzzPassword) {
    return kelvane::EncipherText(kelvane::JoinLines(WithCheckLines(cardLines)),
                                 kelvane::DeriveKeys(password));
}

// A modern database: the fuzz password's key under kFuzzSalt; the nonce is new at every run.
std::string ModernDatabase(const Lines& cardLines, const char* password = kFuzzPassword) {
    // Derived on the first call and kept for the rest of the run.
    static const kelvane::ModernKey key =
        kelvane::DeriveModernKey(kFuzzPassword, kelvane::kMinimumKdf, kFuzzSalt);
    const kelvane::ModernKey other =
        kelvane::DeriveModernKey(password, kelvane::kMinimumKdf, kFuzzSalt);
    // This compares pointers, not text: it holds for the default argument. The same text at
    // another address would take the other key, which comes out equal because the parameters and
    // salt are the same.
    return kelvane::DatabaseBytes(kelvane::DatabaseKey(password == kFuzzPassword ? key : other),
                                  WithCheckLines(cardLines));
}

// The last line gets its line feed too, and an empty line becomes a lone line feed.
std::string JoinWithLineFeeds(const Lines& lines) {
    std::string text;
    for (const LineRef line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The first line counts the cards. Each card is its name, id:parent, the entry count, three lines
// per entry (name, value, attr), the count of note lines, those lines, and one closing number.
// Here "Work" is card 2 under card 1, with an empty value, attr 3 and no notes.
const Lines kWorkedExample{"2", "Mail", "1:0", "1", "Name", "Alice", "0", "1", "x",
                           "1", "Work", "2:1", "1", "Note", "",      "3", "0", "0"};

// Covers the odd values: notes that end in an empty line, attr 255 with all eight bits set, an
// entry with empty name and value, and a note count of -4 with no note lines after it.
const Lines kThreeCards{"3",    "Почта",  "1:0",    "2",   "Логин", "user@example.org",
                        "2",    "Пароль", "s3cr3t", "1",   "2",     "первая строка",
                        "",     "1",      "Банк",   "2:1", "1",     "PIN",
                        "0000", "255",    "0",      "0",   "Новый", "3:0",
                        "1",    "",       "",       "0",   "-4",    "1"};

void WriteDatabaseSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string worked = Database(kWorkedExample);
    WriteFile(dir / "worked_example", worked);
    WriteFile(dir / "no_cards", Database({"0"}));
    WriteFile(dir / "three_cards", Database(kThreeCards));
    WriteFile(dir / "trailing_bytes", worked + "abc");
    WriteFile(dir / "wrong_password", Database(kWorkedExample, "другой"));
    WriteFile(dir / "uppercase_check",
              kelvane::EncipherText(kelvane::JoinLines(WithCheckLines(kWorkedExample, true)),
                                    kelvane::DeriveKeys(kFuzzPassword)));
    WriteFile(dir / "cut_inside_cards", worked.substr(0, worked.size() - 24));
    // The largest signed 32-bit count, with no card behind it; the next seed puts the same number
    // in a card's entry count.
    WriteFile(dir / "huge_card_count", Database({"2147483647"}));
    WriteFile(dir / "huge_entry_count", Database({"1", "A", "1:0", "2147483647"}));
    WriteFile(dir / "negative_card_count", Database({"-1"}));
    WriteFile(dir / "only_padding", kelvane::EncipherText("", kelvane::DeriveKeys(kFuzzPassword)));
    // One digest and a line break: there is no salt line to check it against.
    WriteFile(dir / "check_line_only", kelvane::EncipherText(kelvane::Md5Hex("x") + "\r\n",
                                                             kelvane::DeriveKeys(kFuzzPassword)));
    WriteFile(dir / "seven_bytes", worked.substr(0, 7));

    // The cut, header-only and huge-memory seeds are made from this one result, since another call
    // would carry a different nonce.
    const std::string modern = ModernDatabase(kWorkedExample);
    WriteFile(dir / "modern_worked_example", modern);
    WriteFile(dir / "modern_three_cards", ModernDatabase(kThreeCards));
    WriteFile(dir / "modern_wrong_password", ModernDatabase(kWorkedExample, "другой"));
    WriteFile(dir / "modern_cut", modern.substr(0, modern.size() - 1));
    WriteFile(dir / "modern_header_only", modern.substr(0, kelvane::kModernHeaderBytes));
    std::string huge = modern;
    huge[19] = '\x7f';  // memory far above the bound
    WriteFile(dir / "modern_huge_memory", huge);
}

// These seeds are plain text that starts at the card count, without check line, salt or cipher.
void WriteCardLineSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    WriteFile(dir / "worked_example", JoinWithLineFeeds(kWorkedExample));
    WriteFile(dir / "three_cards", JoinWithLineFeeds(kThreeCards));
    WriteFile(dir / "no_cards", "0\n");
    WriteFile(dir / "appended_card",
              JoinWithLineFeeds({"1", "Новый", "1:0", "1", "", "", "0", "0", "0"}));
    WriteFile(dir / "letters_count", "abc\n");
    WriteFile(dir / "no_colon", JoinWithLineFeeds({"1", "A", "5", "0", "0", "0"}));
    WriteFile(dir / "two_colons", JoinWithLineFeeds({"1", "A", "2:1:0", "0", "0", "0"}));
    // The attrs 300 and -1 lie above and below the range of a byte.
    WriteFile(dir / "attr_out_of_byte",
              JoinWithLineFeeds({"1", "A", "1:0", "2", "n", "v", "300", "m", "w", "-1", "0", "0"}));
    // Promises two cards but stops after the name of the first card's only entry.
    WriteFile(dir / "ends_inside_card", JoinWithLineFeeds({"2", "A", "1:0", "1", "n"}));
    WriteFile(dir / "huge_counts",
              JoinWithLineFeeds({"1", "A", "1:0", "2147483647", "n", "v", "0"}));
    // Written out by hand: no entries, then two note lines, "a\rb" and "c", the first with a
    // carriage return inside it.
    WriteFile(dir / "cr_in_notes", "1\nA\n1:0\n0\n2\na\rb\nc\n1\n");
}

void WriteSettingsSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    WriteFile(dir / "first_run", "/home/user/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n");
    WriteFile(dir / "line_feeds", "C:\\Data\\my.kvd\n240\n400\n160\n120\n-3\n");
    WriteFile(dir / "carriage_returns", "my.kvd\r240\r400\r160\r79\r79\r");
    WriteFile(dir / "seventh_line", "a:b/c\\d\r\n1\r\n2\r\n3\r\n4\r\n5\r\nextra\r\n");
    WriteFile(dir / "letters_in_line5", "/x/y.kvd\r\n240\r\n400\r\n160\r\nwide\r\n79\r\n");
    WriteFile(dir / "out_of_range", "/x/y.kvd\r\n\r\n\r\n\r\n2147483647\r\n2147483648\r\n");
    // The smallest 32-bit number, then a number with a plus sign that ends the file without a line
    // break.
    WriteFile(dir / "no_final_break", "/x/y.kvd\n1\n2\n3\n-2147483648\n+7");
    WriteFile(dir / "empty", "");
}

}  // namespace

// Returns 2 for a wrong argument count, while a failed write exits with 1. Missing directories are
// created and seeds of the same name overwritten, so a run can be repeated in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus <corpus directory>\n";
        return 2;
    }
    const fs::path root(argv[1]);
    WriteDatabaseSeeds(root / "database_reader");
    WriteCardLineSeeds(root / "card_lines");
    WriteSettingsSeeds(root / "settings_reader");
    return 0;
}
