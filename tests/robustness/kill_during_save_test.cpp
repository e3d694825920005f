// A saving process killed with SIGKILL at random moments, again and again: the database must
// always be byte for byte one of the versions it was saving, and the next save must work. With
// backups, every backup slot must be a whole archive of one of the versions (or absent), and
// the next save must turn the ring and leave no stray file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/backup.h"
#include "store/database_file.h"
#include "store/database_save.h"
#include "store/paths.h"
#include "tests/robustness/kill_versions.h"
#include "tests/robustness/known_databases.h"
#include "tests/robustness/zip_member.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kKills = 200;
constexpr int kKillsDuringBackups = 120;

// Starts the rewriter and returns once it has begun saving; -1 when it cannot be started.
pid_t StartRewriter(const std::string& dbPath, bool backups = false) {
    int toParent[2];
    if (pipe(toParent) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toParent[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toParent[0]);
    std::string program = KELVANE_REWRITER_PATH;
    std::string path = dbPath;
    std::string backupsFlag = "--backups";
    char* argv[] = {program.data(), path.data(), backups ? backupsFlag.data() : nullptr, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toParent[1]);
    char first = 0;
    if (pid > 0 && read(toParent[0], &first, 1) != 1) {
        ADD_FAILURE() << "the rewriter ended before saving";
    }
    close(toParent[0]);
    return pid;
}

// How long saving every version once takes here, so that the kills spread over whole saves
// whatever the build. Only chooses the moments of the kills; nothing is asserted on it.
std::chrono::microseconds OneRoundOfSaves(const std::string& dbPath, bool backups = false) {
    const auto start = std::chrono::steady_clock::now();
    const kelvane::PathParts parts = kelvane::SplitPath(dbPath);
    for (int v = 0; v < kKillVersionCount; ++v) {
        if (backups) {
            kelvane::DatabaseWriter(dbPath, parts.dir, parts.name)
                .Write(TestKeys(), KillVersionLines(v), {});
        } else {
            kelvane::WriteDatabase(dbPath, TestKeys(), KillVersionLines(v));
        }
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

int VersionOf(const std::string& bytes, const std::vector<std::string>& versions) {
    for (std::size_t v = 0; v < versions.size(); ++v) {
        if (bytes == versions[v]) {
            return static_cast<int>(v);
        }
    }
    return -1;
}

std::vector<std::string> LeftOverFiles(const TempDir& dir) {
    std::vector<std::string> names = dir.Names();
    std::erase(names, "my.kvd");
    return names;
}

// Kills the rewriter at a random moment of its work; false (with a failure) when it could not.
bool KillAtRandom(const std::string& dbPath, bool backups, std::mt19937& random,
                  std::uniform_int_distribution<long>& delay) {
    const pid_t pid = StartRewriter(dbPath, backups);
    EXPECT_GT(pid, 0) << "cannot start " << KELVANE_REWRITER_PATH;
    if (pid <= 0) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    EXPECT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the rewriter stopped by itself with status " << status;
    return WIFSIGNALED(status);
}

std::string SlotName(int n) {
    return "wceb" + std::to_string(n) + ".zip";
}

bool IsSlotName(const std::string& name) {
    return name == SlotName(1) || name == SlotName(2) || name == SlotName(3);
}

// The save's or the backup's own temporary file, owner-only like the database.
bool IsOwnTemporaryFile(const TempDir& dir, const std::string& name) {
    if (!(name.starts_with(".my.kvd.") || name.starts_with(".wceb-my.kvd.")) ||
        !name.ends_with(".tmp")) {
        return false;
    }
    struct stat info {};
    return ::stat((dir.Path() + name).c_str(), &info) == 0 && (info.st_mode & 0777) == 0600;
}

TEST(KillDuringSave, TheDatabaseIsAlwaysOneWholeVersion) {
    TempDir dir;
    const std::string dbPath = dir.Path() + "my.kvd";
    std::vector<std::string> versions;
    for (int v = 0; v < kKillVersionCount; ++v) {
        versions.push_back(DatabaseBytes(KillVersionLines(v)));
    }
    const std::chrono::microseconds round = OneRoundOfSaves(dbPath);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(0, 2 * round.count());
    std::vector<int> found(versions.size(), 0);
    int killsDuringSave = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const std::size_t leftBefore = LeftOverFiles(dir).size();
        ASSERT_TRUE(KillAtRandom(dbPath, false, random, delay));

        const int version = VersionOf(ReadBytes(dbPath), versions);
        ASSERT_GE(version, 0) << "the database is no whole version after a kill";
        ++found[static_cast<std::size_t>(version)];
        if (LeftOverFiles(dir).size() > leftBefore) {
            ++killsDuringSave;
        }
    }

    // What a kill can leave: the save's own temporary file, owner-only like the database.
    const std::vector<std::string> leftOver = LeftOverFiles(dir);
    for (const std::string& name : leftOver) {
        EXPECT_TRUE(name.starts_with(".my.kvd.") && name.ends_with(".tmp")) << name;
        struct stat info {};
        ASSERT_EQ(::stat((dir.Path() + name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }

    kelvane::WriteDatabase(dbPath, TestKeys(), KillVersionLines(1));
    const Lines saved = KillVersionLines(1);
    Lines dbLines;
    ASSERT_TRUE(kelvane::ReadDatabase(dbPath, TestKeys(), dbLines));
    EXPECT_EQ(dbLines, Lines(saved.begin() + 2, saved.end()));
    EXPECT_TRUE(LeftOverFiles(dir).empty()) << "the save after the kills left a temporary file";

    std::cout << "kills: " << kKills << "; found version 0: " << found[0]
              << ", version 1: " << found[1]
              << "; kills that left a temporary file: " << killsDuringSave
              << "; temporary files left in all: " << leftOver.size() << "\n";
}

// Saves with backups killed at random moments, most of them while an archive is being
// written (its Deflate-9 takes most of a save of the large version). Before, a kill left the
// ZIP writer's "wceb<n>.zip.XXXXXX" beside the slots, or an empty slot that stopped the ring.
TEST(KillDuringBackup, SlotsAreWholeOrAbsentAndTheRingTurnsOn) {
    TempDir dir;
    const std::string dbPath = dir.Path() + "my.kvd";
    std::vector<std::string> versions;
    for (int v = 0; v < kKillVersionCount; ++v) {
        versions.push_back(DatabaseBytes(KillVersionLines(v)));
    }
    const std::chrono::microseconds round = OneRoundOfSaves(dbPath, true);

    std::mt19937 random(20240612);
    std::uniform_int_distribution<long> delay(0, 2 * round.count());
    int threeSlots = 0;
    int killsLeavingTemporaries = 0;
    for (int kill = 0; kill < kKillsDuringBackups; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(KillAtRandom(dbPath, true, random, delay));
        ASSERT_GE(VersionOf(ReadBytes(dbPath), versions), 0) << "the database is torn";
        int slots = 0;
        int temporaries = 0;
        for (const std::string& name : LeftOverFiles(dir)) {
            if (IsSlotName(name)) {
                ++slots;
                const ZipMember member = ReadOnlyZipMember(dir.Path() + name);
                EXPECT_EQ(member.name, "my.kvd") << name << " is not a whole archive";
                EXPECT_GE(VersionOf(member.bytes, versions), 0) << name << " holds no version";
            } else {
                ++temporaries;
                EXPECT_TRUE(IsOwnTemporaryFile(dir, name)) << "a stray file: " << name;
            }
        }
        threeSlots += slots == 3 ? 1 : 0;
        killsLeavingTemporaries += temporaries > 0 ? 1 : 0;
    }

    // The next saves turn the ring: each archives the file it replaces into the gap, and
    // what the kills left is gone.
    const kelvane::PathParts parts = kelvane::SplitPath(dbPath);
    std::vector<std::string> notes;
    const kelvane::BackupReport report{
        [&](const std::string& message) { ADD_FAILURE() << "no backup: " << message; },
        [&](const std::string& note) { notes.push_back(note); }};
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE("save " + std::to_string(save) + " after the kills");
        const std::string before = ReadBytes(dbPath);
        std::vector<std::string> slotsBefore = LeftOverFiles(dir);
        std::erase_if(slotsBefore, [](const std::string& name) { return !IsSlotName(name); });
        kelvane::DatabaseWriter(dbPath, parts.dir, parts.name)
            .Write(TestKeys(), KillVersionLines(save % kKillVersionCount), report);
        const std::vector<std::string> after = LeftOverFiles(dir);
        ASSERT_EQ(after.size(),
                  slotsBefore.size() == 3 ? 2u : std::min<std::size_t>(slotsBefore.size() + 1, 2))
            << "files left: " << dir.Listing();
        std::string written;
        for (const std::string& name : after) {
            ASSERT_TRUE(IsSlotName(name)) << "a stray file after a save: " << name;
            if (ReadOnlyZipMember(dir.Path() + name).bytes == before &&
                (slotsBefore.size() == 3 ||
                 std::find(slotsBefore.begin(), slotsBefore.end(), name) == slotsBefore.end())) {
                written = name;
            }
        }
        EXPECT_NE(written, "") << "no slot holds the file the save replaced";
    }

    std::cout << "kills during saves with backups: " << kKillsDuringBackups
              << "; kills that left three slots: " << threeSlots
              << "; kills after which a temporary file was there: " << killsLeavingTemporaries
              << "; healings after them: " << notes.size() << "\n";
}

}  // namespace
