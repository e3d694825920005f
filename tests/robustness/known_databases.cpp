/*
 * Builds databases from fixed cards, keys and salt seeds: cards become lines, and DatabaseBytes
 * joins and enciphers these into file bytes. Tests compare such bytes with what a save left on
 * disk, so nothing here may depend on time or chance.
 */
#include "tests/robustness/known_databases.h"

#include "store/card_text.h"

Keys TestKeys() {
    return kelvane::DeriveKeys("пароль-тест");
}

Cards SampleCards() {
    Cards karts(4);
    karts[0] = {0,
                1,
                "Почта",
                {{"Логин", "alice", 0}, {"Пароль", "Qw-12!", kelvane::kAttrHidden}},
                "первая\r\nвторая\r\n",
                true};
    karts[1] = {1,  2,    "Работа", {{"Сайт", "https://example.org", kelvane::kAttrHyperlink}},
                "", false};
    karts[2] = {0, 3, "Банк", {{"PIN", "0042", 3}, {"", "", 0}}, "x\r\n", false};
    karts[3] = {3, 4, "Карта", {{"Номер", "4000 0000 0000 0002", 1}}, "", true};
    return karts;
}

Cards ManyCards(int count) {
    Cards karts;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        karts.push_back({i == 1 ? 0 : 1,
                         i,
                         "Раздел " + n,
                         {{"Имя", "значение " + n, 0}, {"Пароль", "секрет-" + n, 1}},
                         "заметка " + n + "\r\n",
                         i == 1});
    }
    return karts;
}

Lines DatabaseLines(const Cards& karts, const std::string& saltSeed) {
    // Three digests of 32 hex digits give a salt of 96 characters, the same for the same seed.
    const std::string salt = kelvane::Md5Hex(saltSeed + "1") + kelvane::Md5Hex(saltSeed + "2") +
                             kelvane::Md5Hex(saltSeed + "3");
    // The check line is the digest of the salt line, so a change to one needs the other
    // recomputed.
    Lines dbLines{kelvane::Md5Hex(salt), salt};
    const Lines cardLines = kelvane::SerializeCards(karts);
    dbLines.append(cardLines.begin(), cardLines.end());
    return dbLines;
}

std::string DatabaseBytes(const Lines& dbLines) {
    return kelvane::EncipherText(kelvane::JoinLines(dbLines), TestKeys());
}
