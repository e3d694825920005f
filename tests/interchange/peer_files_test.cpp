// The files the peers write, read into sections as a user would import them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/interchange/interchange_files.h"
#include "store/cards.h"
#include "tests/interchange/card_print.h"

namespace {

// The attribute is compared as a whole, so a field listed with 0 must carry neither flag.
constexpr std::uint8_t kHidden = kelvane::kAttrHidden;
constexpr std::uint8_t kLink = kelvane::kAttrHyperlink;

std::string Fixture(const std::string& name) {
    return std::string(KELVANE_INTERCHANGE_TEST_DATA) + "/" + name;
}

// The import goes into an empty list, so ids start at 1 and the expected tables can give them as
// fixed numbers.
Cards Imported(const std::string& name) {
    Cards karts;
    kelvane::ImportFile(karts, Fixture(name));
    return karts;
}

// A row is parent, id, name, fields, notes and the expanded flag. The import makes one section of
// its own, named after the file, with parent 0 and the sole one expanded; the rest hang below it.
// A group becomes a section without fields that may have notes, as Банк does, and its id is the
// parent of what it holds: Карта has parent 3. Форум has no address, and no empty Адрес field is
// made for it. Notes end in \r\n unless they are empty.
TEST(PeerFiles, KeePassXcXmlKeepsGroupsFieldsFlagsAndNotes) {
    const Cards expected = {
        {0, 1, "Импорт keepassxc.xml", {}, "", true},
        {1, 2, "Форум", {{"Логин", "user", 0}, {"Пароль", "без адреса", kHidden}}, "", false},
        {1, 3, "Банк", {}, "Карты и вклады\r\n", false},
        {3,
         4,
         "Карта",
         {{"Логин", "4000 1234 5678 9010", 0},
          {"Пароль", "1234", kHidden},
          {"Адрес", "https://bank.example.ru/вход", kLink},
          {"CVC", "321", kHidden},
          {"Кодовое слово", "кот \"Барсик\", рыжий", 0},
          {"TOTP", "otpauth://totp/bank?secret=JBFHX9CSUMMI2IFV", kHidden}},
         "Звонить: +7 900 000-00-00\r\n",
         false},
        {1, 5, "Почта", {}, "", false},
        {5,
         6,
         "Ящик",
         {{"Логин", "иван", 0},
          {"Пароль", "пароль, \"в кавычках\"", kHidden},
          {"Адрес", "https://mail.example.com", kLink}},
         "первая строка\r\nвторая, \"с запятой\"\r\n",
         false},
        {5, 7, "Работа", {}, "", false},
        {7,
         8,
         "Корпоративная",
         {{"Логин", "i.petrov", 0},
          {"Пароль", "Pa55word", kHidden},
          {"Адрес", "https://work.example.com/login", kLink}},
         "",
         false},
    };
    EXPECT_EQ(Imported("keepassxc.xml"), expected);
}

TEST(PeerFiles, KeePassXcCsvKeepsWhatItHolds) {
    const Cards karts = Imported("keepassxc.csv");
    // The same eight sections as from the XML, in the same order, so karts[3] is the section with
    // id 4. The check has to stop the test, since the lines below index the list.
    ASSERT_EQ(karts.size(), 8u);
    EXPECT_EQ(karts[0].name, "Импорт keepassxc.csv");
    EXPECT_EQ(karts[3].name, "Карта");
    EXPECT_EQ(karts[3].parent, 3);
    // Four fields where the XML gives six: CVC and Кодовое слово are not there, which moves TOTP
    // up to index 3.
    ASSERT_EQ(karts[3].entries.size(), 4u);
    EXPECT_EQ(karts[3].entries[3].name, "TOTP");
    EXPECT_TRUE(karts[3].entries[3].value.starts_with("otpauth://totp/"));
    // Quotes, commas and line breaks inside a quoted CSV value must come through, giving the same
    // section as the XML import.
    EXPECT_EQ(karts[5], (tkart{5,
                               6,
                               "Ящик",
                               {{"Логин", "иван", 0},
                                {"Пароль", "пароль, \"в кавычках\"", kHidden},
                                {"Адрес", "https://mail.example.com", kLink}},
                               "первая строка\r\nвторая, \"с запятой\"\r\n",
                               false}));
    EXPECT_EQ(karts[7].name, "Корпоративная");
    EXPECT_EQ(karts[7].parent, 7);
}

// Items outside a folder sit directly under the import section, as EVGA does, while Карты is a
// folder inside Банк. Custom fields come in with attribute 0, even ПИН. Мой банк has a password of
// several lines: it gets no Пароль field, and the text stands at the end of its notes under a line
// "Пароль:". An address without a scheme, such as twitter.com, is still marked as a link.
TEST(PeerFiles, BitwardenFoldersFieldsAndNotes) {
    const Cards expected = {
        {0, 1, "Импорт bitwarden.csv", {}, "", true},
        {1,
         2,
         "EVGA",
         {{"Логин", "hello@bitwarden.com", 0},
          {"Пароль", "fakepassword", kHidden},
          {"Адрес", "https://www.evga.com/support/login.asp", kLink},
          {"TOTP", "TOTPSEED123", kHidden}},
         "",
         false},
        {1, 3, "Заметка", {}, "Это защищённая заметка.\r\nВторая строка.\r\n", false},
        {1, 4, "Соцсети", {}, "", false},
        {4,
         5,
         "Twitter",
         {{"Логин", "me@example.com", 0},
          {"Пароль", "password123", kHidden},
          {"Адрес", "twitter.com", kLink}},
         "",
         false},
        {1, 6, "Банк", {}, "", false},
        {6, 7, "Карты", {}, "", false},
        {7,
         8,
         "Мой банк",
         {{"Логин", "ivan.petrov", 0},
          {"Адрес", "https://www.bank.example.ru/home", kLink},
          {"ПИН", "1234", 0},
          {"Вопрос 1", "синий", 0}},
         "ПИН-код в поле, \"не\" в заметке\r\nПароль:\r\npass,\"word\"\r\nsecond line\r\n",
         false},
    };
    EXPECT_EQ(Imported("bitwarden.csv"), expected);
}

TEST(PeerFiles, BrowsersNameSectionsByTitleOrSite) {
    const Cards firefox = {
        {0, 1, "Импорт firefox.csv", {}, "", true},
        {1,
         2,
         "accounts.example.com",
         {{"Логин", "ivan@example.com", 0},
          {"Пароль", "p@ss,\"w\"", kHidden},
          {"Адрес", "https://accounts.example.com", kLink}},
         "",
         false},
        {1,
         3,
         "forum.example.org",
         {{"Логин", "гость", 0},
          {"Пароль", "пароль", kHidden},
          {"Адрес", "https://forum.example.org", kLink}},
         "",
         false},
    };
    EXPECT_EQ(Imported("firefox.csv"), firefox);
    // The address keeps its final slash in the field, while the name example.com has neither
    // scheme nor slash.
    const Cards chrome = {
        {0, 1, "Импорт chrome.csv", {}, "", true},
        {1,
         2,
         "example.com",
         {{"Логин", "ivan", 0},
          {"Пароль", "secret", kHidden},
          {"Адрес", "https://example.com/", kLink}},
         "",
         false},
        {1,
         3,
         "Почта",
         {{"Логин", "иван", 0},
          {"Пароль", "с \"кавычками\", и запятой", kHidden},
          {"Адрес", "https://mail.example.ru/", kLink}},
         "строка 1\r\nстрока 2\r\n",
         false},
    };
    EXPECT_EQ(Imported("chrome.csv"), chrome);
}

TEST(PeerFiles, ExportFormatByExtensionElseByFilter) {
    using kelvane::ExportFormat;
    // Each row is the path, the format chosen in the filter and the format expected. The first two
    // choose the opposite format, so the extension has to win, in capitals too. With no extension
    // or an unknown one the choice stands, and the dot in the folder name of /t.xml/a does not
    // count as an extension.
    const std::vector<std::tuple<std::string, ExportFormat, ExportFormat>> cases = {
        {"/t/a.xml", ExportFormat::kKeePassXcCsv, ExportFormat::kKeePassXml},
        {"/t/a.CSV", ExportFormat::kKeePassXml, ExportFormat::kKeePassXcCsv},
        {"/t/a", ExportFormat::kKeePassXcCsv, ExportFormat::kKeePassXcCsv},
        {"/t/a.txt", ExportFormat::kKeePassXml, ExportFormat::kKeePassXml},
        {"/t.xml/a", ExportFormat::kKeePassXcCsv, ExportFormat::kKeePassXcCsv},
    };
    for (const auto& [path, chosen, expected] : cases) {
        EXPECT_EQ(kelvane::ExportFormatOf(path, chosen), expected) << path;
    }
}

}  // namespace
