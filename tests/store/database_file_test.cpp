#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_io.h"
#include "store/lines.h"
#include "store/temp_file.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kData = KELVANE_STORE_TEST_DATA;
const std::string kGoldenPassword = "пароль";

Lines WithCheckLines(Lines lines) {
    kelvane::AddCheckLines(lines);
    return lines;
}

// The database file written by a program other than this one.
TEST(ReadDatabase, GoldenFileGivesTheWorkedExample) {
    Lines dbLines = {"stale"};
    EXPECT_TRUE(kelvane::ReadDatabase(kData + "/worked_example.kvd",
                                      kelvane::DeriveKeys(kGoldenPassword), dbLines));
    EXPECT_EQ(dbLines, kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt")));
}

TEST(WriteDatabase, GoldenFileByteForByte) {
    const std::string salt = kelvane::Md5Hex("1") + kelvane::Md5Hex("2") + kelvane::Md5Hex("3");
    Lines lines = kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt"));
    lines.push_front(salt);
    lines.push_front(kelvane::Md5Hex(salt));
    TempDir dir;
    const std::string path = dir.File("my.kvd");
    kelvane::WriteDatabase(path, kelvane::DeriveKeys(kGoldenPassword), lines);
    EXPECT_EQ(ReadBytes(path), ReadBytes(kData + "/worked_example.kvd"));
}

TEST(AddCheckLines, SaltOfThreeDigestsAndItsCheckLineInFront) {
    const Lines lines = WithCheckLines({"1", "card"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size(), 96u);
    EXPECT_EQ(lines[1].find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(lines[0], kelvane::Md5Hex(lines[1]));
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), (Lines{"1", "card"}));

    // A list of many blocks, and one read from a file (its first block starts two lines in).
    Lines many;
    for (int i = 0; i < 10000; ++i) {
        many.push_back("строка " + std::to_string(i));
    }
    const Lines withChecks = WithCheckLines(many);
    EXPECT_EQ(withChecks[0], kelvane::Md5Hex(withChecks[1]));
    EXPECT_EQ(Lines(withChecks.begin() + 2, withChecks.end()), many);

    TempDir dir;
    const std::string path = dir.File("many.kvd");
    const Keys keys = kelvane::DeriveKeys("pw");
    kelvane::WriteDatabase(path, keys, withChecks);
    Lines read;
    ASSERT_TRUE(kelvane::ReadDatabase(path, keys, read));
    EXPECT_EQ(read, many);
    EXPECT_EQ(WithCheckLines(read).size(), many.size() + 2);
}

TEST(Database, RoundTripOfANonTrivialArray) {
    Cards karts;
    for (int i = 0; i < 40; ++i) {
        kelvane::AppendCard(karts, i < 3 ? 0 : i / 3);
        tkart& card = karts.back();
        card.name = "Раздел " + std::to_string(i);
        card.entries = {{"Логин", "user" + std::to_string(i), 0},
                        {"Пароль", std::string(static_cast<std::size_t>(i % 9), '*'), 1},
                        {"", "", static_cast<std::uint8_t>(i)}};
        card.notes = i % 4 == 0 ? "" : "строка\r\n\r\nещё " + std::to_string(i) + "\r\n";
        card.expanded = i % 3 == 0;
    }
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    const Keys keys = kelvane::DeriveKeys("Мой пароль");
    kelvane::WriteDatabase(path, keys, WithCheckLines(kelvane::SerializeCards(karts)));

    Lines dbLines;
    ASSERT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
    Cards again;
    kelvane::ParseCards(dbLines, again);
    EXPECT_EQ(again, karts);
}

TEST(ReadDatabase, EmptyLinesAndTrailingPartialBlockSurvive) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    const Keys keys = kelvane::DeriveKeys("pw");
    const Lines lines = WithCheckLines({"", "a", "", ""});
    kelvane::WriteDatabase(path, keys, lines);
    WriteBytes(path, ReadBytes(path) + "xyz");
    Lines dbLines;
    EXPECT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
    EXPECT_EQ(dbLines, (Lines{"", "a", "", ""}));
}

TEST(ReadDatabase, WrongPasswordIsFalse) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    // Enough card lines that line breaks survive in bytes 4-7 of the blocks; with a mere
    // "0" a wrong key can leave fewer than two lines, which is the index error instead.
    kelvane::WriteDatabase(
        path, kelvane::DeriveKeys("right"),
        WithCheckLines(kelvane::SplitLines(ReadBytes(kData + "/worked_example.txt"))));
    Lines dbLines;
    EXPECT_FALSE(kelvane::ReadDatabase(path, kelvane::DeriveKeys("wrong"), dbLines));
    EXPECT_FALSE(kelvane::ReadDatabase(path, kelvane::DeriveKeys(""), dbLines));
}

TEST(ReadDatabase, CheckLineComparedCaseSensitively) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    const Keys keys = kelvane::DeriveKeys("pw");
    const std::string salt = "any salt at all";
    std::string upper = kelvane::Md5Hex(salt);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    Lines dbLines;
    kelvane::WriteDatabase(path, keys, {kelvane::Md5Hex(salt), salt, "0"});
    EXPECT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
    kelvane::WriteDatabase(path, keys, {upper, salt, "0"});
    EXPECT_FALSE(kelvane::ReadDatabase(path, keys, dbLines));
    EXPECT_EQ(dbLines, Lines{"0"});
}

// dbLines is emptied before the error, so no earlier lines stay behind it.
TEST(ReadDatabase, FewerThanTwoLinesIsAnIndexError) {
    const Keys keys = kelvane::DeriveKeys("pw");
    const std::vector<std::string> files = {
        "",
        "1234567",
        kelvane::EncipherText("", keys),
        kelvane::EncipherText(std::string(24, '\0'), keys),
        kelvane::EncipherText("only one line\r\n", keys),
    };
    TempDir dir;
    const std::string path = dir.File("short.kvd");
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        WriteBytes(path, bytes);
        Lines dbLines = {"stale", "lines"};
        try {
            kelvane::ReadDatabase(path, keys, dbLines);
            ADD_FAILURE() << "no error";
        } catch (const kelvane::IndexError& e) {
            EXPECT_NE(std::string(e.what()).find("short.kvd"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(dbLines.empty()) << "the lines were not emptied";
    }
}

TEST(ReadDatabase, MissingFileIsAnIoError) {
    TempDir dir;
    Lines dbLines;
    EXPECT_THROW(kelvane::ReadDatabase(dir.File("none.kvd"), kelvane::DeriveKeys("pw"), dbLines),
                 kelvane::IoError);
}

// The bytes are read through the file operations too: a read that fails is an IoError naming
// the file, and one that was interrupted is made again.
TEST(ReadDatabase, ReadsFailLikeTheOtherFileOperations) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    const Keys keys = kelvane::DeriveKeys("pw");
    kelvane::WriteDatabase(path, keys, WithCheckLines({"строка"}));
    InjectedFaults recorder;
    {
        kelvane::ScopedFileOps use(recorder);
        Lines dbLines;
        ASSERT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
    }
    const auto firstRead =
        std::find(recorder.calls.begin(), recorder.calls.end(), InjectedFaults::Op::kRead);
    ASSERT_NE(firstRead, recorder.calls.end());

    for (const int error : {EIO, EINTR}) {
        SCOPED_TRACE(error);
        InjectedFaults faults;
        faults.failCall = static_cast<std::size_t>(firstRead - recorder.calls.begin());
        faults.failErrno = error;
        kelvane::ScopedFileOps use(faults);
        Lines dbLines;
        if (error == EINTR) {
            EXPECT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
            EXPECT_EQ(dbLines, Lines{"строка"});
            continue;
        }
        try {
            kelvane::ReadDatabase(path, keys, dbLines);
            ADD_FAILURE() << "no error";
        } catch (const kelvane::IoError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Не удалось прочитать файл \"" + path))
                << e.what();
        }
    }
}

// Reads that find the file longer by grown bytes the first time they are made, as when
// another program appends to it while it is read.
class GrowingFile : public kelvane::FileOps {
public:
    GrowingFile(std::string path, std::string grown)
        : path_(std::move(path)), grown_(std::move(grown)) {}

    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        if (!grown_.empty()) {
            std::ofstream(path_, std::ios::binary | std::ios::app) << grown_;
            grown_.clear();
        }
        return FileOps::Read(fd, buffer, size);
    }

private:
    std::string path_;
    std::string grown_;
};

// A file that grows while it is read is read to its end, but never past the limit.
TEST(ReadWholeFile, AFileGrowingWhileReadIsReadOnUpToTheLimit) {
    TempDir dir;
    const std::string path = dir.Path() + "/growing";
    const std::string start(1000, 'a');
    const std::string grown(200000, 'b');
    for (const std::uint64_t limit : {std::uint64_t{1} << 20, std::uint64_t{100000}}) {
        SCOPED_TRACE(limit);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << start;
        GrowingFile growing(path, grown);
        kelvane::ScopedFileOps use(growing);
        if (limit > start.size() + grown.size()) {
            EXPECT_EQ(kelvane::ReadWholeFile(path, limit), start + grown);
            continue;
        }
        try {
            kelvane::ReadWholeFile(path, limit);
            ADD_FAILURE() << "no error";
        } catch (const kelvane::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("вырос во время чтения"), std::string::npos)
                << e.what();
        }
    }
}

// With this cipher a file others may read is a secret others may read: every save leaves the
// database owner-only, whatever mode it had and whatever the umask, and says when it was not.
TEST(WriteDatabase, EverySaveLeavesTheFileOwnerOnly) {
    struct ModeCase {
        unsigned before;  // 0: no file yet
        unsigned umask;
        bool openToOthers;
    };
    const std::vector<ModeCase> cases = {
        {0, 022, false},    {0, 0177, false},   {0644, 022, true},  {0640, 022, true},
        {0604, 077, true},  {0666, 0, true},    {0620, 022, true},  {0600, 022, false},
        {0400, 022, false}, {0700, 022, false}, {04755, 022, true},
    };
    const Keys keys = kelvane::DeriveKeys("pw");
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << "mode " << c.before << ", umask " << c.umask);
        TempDir dir;
        const std::string path = dir.File("base.kvd");
        if (c.before != 0) {
            kelvane::WriteDatabase(path, keys, WithCheckLines({"old"}));
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ScopedUmask umask(c.umask);
        const kelvane::DatabaseWritten written =
            kelvane::WriteDatabase(path, keys, WithCheckLines({"new"}));
        EXPECT_EQ(FileMode(path), 0600u);
        EXPECT_EQ(written.wasOpenToOthers, c.openToOthers);
        EXPECT_FALSE(kelvane::WriteDatabase(path, keys, WithCheckLines({"again"})).wasOpenToOthers)
            << "said a second time";
        EXPECT_EQ(dir.Listing(), "base.kvd");
    }
}

// The user's own link stays a link and its target is replaced, in the target's directory; a
// link that leads to no file is refused, for nothing is made through a link.
TEST(WriteDatabase, SymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    const std::string target = dir.File("real/base.kvd");
    const std::string link = dir.File("link.kvd");
    std::filesystem::create_symlink("real/base.kvd", link);
    const Keys keys = kelvane::DeriveKeys("pw");

    EXPECT_THROW(kelvane::WriteDatabase(link, keys, WithCheckLines({"new"})), kelvane::IoError);
    EXPECT_EQ(dir.Listing(), "link.kvd real");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("real")));

    kelvane::WriteDatabase(target, keys, WithCheckLines({"new"}));
    kelvane::WriteDatabase(link, keys, WithCheckLines({"again"}));
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/base.kvd");
    EXPECT_EQ(FileMode(target), 0600u);
    Lines dbLines;
    ASSERT_TRUE(kelvane::ReadDatabase(link, keys, dbLines));
    EXPECT_EQ(dbLines, Lines{"again"});
    EXPECT_EQ(dir.Listing(), "link.kvd real");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.File("real"))->path().filename(), "base.kvd");
}

// A child process that waits until the test is done with it; its process id is a live one.
class WaitingChild {
public:
    WaitingChild() {
        if (::pipe(pipe_) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe_[1]);
            char byte;
            [[maybe_unused]] const ssize_t ignored = ::read(pipe_[0], &byte, 1);
            ::_exit(0);
        }
        ::close(pipe_[0]);
    }
    ~WaitingChild() {
        ::close(pipe_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    int pipe_[2];
    pid_t pid_;
};

pid_t PidOfAnEndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A save killed part-way leaves its temporary file; the next save that goes through removes
// those of the same database whose writer has ended on this host, and nothing else.
TEST(WriteDatabase, OrphanedTemporaryFilesGoWithTheNextSave) {
    TempDir dir;
    const std::string path = dir.File("base.kvd");
    const Keys keys = kelvane::DeriveKeys("pw");
    const kelvane::FileInDirectory target =
        kelvane::OpenParentDirectory(path, kelvane::FileAccess::kWrite);
    // This process's own, still open: ".base.kvd.<host>.<pid>.<random>.tmp".
    const kelvane::TemporaryFile ours(target);
    const std::string prefix = ".base.kvd.";
    ASSERT_TRUE(ours.Name().starts_with(prefix)) << ours.Name();
    const std::string host =
        ours.Name().substr(prefix.size(), ours.Name().find('.', prefix.size()) - prefix.size());
    const WaitingChild running;
    const pid_t ended = PidOfAnEndedProcess();
    auto tempOf = [&](const std::string& file, const std::string& writerHost, pid_t pid) {
        return "." + file + "." + writerHost + "." + std::to_string(pid) + ".a1b2c3d4.tmp";
    };
    const std::string orphan = tempOf("base.kvd", host, ended);
    const std::vector<std::string> kept = {
        tempOf("base.kvd", host, running.Pid()),  // a save running in another process
        tempOf("base.kvd", "otherhost", ended),   // cannot be told from a live one
        tempOf("other.kvd", host, ended),         // another file's
        ".base.kvd.a1b2c3d4.tmp",                 // names no writer
        ".base.kvd." + host + ".0.a1b2c3d4.tmp",
        ".base.kvd." + host + "." + std::to_string(ended) + ".A1B2C3D4.tmp",
        "base.kvd." + host + "." + std::to_string(ended) + ".a1b2c3d4.tmp",
    };
    WriteBytes(dir.File(orphan), "left over");
    for (const std::string& name : kept) {
        WriteBytes(dir.File(name), "left over");
    }
    // Not the user's regular file, though named like an orphan.
    const std::string linkLikeOrphan =
        ".base.kvd." + host + "." + std::to_string(ended) + ".z9y8x7w6.tmp";
    std::filesystem::create_symlink("base.kvd", dir.File(linkLikeOrphan));

    kelvane::WriteDatabase(path, keys, WithCheckLines({"0"}));

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"base.kvd", linkLikeOrphan, ours.Name()});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
}

// A name as long as the file system allows leaves no room for the rest of a temporary file's
// name: the name part is cut, at a character boundary, and the clean-up still knows the
// orphan of a killed save (here a process that ended holding its temporary file).
TEST(WriteDatabase, ANameAsLongAsTheFileSystemAllowsIsSavedAndCleanedUpAfter) {
    std::string name;
    while (name.size() + 2 + 4 <= NAME_MAX) {
        name += "б";
    }
    name += ".kvd";
    TempDir dir;
    const std::string path = dir.File(name);
    const Keys keys = kelvane::DeriveKeys("pw");
    kelvane::WriteDatabase(path, keys, WithCheckLines({"0"}));
    const pid_t killed = ::fork();
    if (killed == 0) {
        const kelvane::FileInDirectory target =
            kelvane::OpenParentDirectory(path, kelvane::FileAccess::kWrite);
        const kelvane::TemporaryFile temp(target);
        ::_exit(0);  // as if killed: nothing is cleaned up
    }
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 2u);
    const std::string& orphan = names[0];
    const std::string cut = orphan.substr(1, orphan.find('.', 1) - 1);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_TRUE(name.starts_with(cut)) << "not cut at a character boundary";

    kelvane::WriteDatabase(path, keys, WithCheckLines({"1"}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

TEST(WriteDatabase, EmptyPathIsAnIoError) {
    EXPECT_THROW(kelvane::WriteDatabase("", kelvane::DeriveKeys("pw"), {"0"}), kelvane::IoError);
}

struct FaultCase {
    const char* label;
    InjectedFaults faults;
    bool saved;
};

InjectedFaults Faults(void (*set)(InjectedFaults&)) {
    InjectedFaults faults;
    set(faults);
    return faults;
}

// A save that fails at any step leaves the old file as it was and no temporary file;
// short and interrupted writes are carried on until every byte is written.
TEST(WriteDatabase, FailuresPartWayLeaveTheOldFile) {
    std::vector<FaultCase> cases;
    cases.push_back(
        {"FullMediumAfter100Bytes", Faults([](auto& f) { f.failAfterBytes = 100; }), false});
    cases.push_back({"FullMediumAtOnce", Faults([](auto& f) { f.failAfterBytes = 0; }), false});
    cases.push_back({"IoErrorAfter8Bytes", Faults([](auto& f) {
                         f.failAfterBytes = 8;
                         f.writeErrno = EIO;
                     }),
                     false});
    cases.push_back({"FsyncFails",
                     Faults([](auto& f) { f.failEvery[InjectedFaults::Op::kFsync] = EIO; }),
                     false});
    cases.push_back({"RenameFails",
                     Faults([](auto& f) { f.failEvery[InjectedFaults::Op::kRenameat] = EXDEV; }),
                     false});
    cases.push_back({"OpenFails", Faults([](auto& f) {
                         f.failEvery[InjectedFaults::Op::kOpen] = EACCES;
                         f.failEvery[InjectedFaults::Op::kOpenat] = EACCES;
                     }),
                     false});
    cases.push_back({"ShortWrites", Faults([](auto& f) { f.maxBytesPerWrite = 5; }), true});
    cases.push_back({"InterruptedWrites", Faults([](auto& f) {
                         f.interruptWrites = true;
                         f.maxBytesPerWrite = 64;
                     }),
                     true});

    const Keys keys = kelvane::DeriveKeys("pw");
    const Lines newLines(std::vector<std::string>(50, "новая строка"));
    for (FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.File("base.kvd");
        kelvane::WriteDatabase(path, keys, WithCheckLines({"old"}));
        const std::string oldBytes = ReadBytes(path);
        {
            kelvane::ScopedFileOps use(c.faults);
            if (c.saved) {
                EXPECT_NO_THROW(kelvane::WriteDatabase(path, keys, WithCheckLines(newLines)));
            } else {
                try {
                    kelvane::WriteDatabase(path, keys, WithCheckLines(newLines));
                    ADD_FAILURE() << "no error";
                } catch (const kelvane::IoError& e) {
                    EXPECT_NE(std::string(e.what()).find("base.kvd"), std::string::npos)
                        << e.what();
                }
            }
        }
        EXPECT_EQ(dir.Listing(), "base.kvd");
        Lines dbLines;
        ASSERT_TRUE(kelvane::ReadDatabase(path, keys, dbLines));
        EXPECT_EQ(dbLines, c.saved ? newLines : Lines{"old"});
        if (!c.saved) {
            EXPECT_EQ(ReadBytes(path), oldBytes);
        }
    }
}

}  // namespace
