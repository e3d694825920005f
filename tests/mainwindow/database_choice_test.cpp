// The database file asked for as a user meets it: a file line 1 names that is not there is
// asked about before the password, and a name the settings file could not hold is refused by
// the open dialog, which comes again.
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "store/file_ops.h"
#include "store/lines.h"
#include "tests/mainwindow/failing_save.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/tool_button.h"

namespace {

using kt::MessageBoxScript::ShownBoxes;

class DatabaseChoiceTest : public MainWindowFixture {
protected:
    QString MissingText(const std::string& path) const {
        return QStringLiteral("Файл базы \"%1\" не найден.").arg(QString::fromStdString(path));
    }

    void ExpectNothingWritten(const std::string& settingsBefore) const {
        EXPECT_FALSE(form->isEnabled());
        EXPECT_FALSE(Exists(DefaultDbPath()));
        EXPECT_EQ(ReadBytes(SettingsFilePath()), settingsBefore);
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(Exists(Slot(n))) << n;
    }

    std::string SettingsLine1() const {
        return std::string(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0]);
    }
};

// Enter and Esc both answer "Выйти"; nothing is asked after it and nothing is written.
TEST_F(DatabaseChoiceTest, AMissingDatabaseIsAskedAboutAndQuitWritesNothing) {
    WriteSettings(DefaultDbPath());
    const std::string settings = ReadBytes(SettingsFilePath());
    Start("secret");

    ASSERT_EQ(ShownBoxes().size(), 1u);
    const auto& box = ShownBoxes()[0];
    EXPECT_EQ(box.text, MissingText(DefaultDbPath()));
    std::vector<QString> captions;
    for (const kt::MessageButton& button : box.choices)
        captions.push_back(button.text);
    EXPECT_EQ(captions,
              (std::vector<QString>{QStringLiteral("&Выбрать файл…"),
                                    QStringLiteral("&Создать новую"), QStringLiteral("Вы&йти")}));
    EXPECT_EQ(box.defaultResult, kt::mrCancel);
    EXPECT_EQ(box.escapeResult, kt::mrCancel);
    EXPECT_EQ(passwordLog.dialogsShown, 0) << "asked before the password";
    Exit();
    ExpectNothingWritten(settings);
}

// "Выбрать файл…" opens the open dialog; the chosen database is the run's, and line 1 names it.
TEST_F(DatabaseChoiceTest, ChooseFileOpensTheChosenDatabase) {
    const std::string moved = ExeDir() + "moved.kvd";
    WriteDatabaseFile(moved, SampleCards(), "secret");
    WriteSettings(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
    kt::OpenDialogScript::QueueAnswer(moved);
    Start("secret");

    ASSERT_TRUE(form->isEnabled());
    EXPECT_EQ(session.dbPath, moved);
    EXPECT_EQ(session.karts, SampleCards());
    EXPECT_FALSE(session.modified);
    Exit();
    EXPECT_EQ(SettingsLine1(), moved);
    EXPECT_FALSE(Exists(DefaultDbPath()));
}

// Cancelling the open dialog goes back to the question; a new name typed there is a new
// database on purpose, asked no more.
TEST_F(DatabaseChoiceTest, TheOpenDialogCancelledAsksAgainAndANewNameIsANewDatabase) {
    const std::string fresh = ExeDir() + "fresh.kvd";
    WriteSettings(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
    kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
    kt::OpenDialogScript::QueueAnswer(std::nullopt);
    kt::OpenDialogScript::QueueAnswer(fresh);
    Start("new password");

    EXPECT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 2);
    ASSERT_TRUE(form->isEnabled());
    EXPECT_TRUE(session.modified);
    Exit();
    EXPECT_TRUE(ReadDatabaseFile(fresh, "new password").has_value());
    EXPECT_EQ(SettingsLine1(), fresh);
}

// A first start whose open dialog is cancelled names the default database; when it is not
// there that is asked about too, and "Выйти" leaves the first-run settings only.
TEST_F(DatabaseChoiceTest, AFirstStartCancelledIsAskedAboutTheDefaultDatabase) {
    kt::OpenDialogScript::QueueAnswer(std::nullopt);
    Start("secret");
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, MissingText(DefaultDbPath()));
    EXPECT_EQ(passwordLog.dialogsShown, 0);
    Exit();
    ExpectNothingWritten(DefaultDbPath() + "\r\n240\r\n400\r\n160\r\n79\r\n79\r\n");
}

// A TAB, CR or LF in a chosen name would break line 1: the name is refused and the dialog
// comes again, at the first start and after "Выбрать файл…".
TEST_F(DatabaseChoiceTest, ANameWithALineBreakOrTabIsRefusedAndAskedAgain) {
    for (const bool firstStart : {true, false}) {
        for (const char bad : {'\t', '\r', '\n'}) {
            SCOPED_TRACE(std::string(firstStart ? "first start " : "after the question ") +
                         std::to_string(bad));
            std::remove(SettingsFilePath().c_str());
            kt::MessageBoxScript::Reset();
            kt::OpenDialogScript::Reset();
            const std::string good = ExeDir() + "good.kvd";
            if (!firstStart) {
                WriteSettings(DefaultDbPath());
                kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
            }
            kt::MessageBoxScript::QueueAnswer(kt::mrOK);
            kt::OpenDialogScript::QueueAnswer(ExeDir() + "bad" + bad + "name.kvd");
            kt::OpenDialogScript::QueueAnswer(good);
            Start("secret");

            EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 2);
            ASSERT_FALSE(ShownBoxes().empty());
            EXPECT_EQ(ShownBoxes().back().caption, QStringLiteral("Имя файла не подходит"));
            EXPECT_TRUE(ShownBoxes().back().text.contains(
                QStringLiteral("(код %1)").arg(static_cast<int>(bad))));
            ASSERT_TRUE(form->isEnabled());
            EXPECT_EQ(session.dbPath, good);
            Exit();
            EXPECT_EQ(SettingsLine1(), good);
            std::remove(good.c_str());
        }
    }
}

// The save dialog after a failed save refuses such a name the same way.
TEST_F(DatabaseChoiceTest, TheSaveDialogRefusesANameWithATab) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    const std::string elsewhere = ExeDir() + "elsewhere.kvd";
    FailingSave faults("my.kvd", FailingSave::Step::kWrite);
    {
        kelvane::ScopedFileOps use(faults);
        kt::MessageBoxScript::QueueAnswer(kt::mrOK);  // "Сохранить в другой файл…"
        kt::MessageBoxScript::QueueAnswer(kt::mrOK);  // the name is refused
        kt::OpenDialogScript::QueueAnswer(ExeDir() + "tab\there.kvd");
        kt::OpenDialogScript::QueueAnswer(elsewhere);
        Exit();
    }
    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[1].caption, QStringLiteral("Имя файла не подходит"));
    EXPECT_EQ(ReadDatabaseFile(elsewhere, "secret"), SampleWithNewSection());
    EXPECT_EQ(SettingsLine1(), elsewhere);
}

}  // namespace
