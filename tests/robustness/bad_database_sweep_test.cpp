// Every truncation and many single-byte changes of a sample database, read as the program reads
// it at start: ReadDatabase, then ParseCards when the check line matches. Each input must end in
// one of the documented outcomes, and reading must never change or add a file.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "tests/robustness/known_databases.h"
#include "tests/support/temp_dir.h"

namespace {

enum class Outcome { kIndexError, kCheckFails, kParseError, kConvertError, kCardsRead };

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::kIndexError:
            return "IndexError";
        case Outcome::kCheckFails:
            return "check line fails";
        case Outcome::kParseError:
            return "ParseError";
        case Outcome::kConvertError:
            return "ConvertError";
        case Outcome::kCardsRead:
            return "cards read";
    }
    return "?";
}

struct Reading {
    Outcome outcome = Outcome::kCardsRead;
    Cards karts;
    std::size_t lineCount = 0;
};

// Throws whatever the store throws beyond the documented errors, so the caller can fail on it.
Reading ReadAsAtStart(const std::string& dbPath) {
    Reading reading;
    Lines dbLines;
    try {
        if (!kelvane::ReadDatabase(dbPath, TestKeys(), dbLines)) {
            reading.outcome = Outcome::kCheckFails;
            return reading;
        }
    } catch (const kelvane::IndexError&) {
        reading.outcome = Outcome::kIndexError;
        return reading;
    }
    reading.lineCount = dbLines.size();
    try {
        kelvane::ParseCards(dbLines, reading.karts);
    } catch (const kelvane::ParseError&) {
        reading.outcome = Outcome::kParseError;
    } catch (const kelvane::ConvertError&) {
        reading.outcome = Outcome::kConvertError;
    } catch (const kelvane::IndexError&) {
        reading.outcome = Outcome::kParseError;
    }
    return reading;
}

class BadDatabaseSweep : public ::testing::Test {
protected:
    // Reads bytes as the database file; checks the file and the directory are left as they were.
    Reading Read(const std::string& bytes, const std::string& what) {
        WriteBytes(dbPath_, bytes);
        Reading reading;
        try {
            reading = ReadAsAtStart(dbPath_);
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": undocumented " << typeid(e).name() << ": " << e.what();
        }
        EXPECT_EQ(ReadBytes(dbPath_), bytes) << what << ": reading changed the file";
        EXPECT_EQ(dir_.Names(), std::vector<std::string>{"sample.kvd"})
            << what << ": reading left a file behind";
        EXPECT_LE(reading.karts.size(), reading.lineCount) << what;
        ++tally_[reading.outcome];
        return reading;
    }

    void Report(const char* sweep) const {
        std::size_t total = 0;
        std::cout << sweep << ":";
        for (const auto& [outcome, count] : tally_) {
            std::cout << " " << OutcomeName(outcome) << " " << count << ";";
            total += count;
        }
        std::cout << " inputs " << total << "\n";
    }

    TempDir dir_;
    const std::string dbPath_ = dir_.Path() + "sample.kvd";
    const Lines dbLines_ = DatabaseLines(SampleCards(), "sweep");
    const std::string sample_ = DatabaseBytes(dbLines_);
    std::map<Outcome, std::size_t> tally_;
};

TEST_F(BadDatabaseSweep, EveryTruncationIsRefusedOrReadsTheSameCards) {
    for (std::size_t length = 0; length <= sample_.size(); ++length) {
        const std::string what = "first " + std::to_string(length) + " bytes";
        const Reading reading = Read(sample_.substr(0, length), what);
        if (length < 8) {
            EXPECT_EQ(reading.outcome, Outcome::kIndexError) << what;
        }
        if (reading.outcome == Outcome::kCardsRead) {
            EXPECT_EQ(reading.karts, SampleCards()) << what;
        }
    }
    EXPECT_GT(tally_[Outcome::kCardsRead], 0u) << "the whole file must read";
    Report("truncations");
}

// The deciphered header is the check line, CR LF, the salt line and its CR LF.
std::size_t HeaderSize(const Lines& dbLines) {
    return dbLines[0].size() + dbLines[1].size() + 4;
}

TEST_F(BadDatabaseSweep, EverySingleByteChangeIsRefusedOrReadsCleanly) {
    const std::string plain = kelvane::DecipherBytes(sample_, TestKeys());
    // Flipped bits, and bytes that decipher to the characters that steer the parser.
    constexpr std::array<unsigned char, 9> kMasks{0x01, 0x02, 0x04, 0x08, 0x10,
                                                  0x20, 0x40, 0x80, 0xFF};
    constexpr std::array<char, 8> kSteering{'\r', '\n', '\0', '-', ':', '9', '0', '1'};
    const std::size_t headerEnd = HeaderSize(dbLines_) - 2;

    for (std::size_t at = 0; at < sample_.size(); ++at) {
        const char plainByte = at < plain.size() ? plain[at] : '\0';
        std::vector<char> replacements;
        for (unsigned char mask : kMasks) {
            replacements.push_back(static_cast<char>(sample_[at] ^ static_cast<char>(mask)));
        }
        for (char wanted : kSteering) {
            if (wanted != plainByte) {
                replacements.push_back(static_cast<char>(sample_[at] ^ plainByte ^ wanted));
            }
        }
        for (char replacement : replacements) {
            std::string changed = sample_;
            changed[at] = replacement;
            const std::string what = "byte " + std::to_string(at) + " changed";
            const Reading reading = Read(changed, what);
            if (at < headerEnd) {
                EXPECT_EQ(reading.outcome, Outcome::kCheckFails) << what;
            }
            EXPECT_NE(reading.outcome, Outcome::kIndexError) << what;
        }
    }
    Report("single-byte changes");
}

}  // namespace
