// Two processes saving one database at the same moment, as two windows do at a logout: every
// save gets through, the file is one whole version, and no temporary file is left. The
// clean-up after one save must never take the temporary file of a save still running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "tests/robustness/kill_versions.h"
#include "tests/robustness/known_databases.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds a save at its rename, with its temporary file written and flushed: tells through one
// pipe that it is there, and goes on when a byte comes through the other.
class HoldAtRename : public kelvane::FileOps {
public:
    HoldAtRename(int tellFd, int waitFd) : tellFd_(tellFd), waitFd_(waitFd) {}

    int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
        char byte = 'r';
        if (::write(tellFd_, &byte, 1) != 1 || ::read(waitFd_, &byte, 1) != 1) {
            errno = EIO;
            return -1;
        }
        return FileOps::Renameat(fromDirFd, from, toDirFd, to);
    }

private:
    int tellFd_;
    int waitFd_;
};

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        Close(read);
        Close(write);
    }
    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
};

// In a child process: the saves, then _exit with 0 when they got through and 1 when one threw.
[[noreturn]] void SaveAndExit(const std::string& dbPath, const Lines& dbLines, int saves = 1) {
    try {
        for (int save = 0; save < saves; ++save) {
            kelvane::WriteDatabase(dbPath, TestKeys(), dbLines);
        }
    } catch (const kelvane::StoreError& e) {
        std::cerr << "save: " << e.what() << '\n';
        ::_exit(1);
    }
    ::_exit(0);
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The first save is held with its temporary file in place while the second one runs from start
// to end, clean-up included; then the first goes on and renames its file into place.
TEST(ConcurrentSaves, ASaveRunningMeanwhileKeepsItsTemporaryFile) {
    TempDir dir;
    const std::string dbPath = dir.File("my.kvd");
    kelvane::WriteDatabase(dbPath, TestKeys(), KillVersionLines(0));
    Pipe held;
    Pipe release;
    ASSERT_GE(held.read, 0);
    ASSERT_GE(release.read, 0);

    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        HoldAtRename hold(held.write, release.read);
        kelvane::ScopedFileOps use(hold);
        SaveAndExit(dbPath, KillVersionLines(1));
    }
    char byte = 0;
    ASSERT_EQ(::read(held.read, &byte, 1), 1) << "the first save ended before its rename";
    ASSERT_EQ(dir.Names().size(), 2u) << dir.Listing();
    const std::string firstsTemp = dir.Names()[0];

    EXPECT_NO_THROW(kelvane::WriteDatabase(dbPath, TestKeys(), KillVersionLines(0)));
    EXPECT_EQ(dir.Listing(), firstsTemp + " my.kvd") << "the temporary file of a live save went";

    ASSERT_EQ(::write(release.write, &byte, 1), 1);
    EXPECT_EQ(ExitCodeOf(first), 0) << "the first save failed";
    EXPECT_EQ(ReadBytes(dbPath), DatabaseBytes(KillVersionLines(1)));
    EXPECT_EQ(dir.Listing(), "my.kvd");
}

// Pairs of processes let go at the same instant, each saving its own version of a few thousand
// cards a few times in a row, so that their saves overlap now and then. Before temporary files
// named their writer, 3 to 5 of the 36 pairs failed with ENOENT here.
TEST(ConcurrentSaves, PairsStartedTogetherAllGetThrough) {
    constexpr int kPairs = 36;
    constexpr int kSavesPerProcess = 10;
    TempDir dir;
    const std::string dbPath = dir.File("my.kvd");
    const Lines lines[] = {DatabaseLines(ManyCards(4000), "first"),
                           DatabaseLines(ManyCards(4000), "second")};
    const std::string versions[] = {DatabaseBytes(lines[0]), DatabaseBytes(lines[1])};
    int failedSaves = 0;  // processes, which stop at their first failure
    for (int pair = 0; pair < kPairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        Pipe start;
        ASSERT_GE(start.read, 0);
        pid_t children[2];
        for (int version = 0; version < 2; ++version) {
            children[version] = ::fork();
            ASSERT_GE(children[version], 0);
            if (children[version] == 0) {
                Pipe::Close(start.write);
                char byte;
                // Both wake when the parent closes its end.
                [[maybe_unused]] const ssize_t ignored = ::read(start.read, &byte, 1);
                SaveAndExit(dbPath, lines[version], kSavesPerProcess);
            }
        }
        Pipe::Close(start.write);
        for (pid_t child : children) {
            const int code = ExitCodeOf(child);
            EXPECT_EQ(code, 0);
            failedSaves += code == 0 ? 0 : 1;
        }
        const std::string now = ReadBytes(dbPath);
        EXPECT_TRUE(now == versions[0] || now == versions[1]) << "no whole version";
        EXPECT_EQ(dir.Listing(), "my.kvd");
    }
    std::cout << "pairs of processes saving at once: " << kPairs << ", " << kSavesPerProcess
              << " saves each; processes whose save failed: " << failedSaves << "\n";
}

}  // namespace
