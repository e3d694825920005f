/*
 * Checks how a password becomes eight key slots and how those slots encipher text in blocks of
 * eight bytes. Expected values are rebuilt here from Md5Hex output by DigestBytes and Extended, so
 * the key layout and the cipher are compared with a second calculation. One test takes the digests
 * away from the current thread to show that the failure reaches each caller as an error. The rest
 * cover block repetition, padding and what deciphering drops.
 */
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <array>
#include <string>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/lines.h"
#include "tests/support/temp_dir.h"

namespace {

// While it lives, this thread's default library context offers no algorithm at all (only the
// "null" provider is loaded into it), so every digest fails, as MD5 does where the library's
// configuration leaves it out.
class NoDigestsInThisThread {
public:
    // Members are initialized in the order they are declared: the provider is loaded into the new
    // context before that context becomes the thread's default, and the former default is kept for
    // the destructor.
    NoDigestsInThisThread()
        : context_(OSSL_LIB_CTX_new()),
          provider_(OSSL_PROVIDER_load(context_, "null")),
          previous_(OSSL_LIB_CTX_set0_default(context_)) {}
    // The former default must come back first, or the thread would go on using a context that is
    // about to be freed. The provider is unloaded while its context still exists.
    ~NoDigestsInThisThread() {
        OSSL_LIB_CTX_set0_default(previous_);
        OSSL_PROVIDER_unload(provider_);
        OSSL_LIB_CTX_free(context_);
    }
    // A copy would unload the provider and free the context a second time.
    NoDigestsInThisThread(const NoDigestsInThisThread&) = delete;
    NoDigestsInThisThread& operator=(const NoDigestsInThisThread&) = delete;

    // The constructor does not report a failed setup, so a test has to check this before it draws
    // conclusions from failing digests.
    bool Ready() const { return context_ != nullptr && provider_ != nullptr; }

private:
    OSSL_LIB_CTX* context_;
    OSSL_PROVIDER* provider_;
    OSSL_LIB_CTX* previous_;
};

// The 16 digest bytes behind a Md5Hex text.
std::array<unsigned char, 16> DigestBytes(const std::string& hex) {
    // Each byte comes from two hex digits, so "0f" gives 15. The text must have at least 32
    // digits; a shorter one makes substr or stoi throw.
    std::array<unsigned char, 16> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return digest;
}

// Appends the password once more with each byte lowered by one: "abc" becomes "abc`ab". The cast
// to unsigned makes a byte 0 turn into 255. The loop walks the untouched parameter, not the string
// that is growing.
std::string Extended(const std::string& password) {
    std::string extended = password;
    for (char c : password) {
        extended += static_cast<char>(static_cast<unsigned char>(c) - 1);
    }
    return extended;
}

TEST(Md5Hex, KnownDigests) {
    EXPECT_EQ(kelvane::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(kelvane::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The length is given explicitly, because a plain "\0" literal would be taken as an empty
    // string.
    EXPECT_EQ(kelvane::Md5Hex(std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

// A digest that cannot be made is an error, never a digest of zeros: those would give zero
// keys and a check line that every file passes.
TEST(Md5Hex, ADigestThatFailsIsAnErrorEverywhereItIsUsed) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    // Keys and file are made while digests still work. The read below can then fail only at a
    // digest of its own, not for want of keys or a file.
    const Keys keys = kelvane::DeriveKeys("pw");
    Lines written = {"card"};
    kelvane::AddCheckLines(written);
    kelvane::WriteDatabase(path, keys, written);
    {
        NoDigestsInThisThread noDigests;
        ASSERT_TRUE(noDigests.Ready());
        EXPECT_THROW(kelvane::Md5Hex("abc"), kelvane::DigestError);
        EXPECT_THROW(kelvane::DeriveKeys("pw"), kelvane::DigestError);
        Lines dbLines;
        EXPECT_THROW(kelvane::ReadDatabase(path, keys, dbLines), kelvane::DigestError);
        Lines lines = {"card"};
        // A failed call must leave the lines as they were, with no partial check line added.
        EXPECT_THROW(kelvane::AddCheckLines(lines), kelvane::DigestError);
        EXPECT_EQ(lines, Lines{"card"});
        // That the call throws is already asserted above; this repeat is only there to get at the
        // message.
        try {
            kelvane::Md5Hex("abc");
        } catch (const kelvane::DigestError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Не удалось вычислить MD5: "))
                << e.what();
        }
    }
    // Once the guard is gone the same digest and the same file work again, so the failure left
    // nothing behind in the thread.
    EXPECT_EQ(kelvane::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    Lines dbLines;
    EXPECT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
}

TEST(DeriveKeys, SlotsAreBigEndianQuartersOfTheTwoDigests) {
    const std::string password = "Пароль1";
    const Keys keys = kelvane::DeriveKeys(password);
    const auto d1 = DigestBytes(kelvane::Md5Hex(password));
    const auto d2 = DigestBytes(kelvane::Md5Hex(Extended(password)));
    // Slots 0 to 3 come from the digest of the password, 4 to 7 from that of the extended one.
    // Slot 5, for example, is bytes 4 to 7 of the second digest, the first of them highest. The
    // expected value fills only the low 32 bits, so the upper half of each slot is zero.
    for (std::size_t s = 0; s < 8; ++s) {
        const auto& d = s < 4 ? d1 : d2;
        const std::size_t i = 4 * (s % 4);
        const std::uint64_t expected = std::uint64_t{d[i]} << 24 | std::uint64_t{d[i + 1]} << 16 |
                                       std::uint64_t{d[i + 2]} << 8 | d[i + 3];
        EXPECT_EQ(keys[s], expected) << "slot " << s;
    }
}

// A byte 0 in the password extends to 255; a two-byte character to four bytes.
TEST(DeriveKeys, ExtendedPasswordWorksOnBytes) {
    // Slot 4 is the first quarter of the second digest, which is the one that depends on the
    // extension. In the second example D1 8F is followed by D0 8E, and slot 7 covers the last
    // quarter.
    const Keys zero = kelvane::DeriveKeys(std::string("\0", 1));
    const auto d2 = DigestBytes(kelvane::Md5Hex(std::string("\0\xFF", 2)));
    EXPECT_EQ(zero[4], std::uint64_t{d2[0]} << 24 | std::uint64_t{d2[1]} << 16 |
                           std::uint64_t{d2[2]} << 8 | d2[3]);
    const Keys ya = kelvane::DeriveKeys("я");  // D1 8F
    const auto e2 = DigestBytes(kelvane::Md5Hex("\xD1\x8F\xD0\x8E"));
    EXPECT_EQ(ya[7], std::uint64_t{e2[12]} << 24 | std::uint64_t{e2[13]} << 16 |
                         std::uint64_t{e2[14]} << 8 | e2[15]);
}

// Byte k of block b against the byte table: bytes 0-3 XOR the slot's digest bytes in
// reverse order, bytes 4-7 stored as they stand.
TEST(EncipherText, ByteTable) {
    const std::string password = "secret";
    const Keys keys = kelvane::DeriveKeys(password);
    const auto d1 = DigestBytes(kelvane::Md5Hex(password));
    const auto d2 = DigestBytes(kelvane::Md5Hex(Extended(password)));
    std::string text;
    // The length is 139, that is 17 full blocks and 3 bytes, which gives 18 blocks. This goes
    // through the eight slots twice and ends in a block that is partly padding.
    for (int i = 0; i < 8 * 17 + 3; ++i) {
        text += static_cast<char>('A' + i % 50);
    }
    const std::string file = kelvane::EncipherText(text, keys);
    ASSERT_EQ(file.size(), 8u * 18);
    for (std::size_t b = 0; b < file.size() / 8; ++b) {
        const auto& d = b % 8 < 4 ? d1 : d2;
        const std::size_t i = (b % 8) % 4;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t pos = 8 * b + k;
            const auto plain = static_cast<unsigned char>(pos < text.size() ? text[pos] : 0);
            // A slot is assembled highest byte first but applied lowest byte first, hence the
            // reversed index. For block 5 and byte 1 the digest is the second one, i is 1, and the
            // key byte is d[4 + 3 - 1], its byte 6.
            const unsigned char key = k < 4 ? d[4 * i + 3 - k] : 0;
            EXPECT_EQ(static_cast<unsigned char>(file[pos]), plain ^ key)
                << "block " << b << " byte " << k;
        }
    }
}

TEST(EncipherText, SlotsRepeatEveryEightBlocks) {
    const Keys keys = kelvane::DeriveKeys("pw");
    // The text is 128 letters "z", not zero bytes: 16 full blocks, so each slot is used twice
    // before the padding block.
    const std::string zeros(8 * 16, 'z');
    const std::string file = kelvane::EncipherText(zeros, keys);
    for (std::size_t b = 0; b < 8; ++b) {
        EXPECT_EQ(file.substr(8 * b, 8), file.substr(8 * (b + 8), 8)) << b;
        // A slot with the value 0 would leave the text readable here.
        EXPECT_NE(file.substr(8 * b, 4), "zzzz") << b;
    }
}

TEST(EncipherText, FileSizesAlwaysEndWithAPaddingBlock) {
    const Keys keys = kelvane::DeriveKeys("pw");
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 13u, 15u, 16u, 64u, 65u}) {
        const std::string text(size, 'q');
        const std::string file = kelvane::EncipherText(text, keys);
        // A text that already fills its blocks still gets one more: 8 bytes become 16, as do 13,
        // and empty text becomes 8.
        EXPECT_EQ(file.size(), 8 * (size / 8 + 1)) << size;
        EXPECT_EQ(kelvane::DecipherBytes(file, keys), text) << size;
    }
    // 16 bytes: the third block is eight zero bytes under slot 2.
    const std::string file = kelvane::EncipherText(std::string(16, 'q'), keys);
    // Zero bytes XORed with a key give the key itself, so the padding block shows slot 2, lowest
    // byte first, followed by four plain zeros.
    std::string padding(8, '\0');
    for (std::size_t k = 0; k < 4; ++k) {
        padding[k] = static_cast<char>(keys[2] >> (8 * k));
    }
    EXPECT_EQ(file.substr(16), padding);
}

TEST(DecipherBytes, IgnoresATrailingPartialBlockAndStripsZeros) {
    const Keys keys = kelvane::DeriveKeys("pw");
    // Six bytes and two of padding make exactly one block, so the 1 to 7 bytes added below never
    // complete a second one.
    const std::string text = "line\r\n";
    const std::string file = kelvane::EncipherText(text, keys);
    for (std::size_t extra = 1; extra <= 7; ++extra) {
        EXPECT_EQ(kelvane::DecipherBytes(file + std::string(extra, '\x5A'), keys), text);
    }
    EXPECT_EQ(kelvane::DecipherBytes("", keys), "");
    EXPECT_EQ(kelvane::DecipherBytes("1234567", keys), "");
    // Padding is recognized only as zeros at the end, so zero bytes that end the text are lost
    // with it; a text of nothing but zeros comes back empty.
    EXPECT_EQ(kelvane::DecipherBytes(kelvane::EncipherText(std::string(20, '\0'), keys), keys), "");
    // Zero bytes inside the text stay.
    const std::string inner("a\0\0b", 4);
    EXPECT_EQ(kelvane::DecipherBytes(kelvane::EncipherText(inner, keys), keys), inner);
}

}  // namespace
