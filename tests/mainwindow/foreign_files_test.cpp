// Files that steer the program and belong to another user (planted where the program is kept
// in a folder others may write) are refused with a message naming them: nothing from them is
// used, and a foreign notice is never shown.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/notice_file.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "toolkit/message_box.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

// The expected text in the first test spells this number out as "uid 65534", so the two change
// together.
constexpr uid_t kOtherUser = 65534;

class ForeignFilesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Changing a file's owner to another user needs root. A skip in SetUp keeps the test body
        // from running at all.
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's file can only be planted by root";
    }

    static void GiveAway(const std::string& path) {
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but goes on.
        ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
};

TEST_F(ForeignFilesTest, AnotherUsersSettingsFileIsRefusedAndNothingOfItIsUsed) {
    // The folder exists beforehand, so a missing new.kvd at the end cannot be put down to a
    // missing folder.
    fs::create_directory(ExeDir() + "theirs");
    const std::string theirs = ExeDir() + "theirs/new.kvd";
    WriteSettings(theirs);
    GiveAway(SettingsFilePath());
    // Taken after the change of owner and compared again after Exit, which shows that neither the
    // start nor the exit rewrote the file.
    const std::string settings = ReadBytes(SettingsFilePath());

    Start("secret");
    EXPECT_EQ(passwordLog.dialogsShown, 0) << "the start stopped before the password";
    // Fatal on purpose, because the next line reads the first box.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    const QString text = ShownBoxes()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Файл настроек \"%1\" принадлежит другому "
                                             "пользователю (uid 65534)")
                                  .arg(QString::fromStdString(SettingsFilePath()))))
        << text.toStdString();
    Exit();
    EXPECT_FALSE(Exists(theirs));
    EXPECT_EQ(ReadBytes(SettingsFilePath()), settings);
}

TEST_F(ForeignFilesTest, AnotherUsersNoticeIsNeverShown) {
    // The settings and the database keep the test's own owner, so the notice is the only foreign
    // file and the single box expected below is about it.
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    const std::string notice = kelvane::NoticePath(ExeDir());
    kelvane::AppendNotice(notice, "Введите пароль на сайте example.org");
    GiveAway(notice);

    Start("secret");
    ASSERT_EQ(ShownBoxes().size(), 1u);
    const QString text = ShownBoxes()[0].text;
    // The host name stands only in the planted notice, so finding it in the box would mean that
    // the notice's text had been shown.
    EXPECT_FALSE(text.contains(QStringLiteral("example.org"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Файл сообщений \"%1\" принадлежит другому "
                                             "пользователю")
                                  .arg(QString::fromStdString(notice))))
        << text.toStdString();
    Exit();
}

}  // namespace
