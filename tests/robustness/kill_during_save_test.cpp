// A saving process killed with SIGKILL at random moments, again and again: the database must
// always be byte for byte one of the versions it was saving, and the next save must work.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/cipher.h"
#include "tests/robustness/kill_versions.h"
#include "tests/robustness/known_databases.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kKills = 200;

// Starts the rewriter and returns once it has begun saving; -1 when it cannot be started.
pid_t StartRewriter(const std::string& dbPath) {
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
    char* argv[] = {program.data(), path.data(), nullptr};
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
std::chrono::microseconds OneRoundOfSaves(const std::string& dbPath) {
    const auto start = std::chrono::steady_clock::now();
    for (int v = 0; v < kKillVersionCount; ++v) {
        kelvane::WriteDatabase(dbPath, TestKeys(), KillVersionLines(v));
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
        const pid_t pid = StartRewriter(dbPath);
        ASSERT_GT(pid, 0) << "cannot start " << KELVANE_REWRITER_PATH;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the rewriter stopped by itself with status " << status;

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

}  // namespace
