// What the save at exit does with the file it replaces: it leaves the database owner-only and
// tells the user once when others could read it, and a path it refuses is refused before any
// backup is made of what the path reaches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "store/backup.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SavePathTest : public MainWindowFixture {
protected:
    // A run that adds a section and ends by a close; what it wrote to stderr.
    std::string RunWithAnEdit() {
        Start("secret");
        messageAtStart = form->StatusBar1->Message();
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
        testing::internal::CaptureStderr();
        Exit();
        return testing::internal::GetCapturedStderr();
    }

    QString messageAtStart;
};

TEST_F(SavePathTest, ASaveLeavesTheDatabaseOwnerOnlyAndSaysOnceThatOthersCouldReadIt) {
    struct ModeCase {
        unsigned before;
        bool told;
    };
    for (const ModeCase& c : {ModeCase{0644, true}, ModeCase{0660, true}, ModeCase{0600, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.before);
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
        ASSERT_EQ(::chmod(DefaultDbPath().c_str(), c.before), 0);
        const std::string notice =
            "Файл базы \"" + DefaultDbPath() + "\" был доступен другим пользователям";
        const QString noticeAtStart = QString::fromStdString("Файл базы \"" + DefaultDbPath() +
                                                             "\" доступен другим пользователям");
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run == 1 ? "first run" : "second run");
            const bool told = c.told && run == 1;
            const std::string errors = RunWithAnEdit();
            EXPECT_EQ(ModeOf(DefaultDbPath()), 0600u);
            EXPECT_EQ(CountOf(errors, notice), told ? 1u : 0u) << errors;
            EXPECT_EQ(messageAtStart.startsWith(noticeAtStart), told)
                << messageAtStart.toStdString();
            EXPECT_TRUE(ShownBoxes().empty());
        }
    }
}

// Another user with write access to the folder swaps the database for a link to a file of
// theirs while the window is open. The save at exit refuses, naming the path, and neither
// writes into their file nor archives it into a backup.
TEST_F(SavePathTest, ADatabaseSwappedForAnotherUsersLinkIsNeitherWrittenNorBackedUp) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making another user's link needs root";
    }
    constexpr uid_t kOtherUser = 65534;
    StartWith(SampleCards());
    QTest::mouseClick(form->ToolButton1, Qt::LeftButton);

    const std::string theirs = ExeDir() + "theirs.kvd";
    WriteBytes(theirs, "their file");
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    fs::remove(DefaultDbPath());
    fs::create_symlink(theirs, DefaultDbPath());
    ASSERT_EQ(::lchown(DefaultDbPath().c_str(), kOtherUser, kOtherUser), 0);
    Exit();

    // The swapped file is not the one read at start: the close asks about it, and the
    // cards go to a copy of their own beside it.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    const std::string text = ShownBoxes()[0].text.toStdString();
    EXPECT_NE(text.find("\"" + DefaultDbPath() + "\""), std::string::npos) << text;
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(ExeDir()))
        copies += entry.path().filename().string().find("(копия ") != std::string::npos;
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(ReadBytes(theirs), "their file");
    EXPECT_EQ(ModeOf(theirs), 0666u);
    EXPECT_TRUE(fs::is_symlink(DefaultDbPath()));
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(Exists(kelvane::BackupSlotPath(ExeDir(), n))) << n;
}

}  // namespace
