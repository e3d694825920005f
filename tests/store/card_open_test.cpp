#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "store/card_open.h"
#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_ops.h"
#include "store/lines.h"
#include "store/text_digest.h"
#include "tests/store/parse_outcome.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

// Card i of a varied list: 0 to 3 entries, 0 to 2 note lines, every third one expanded.
tkart VariedCard(std::size_t i) {
    tkart card;
    card.id = static_cast<std::int32_t>(i + 1);
    card.parent = static_cast<std::int32_t>(i / 3);
    card.name = "карточка " + std::to_string(i);
    for (std::size_t e = 0; e < i % 4; ++e)
        card.entries.push_back({"поле " + std::to_string(e), "значение " + std::to_string(i),
                                static_cast<std::uint8_t>((i + e) % 4)});
    for (std::size_t n = 0; n < i % 3; ++n)
        card.notes += "заметка " + std::to_string(n) + "\r\n";
    card.expanded = i % 3 == 0;
    return card;
}

// Card lines of exactly lineCount lines (at least 6): varied cards, the last one without
// entries and with as many note lines as make up the count.
Lines CardLinesOfSize(std::size_t lineCount) {
    Cards karts;
    std::size_t lines = 1;
    auto linesOf = [](const tkart& card) {
        return 5 + 3 * card.entries.size() + kelvane::CountLines(card.notes);
    };
    while (lineCount - lines > 40) {
        karts.push_back(VariedCard(karts.size()));
        lines += linesOf(karts.back());
    }
    tkart last = VariedCard(karts.size());
    last.entries.clear();
    last.notes.clear();
    for (std::size_t n = lines + 5; n < lineCount; ++n)
        last.notes += "x\r\n";
    karts.push_back(last);
    Lines result = kelvane::SerializeCards(karts);
    EXPECT_EQ(result.size(), lineCount);
    return result;
}

ParseOutcome Sequential(const Lines& lines) {
    return Parsed([&](Cards& karts) { kelvane::ParseCards(lines, karts); });
}

// Sizes on either side of where the digest is taken aside, of where it adds a part, and of
// where the parse is made in parts.
TEST(ParseCardsDigested, GivesTheSequentialCardsAndDigestAtEverySize) {
    for (std::size_t lineCount :
         {6, 1000, 65535, 65536, 65537, 131071, 131072, 131073, 196608, 262144, 1572863, 1572864}) {
        const Lines lines = CardLinesOfSize(lineCount);
        const kelvane::TextDigest digest = kelvane::JoinedTextDigest(lines);
        const ParseOutcome whole = Sequential(lines);
        ASSERT_TRUE(whole.error.empty()) << whole.error;
        // Damaged in the last card, where every part before it parses, and in the middle.
        std::size_t lastName = lines.size() - 1;
        while (!lines[lastName].starts_with("карточка "))
            --lastName;
        for (const Lines& given :
             {lines, Replaced(lines, 0, "-1"), Replaced(lines, 3, "x"),
              Replaced(lines, lastName + 2, "x"), Replaced(lines, lines.size() / 2 | 1, "не число"),
              Lines(lines.begin(), lines.end() - 1)}) {
            const ParseOutcome expected = Sequential(given);
            Lines moved = given;
            ParseOutcome opened;
            const kelvane::OpenedCards result =
                kelvane::ParseCardsDigested(std::move(moved), opened.karts);
            opened.error = ErrorText(result.parseError);
            EXPECT_EQ(opened, expected) << lineCount << " lines";
            EXPECT_EQ(result.cardText, kelvane::JoinedTextDigest(given)) << lineCount << " lines";
            EXPECT_TRUE(moved.empty());
        }
        EXPECT_EQ(kelvane::JoinedTextDigest(lines), digest);
    }
}

std::string CheckedText(const std::string& body) {
    const std::string salt = "соль";
    return kelvane::Md5Hex(salt) + "\r\n" + salt + "\r\n" + body;
}

// Texts whose breaks fall where a file read a piece at a time might cut them wrongly: the
// lines are those of the whole text deciphered at once.
TEST(ReadDatabase, LargeFileGivesTheLinesOfItsWholeText) {
    TempDir dir;
    const Keys keys = kelvane::DeriveKeys("пароль");
    const std::size_t piece = std::size_t{1} << 18;
    const std::size_t large = 33 * piece;  // above the size from which the digest is aside
    const std::size_t header = CheckedText("").size();
    auto filler = [](std::size_t size, char fill) { return std::string(size, fill); };
    const std::vector<std::string> bodies = {
        // CR LF cut between two pieces, a lone CR at the end of one, an LF at the start of one
        filler(piece - 1 - header, 'a') + "\r\n" + filler(piece - 2, 'b') + "\r" +
            filler(piece, 'c') + "\n" + filler(large, 'd'),
        // CR-only and LF-only breaks throughout
        [&] {
            std::string text;
            while (text.size() < large)
                text += "строка\r";
            return text + "конец\n\n\r\r\n";
        }(),
        // one line longer than many pieces, no break at the end, a partial block after it
        filler(large + 3, 'e'),
        // zero bytes inside the text and before its end
        filler(large, 'f') + std::string(3, '\0') + "\r\n" + std::string(20, '\0'),
        // ends in a CR at a piece's end
        filler(large - 1 - header, 'g') + "\r",
    };
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::string path = dir.File("text" + std::to_string(i) + ".kvd");
        WriteBytes(path, kelvane::EncipherText(CheckedText(bodies[i]), keys) + "xyz");
        Lines whole;
        Lines pieces;
        kelvane::FileIdentity identity;
        EXPECT_TRUE(kelvane::ReadDatabase(path, keys, whole));
        EXPECT_TRUE(kelvane::ReadDatabase(path, keys, pieces, &identity));
        EXPECT_EQ(pieces, whole) << "text " << i;
        EXPECT_TRUE(kelvane::IsSameFile(identity, kelvane::CurrentIdentity(path))) << "text " << i;

        // The password dialog's open reads a large file a piece at a time.
        kelvane::DatabaseKey key;
        Lines opened;
        kelvane::FileIdentity openedIdentity;
        EXPECT_TRUE(kelvane::OpenDatabase(path, "пароль", key, opened, &openedIdentity));
        EXPECT_EQ(opened, whole) << "text " << i;
        EXPECT_TRUE(key.keys == keys);
        EXPECT_TRUE(kelvane::IsSameFile(openedIdentity, identity)) << "text " << i;
        kelvane::DatabaseKey other;
        Lines refused;
        EXPECT_FALSE(kelvane::OpenDatabase(path, "другой", other, refused, &openedIdentity));
    }
}

// A large file read a piece at a time fails as a whole read does, wherever the read fails,
// and leaves no lines; an interrupted read goes on.
TEST(OpenDatabase, ALargeFileThatCannotBeReadToItsEndOpensNothing) {
    TempDir dir;
    const std::string path = dir.File("large.kvd");
    const Keys keys = kelvane::DeriveKeys("пароль");
    Lines written = CardLinesOfSize(800000);
    kelvane::AddCheckLines(written);
    kelvane::WriteDatabase(path, keys, written);
    InjectedFaults recorder;
    Lines expected;
    {
        kelvane::ScopedFileOps use(recorder);
        kelvane::DatabaseKey key;
        kelvane::FileIdentity identity;
        ASSERT_TRUE(kelvane::OpenDatabase(path, "пароль", key, expected, &identity));
    }
    std::vector<std::size_t> reads;
    for (std::size_t call = 0; call < recorder.calls.size(); ++call) {
        if (recorder.calls[call] == InjectedFaults::Op::kRead)
            reads.push_back(call);
    }
    ASSERT_GT(reads.size(), 3U);
    for (const std::size_t call : {reads.front(), reads[reads.size() / 2], reads.back()}) {
        for (const int error : {EIO, EINTR}) {
            SCOPED_TRACE(std::to_string(call) + " " + std::to_string(error));
            InjectedFaults faults;
            faults.failCall = call;
            faults.failErrno = error;
            kelvane::ScopedFileOps use(faults);
            kelvane::DatabaseKey key;
            kelvane::FileIdentity identity;
            Lines dbLines;
            if (error == EINTR) {
                EXPECT_TRUE(kelvane::OpenDatabase(path, "пароль", key, dbLines, &identity));
                EXPECT_EQ(dbLines, expected);
                continue;
            }
            try {
                kelvane::OpenDatabase(path, "пароль", key, dbLines, &identity);
                ADD_FAILURE() << "no error";
            } catch (const kelvane::IoError& e) {
                EXPECT_TRUE(
                    std::string(e.what()).starts_with("Не удалось прочитать файл \"" + path))
                    << e.what();
            }
            EXPECT_TRUE(dbLines.empty());
        }
    }
}

// Files on either side of the size from which the file's digest is taken aside.
TEST(ReadDatabase, IdentityAndLinesAtEverySize) {
    TempDir dir;
    const Keys keys = kelvane::DeriveKeys("пароль");
    for (std::size_t lineCount : {6, 65536, 400000, 800000}) {
        const std::string path = dir.File("base" + std::to_string(lineCount) + ".kvd");
        Lines written = CardLinesOfSize(lineCount);
        const Lines cardLines = written;
        kelvane::AddCheckLines(written);
        kelvane::WriteDatabase(path, keys, written);
        Lines plain;
        Lines identified;
        kelvane::FileIdentity identity;
        EXPECT_TRUE(kelvane::ReadDatabase(path, keys, plain));
        EXPECT_TRUE(kelvane::ReadDatabase(path, keys, identified, &identity));
        EXPECT_EQ(plain, cardLines) << lineCount << " lines";
        EXPECT_EQ(identified, cardLines) << lineCount << " lines";
        EXPECT_TRUE(kelvane::IsSameFile(identity, kelvane::CurrentIdentity(path)))
            << lineCount << " lines";
        EXPECT_EQ(identity.size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    }
}

}  // namespace
