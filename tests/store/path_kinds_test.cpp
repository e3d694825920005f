// Every kind of thing a mistake or another local user can put where the program reads or
// writes its files, against the four operations on them: reading and saving the database and
// the settings file. Each is refused with an error that names the path and says why, nothing
// on disk changes, and nothing waits (a FIFO is never opened in blocking mode).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/lines.h"
#include "store/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

const Keys& TestKeys() {
    static const Keys keys = kelvane::DeriveKeys("pw");
    return keys;
}

std::string DatabaseBytes(const std::string& cardLine) {
    Lines lines = {cardLine};
    kelvane::AddCheckLines(lines);
    return kelvane::EncipherText(kelvane::JoinLines(lines), TestKeys());
}

const std::string kSettingsBytes = "/d/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n";

// What lstat says of every entry under a directory, links not followed: equal snapshots mean
// that nothing was created, removed, written, renamed or given another mode.
using Snapshot =
    std::map<std::string, std::tuple<mode_t, uid_t, off_t, ino_t, time_t, long, std::string>>;

Snapshot TakeSnapshot(const std::string& root) {
    Snapshot snapshot;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) {
            ADD_FAILURE() << "cannot lstat " << it->path();
            continue;
        }
        const std::string target =
            S_ISLNK(info.st_mode) ? fs::read_symlink(it->path()).string() : "";
        snapshot[it->path().string()] = {info.st_mode, info.st_uid,         info.st_size,
                                         info.st_ino,  info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                                         target};
    }
    return snapshot;
}

std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The program never opens a FIFO for reading or writing. Should it, and wait there, this
// opens the FIFO from the other side every two seconds, so that the test fails instead of
// hanging: a non-blocking open for writing succeeds only while someone has it open for reading,
// and it wakes a reader waiting in open(); an open for both ends wakes a waiting writer.
class FifoRescuer {
public:
    explicit FifoRescuer(std::vector<std::string> fifos)
        : thread_([this, fifos = std::move(fifos)] {
              std::unique_lock lock(mutex_);
              while (!wake_.wait_for(lock, std::chrono::seconds(2), [this] { return done_; })) {
                  for (const std::string& fifo : fifos) {
                      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (writer >= 0) {
                          foundAReader_ = true;
                          ::close(writer);
                      }
                      const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                      if (both >= 0) {
                          ::close(both);
                      }
                  }
              }
          }) {}
    ~FifoRescuer() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        EXPECT_FALSE(foundAReader_) << "a FIFO was opened for reading and waited on";
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool foundAReader_ = false;
    std::thread thread_;
};

// A folder "shared" where the file under test is, and a folder "elsewhere" for what links lead
// to.
struct Scene {
    TempDir root;
    std::string shared = root.File("shared");
    std::string elsewhere = root.File("elsewhere");
    std::vector<std::string> fifos;

    Scene() {
        fs::create_directory(shared);
        fs::create_directory(elsewhere);
    }
    std::string Elsewhere(const std::string& name) const { return elsewhere + "/" + name; }
};

struct Operation {
    const char* name;
    const char* fileName;
    std::uint64_t limit;
    std::string validBytes;
    std::function<void(const std::string& path)> run;
};

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"read database", "base.kvd", kelvane::kMaxDatabaseBytes, DatabaseBytes("old"),
         [](const std::string& path) {
             Lines dbLines;
             kelvane::ReadDatabase(path, TestKeys(), dbLines);
         }},
        {"check database save path", "base.kvd", kelvane::kMaxDatabaseBytes, DatabaseBytes("old"),
         [](const std::string& path) { kelvane::CheckDatabaseSavePath(path); }},
        {"save database", "base.kvd", kelvane::kMaxDatabaseBytes, DatabaseBytes("old"),
         [](const std::string& path) {
             Lines lines = {"new"};
             kelvane::AddCheckLines(lines);
             kelvane::WriteDatabase(path, TestKeys(), lines);
         }},
        {"read settings", kelvane::kSettingsFileName, kelvane::kMaxSettingsBytes, kSettingsBytes,
         [](const std::string& path) { kelvane::ReadSettingsLines(path); }},
        {"save settings", kelvane::kSettingsFileName, kelvane::kMaxSettingsBytes, kSettingsBytes,
         [](const std::string& path) { kelvane::WriteSettingsFile(path, {"/d/new.kvd"}); }},
    };
    return operations;
}

struct PathKind {
    const char* name;
    const char* reason;  // part of the error
    bool needsRoot;      // to make a file or link of another user
    // Puts the kind at path; the operation's limit and a valid content of its file are given.
    std::function<void(Scene&, const std::string& path, const Operation&)> make;
};

void Symlink(const std::string& target, const std::string& path) {
    fs::create_symlink(target, path);
}

void MakeFifo(Scene& scene, const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    scene.fifos.push_back(path);
}

const std::vector<PathKind> kKinds = {
    {"LinkOfAnotherUser", "символическая ссылка принадлежит другому пользователю", true,
     [](Scene& scene, const std::string& path, const Operation& op) {
         WriteBytes(scene.Elsewhere("real"), op.validBytes);
         Symlink(scene.Elsewhere("real"), path);
         ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
     }},
    {"OwnLinkToAnotherUsersFile", "ссылка ведёт к файлу другого пользователя", true,
     [](Scene& scene, const std::string& path, const Operation& op) {
         WriteBytes(scene.Elsewhere("theirs"), op.validBytes);
         ASSERT_EQ(::chmod(scene.Elsewhere("theirs").c_str(), 0666), 0);
         ASSERT_EQ(::chown(scene.Elsewhere("theirs").c_str(), kOtherUser, kOtherUser), 0);
         Symlink("../elsewhere/theirs", path);
     }},
    {"DanglingLinkInAStickyFolder", "ссылка ведёт к несуществующему файлу", false,
     [](Scene& scene, const std::string& path, const Operation&) {
         ASSERT_EQ(::chmod(scene.shared.c_str(), 01777), 0);
         Symlink(scene.Elsewhere("planted"), path);
     }},
    {"Fifo", "это именованный канал (FIFO), а не обычный файл", false,
     [](Scene& scene, const std::string& path, const Operation&) { MakeFifo(scene, path); }},
    {"OwnLinkToAFifo", "это именованный канал (FIFO), а не обычный файл", false,
     [](Scene& scene, const std::string& path, const Operation&) {
         MakeFifo(scene, scene.Elsewhere("fifo"));
         Symlink(scene.Elsewhere("fifo"), path);
     }},
    {"Device", "это устройство, а не обычный файл", true,
     [](Scene&, const std::string& path, const Operation&) {
         ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "no mknod here";
     }},
    {"Folder", "это папка, а не обычный файл", false,
     [](Scene&, const std::string& path, const Operation&) { fs::create_directory(path); }},
    {"OversizedSparseFile", "слишком большой", false,
     [](Scene&, const std::string& path, const Operation& op) {
         WriteBytes(path, op.validBytes);
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(op.limit + 1)), 0);
     }},
};

class PathKindTest : public ::testing::TestWithParam<PathKind> {};

TEST_P(PathKindTest, IsRefusedByEveryReadAndSaveAndLeavesEveryFileAsItWas) {
    const PathKind& kind = GetParam();
    if (kind.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making another user's file or a device needs root";
    }
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        Scene scene;
        const std::string path = scene.shared + "/" + op.fileName;
        kind.make(scene, path, op);
        if (HasFatalFailure()) {
            return;
        }
        const Snapshot before = TakeSnapshot(scene.root.Path());
        {
            const FifoRescuer rescuer(scene.fifos);
            try {
                op.run(path);
                ADD_FAILURE() << "not refused";
            } catch (const kelvane::IoError& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
                EXPECT_NE(message.find(kind.reason), std::string::npos) << message;
                if (std::string(kind.name) == "OversizedSparseFile") {
                    EXPECT_NE(message.find(std::to_string(op.limit + 1) + " байт"),
                              std::string::npos)
                        << message;
                }
            }
        }
        EXPECT_EQ(TakeSnapshot(scene.root.Path()), before) << "a file was changed or made";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PathKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

// The user's own link (a root-owned one is trusted alike) to the user's own file is followed
// for every operation, and stays a link: the file it leads to is replaced, in its folder.
TEST(PathKinds, TheUsersOwnLinkIsFollowedAndStaysALink) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        Scene scene;
        const std::string path = scene.shared + "/" + op.fileName;
        WriteBytes(scene.Elsewhere("real"), op.validBytes);
        Symlink("../elsewhere/real", path);
        EXPECT_NO_THROW(op.run(path));
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path), "../elsewhere/real");
        EXPECT_EQ(NamesIn(scene.elsewhere), std::vector<std::string>{"real"});
        EXPECT_EQ(NamesIn(scene.shared), std::vector<std::string>{op.fileName});
    }
}

// The process acts as another user for its lifetime (root can take its own identity back).
class ScopedEffectiveUser {
public:
    explicit ScopedEffectiveUser(uid_t uid) : ok_(::seteuid(uid) == 0) {}
    ~ScopedEffectiveUser() {
        if (ok_ && ::seteuid(0) != 0) {
            std::abort();
        }
    }
    ScopedEffectiveUser(const ScopedEffectiveUser&) = delete;
    ScopedEffectiveUser& operator=(const ScopedEffectiveUser&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

// For a user other than root, a link of root's is trusted like the user's own, and the file it
// reaches must still be the user's.
TEST(PathKinds, ARootLinkIsFollowedOnlyToTheUsersOwnFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as root and as another user needs root";
    }
    constexpr uid_t kUser = 4242;
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        Scene scene;
        for (const std::string& dir : {scene.root.Path(), scene.shared, scene.elsewhere}) {
            ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        }
        for (const auto& [name, owner] :
             {std::pair{"mine", kUser}, std::pair{"theirs", kOtherUser}}) {
            const std::string file = scene.Elsewhere(name);
            WriteBytes(file, op.validBytes);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
        }
        const std::string path = scene.shared + "/" + op.fileName;
        Symlink("../elsewhere/theirs", path);
        const Snapshot before = TakeSnapshot(scene.root.Path());
        {
            const ScopedEffectiveUser asUser(kUser);
            ASSERT_TRUE(asUser.Ok());
            try {
                op.run(path);
                ADD_FAILURE() << "not refused";
            } catch (const kelvane::IoError& e) {
                EXPECT_NE(std::string(e.what()).find("ссылка ведёт к файлу другого пользователя"),
                          std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(TakeSnapshot(scene.root.Path()), before);

        fs::remove(path);
        Symlink("../elsewhere/mine", path);
        const ScopedEffectiveUser asUser(kUser);
        ASSERT_TRUE(asUser.Ok());
        EXPECT_NO_THROW(op.run(path));
        EXPECT_TRUE(fs::is_symlink(path));
    }
}

}  // namespace
