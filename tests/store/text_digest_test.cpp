#include "store/text_digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <string>

#include "store/lines.h"

namespace {

std::array<unsigned char, 32> Sha256(const std::string& bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

// The digest is that of the text a database file holds: every line followed by CR LF, lines
// longer than the digest's buffer and empty ones too.
TEST(TextDigest, IsTheDigestOfTheJoinedLines) {
    const Lines lines = {"check", "salt", "2", "", std::string(200000, 'x'), "последняя"};
    const kelvane::TextDigest digest = kelvane::JoinedTextDigest(lines, 2);
    const std::string joined = kelvane::JoinLines(Lines(lines.begin() + 2, lines.end()));
    EXPECT_EQ(digest.size, joined.size());
    EXPECT_EQ(digest.sha256, Sha256(joined));
    EXPECT_EQ(kelvane::JoinedTextDigest(lines).sha256, Sha256(kelvane::JoinLines(lines)));

    EXPECT_TRUE(kelvane::JoinedTextIs(lines, 2, digest));
    const Lines sameSize = {"check", "salt", "3", "", std::string(200000, 'x'), "последняя"};
    EXPECT_FALSE(kelvane::JoinedTextIs(sameSize, 2, digest));
    EXPECT_FALSE(kelvane::JoinedTextIs(lines, 1, digest));
    // It is the text the file holds that counts: lines that join to the same bytes are it.
    EXPECT_TRUE(kelvane::JoinedTextIs(Lines{"a", "b", "2", "\r\n"}, 2,
                                      kelvane::JoinedTextDigest(Lines{"a", "b", "2", "", ""}, 2)));
}

}  // namespace
