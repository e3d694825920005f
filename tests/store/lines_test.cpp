#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/card_text.h"
#include "store/errors.h"
#include "store/lines.h"

namespace {

using Model = std::vector<std::string>;

// Enough lines for several blocks, of varied lengths, some empty.
Model ManyLines(std::size_t count) {
    Model lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(i % 7 == 0 ? std::string() : "строка " + std::to_string(i));
    }
    return lines;
}

void ExpectSame(const Lines& lines, const Model& model) {
    ASSERT_EQ(lines.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(lines[i], model[i]) << "line " << i;
    }
    EXPECT_EQ(Model(lines.begin(), lines.end()), model);
}

TEST(Lines, ReadLikeTheVectorOfItsLinesAcrossBlocks) {
    const Model model = ManyLines(10000);
    Lines pushed;
    for (const std::string& line : model) {
        pushed.push_back(line);
    }
    ExpectSame(pushed, model);
    std::string text;
    for (const std::string& line : model) {
        text += line + (line.size() % 2 ? "\r\n" : "\n");
    }
    const Lines split = kelvane::SplitLines(text);
    ExpectSame(split, model);
    EXPECT_EQ(split, pushed);
    EXPECT_EQ(kelvane::JoinLines(split), kelvane::JoinLines(Lines(model)));

    Lines copy = split;
    ExpectSame(copy, model);
    Lines moved = std::move(copy);
    ExpectSame(moved, model);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty
}

TEST(Lines, DropFrontPushFrontAndResizeKeepTheOrder) {
    Model model = ManyLines(9000);
    Lines lines(model);

    lines.DropFront(4100);  // past the first block
    model.erase(model.begin(), model.begin() + 4100);
    ExpectSame(lines, model);

    for (const char* line : {"перед", "", "ещё раньше"}) {
        lines.push_front(line);
        model.insert(model.begin(), line);
    }
    ExpectSame(lines, model);

    lines.resize(4000);
    model.resize(4000);
    ExpectSame(lines, model);
    lines.resize(4200);
    model.resize(4200);
    ExpectSame(lines, model);

    lines.push_back("в конце");
    model.push_back("в конце");
    ExpectSame(lines, model);

    lines.DropFront(lines.size());
    EXPECT_TRUE(lines.empty());
    lines.push_front("одна");
    ExpectSame(lines, {"одна"});
}

// Released lines are gone, every other one stays at its index; a release never goes back.
TEST(Lines, ReleaseBeforeKeepsTheLaterLinesWhereTheyWere) {
    Model model = ManyLines(13000);
    Lines lines(model);
    lines.DropFront(100);  // line 0 is no longer at the start of a block
    model.erase(model.begin(), model.begin() + 100);
    auto expectFrom = [&](std::size_t first) {
        ASSERT_EQ(lines.size(), model.size());
        for (std::size_t i = first; i < model.size(); ++i)
            ASSERT_EQ(lines[i], model[i]) << "line " << i;
    };
    lines.ReleaseBefore(5000);
    expectFrom(5000);
    lines.ReleaseBefore(3000);
    expectFrom(5000);
    lines.ReleaseBefore(model.size());
    expectFrom(model.size() - 1);

    Lines moved = std::move(lines);
    moved.ReleaseBefore(moved.size() + 10);
    EXPECT_EQ(moved[moved.size() - 1], model.back());
    moved.clear();
    moved.push_back("снова");
    ExpectSame(moved, {"снова"});
}

TEST(Lines, PushFrontOnAListThatStartsAtSlotZero) {
    Lines lines = {"a", "b"};
    lines.push_front("0");
    ExpectSame(lines, {"0", "a", "b"});
    Lines empty;
    empty.push_front("only");
    ExpectSame(empty, {"only"});
}

Cards ManyCards(int count) {
    Cards karts;
    for (int i = 1; i <= count; ++i) {
        tkart& card = karts.emplace_back();
        card.id = i;
        card.parent = i > 1 ? i / 2 : 0;
        card.name = "Раздел " + std::to_string(i);
        card.entries = {{"Логин", "user" + std::to_string(i), 0}, {"Пароль", "p", 1}};
        card.notes = i % 3 == 0 ? "первая\r\nвторая\r\n" : "";
        card.expanded = i % 2 == 0;
    }
    return karts;
}

TEST(ParseCards, MovedLinesGiveTheSameCardsAndAreGivenUp) {
    const Cards karts = ManyCards(3000);  // some 40 000 lines, ten blocks
    Lines lines = kelvane::SerializeCards(karts);
    Cards fromCopy;
    kelvane::ParseCards(lines, fromCopy);
    Cards fromMoved;
    kelvane::ParseCards(std::move(lines), fromMoved);
    EXPECT_EQ(fromCopy, karts);
    EXPECT_EQ(fromMoved, karts);
    EXPECT_TRUE(lines.empty());  // NOLINT: given up by the parse
}

TEST(ParseCards, MovedLinesFailWithTheSameMessageAndAreGivenUp) {
    Lines lines = kelvane::SerializeCards(ManyCards(3000));
    lines.resize(lines.size() - 1);  // the last card cut short, lines after many dropped blocks
    std::string copyMessage;
    Cards fromCopy;
    try {
        kelvane::ParseCards(lines, fromCopy);
    } catch (const kelvane::ParseError& error) {
        copyMessage = error.what();
    }
    Cards fromMoved;
    try {
        kelvane::ParseCards(std::move(lines), fromMoved);
        ADD_FAILURE() << "no error";
    } catch (const kelvane::ParseError& error) {
        EXPECT_EQ(error.what(), copyMessage);
    }
    EXPECT_FALSE(copyMessage.empty());  // and it names the line counted from the first one
    EXPECT_EQ(fromMoved, fromCopy);
    EXPECT_TRUE(lines.empty());  // NOLINT: given up by the parse
}

// Texts dense with breaks of every kind, each split as a line at a time would split it: the
// first CR or LF ends a line, CR LF is one break, a break at the very end starts no line.
TEST(Lines, SplitOfBreaksInAnyOrderIsTheLineByLineSplit) {
    const auto lineByLine = [](std::string_view text) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
            lines.emplace_back(text.substr(pos, end - pos));
            pos = end;
            if (pos < text.size())
                pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
        }
        return lines;
    };
    std::mt19937 random(7);
    const std::string alphabet = "\r\n\r\nab\xD0\xB6";
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 300, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        EXPECT_EQ(kelvane::SplitLines(text), Lines(lineByLine(text)))
            << testing::PrintToString(text);
    }
}

}  // namespace

// The split looks at several bytes at once: a break is found at every place in a word, after
// bytes that differ from CR or LF by one bit or by the high bit, and at the end of the text.
TEST(Lines, SplitFindsEveryBreakWhereverItStands) {
    const std::string near = std::string("\x0C\x0E\x0B\x8D\x8A\xFF\x01", 7) + "жa";
    for (const std::string brk : {"\r", "\n", "\r\n"}) {
        // Past two of the 64-byte spans the split looks at together.
        for (std::size_t length = 0; length <= 140; ++length) {
            std::string line;
            for (std::size_t i = 0; i < length; ++i)
                line += near[i % near.size()];
            const std::string text = line + brk + line + brk + line;
            Lines expected = {line, line};
            if (!line.empty())
                expected.push_back(line);
            EXPECT_EQ(kelvane::SplitLines(text), expected) << testing::PrintToString(text);
        }
    }
}
