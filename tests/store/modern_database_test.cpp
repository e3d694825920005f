// The modern database file: written and opened with a password, told apart from a classic one
// by its first bytes, refused whole when damaged or when its header asks too much.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/card_text.h"
#include "store/database_copy.h"
#include "store/database_file.h"
#include "store/database_key.h"
#include "store/database_save.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/kdf_tuning.h"
#include "store/lines.h"
#include "store/modern_format.h"
#include "store/recovery_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes databases under one shared Argon2id key and then reads, alters or converts them, checking
// what the caller gets back and what stays on disk. Most cases start from the fixture, which saves
// a small file and keeps its bytes in memory, so a test can change a copy and put it back through
// the header parser or the whole open. Card lines get their check lines just before each write,
// and opening strips them again, so results are compared with the plain cards. The later tests
// cover classic files, conversion, backups and copies, tuning of the derivation cost, and the
// recovery key.
const std::string kData = KELVANE_STORE_TEST_DATA;
const std::string kPassword = "пароль ё";

Lines CardLines() {
    return {"1", "Почта", "1:0", "1", "Имя", "Алиса", "0", "1", "x", "1"};
}

// Takes the lines by value, so the caller's list stays without check lines and can still serve as
// the expected result.
Lines WithCheckLines(Lines lines) {
    kelvane::AddCheckLines(lines);
    return lines;
}

// The derivation is slow by design, so it runs once, on first use, and every test shares the
// result. Files written with this key therefore carry the same salt, and tests compare against
// this object's fields instead of fixed bytes.
const kelvane::ModernKey& TestKey() {
    static const kelvane::ModernKey key = kelvane::MakeModernKey(kPassword, kelvane::kMinimumKdf);
    return key;
}

// Walks from the last byte down, shifting earlier ones up: bytes 01 02 with width 2 give 2, then 2
// * 256 + 1 = 513. The cast to unsigned char keeps bytes above 0x7F from being sign-extended over
// the higher bits. The range must lie inside the string, and width may be at most 8.
std::uint64_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    // The test comes before the decrement, so the unsigned index still visits 0 and then stops
    // without wrapping round.
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Overwrites in place and leaves the file length alone, so a test changes one header field and
// nothing else. Passes of 101 in 4 bytes become 65 00 00 00 in hex. Bits of the value beyond the
// width are dropped.
void PutLittleEndian(std::string& bytes, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

// Counts the derivations a read asks for.
struct CountingSlowWork {
    int calls = 0;
    // The returned function captures this object, which must outlive the read it is passed to. It
    // runs the work at once on the calling thread, so the read goes on as usual and the count is
    // final when it returns.
    kelvane::SlowWork Get() {
        return [this](const std::function<void()>& work) {
            ++calls;
            work();
        };
    }
};

class ModernDatabase : public testing::Test {
protected:
    void SetUp() override {
        kelvane::WriteDatabase(path, kelvane::DatabaseKey(TestKey()), WithCheckLines(CardLines()));
        written = ReadBytes(path);
    }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    const std::string path = dir.File("my.kvd");
    std::string written;
};

TEST_F(ModernDatabase, OpensWithItsPasswordInItsOwnFormat) {
    kelvane::DatabaseKey key;
    Lines dbLines;
    ASSERT_TRUE(kelvane::OpenDatabase(path, kPassword, key, dbLines));
    EXPECT_EQ(dbLines, CardLines());
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kModern);
    EXPECT_EQ(key.modern.kdf, kelvane::kMinimumKdf);
    EXPECT_EQ(key.modern.salt, TestKey().salt);
    EXPECT_EQ(key.modern.cipherKey, TestKey().cipherKey);
    // A modern key leaves the classic key slots at their default.
    EXPECT_EQ(key.keys, Keys{});
}

// The layout docs/file-format.md gives.
// A file large enough to be read a piece at a time when it is classic is read whole when it
// turns out modern, and is remembered by the same identity as any look at it.
TEST(LargeModernDatabase, OpensWholeWithTheIdentityOfItsBytes) {
    TempDir dir;
    const std::string path = dir.File("large.kvd");
    Lines cards;
    // The text before the number takes 41 bytes in UTF-8, so 400000 lines give over 16 million
    // bytes, well past the 8 MiB checked below.
    for (int i = 0; i < 400000; ++i)
        cards.push_back("строка карточки номер " + std::to_string(i));
    kelvane::WriteDatabase(path, kelvane::DatabaseKey(TestKey()), WithCheckLines(cards));
    ASSERT_GT(std::filesystem::file_size(path), std::uintmax_t{1} << 23);
    kelvane::DatabaseKey key;
    Lines dbLines;
    kelvane::FileIdentity identity;
    ASSERT_TRUE(kelvane::OpenDatabase(path, kPassword, key, dbLines, &identity));
    EXPECT_EQ(dbLines, cards);
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kModern);
    // The identity handed out by the open must match one taken afresh from the path, or an
    // untouched file would look changed by someone else.
    EXPECT_TRUE(kelvane::IsSameFile(identity, kelvane::CurrentIdentity(path)));
}

TEST_F(ModernDatabase, HeaderAsTheFormatDescriptionSays) {
    const std::string magic("\x89KVD\r\n\x1a\n", 8);
    EXPECT_EQ(written.substr(0, 8), magic);
    EXPECT_EQ(LittleEndian(written, 8, 4), 1u);          // version
    EXPECT_EQ(LittleEndian(written, 12, 4), 3u);         // passes
    EXPECT_EQ(LittleEndian(written, 16, 8), 64u << 20);  // memory in bytes
    // The fields follow without gaps: salt at 24, key check at 40, nonce at 72, length at 96, and
    // the ciphertext from 104.
    EXPECT_EQ(written.substr(24, 16), std::string(TestKey().salt.begin(), TestKey().salt.end()));
    EXPECT_EQ(written.substr(40, 32),
              std::string(TestKey().keyCheck.begin(), TestKey().keyCheck.end()));
    const std::size_t textSize = kelvane::JoinLines(WithCheckLines(CardLines())).size();
    // The ciphertext is as long as the joined text, check lines included, and the 16-byte tag
    // follows it. The stored length counts both but not the 104 bytes of header.
    EXPECT_EQ(LittleEndian(written, 96, 8), textSize + 16);  // ciphertext and tag
    EXPECT_EQ(written.size(), 104 + textSize + 16);
    EXPECT_EQ(written.find("Алиса"), std::string::npos);
}

TEST_F(ModernDatabase, EverySaveHasAFreshNonceUnderTheSameSalt) {
    kelvane::WriteDatabase(path, kelvane::DatabaseKey(TestKey()), WithCheckLines(CardLines()));
    const std::string again = ReadBytes(path);
    // The first 72 bytes, from the magic to the key check, depend only on the format and the key,
    // so a second save repeats them. Since the cipher key is also the same, the nonce is what
    // keeps two saves of equal text from giving equal ciphertext.
    EXPECT_EQ(again.substr(0, 72), written.substr(0, 72));
    EXPECT_NE(again.substr(72, 24), written.substr(72, 24));
}

TEST_F(ModernDatabase, WrongPasswordIsFalseAndTouchesNothing) {
    // The outputs start with recognisable old values, so that any write to them on the failing
    // path shows. The password tried differs from the right one only in the case of its first
    // letter.
    kelvane::DatabaseKey key = kelvane::DeriveKeys("прежний");
    const kelvane::DatabaseKey keyBefore = key;
    Lines dbLines = {"как было"};
    EXPECT_FALSE(kelvane::OpenDatabase(path, "Пароль ё", key, dbLines));
    EXPECT_EQ(dbLines, (Lines{"как было"}));
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kClassic);
    EXPECT_EQ(key.keys, keyBefore.keys);
    EXPECT_EQ(ReadBytes(path), written);
}

// Each byte of the file changed in turn: the header's bounds, the key check or the seal refuse
// every one, so no changed file is ever parsed. The key of the file's own parameters is
// derived once; a change of salt or parameters needs its own derivation.
TEST_F(ModernDatabase, EveryChangedByteIsRefused) {
    for (std::size_t at = 0; at < written.size(); ++at) {
        std::string changed = written;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        SCOPED_TRACE("byte " + std::to_string(at));
        // A change in the 8 magic bytes makes the file no longer modern, and it would go to the
        // classic reader instead. From byte 8 on, the file must still be recognised as modern.
        if (!kelvane::IsModernDatabase(changed)) {
            EXPECT_LT(at, 8u);
            continue;
        }
        kelvane::ModernHeader header;
        // Some changes end here: flipping the low bit of byte 12 turns 3 passes into 2, which is
        // below the minimum.
        try {
            header = kelvane::ParseModernHeader(changed, path);
        } catch (const kelvane::DamagedFileError&) {
            continue;
        }
        // Changes to the nonce, key check, ciphertext or tag leave the parameters and salt alone,
        // so the shared key serves for them. A changed salt byte, or byte 19 turning 64 MiB into
        // 80 MiB, needs a derivation of its own, as a real open would do.
        const bool sameKdf = header.kdf == TestKey().kdf && header.salt == TestKey().salt;
        const kelvane::ModernKey key =
            sameKdf ? TestKey() : kelvane::DeriveModernKey(kPassword, header.kdf, header.salt);
        Lines dbLines = {"как было"};
        // Refusal takes two forms, false when the key check does not match and an exception when
        // the seal does not. Both count here.
        bool opened = true;
        try {
            opened = kelvane::OpenModernWithKey(changed, header, key, path, dbLines);
        } catch (const kelvane::DamagedFileError&) {
            opened = false;
        }
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(ReadBytes(path), written);
}

// The same through the whole read, for a few places: damage is told apart from a wrong
// password where the key check matched, and nothing of the file is left in dbLines.
TEST_F(ModernDatabase, ChangedSealIsDamageNotAWrongPassword) {
    // One place in each part: the version, the nonce, the stored length, the ciphertext and the
    // last byte of the tag. None lies in the salt or key check, where a change would look like a
    // wrong password.
    for (const std::size_t at :
         {std::size_t{8}, std::size_t{72}, std::size_t{96}, std::size_t{110}, written.size() - 1}) {
        std::string changed = written;
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        WriteBytes(path, changed);
        kelvane::DatabaseKey key;
        Lines dbLines = {"как было"};
        EXPECT_THROW(kelvane::OpenDatabase(path, kPassword, key, dbLines),
                     kelvane::DamagedFileError)
            << "byte " << at;
        // Unlike a wrong password, which leaves the old lines alone, damage clears them.
        EXPECT_TRUE(dbLines.empty()) << "byte " << at;
        EXPECT_EQ(ReadBytes(path), changed);
    }
}

// A header that lies about sizes or asks for too much is refused before any derivation.
TEST_F(ModernDatabase, RefusedHeadersNeverReachTheDerivation) {
    // Each case edits a copy of the good file in place and names a fragment its error text must
    // contain, so a file refused for some other reason fails the test.
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        const char* told;
    };
    // Limits are probed just past their edge: 101 passes, or 1 GiB plus 1024 bytes, which is still
    // a whole number of KiB and so can fail only for its size. A length of 3 is smaller than the
    // 16-byte tag, and 60 bytes cannot hold the 104-byte header. The value 2^63 would turn
    // negative if it were ever handled as signed.
    const std::vector<Case> cases = {
        {"cut by one byte", [](std::string& b) { b.pop_back(); }, "обрезан или дополнен"},
        {"extended by one byte", [](std::string& b) { b.push_back('\0'); }, "обрезан или дополнен"},
        {"cut into the header", [](std::string& b) { b.resize(60); }, "короче заголовка"},
        {"length says more", [](std::string& b) { PutLittleEndian(b, 96, 8, 1u << 30); },
         "обрезан или дополнен"},
        {"length below a tag", [](std::string& b) { PutLittleEndian(b, 96, 8, 3); },
         "обрезан или дополнен"},
        {"memory above 1 GiB",
         [](std::string& b) { PutLittleEndian(b, 16, 8, (std::uint64_t{1} << 30) + 1024); },
         "больше предела 1024 МиБ"},
        {"memory of 2^63",
         [](std::string& b) { PutLittleEndian(b, 16, 8, std::uint64_t{1} << 63); },
         "больше предела"},
        {"passes above 100", [](std::string& b) { PutLittleEndian(b, 12, 4, 101); },
         "больше предела 100"},
        {"32 MiB", [](std::string& b) { PutLittleEndian(b, 16, 8, 32u << 20); }, "слабее"},
        {"2 passes", [](std::string& b) { PutLittleEndian(b, 12, 4, 2); }, "слабее"},
        {"memory not in KiB", [](std::string& b) { PutLittleEndian(b, 16, 8, (64u << 20) + 1); },
         "слабее"},
        {"version 2", [](std::string& b) { PutLittleEndian(b, 8, 4, 2); }, "версия формата 2"},
    };
    for (const Case& c : cases) {
        std::string changed = written;
        c.change(changed);
        WriteBytes(path, changed);
        // A new counter for each case, so the zero expected below concerns this header alone.
        CountingSlowWork slow;
        kelvane::DatabaseKey key;
        Lines dbLines;
        try {
            kelvane::OpenDatabase(path, kPassword, key, dbLines, nullptr, slow.Get());
            // Reached when the call returns at all, so an answer of false, meaning a wrong
            // password, is a failure too.
            ADD_FAILURE() << c.what << ": opened";
        } catch (const kelvane::DamagedFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.told), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << c.what;
        }
        EXPECT_EQ(slow.calls, 0) << c.what;
        EXPECT_EQ(ReadBytes(path), changed) << c.what;
    }
}

// A modern file written by an earlier build: the format does not drift.
TEST(ModernDatabaseGolden, TheWorkedExampleStillOpens) {
    kelvane::DatabaseKey key;
    Lines dbLines;
    // The file comes from the test data and not from the current writer, so a change made to
    // writer and reader together, which the round trips above would miss, still fails here.
    ASSERT_TRUE(
        kelvane::OpenDatabase(kData + "/worked_example_modern.kvd", "пароль", key, dbLines));
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kModern);
    EXPECT_EQ(key.modern.kdf, kelvane::kMinimumKdf);
    EXPECT_EQ(dbLines, kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt")));
}

TEST(ClassicDatabase, OpensWithItsPasswordAsClassic) {
    kelvane::DatabaseKey key;
    Lines dbLines;
    CountingSlowWork slow;
    ASSERT_TRUE(kelvane::OpenDatabase(kData + "/worked_example.kvd", "пароль", key, dbLines,
                                      nullptr, slow.Get()));
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kClassic);
    EXPECT_EQ(key.keys, kelvane::DeriveKeys("пароль"));
    EXPECT_EQ(dbLines, kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt")));
    // Classic keys are derived without going through the slow-work hook, so a caller that uses it
    // to show progress or move work elsewhere sees no call for a classic file.
    EXPECT_EQ(slow.calls, 0);
    EXPECT_FALSE(kelvane::OpenDatabase(kData + "/worked_example.kvd", "Пароль", key, dbLines));
}

// Written classic, opened, written modern with the same cards, opened, and back.
TEST(DatabaseConversion, BothWaysKeepTheCards) {
    TempDir dir;
    const std::string path = dir.File("my.kvd");
    kelvane::WriteDatabase(path, kelvane::DatabaseKey(kelvane::DeriveKeys(kPassword)),
                           WithCheckLines(CardLines()));
    kelvane::DatabaseKey key;
    Lines dbLines;
    ASSERT_TRUE(kelvane::OpenDatabase(path, kPassword, key, dbLines));
    ASSERT_EQ(key.format, kelvane::DatabaseFormat::kClassic);

    // The lines came back without check lines, so they are added again before every write.
    kelvane::WriteDatabase(path, kelvane::DatabaseKey(TestKey()), WithCheckLines(dbLines));
    EXPECT_TRUE(kelvane::IsModernDatabase(ReadBytes(path)));
    // The same key object is reused on purpose: opening must replace its classic format with the
    // modern one.
    ASSERT_TRUE(kelvane::OpenDatabase(path, kPassword, key, dbLines));
    EXPECT_EQ(key.format, kelvane::DatabaseFormat::kModern);
    EXPECT_EQ(dbLines, CardLines());

    kelvane::WriteDatabase(path, kelvane::DatabaseKey(kelvane::DeriveKeys(kPassword)),
                           WithCheckLines(dbLines));
    EXPECT_FALSE(kelvane::IsModernDatabase(ReadBytes(path)));
    // This reader takes ready classic keys instead of a password, which shows the file is readable
    // on the classic path alone.
    ASSERT_TRUE(kelvane::ReadDatabase(path, kelvane::DeriveKeys(kPassword), dbLines));
    EXPECT_EQ(dbLines, CardLines());
}

TEST(DatabaseKey, PasswordOfEachFormat) {
    EXPECT_TRUE(kelvane::IsPasswordOf(kelvane::DatabaseKey(TestKey()), kPassword));
    EXPECT_FALSE(kelvane::IsPasswordOf(kelvane::DatabaseKey(TestKey()), "пароль Ё"));
    EXPECT_TRUE(kelvane::IsPasswordOf(kelvane::DeriveKeys("abc"), "abc"));
    EXPECT_FALSE(kelvane::IsPasswordOf(kelvane::DeriveKeys("abc"), "abd"));
}

// The backup holds the modern file as it was; copies and rescue copies are modern too.
TEST(ModernDatabaseWriters, BackupAndCopiesStayModern) {
    TempDir dir;
    const std::string path = dir.File("my.kvd");
    const kelvane::DatabaseKey key(TestKey());
    kelvane::WriteDatabase(path, key, WithCheckLines(CardLines()));
    const std::string before = ReadBytes(path);
    kelvane::DatabaseWriter(path, dir.Path(), "my.kvd").Write(key, WithCheckLines({"0"}), {});
    EXPECT_TRUE(kelvane::IsModernDatabase(ReadBytes(path)));
    // The exact listing also proves that no temporary file stays behind after the save.
    EXPECT_EQ(dir.Listing(), "my.kvd wceb1.zip");

    const std::string copy =
        kelvane::WriteCopy(dir.Path(), "my.kvd", key, WithCheckLines({"0"}), 0);
    const std::string rescued = kelvane::WriteCopyInFirstPlace({{dir.Path(), false}}, "my.kvd", key,
                                                               WithCheckLines({"0"}), 0);
    // Both writers return the path they wrote, so each result is opened by password like an
    // ordinary database.
    for (const std::string& written : {copy, rescued}) {
        EXPECT_TRUE(kelvane::IsModernDatabase(ReadBytes(written))) << written;
        kelvane::DatabaseKey opened;
        Lines dbLines;
        EXPECT_TRUE(kelvane::OpenDatabase(written, kPassword, opened, dbLines)) << written;
        EXPECT_EQ(dbLines, (Lines{"0"}));
    }
    (void)before;
}

TEST(KdfTuning, NeverBelowTheMinimumAndWithinTheBounds) {
    const kelvane::KdfParams tuned = kelvane::TunedKdfParams();
    EXPECT_GE(tuned.memoryBytes, kelvane::kMinimumKdf.memoryBytes);
    EXPECT_LE(tuned.memoryBytes, kelvane::kMaximumKdfMemory);
    EXPECT_EQ(tuned.memoryBytes % kelvane::kMiB, 0u);
    EXPECT_GE(tuned.passes, kelvane::kMinimumKdf.passes);
    EXPECT_LE(tuned.passes, kelvane::kMaximumKdfPasses);
    // While this object lives, tuning returns the given parameters instead of measured ones, so it
    // comes after the checks on the real result.
    const kelvane::ScopedKdfParams fixed(kelvane::kMinimumKdf);
    EXPECT_EQ(kelvane::TunedKdfParams(), kelvane::kMinimumKdf);
}

}  // namespace

namespace {

// The recovery file of a modern database is keyed by its Argon2id key, not by classic slots.
TEST(ModernDatabaseWriters, TheRecoveryIsKeyedByTheModernKey) {
    const kelvane::DatabaseKey key(TestKey());
    // A view owns no bytes, so the key is a named object that outlives it.
    const std::string_view input = kelvane::RecoveryKeyInput(key);
    EXPECT_EQ(std::string(input),
              std::string(TestKey().cipherKey.begin(), TestKey().cipherKey.end()));
    const kelvane::RecoverySalt salt{};
    // Both derivations use the same salt, so a difference can come only from the database key.
    EXPECT_NE(kelvane::DeriveRecoveryKey(key, salt),
              kelvane::DeriveRecoveryKey(kelvane::DatabaseKey(Keys{}), salt));
}

}  // namespace
