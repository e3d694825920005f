#include "store/text_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "store/lines.h"

namespace {

// The text of count lines, line i saying i (and the header lines "check" and "salt").
Lines Text(std::size_t count) {
    Lines lines = {"check", "salt"};
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back("строка " + std::to_string(i));
    return lines;
}

// The digest tells the text the file would hold: the same lines give the same digest, a
// change of one byte anywhere another one, whether the text is digested in one part or in
// several at once.
TEST(TextDigest, TellsTheJoinedText) {
    for (const std::size_t count : {std::size_t{3}, std::size_t{600000}}) {
        SCOPED_TRACE(count);
        const Lines lines = Text(count);
        const kelvane::TextDigest digest = kelvane::JoinedTextDigest(lines, 2);
        EXPECT_EQ(digest.size, kelvane::JoinLines(Lines(lines.begin() + 2, lines.end())).size());
        EXPECT_EQ(kelvane::JoinedTextDigest(Text(count), 2), digest);
        EXPECT_TRUE(kelvane::JoinedTextIs(Text(count), 2, digest));
        EXPECT_FALSE(kelvane::JoinedTextIs(lines, 1, digest)) << "the header lines count";
        for (const std::size_t at : {std::size_t{2}, 2 + count / 2, 1 + count}) {
            Lines changed;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::string line(lines[i]);
                if (i == at)
                    line.back() = 'x';  // the same size
                changed.push_back(line);
            }
            EXPECT_FALSE(kelvane::JoinedTextIs(changed, 2, digest)) << "line " << at;
        }
    }
    // A line longer than the buffer the lines are gathered in.
    const Lines longLine = {std::string(200000, 'x'), ""};
    EXPECT_EQ(kelvane::JoinedTextDigest(longLine).size, 200004u);
    EXPECT_NE(kelvane::JoinedTextDigest(longLine), kelvane::JoinedTextDigest(Lines{"", ""}));
}

}  // namespace
