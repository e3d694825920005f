/*
 * Builds card databases for the benchmarks from a seed, as cards in memory, as plaintext or as a
 * written file. One Random is passed by reference through the helpers and read in a fixed order,
 * so the same arguments give the same cards on every run. An added, removed or moved draw
 * therefore changes what is generated after it. The output functions serialize the cards first and
 * then add the check lines.
 */
#include "bench/generate.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "store/card_text.h"
#include "store/database_file.h"
#include "store/lines.h"

namespace kelvane::bench {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Each call steps the state by an odd constant and mixes the result. Overflow wraps modulo
    // 2^64, which unsigned arithmetic defines and the sequence relies on.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // 0 <= result < bound
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

    // Below(100) gives 0 to 99, so 30 is true for 0 to 29, 0 is never true and 100 always. A
    // number is drawn even for 0, so changing a percentage does not shift the later draws.
    bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }

    template <std::size_t N>
    std::string_view Pick(const std::array<std::string_view, N>& words) {
        return words[Below(N)];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 24> kSectionWords = {
    "Банк",    "Почта",   "Работа",     "Дом",    "Магазин",   "Форум",  "Сервер", "Клиника",
    "Школа",   "Театр",   "Вокзал",     "Аптека", "Страховка", "Налоги", "Облако", "Роутер",
    "Телефон", "Кошелёк", "Библиотека", "Спорт",  "Дача",      "Машина", "Кафе",   "Подписка",
};

constexpr std::array<std::string_view, 16> kQualifiers = {
    "Восток", "личный", "старый", "новый", "рабочий", "семейный", "главный", "запасной",
    "север",  "юг",     "центр",  "офис",  "дети",    "отпуск",   "архив",   "общий",
};

constexpr std::array<std::string_view, 20> kPeople = {
    "иван",  "пётр",   "мария", "ольга",    "сергей",  "анна",   "дмитрий",
    "елена", "павел",  "ирина", "михаил",   "наталья", "андрей", "татьяна",
    "борис", "галина", "юрий",  "светлана", "виктор",  "нина",
};

constexpr std::array<std::string_view, 8> kDomains = {
    "почта.рф", "пример.рф", "банк.рф", "сайт.рф", "mail.ru", "example.org", "вход.рф", "дом.рф",
};

constexpr std::array<std::string_view, 18> kNoteWords = {
    "пароль",  "сменить", "до",        "конца",   "месяца",   "кодовое",
    "слово",   "карта",   "привязана", "к",       "номеру",   "вопрос",
    "девичья", "фамилия", "матери",    "договор", "продлить", "осенью",
};

// The look-alikes l, o, I, O, 0 and 1 are absent. Each character is one byte, which lets Password
// index the text directly.
constexpr std::string_view kPasswordChars =
    "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*";

std::string Number(std::size_t value) {
    return std::to_string(value);
}

// 24 words, 16 qualifiers and 1000 numbers make 384,000 names, so two cards can share one; the id
// tells them apart.
std::string SectionName(Random& random) {
    std::string name(random.Pick(kSectionWords));
    name += ' ';
    name += random.Pick(kQualifiers);
    name += ' ';
    name += Number(random.Below(1000));
    return name;
}

std::string Login(Random& random) {
    std::string login(random.Pick(kPeople));
    login += '_';
    login += Number(random.Below(10000));
    return login;
}

std::string Password(Random& random) {
    std::string password;
    // 10 to 16 characters.
    const std::size_t length = 10 + random.Below(7);
    for (std::size_t i = 0; i < length; ++i) {
        password += kPasswordChars[random.Below(kPasswordChars.size())];
    }
    return password;
}

std::string Site(Random& random) {
    std::string site = "https://";
    site += random.Pick(kDomains);
    return site;
}

std::string Mail(Random& random) {
    std::string mail(random.Pick(kPeople));
    mail += '.';
    mail += random.Pick(kPeople);
    mail += '@';
    mail += random.Pick(kDomains);
    return mail;
}

std::string Phone(Random& random) {
    std::string phone = "+7 9";
    // Below(90) gives 0 to 89, so adding 10 keeps the group at two digits without zero padding;
    // the 100 below does the same for three.
    phone += Number(10 + random.Below(90));
    phone += ' ';
    phone += Number(100 + random.Below(900));
    phone += '-';
    phone += Number(10 + random.Below(90));
    phone += '-';
    phone += Number(10 + random.Below(90));
    return phone;
}

// The flags are drawn independently, so an entry can have both, one or neither.
std::uint8_t Attr(Random& random, int hiddenPercent, int linkPercent) {
    std::uint8_t attr = 0;
    if (random.Chance(hiddenPercent))
        attr |= kAttrHidden;
    if (random.Chance(linkPercent))
        attr |= kAttrHyperlink;
    return attr;
}

// Braced initializers are evaluated left to right, which fixes the order of the draws; function
// arguments would not guarantee it.
std::vector<tzapkart> FiveEntries(Random& random) {
    return {
        {"Логин", Login(random), Attr(random, 2, 0)},
        {"Пароль", Password(random), Attr(random, 30, 1)},
        {"Сайт", Site(random), Attr(random, 1, 35)},
        {"Почта", Mail(random), Attr(random, 0, 5)},
        {"Телефон", Phone(random), 0},
    };
}

// Zero to two lines, CR LF after each, as notes read back from a file look.
std::string Notes(Random& random) {
    std::string notes;
    const std::size_t lines = random.Below(3);
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t words = 2 + random.Below(3);
        for (std::size_t word = 0; word < words; ++word) {
            if (word > 0)
                notes += ' ';
            notes += random.Pick(kNoteWords);
        }
        notes += "\r\n";
    }
    return notes;
}

constexpr std::size_t kMaxDepth = 3;  // levels 0..3

}  // namespace

// Cards come in depth-first order, a parent before its children, and an id is the card's index
// plus 1: find_bench relies on this when it looks up karts[id - 1].
Cards GenerateCards(int count, std::uint64_t seed) {
    Random random(seed);
    Cards karts;
    karts.reserve(static_cast<std::size_t>(count));
    std::vector<std::int32_t> path;  // ids of the last card at each level
    for (std::int32_t id = 1; id <= count; ++id) {
        std::size_t depth = 0;
        // Card 1 stays a leaf: card 2 is top-level again.
        if (id > 2)
            depth = random.Below(std::min(path.size(), kMaxDepth) + 1);
        // Cuts the path back to the new card's ancestors, the parent last. With path {2, 3, 4} the
        // depth is drawn from 0 to 3; a depth of 1 leaves {2}, so card 5 gets parent 2 and the
        // path becomes {2, 5}. Depth never exceeds the path's size, so resize adds no zero ids.
        path.resize(depth);
        tkart card;
        card.id = id;
        // At depth 0 the path is empty and back() must not be called. Parent 0 cannot be mistaken
        // for a card, as ids start at 1.
        card.parent = depth == 0 ? 0 : path.back();
        card.name = SectionName(random);
        card.entries = FiveEntries(random);
        card.notes = Notes(random);
        card.expanded = random.Chance(50);
        karts.push_back(std::move(card));
        path.push_back(id);
    }
    return karts;
}

Cards GenerateWideCard(int entryCount, std::uint64_t seed) {
    Random random(seed);
    Cards karts(2);
    karts[0].id = 1;
    karts[0].name = "Много записей";
    karts[0].entries.reserve(static_cast<std::size_t>(entryCount));
    // Adds entries in fives and cuts the last batch: 12 takes two whole batches and two entries of
    // the third. A batch is drawn whole before the cut, so 11 and 15 entries are followed by the
    // same notes.
    while (static_cast<int>(karts[0].entries.size()) < entryCount) {
        for (tzapkart& entry : FiveEntries(random)) {
            if (static_cast<int>(karts[0].entries.size()) == entryCount)
                break;
            karts[0].entries.push_back(std::move(entry));
        }
    }
    karts[0].notes = Notes(random);
    karts[1].id = 2;
    karts[1].name = "Одна запись";
    karts[1].entries = {{"Логин", Login(random), 0}};
    return karts;
}

std::string PlaintextOf(const Cards& karts) {
    Lines lines = SerializeCards(karts);
    AddCheckLines(lines);
    return JoinLines(lines);
}

// Takes keys already derived, so a caller can keep the derivation out of what it times.
void WriteDatabaseFile(const std::string& path, const Keys& keys, const Cards& karts) {
    Lines lines = SerializeCards(karts);
    AddCheckLines(lines);
    WriteDatabase(path, keys, lines);
}

}  // namespace kelvane::bench
