// Writes a small made-up database and a settings file pointing at it into a directory that
// stands for the executable's, for screenshots of a populated window.
//   make_demo_database <exeDir> <password>
#include <cstdio>
#include <exception>
#include <string>

#include "store/card_text.h"
#include "store/cards.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/settings_file.h"

namespace {

// Both flags are constexpr so that kLink | kHidden, which has type int, may initialize a narrower
// attr inside braces; with a runtime value that would be a narrowing error.
constexpr std::uint8_t kHidden = kelvane::kAttrHidden;
constexpr std::uint8_t kLink = kelvane::kAttrHyperlink;

// Parents come before their children; ids are positions.
Cards DemoCards() {
    Cards karts;
    karts.push_back({0, 1, "Почта", {{"адрес", "ivan@example.org", 0}}, "", true});
    // The first number is the parent's id and the second the card's own. Ids count from 1, so this
    // card at index 1 has id 2 and hangs under card 1.
    karts.push_back({1,
                     2,
                     "Личная",
                     {{"логин", "ivan.petrov", 0},
                      {"пароль", "Kx7#pq2!", kHidden},
                      {"вход", "https://mail.example.org", kLink}},
                     "Запасной адрес: ivan.p@example.net\r\n",
                     false});
    karts.push_back({1,
                     3,
                     "Рабочая",
                     {{"логин", "i.petrov", 0}, {"пароль", "Winter-2024", kHidden}},
                     "",
                     false});
    karts.push_back({0,
                     4,
                     "Банк",
                     {{"карта", "4000 1234 5678 9010", 0},
                      {"PIN", "4821", kHidden},
                      {"кабинет", "https://bank.example.org", kLink | kHidden},
                      {"кодовое слово", "ромашка", kHidden}},
                     "Телефон поддержки: 8 800 000-00-00\r\n",
                     false});
    karts.push_back({0, 5, "Сайты", {{"форум", "https://forum.example.org", kLink}}, "", true});
    // Parent 5 is the section just above. Inserting a card earlier in the list means renumbering
    // the later ids and the parents that refer to them.
    karts.push_back(
        {5, 6, "Магазин", {{"логин", "ivan", 0}, {"пароль", "shop-42", kHidden}}, "", false});
    karts.push_back({0,
                     7,
                     "Wi-Fi дома",
                     {{"сеть", "Home-5G", 0}, {"ключ", "q1w2e3r4", 0}},
                     "Роутер в прихожей\r\n",
                     false});
    return karts;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when an exception stops the work and 0 on success, so a calling
// script can tell them apart.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <exeDir> <password>\n", argv[0]);
        return 2;
    }
    std::string exeDir = argv[1];
    // The file name is appended directly, so "out" must become "out/" to give "out/demo.kvd" and
    // not "outdemo.kvd". The empty test comes first because back() on an empty string is
    // undefined.
    if (exeDir.empty() || exeDir.back() != '/')
        exeDir += '/';
    try {
        Lines lines = kelvane::SerializeCards(DemoCards());
        kelvane::AddCheckLines(lines);
        // Only the path and the column widths are set here; the other settings keep the defaults
        // of the struct.
        kelvane::SettingsValues settings;
        settings.dbPath = exeDir + "demo.kvd";
        settings.col0Width = 72;
        settings.col1Width = 86;
        // The database is written before the settings, so if this throws, no new settings file
        // points at a database that was not made.
        kelvane::WriteDatabase(settings.dbPath, kelvane::DeriveKeys(argv[2]), lines);
        kelvane::WriteSettingsFile(kelvane::SettingsPath(exeDir), settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_demo_database: %s\n", error.what());
        return 1;
    }
    return 0;
}
