/*
 * Pins down the text form of a card array, both written and read. Cards go through SerializeCards
 * to a list of lines and through JoinLines to bytes; SplitLines and ParseCards take the same way
 * back. The tests fix exact output first, then which malformed lines are tolerated and which raise
 * an error, and what the caller's array holds after a failure. The number and line-splitting rules
 * that this format rests on are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/card_text.h"
#include "store/errors.h"
#include "store/lines.h"
#include "store/numbers.h"
#include "tests/support/temp_dir.h"

namespace {

// Used as a directory without a trailing slash: the tests append "/worked_example.txt" to it.
const std::string kData = KELVANE_STORE_TEST_DATA;

// Both the write test and the read test compare against these two cards, so a change here needs
// the same change in worked_example.txt. Together they cover a card with notes and one without,
// and an entry with an empty value.
Cards WorkedExampleCards() {
    tkart mail;
    mail.id = 1;
    mail.name = "Mail";
    mail.entries = {{"Name", "Alice", 0}};
    mail.notes = "x\r\n";
    mail.expanded = true;
    tkart work;
    work.id = 2;
    work.parent = 1;
    work.name = "Work";
    work.entries = {{"Note", "", 3}};
    return {mail, work};
}

// JoinLines ends every line with CR LF, so the data file must keep those endings. If a tool turned
// them into lone LF, this test would fail while the read test could still pass, because SplitLines
// accepts both.
TEST(CardText, WorkedExampleIsWrittenByteForByte) {
    EXPECT_EQ(kelvane::JoinLines(kelvane::SerializeCards(WorkedExampleCards())),
              ReadBytes(kData + "/worked_example.txt"));
}

TEST(CardText, WorkedExampleIsReadBack) {
    Cards karts;
    kelvane::ParseCards(kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt")), karts);
    EXPECT_EQ(karts, WorkedExampleCards());
}

TEST(CardText, EmptyArrayIsTheSingleLineZero) {
    EXPECT_EQ(kelvane::SerializeCards({}), Lines{"0"});
    // Starts from two cards to show that parsing replaces what the array held instead of adding to
    // it.
    Cards karts = WorkedExampleCards();
    kelvane::ParseCards({"0"}, karts);
    EXPECT_TRUE(karts.empty());
}

TEST(CardText, AppendedCardIsNineLines) {
    tkart card;
    card.id = 1;
    card.name = "Новый";
    // One default entry still takes three lines (name, value, attribute), here "", "" and "0".
    // With the count, name, coordinates, entry count, note count and expanded flag that makes
    // nine.
    card.entries.resize(1);
    EXPECT_EQ(kelvane::SerializeCards({card}),
              (Lines{"1", "Новый", "1:0", "1", "", "", "0", "0", "0"}));
}

// The written lines begin with the note count. The text read back may differ from the original,
// since reading ends each note line with CR LF: "a" comes back as "a\r\n".
struct NotesCase {
    std::string notes;
    Lines written;
    std::string readBack;
};

// CR LF is one break, but LF followed by CR is two, so "a\n\rb" yields three lines with an empty
// one in the middle. A break at the very end closes the last line and starts no further one.
TEST(CardText, NotesAreSplitAtEveryBreakAndJoinedWithCrLf) {
    const std::vector<NotesCase> cases = {
        {"", {"0"}, ""},
        {"a", {"1", "a"}, "a\r\n"},
        {"a\r\n\r\nb", {"3", "a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"a\r\nb\r\n", {"2", "a", "b"}, "a\r\nb\r\n"},
        {"\r\n", {"1", ""}, "\r\n"},
        {"a\rb\nc", {"3", "a", "b", "c"}, "a\r\nb\r\nc\r\n"},
        {"a\n\rb", {"3", "a", "", "b"}, "a\r\n\r\nb\r\n"},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.notes));
        tkart card;
        card.id = 1;
        card.notes = c.notes;
        // The card has no entries, so its entry count "0" is at index 3 and the note count at
        // index 4; with entries the offset below would have to grow by three for each.
        const Lines lines = kelvane::SerializeCards({card});
        // count, name, coordinates, entry count, then the notes, then expanded
        const Lines notes(lines.begin() + 4, lines.end() - 1);
        EXPECT_EQ(notes, c.written);
        Cards karts;
        kelvane::ParseCards(lines, karts);
        ASSERT_EQ(karts.size(), 1u);
        EXPECT_EQ(karts[0].notes, c.readBack);
    }
}

// One card block around the lines under test: name, coordinates, entries, notes, expanded.
Lines Block(const std::string& coordinates, Lines entries, Lines notes, std::string expanded) {
    Lines lines = {"1", "N", coordinates};
    lines.append(entries.begin(), entries.end());
    lines.append(notes.begin(), notes.end());
    lines.push_back(std::move(expanded));
    return lines;
}

struct ParseCase {
    const char* label;
    Lines lines;
    // Empty when the lines parse; otherwise the error must name this text.
    const char* error;
};

TEST(ParseCards, EdgeCases) {
    const std::vector<ParseCase> cases = {
        {"LettersInTheCount", {"abc"}, ""},
        {"EmptyCount", {""}, ""},
        {"NegativeCount", {"-1"}, "отрицательное"},
        {"NoColon", Block("5", {"0"}, {"0"}, "0"), "\":\""},
        {"ParentPartNotANumber", Block("2:1:0", {"0"}, {"0"}, "0"), "2:1:0"},
        {"EmptyId", Block(":1", {"0"}, {"0"}, "0"), ":1"},
        {"IdDifferentFromPosition", Block("7:0", {"0"}, {"0"}, "0"), ""},
        {"AttributeLetter", Block("1:0", {"1", "n", "v", "x"}, {"0"}, "0"), "строка 7"},
        {"NegativeEntryCount", Block("1:0", {"-1"}, {"0"}, "0"), "отрицательное"},
        {"EntryCountNotANumber", Block("1:0", {"1x"}, {"0"}, "0"), "1x"},
        {"NegativeNoteCount", Block("1:0", {"0"}, {"-3"}, "0"), ""},
        {"NoteCountNotANumber", Block("1:0", {"0"}, {" 1"}, "0"), "строка 5"},
        {"OutOfRange", Block("2147483648:0", {"0"}, {"0"}, "0"), "2147483648"},
        {"EndsInsideTheBlock", {"1", "N", "1:0", "1", "n"}, "раньше времени"},
        {"EndsBeforeExpanded", {"1", "N", "1:0", "0", "0"}, "раньше времени"},
        {"ExtraLinesIgnored", {"1", "N", "1:0", "0", "0", "0", "junk", "more"}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        Cards karts;
        // For these cases only the absence of an exception is checked, not the cards that result.
        if (*c.error == '\0') {
            EXPECT_NO_THROW(kelvane::ParseCards(c.lines, karts));
            continue;
        }
        try {
            kelvane::ParseCards(c.lines, karts);
            // Reached only when parsing succeeds although an error was expected. The handler takes
            // StoreError, which covers both ParseError and ConvertError, and the message tells the
            // cases apart.
            ADD_FAILURE() << "no error";
        } catch (const kelvane::StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(ParseCards, NumbersAndFlagsAsTheyStand) {
    Cards karts;
    kelvane::ParseCards(
        {"3", "A", "7:0", "3",   "a", "",  "300", "b", "",    "-1", "c", "",    "+2",
         "0", "1", "B",   "2:1", "0", "0", "01",  "C", "3:1", "0",  "0", "true"},
        karts);
    ASSERT_EQ(karts.size(), 3u);
    EXPECT_EQ(karts[0].id, 7);
    ASSERT_EQ(karts[0].entries.size(), 3u);
    // An attribute is read as a full number and only its low byte is kept: 300 - 256 = 44, and -1
    // becomes 255. Neither is an error.
    EXPECT_EQ(karts[0].entries[0].attr, 44);
    EXPECT_EQ(karts[0].entries[1].attr, 255);
    EXPECT_EQ(karts[0].entries[2].attr, 2);
    EXPECT_TRUE(karts[0].expanded);
    EXPECT_FALSE(karts[1].expanded);
    EXPECT_FALSE(karts[2].expanded);
}

TEST(ParseCards, ExpandedOnlyForTheExactLineOne) {
    for (const char* line : {"0", "", "2", "01", "true", "1 "}) {
        Cards karts;
        // The match is on the whole line, so "01" and "1 " do not count as 1, and no flag value
        // raises an error.
        kelvane::ParseCards(Block("1:0", {"0"}, {"0"}, line), karts);
        EXPECT_FALSE(karts.at(0).expanded) << line;
    }
}

// Nothing is rolled back: earlier cards complete, the failing one partly filled, later ones
// zero, and the array keeps the announced length.
TEST(ParseCards, FailureKeepsWhatWasRead) {
    Cards karts;
    // The five "pad" lines are as many as the smallest card needs (name, coordinates, two zero
    // counts, flag). They make room for the announced third card, so the failure comes from the
    // "x" and not from a list that is too short.
    const Lines lines = {"3",   "A",   "1:0", "1",   "n",  "v", "1",  "0",  "0",  // card 1
                         "B",   "2:1", "2",   "n1",  "v1", "2", "n2", "v2", "x",  // card 2 fails
                         "pad", "pad", "pad", "pad", "pad"};
    EXPECT_THROW(kelvane::ParseCards(lines, karts), kelvane::ConvertError);
    ASSERT_EQ(karts.size(), 3u);
    // The initializer gives the parent before the id, the reverse of the "1:0" line, where the id
    // comes first.
    EXPECT_EQ(karts[0], (tkart{0, 1, "A", {{"n", "v", 1}}, "", false}));
    EXPECT_EQ(karts[1].name, "B");
    EXPECT_EQ(karts[1].parent, 1);
    // The name and value of the second entry were stored before its attribute "x" failed, so the
    // attribute is still 0.
    EXPECT_EQ(karts[1].entries, (std::vector<tzapkart>{{"n1", "v1", 2}, {"n2", "v2", 0}}));
    EXPECT_EQ(karts[2], tkart{});
}

// A count the lines cannot hold is refused before anything is reserved for it.
TEST(ParseCards, HugeCountsInATinyListFailAtOnce) {
    // The huge counts all fit a 32-bit integer, so it is not the number conversion that refuses
    // them. The last case is an ordinary shortage: the second card stops after its entry count.
    const std::vector<Lines> cases = {
        {"2000000000", "A", "1:0", "0", "0", "0"},
        {"2147483647"},
        {"1", "A", "1:0", "2000000000", "0", "0"},
        {"1", "A", "1:0", "0", "2000000000", "x", "0"},
        {"2", "A", "1:0", "0", "0", "0", "B", "2:0", "0"},
    };
    for (const Lines& lines : cases) {
        SCOPED_TRACE(testing::PrintToString(lines));
        Cards karts;
        try {
            kelvane::ParseCards(lines, karts);
            ADD_FAILURE() << "no error";
        } catch (const kelvane::ParseError& e) {
            EXPECT_NE(std::string(e.what()).find("раньше времени"), std::string::npos);
        }
        // Checked after the exception: an array sized to the announced count before the refusal
        // would be far longer than the list of lines.
        EXPECT_LE(karts.size(), lines.size());
        for (const tkart& card : karts) {
            EXPECT_LE(card.entries.size(), lines.size());
        }
    }
}

TEST(ParseCards, RoundTripOfANonTrivialArray) {
    Cards karts;
    kelvane::AppendCard(karts, 0);
    kelvane::AppendCard(karts, 1);
    kelvane::AppendCard(karts, 2);
    kelvane::AppendCard(karts, 0);
    karts[0].name = "Почта";
    karts[0].entries = {{"Логин", "alice", 0}, {"Пароль", "s3cr:t", 1}, {"", "", 0}};
    karts[1].entries = {{"Сайт", "https://example.org", 2}, {"x", "y", 255}};
    // The notes must end with CR LF for the comparison to hold, because parsing adds that ending
    // to the last line anyway.
    karts[1].notes = "первая\r\n\r\nтретья\r\n";
    karts[2].expanded = true;
    karts[3].entries.clear();
    Cards again;
    kelvane::ParseCards(kelvane::SerializeCards(karts), again);
    EXPECT_EQ(again, karts);
}

// For invalid text the value is 0, since the same field is also what LenientNumber must return
// where StrictNumber throws.
struct NumberCase {
    const char* text;
    bool valid;
    std::int32_t value;
};

// Both functions agree on valid text, including a leading plus and leading zeros, which stay
// decimal. Spaces are not trimmed, and one step past either 32-bit limit is invalid, not wrapped
// or clamped.
TEST(Numbers, StrictAndLenient) {
    const std::vector<NumberCase> cases = {
        {"0", true, 0},
        {"79", true, 79},
        {"-5", true, -5},
        {"+5", true, 5},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"+-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1a", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_EQ(kelvane::StrictNumber(c.text), c.value);
        } else {
            EXPECT_THROW(kelvane::StrictNumber(c.text), kelvane::ConvertError);
        }
        EXPECT_EQ(kelvane::LenientNumber(c.text), c.value);
    }
}

// Breaks end lines and do not separate them: empty text has no lines, and "a\r\n" has one.
// Splitting and joining is therefore not an exact inverse, as "a" would come back with CR LF
// added. The explicit lengths keep the zero byte inside the string.
TEST(Lines, SplitAtCrLfLoneCrAndLoneLf) {
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {}},
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(kelvane::SplitLines(text), lines) << testing::PrintToString(text);
    }
    EXPECT_EQ(kelvane::JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
