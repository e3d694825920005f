/*
 * Carries passwords between cards and the CSV files of other programs. On import the CSV text is
 * split into records, the header decides which columns mean what, and the rows become a tree of
 * InterchangeGroup and InterchangeEntry, which AppendImported turns into numbered cards under a
 * new section. Export goes from cards to the same tree through ExportedGroup and from there to
 * CSV. As both directions meet in the tree, the tests mostly build the expected tree or card list
 * and compare it whole. The file written at the end of an export is tested separately, for its
 * mode, its replacement and its refusal of links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "store/cards.h"
#include "store/csv.h"
#include "store/csv_interchange.h"
#include "store/errors.h"
#include "store/export_file.h"
#include "store/interchange.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvane::ImportError;
using kelvane::InterchangeEntry;
using kelvane::InterchangeGroup;

// Drops the line numbers of the records, so that the expected tables can be plain nested vectors.
std::vector<std::vector<std::string>> Fields(const std::string& text) {
    std::vector<std::vector<std::string>> fields;
    for (const kelvane::CsvRecord& record : kelvane::ReadCsv(text)) {
        fields.push_back(record.fields);
    }
    return fields;
}

TEST(Csv, ReadsQuotesCommasBreaksAndBothLineEnds) {
    // A blank line gives no record, while a line holding just "" gives a record with one empty
    // field: "a,,\n\n\"\"\n" is two records, of three fields and of one. A last line without a
    // line end still counts.
    const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> cases = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\"a,1\",\"say \"\"hi\"\"\"\n", {{"a,1", "say \"hi\""}}},
        {"\"two\r\nlines\",x\n", {{"two\r\nlines", "x"}}},
        {"a,,\n\n\"\"\n", {{"a", "", ""}, {""}}},
        {"Пароль,\"Иван, \"\"Ваня\"\"\"\n", {{"Пароль", "Иван, \"Ваня\""}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Fields(text), expected) << text;
    }
}

TEST(Csv, RecordsKnowTheirLines) {
    const auto records = kelvane::ReadCsv("h\n\"a\nb\"\nc\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].line, 2u);
    EXPECT_EQ(records[2].line, 4u);
}

TEST(Csv, WritesEveryFieldQuoted) {
    EXPECT_EQ(kelvane::CsvLine({"a", "b,\"c\"\nd", ""}), "\"a\",\"b,\"\"c\"\"\nd\",\"\"\n");
    // Quotes, commas and breaks inside a field must survive writing and reading, with CR LF kept
    // as it is at this level.
    EXPECT_EQ(Fields(kelvane::CsvLine({"x\r\ny", "\"", ","})),
              (std::vector<std::vector<std::string>>{{"x\r\ny", "\"", ","}}));
}

// Looks for a part of the message only, so the wording around it may change. An exception of
// another type is not caught here and fails the test by itself.
void ExpectImportError(const std::string& bytes, const std::string& part) {
    try {
        kelvane::ReadCsvImport(bytes);
        // Cut to 80 bytes because one of the inputs is over a megabyte long.
        ADD_FAILURE() << "no error for " << bytes.substr(0, 80);
    } catch (const ImportError& error) {
        EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
            << error.what() << " lacks " << part;
    }
}

TEST(CsvImport, RefusesBadFilesNamingTheLine) {
    const std::string firefox = "url,username,password\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Строка 1: файл пуст"},
        {"name,login,secret\n", "Строка 1: заголовок \"name,login,secret\" не узнан"},
        {"url,username,password,colour\n", "не узнан"},
        {firefox + "a,b,c\n\"open,x,y\nz\n",
         "Строка 3: кавычка, открытая в этой строке, не закрыта"},
        {firefox + "\"a\"b,c,d\n", "Строка 2: после закрывающей кавычки"},
        {firefox + "a,b\n", "Строка 2: полей 2, а в заголовке 3"},
        {firefox + "a,b,c\x01\n", "Строка 2: двоичные данные (байт 0x01)"},
        {firefox + "a,b,\xff\n", "Строка 2: байт 0xFF не UTF-8"},
        {firefox + "a,b,\"" + std::string((1 << 20) + 1, 'x') + "\"\n", "Строка 2: поле длиннее"},
        {"name,url,username,password\n" + std::string(70000, 'n') + ",u,l,p\n",
         "Строка 2: название длиннее"},
    };
    for (const auto& [bytes, part] : cases) {
        ExpectImportError(bytes, part);
    }
}

TEST(CsvImport, TellsTheKindByTheHeader) {
    struct Case {
        std::string bytes;
        InterchangeGroup expected;
    };
    // The expected trees grow from one entry: site has what the shortest header can give, named
    // adds title and notes, and later copies add the TOTP and own fields.
    InterchangeEntry site;
    site.url = "https://example.com/login";
    site.userName = "ivan";
    site.password = "p,\"q\"";
    InterchangeEntry named = site;
    named.title = "Пример";
    named.notes = "line 1\nline 2";

    InterchangeGroup firefox;
    firefox.entries = {site};
    InterchangeGroup chrome;
    chrome.entries = {named};
    InterchangeGroup keepass;
    // The file says "Passwords/Почта", but only "Почта" is expected: the first part of that path
    // is the root group and makes no level of its own. The folder "Банк/Карты" further down has no
    // such root, so both of its parts become groups.
    keepass.groups.push_back({"Почта", "", {named}, {}});
    keepass.groups[0].entries[0].totp = "otpauth://totp/x?secret=A";
    InterchangeGroup bitwarden;
    InterchangeEntry withFields = named;
    withFields.totp = "JBSWY3DPEHPK3PXP";
    // A line of own fields is split at its first ": ", so "Вопрос: кот: Барсик" keeps "кот:
    // Барсик" as the value. The column cannot say that a field is hidden, hence false.
    withFields.fields = {{"ПИН", "1234", false}, {"Вопрос", "кот: Барсик", false}};
    bitwarden.groups.push_back({"Банк", "", {}, {{"Карты", "", {withFields}, {}}}});

    // The byte order mark before the first header must not become part of the name "url", and
    // columns with no place in an entry are passed over. The CR LF inside the quoted note of the
    // second file arrives as LF, the break used throughout the tree.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF"
         "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\r\n"
         "https://example.com/login,ivan,\"p,\"\"q\"\"\",,https://example.com,{1},1,2,3\r\n",
         firefox},
        {"name,url,username,password,note\n"
         "Пример,https://example.com/login,ivan,\"p,\"\"q\"\"\",\"line 1\r\nline 2\"\n",
         chrome},
        {"\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n"
         "\"Passwords/Почта\",\"Пример\",\"ivan\",\"p,\"\"q\"\"\",\"https://example.com/login\","
         "\"line 1\nline 2\",\"otpauth://totp/x?secret=A\",\"0\",\"\",\"\"\n",
         keepass},
        {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n"
         "Банк/Карты,1,login,Пример,\"line 1\nline 2\",\"ПИН: 1234\nВопрос: кот: Барсик\",0,"
         "https://example.com/login,ivan,\"p,\"\"q\"\"\",JBSWY3DPEHPK3PXP\n",
         bitwarden},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvane::ReadCsvImport(c.bytes), c.expected) << c.bytes;
    }
    EXPECT_FALSE(kelvane::LooksLikeXml(cases[0].bytes));
    // The mark and the white space before the declaration are skipped when looking for XML.
    EXPECT_TRUE(kelvane::LooksLikeXml("\xEF\xBB\xBF \n<?xml version=\"1.0\"?><a/>"));
}

TEST(CsvImport, TellsItsProgressOnTheWay) {
    std::string csv = "url,username,password\n";
    for (int i = 0; i < 2500; ++i) {
        csv += "https://site" + std::to_string(i) + ".example,u,p\n";
    }
    std::vector<std::uint64_t> told;
    const InterchangeGroup root =
        kelvane::ReadCsvImport(csv, [&told, &csv](std::uint64_t done, std::uint64_t total) {
            // Progress is counted in bytes of the input, not in rows, and may stand still but not
            // go back.
            EXPECT_EQ(total, csv.size());
            EXPECT_LE(done, total);
            EXPECT_TRUE(told.empty() || told.back() <= done);
            told.push_back(done);
        });
    EXPECT_EQ(root.entries.size(), 2500u);
    // The exact number pins how rarely the callback runs: three times for 2500 rows, not once per
    // row.
    EXPECT_EQ(told.size(), 3u);
}

Cards SampleCards() {
    // One card with id 1 is there already, so the imported section must start at 2 and leave this
    // card alone.
    Cards karts;
    karts.push_back({0, 1, "Старое", {{"x", "y", 0}}, "", false});
    return karts;
}

TEST(Import, AppendsEverythingUnderOneNewSection) {
    InterchangeGroup root;
    root.name = "Passwords";
    InterchangeEntry mail;
    mail.title = "Ящик";
    mail.userName = "иван";
    mail.password = "секрет";
    mail.url = "https://mail.example.com";
    // A card entry holds one line, so "Список" with its value "a\nb" cannot become one. It goes to
    // the end of the notes as a heading followed by its lines.
    mail.fields = {{"ПИН", "12", true}, {"Вопрос", "кот", false}, {"Список", "a\nb", false}};
    mail.totp = "otpauth://x";
    mail.notes = "первая\nвторая";
    InterchangeEntry untitled;
    // Without a title the card is named after the host: the scheme, the user part and the path are
    // dropped, the port stays, giving "site.example.org:8080".
    untitled.url = "https://user@site.example.org:8080/path?q";
    InterchangeGroup work{"Работа", "о группе", {{}}, {}};
    // An entry titled like its group is folded into the group's card rather than placed under it,
    // so "Работа" appears once, with both the group's notes and this user name.
    work.entries[0].title = "Работа";  // the group's own entries
    work.entries[0].userName = "boss";
    root.entries = {mail, untitled};
    root.groups = {work, {"Пустая", "", {}, {}}};

    Cards karts = SampleCards();
    const Cards before = karts;
    // The result counts cards 3 to 6 and leaves out the new section, card 2. That section is named
    // by the argument, not by root.name.
    EXPECT_EQ(kelvane::AppendImported(karts, root, "Импорт export.xml"), 4u);
    const Cards expected = {
        before[0],
        {0, 2, "Импорт export.xml", {}, "", true},
        {2,
         3,
         "Ящик",
         {{"Логин", "иван", 0},
          {"Пароль", "секрет", kelvane::kAttrHidden},
          {"Адрес", "https://mail.example.com", kelvane::kAttrHyperlink},
          {"ПИН", "12", kelvane::kAttrHidden},
          {"Вопрос", "кот", 0},
          {"TOTP", "otpauth://x", kelvane::kAttrHidden}},
         "первая\r\nвторая\r\nСписок:\r\na\r\nb\r\n",
         false},
        {2,
         4,
         "site.example.org:8080",
         {{"Адрес", untitled.url, kelvane::kAttrHyperlink}},
         "",
         false},
        {2, 5, "Работа", {{"Логин", "boss", 0}}, "о группе\r\n", false},
        {2, 6, "Пустая", {}, "", false},
    };
    EXPECT_EQ(karts, expected);
}

TEST(Export, MapsTheNamedEntriesAndKeepsTheRest) {
    Cards karts;
    karts.push_back({0, 1, "Почта", {}, "о почте\r\n", false});
    // Covers what a card may hold that the tree cannot take as it is. Known labels go to the fixed
    // members, an entirely blank entry is dropped, and the rest become own fields.
    karts.push_back({1,
                     2,
                     "Ящик",
                     {{"Login", "иван", 0},
                      {"Пароль", "секрет", kelvane::kAttrHidden},
                      {"Сайт", "https://mail.example.com", kelvane::kAttrHyperlink},
                      {"", "", 0},
                      {"ПИН", "12", kelvane::kAttrHidden},
                      {"ПИН", "34", 0},
                      {"Title", "t", 0},
                      {"totp", "seed", kelvane::kAttrHidden},
                      {"", "безымянное", 0}},
                     "строка 1\r\nстрока 2\r\n",
                     false});
    karts.push_back({0, 3, "Пустой", {{"", "", 0}}, "", false});
    const InterchangeGroup root = kelvane::ExportedGroup(karts, "Kelvane");

    InterchangeEntry box;
    box.title = "Ящик";
    box.userName = "иван";
    box.password = "секрет";
    box.url = "https://mail.example.com";
    box.totp = "seed";
    box.notes = "строка 1\nстрока 2";
    // Names of own fields must be unique and must not clash with the fixed ones: the second "ПИН"
    // gets " (2)", and so does "Title", although no other field has that name. A value without a
    // name is called "Поле".
    box.fields = {{"ПИН", "12", true},
                  {"ПИН (2)", "34", false},
                  {"Title (2)", "t", false},
                  {"Поле", "безымянное", false}};
    // "Почта" has a section under it and so becomes a group. Its own notes go into an entry of the
    // same title at the head of the group, the form that import folds back into one card.
    InterchangeEntry mailItself;
    mailItself.title = "Почта";
    mailItself.notes = "о почте";
    InterchangeEntry empty;
    empty.title = "Пустой";
    // "Пустой" has nothing under it and stays an entry of the root. The count of 3 takes in
    // entries at every depth: this one, "Почта" itself and "Ящик".
    const InterchangeGroup expected{"Kelvane", "", {empty}, {{"Почта", "", {mailItself, box}, {}}}};
    EXPECT_EQ(root, expected);
    EXPECT_EQ(kelvane::CountEntries(root), 3u);
}

TEST(Export, CardsComeBackThroughImport) {
    Cards karts;
    // Sections without sections under them come first, as the peers keep entries before groups.
    karts.push_back({0, 1, "Почта", {{"TOTP", "s", 1}}, "a, \"b\"\r\nc\r\n", false});
    // The labels are the ones import writes; "Login" would come back as "Логин" and spoil the
    // comparison. "Банк" and "Карта" have both entries and a child, so they pass through the tree
    // as a group with an entry of its own.
    karts.push_back({0, 2, "Банк", {{"Логин", "a", 0}}, "n\r\n", false});
    karts.push_back({2, 3, "Карта", {{"Логин", "b", 0}, {"Пароль", "c", 1}}, "", false});
    karts.push_back({3, 4, "ПИН", {{"Адрес", "https://x", 2}, {"Код", "1", 1}}, "", false});
    Cards imported;
    kelvane::AppendImported(imported, kelvane::ExportedGroup(karts, "Kelvane"), "Импорт x");
    ASSERT_EQ(imported.size(), 5u);
    for (std::size_t i = 0; i < karts.size(); ++i) {
        // The new section takes index 0 and id 1, which puts the imported ids one above the
        // originals. "Карта" comes back as 4 under 3 and is taken to 3 under 2; parent 1 is the
        // new section and stands for 0.
        tkart back = imported[i + 1];
        back.id -= 1;
        back.parent = back.parent == 1 ? 0 : back.parent - 1;
        // Whether a section is open does not travel through the tree, so it is left out of the
        // comparison.
        back.expanded = false;
        EXPECT_EQ(back, karts[i]) << karts[i].name;
    }
}

TEST(Export, KeePassXcCsvPutsOwnFieldsIntoNotes) {
    InterchangeEntry entry;
    entry.title = "Ящик";
    entry.userName = "иван";
    entry.password = "p\"q";
    entry.url = "https://x";
    entry.notes = "заметка";
    entry.totp = "seed";
    entry.fields = {{"ПИН", "12", true}};
    // The root's name begins the path in the Group column, "Kelvane/Почта", and reading drops it
    // again, which is why "Почта" is the first group in back.
    const InterchangeGroup root{"Kelvane", "", {}, {{"Почта", "", {entry}, {}}}};
    EXPECT_EQ(kelvane::KeePassXcCsv(root),
              "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\"\n"
              "\"Kelvane/Почта\",\"Ящик\",\"иван\",\"p\"\"q\",\"https://x\",\"заметка\nПИН: 12\","
              "\"seed\"\n");
    InterchangeGroup back = kelvane::ReadCsvImport(kelvane::KeePassXcCsv(root));
    // The way back is not complete: the CSV has no column for own fields, so "ПИН" stays a line of
    // the notes and its hidden flag is lost.
    EXPECT_EQ(back.groups.at(0).entries.at(0).notes, "заметка\nПИН: 12");
}

TEST(Export, WipedGroupHoldsNothing) {
    InterchangeGroup root =
        kelvane::ExportedGroup({{0, 1, "A", {{"Пароль", "секрет", 1}}, "n\r\n", false},
                                {1, 2, "B", {{"x", "y", 0}}, "", false}},
                               "Kelvane");
    {
        // Holds the tree by reference and empties it when the scope ends, also when an exception
        // ends it. Inside the scope the entries are still usable: one for "A" itself and one for
        // "B".
        const kelvane::GroupWipeOnExit wipe(root);
        EXPECT_EQ(kelvane::CountEntries(root), 2u);
    }
    EXPECT_EQ(root, InterchangeGroup{});
}

TEST(ExportFile, OwnerOnlyReplacedWholeAndNeverThroughALink) {
    TempDir dir;
    // With a umask of 0 the system takes away no permission bits, so the mode 0600 can only come
    // from WriteExportFile.
    const ScopedUmask umask(0);
    const std::string path = dir.File("out.xml");
    kelvane::WriteExportFile(path, "first");
    kelvane::WriteExportFile(path, "second");
    EXPECT_EQ(ReadBytes(path), "second");
    EXPECT_EQ(FileMode(path), 0600u);
    // Nothing but the result may remain in the directory, so a helper file used for the
    // replacement would show up here.
    EXPECT_EQ(dir.Listing(), "out.xml");

    WriteBytes(dir.File("target"), "keep");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link.csv").c_str()), 0);
    // A link to nothing is tried as well, because opening it for writing would create "none" at
    // the other end. The last listing shows that no such file appeared.
    ASSERT_EQ(::symlink(dir.File("none").c_str(), dir.File("dangling.csv").c_str()), 0);
    for (const char* name : {"link.csv", "dangling.csv"}) {
        try {
            kelvane::WriteExportFile(dir.File(name), "secret");
            ADD_FAILURE() << name;
        } catch (const kelvane::IoError& error) {
            EXPECT_NE(std::string(error.what()).find("символическая ссылка"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(ReadBytes(dir.File("target")), "keep");
    EXPECT_THROW(kelvane::WriteExportFile(dir.Path(), "x"), kelvane::IoError);
    EXPECT_EQ(dir.Listing(), "dangling.csv link.csv out.xml target");
}

}  // namespace
