#include "store/password_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kelvane::GeneratePassword;
using kelvane::kGeneratedPasswordLength;

const std::array<std::string_view, 4> kClasses = {kelvane::kUpperLetters, kelvane::kLowerLetters,
                                                  kelvane::kDigits, kelvane::kPunctuation};

std::string Alphabet() {
    std::string alphabet;
    for (const std::string_view characters : kClasses)
        alphabet += characters;
    return alphabet;
}

TEST(PasswordGenerator, TwentyCharactersOfEveryClass) {
    const std::string alphabet = Alphabet();
    ASSERT_EQ(alphabet.size(), 94u);  // printable ASCII but the space
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string password = GeneratePassword();
        ASSERT_EQ(password.size(), kGeneratedPasswordLength);
        EXPECT_EQ(password.find_first_not_of(alphabet), std::string::npos) << password;
        for (const std::string_view characters : kClasses)
            EXPECT_NE(password.find_first_of(characters), std::string::npos) << password;
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

// The chance that one character of a generated password is a given character of a class of
// `size`: uniform draws conditioned on every class being present. By inclusion and exclusion
// over the classes that could be missing, the other 19 characters must hold the three other
// classes; the whole password all four.
double CharacterChance(std::size_t classIndex) {
    const double n = 94;
    const auto allPresent = [&](std::size_t skipped, int length) {
        double chance = 0;
        for (unsigned missing = 0; missing < 16; ++missing) {
            if (missing & (1u << skipped))
                continue;
            double left = n;
            int sign = 1;
            for (std::size_t c = 0; c < kClasses.size(); ++c) {
                if (missing & (1u << c)) {
                    left -= static_cast<double>(kClasses[c].size());
                    sign = -sign;
                }
            }
            chance += sign * std::pow(left / n, length);
        }
        return chance;
    };
    const int length = static_cast<int>(kGeneratedPasswordLength);
    return allPresent(classIndex, length - 1) / (n * allPresent(kClasses.size(), length));
}

// A chi-square test of the characters against the exact chances: one character of each
// password (position i mod 20 of password i), so that the counts are a true multinomial
// sample. Drawing a byte modulo 94 without rejection would make the first 68 characters half
// as likely again as the rest, about 0.027 * draws above the 93 degrees of freedom here
// (some 2 700); the bound 200 is passed by chance with probability 8e-10 when the spread is
// even.
TEST(PasswordGenerator, CharactersAreEvenlySpread) {
    const std::string alphabet = Alphabet();
    constexpr int kDraws = 100000;
    std::array<int, 256> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const std::string password = GeneratePassword();
        ++counts[static_cast<unsigned char>(password[i % kGeneratedPasswordLength])];
    }
    double chiSquare = 0;
    double total = 0;
    for (std::size_t c = 0; c < kClasses.size(); ++c) {
        const double expected = kDraws * CharacterChance(c);
        for (const char ch : kClasses[c]) {
            const double deviation = counts[static_cast<unsigned char>(ch)] - expected;
            chiSquare += deviation * deviation / expected;
            total += expected;
        }
    }
    EXPECT_NEAR(total, kDraws, 1e-6 * kDraws);  // the chances add up to one
    EXPECT_LT(chiSquare, 200.0);
}

}  // namespace
