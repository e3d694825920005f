// Start-up and shut-down of the main window: the settings file, the password, the load, the
// save at exit, and the frame the window is built with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/find_bar.h"
#include "store/backup.h"
#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/file_ops.h"
#include "store/lines.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/probe_run.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

// The same text is expected for a wrong password and for a file that deciphers but does not parse,
// so a user cannot tell the two apart by the box.
const QString kBadPassword = QStringLiteral("Неверный пароль или файл повреждён");

// Gives the settings file's expected bytes. The first-run test spells the same layout out by hand:
// "\r\n" after each line, the last one included.
std::string Crlf(const std::vector<std::string>& lines) {
    return kelvane::JoinLines(lines);
}

// The salt line of a database file (line 1 of its deciphered text).
std::string SaltLine(const std::string& fileBytes, const std::string& password) {
    // Lines count from 0 here, so the salt is the second line of the deciphered text. With fewer
    // than two lines the result is an empty string: two files cut that short compare equal, and
    // the callers' EXPECT_NE fails instead of passing on nothing.
    const Lines lines =
        kelvane::SplitLines(kelvane::DecipherBytes(fileBytes, kelvane::DeriveKeys(password)));
    return lines.size() > 1 ? std::string(lines[1]) : std::string();
}

class LifecycleTest : public MainWindowFixture {
protected:
    // The run ended at its first showing, as a locked run does.
    void ExpectLocked() const {
        // The three checks belong together: the window takes no input, is not on screen, and has
        // no OnDestroy handler left to run the shut-down sequence, which is where a save would
        // come from.
        EXPECT_FALSE(form->isEnabled());
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->OnDestroy.Attached());
    }

    // Looks at all three slots of the ring, since an earlier archive moved up to slot 2 or 3 would
    // be missed by a look at slot 1 alone. The slot number is printed on failure.
    void ExpectNoBackups() const {
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(Exists(Slot(n))) << n;
    }
};

// ---- First run ----

TEST_F(LifecycleTest, FirstRunWithOpenDialogCancelledWritesTheDefaultSettings) {
    // An answer of nullopt stands for a cancelled dialog. It has to be queued before Start,
    // because the dialog is shown and answered inside that call.
    kt::OpenDialogScript::QueueAnswer(std::nullopt);
    Start({PasswordAnswer::Cancel()});

    // Cancelling the open dialog does not end the start: the path falls back to my.kvd beside the
    // executable, and dbDir keeps its trailing slash, so dbDir + dbName gives dbPath.
    EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 1);
    EXPECT_EQ(session.dbPath, DefaultDbPath());
    EXPECT_EQ(session.dbDir, ExeDir());
    EXPECT_EQ(session.dbName, "my.kvd");
    // The six lines are the database path, the window's width and height, the height of the card
    // pane, and the widths of grid columns 0 and 1. The numbers are spelled out so that a changed
    // default shows up here.
    const std::string firstRun = DefaultDbPath() + "\r\n240\r\n400\r\n160\r\n79\r\n79\r\n";
    // Read before Exit: the settings are already on disk when Start returns, unlike the database.
    EXPECT_EQ(ReadBytes(SettingsFilePath()), firstRun);

    Exit();  // the password was cancelled: the first-run lines stay
    ExpectLocked();
    EXPECT_EQ(ReadBytes(SettingsFilePath()), firstRun);
    // Settings without a database are a valid state. The next start then finds a named file that
    // does not exist and asks about it.
    EXPECT_FALSE(Exists(DefaultDbPath()));
}

TEST_F(LifecycleTest, FirstRunWithANewNameMakesANewDatabaseThereAtExit) {
    // The name has a space and Cyrillic letters, so the path must survive as UTF-8 through the
    // dialog, the settings file and the file system.
    const std::string chosen = ExeDir() + "новая база.kvd";
    kt::OpenDialogScript::QueueAnswer(chosen);
    Start("пароль");

    EXPECT_EQ(ReadBytes(SettingsFilePath()), Crlf({chosen, "240", "400", "160", "79", "79"}));
    EXPECT_EQ(session.dbName, "новая база.kvd");
    EXPECT_FALSE(Exists(chosen));  // nothing is written before the exit

    Exit();
    // An optional keeps two outcomes apart: no value when the file cannot be read with this
    // password, and an empty list when it can and holds no cards. The second is wanted here.
    const std::optional<Cards> saved = ReadDatabaseFile(chosen, "пароль");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->empty());
    EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0], chosen);
}

TEST_F(LifecycleTest, OpenDialogAsksForAKelvaneFileOrANewName) {
    kt::OpenDialogScript::QueueAnswer(std::nullopt);
    Start({PasswordAnswer::Cancel()});
    EXPECT_EQ(form->OpenDialog1.title,
              QStringLiteral("Укажите файл базы паролей или напишите новое имя"));
    EXPECT_EQ(form->OpenDialog1.defaultExt, QStringLiteral("kvd"));
    EXPECT_EQ(form->OpenDialog1.filters,
              QStringList({QStringLiteral("Kelvane (*.kvd)"), QStringLiteral("Все файлы (*)")}));
}

// The first run's open dialog, the real one: its title, the two filters with the first
// chosen, the default suffix, and a new name typed without one.
TEST_F(LifecycleTest, TheRealOpenDialogTakesANewNameAndAddsTheSuffix) {
    // The real dialog is needed for this one test. The destructor switches the script back on even
    // when an ASSERT returns early, so a later test cannot block on a dialog nobody answers.
    struct RealOpenDialog {
        RealOpenDialog() { kt::OpenDialogScript::Disable(); }
        ~RealOpenDialog() { kt::OpenDialogScript::Enable(); }
    } real;
    struct Seen {
        bool shown = false;
        QString title, selectedFilter, suffix, directory;
        QStringList filters;
        bool acceptsOpen = false, anyFile = false, ownDialog = false;
    } seen;
    // Declared after "seen", hence destroyed before it. The timer callbacks tied to this object
    // write into "seen" by reference, and none can run once the object is gone.
    QObject context;
    // Armed before Start, which blocks inside the dialog's own event loop. The zero timer fires
    // from within that loop, when the dialog is the active modal window and can be inspected and
    // driven.
    QTimer::singleShot(0, &context, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        seen.shown = true;
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.selectedFilter = dialog->selectedNameFilter();
        seen.suffix = dialog->defaultSuffix();
        // absolutePath() gives no trailing slash while ExeDir() has one, so it is added here to
        // make the two comparable.
        seen.directory = dialog->directory().absolutePath() + QLatin1Char('/');
        seen.acceptsOpen = dialog->acceptMode() == QFileDialog::AcceptOpen;
        seen.anyFile = dialog->fileMode() == QFileDialog::AnyFile;
        seen.ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        // The password dialog comes next; it is answered once it is in front.
        AnswerPasswordDialog(&context, {PasswordAnswer::Type("пароль")}, nullptr);
        // "fileNameEdit" is the object name Qt gives the name field of its own file dialog; a
        // native dialog has no such child. Rejecting when it is not found lets the blocked Start
        // go on, and the checks below report the failure.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            dialog->reject();
            return;
        }
        name->setFocus();
        // QTest's own key functions go through Latin-1 characters, which do not include Cyrillic.
        // Each letter is therefore sent as an unknown key that carries the letter as its text,
        // which is what a line edit inserts.
        for (const QChar ch : QStringLiteral("новая"))
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Return accepts the typed name, and the default suffix is added on the way: "новая"
        // becomes "новая.kvd", checked below in both the session and the settings.
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();  // never hang the test
    });
    // No answers are handed over here, because the password is typed by the watcher set up in the
    // timer callback. The vector type is written out since Start also takes a plain password, and
    // bare braces would not say which is meant.
    Start(std::vector<PasswordAnswer>{});

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Укажите файл базы паролей или напишите новое имя"));
    EXPECT_EQ(seen.filters,
              QStringList({QStringLiteral("Kelvane (*.kvd)"), QStringLiteral("Все файлы (*)")}));
    EXPECT_EQ(seen.selectedFilter, QStringLiteral("Kelvane (*.kvd)"));
    EXPECT_EQ(seen.suffix, QStringLiteral("kvd"));
    EXPECT_EQ(seen.directory.toStdString(), ExeDir());
    EXPECT_TRUE(seen.acceptsOpen);
    EXPECT_TRUE(seen.anyFile);
    EXPECT_TRUE(seen.ownDialog);
    const std::string chosen = ExeDir() + "новая.kvd";
    EXPECT_EQ(session.dbPath, chosen);
    EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0], chosen);
    // An ASSERT, as a locked run would write no database and the last check would then fail for a
    // misleading reason.
    ASSERT_TRUE(form->isEnabled());
    Exit();
    EXPECT_TRUE(ReadDatabaseFile(chosen, "пароль").has_value());
}

// ---- Password ----

// Asked about first; "Создать новую" goes on to the password of the new database.
TEST_F(LifecycleTest, MissingDatabaseFileStartsANewOneWithThePassword) {
    // The settings file exists and names a database that does not, so this is no first start and
    // the open dialog stays away.
    WriteSettings(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Start("секрет 42");

    EXPECT_TRUE(form->isEnabled());
    // A new database counts as changed from the beginning. Without that mark the exit would find
    // nothing to save and the file would never be made.
    EXPECT_TRUE(session.modified);
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
    EXPECT_TRUE(session.karts.empty());
    EXPECT_EQ(form->TreeView1->Count(), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(
        ShownBoxes()[0].text,
        QStringLiteral("Файл базы \"%1\" не найден.").arg(QString::fromStdString(DefaultDbPath())));
    EXPECT_EQ(passwordLog.dialogsShown, 1);

    Exit();  // written although nothing was changed
    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "секрет 42");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->empty());
    // A password one character short must fail, which shows that the whole password goes into the
    // key.
    EXPECT_FALSE(ReadDatabaseFile(DefaultDbPath(), "секрет 4").has_value());
    // There was no earlier file, so there is nothing to archive even though the database is
    // written.
    ExpectNoBackups();
}

TEST_F(LifecycleTest, WrongThenRightPasswordOpensTheDatabase) {
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    // The answers are used in order. The error box comes between the two password dialogs and is
    // answered by script, so exactly one box is expected.
    Start({PasswordAnswer::Type("wrong"), PasswordAnswer::Type("secret")});

    EXPECT_EQ(passwordLog.answersGiven, 2);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(ShownBoxes()[0].text, kBadPassword);
    EXPECT_EQ(ShownBoxes()[0].icon, kt::MsgIcon::kError);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(session.karts, SampleCards());
    // The deciphered lines are emptied once the cards are built from them, so the plain text is
    // not held a second time in the session.
    EXPECT_TRUE(session.dbLines.empty());
    EXPECT_FALSE(session.modified);
    EXPECT_EQ(form->StatusBar1->PanelText(0), QString());
    // Count takes in nested sections as well: three cards make three nodes, although one of them
    // sits below another and is not at the top level.
    EXPECT_EQ(form->TreeView1->Count(), 3);
}

TEST_F(LifecycleTest, CancelledPasswordEndsTheRunWritingNothing) {
    struct Case {
        const char* name;
        std::vector<PasswordAnswer> answers;
    };
    const std::vector<Case> cases = {
        {"cancel at once", {PasswordAnswer::Cancel()}},
        {"cancel after a wrong password",
         {PasswordAnswer::Type("wrong"), PasswordAnswer::Cancel()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::MessageBoxScript::Reset();
        WriteSettings(DefaultDbPath(), 90, 91);
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
        const std::string settings = ReadBytes(SettingsFilePath());
        // Comparing bytes is stronger than comparing cards. A save picks a new salt, so even
        // rewriting the same cards would change the file and be noticed.
        const std::string database = ReadBytes(DefaultDbPath());

        Start(c.answers);
        Exit();

        ExpectLocked();
        EXPECT_FALSE(session.modified);
        EXPECT_TRUE(session.karts.empty());
        EXPECT_EQ(ReadBytes(SettingsFilePath()), settings);
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        ExpectNoBackups();
    }
}

// ---- Load ----

TEST_F(LifecycleTest, DatabaseThatVerifiesButDoesNotParseIsReportedOnceAndLeftAlone) {
    // The text is cut before the check lines are added in the loop below. They then match the
    // shortened text, and the failure is left to the parser instead of the verification.
    Lines cut = kelvane::SerializeCards(SampleCards());
    cut.resize(cut.size() / 2);
    struct Case {
        const char* name;
        Lines lines;
    };
    // These go wrong at different depths: the card count itself, a field inside the first card,
    // and an end of text in the middle of the data.
    const std::vector<Case> cases = {
        {"negative card count", {"-1"}},
        {"coordinates without a colon", {"1", "Почта", "1 0", "0", "0", "0"}},
        {"cards cut off halfway", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded boxes pile up across the passes of the loop, so the log is cleared for the
        // count of one below to hold in each pass.
        kt::MessageBoxScript::Reset();
        WriteSettings(DefaultDbPath());
        Lines lines = c.lines;
        kelvane::AddCheckLines(lines);
        // Written with the key of the password that Start will type. The password is right and the
        // data is bad, which is the combination under test.
        kelvane::WriteDatabase(DefaultDbPath(), kelvane::DeriveKeys("secret"), lines);
        const std::string settings = ReadBytes(SettingsFilePath());
        const std::string database = ReadBytes(DefaultDbPath());

        Start("secret");
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(ShownBoxes()[0].text, kBadPassword);
        EXPECT_EQ(ShownBoxes()[0].buttons, kt::MsgButtons::kOk);
        Exit();

        ExpectLocked();
        // Counted again after Exit: the box shown at the start must not be followed by another at
        // the close.
        EXPECT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ReadBytes(SettingsFilePath()), settings);
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        ExpectNoBackups();
    }
}

TEST_F(LifecycleTest, UnreadableSettingsLineShowsTheErrorAndEndsWithoutWriting) {
    struct Case {
        const char* name;
        std::string settings;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"letters in line 5", "/db\r\n240\r\n400\r\n160\r\nabc\r\n79\r\n", "строка 5"},
        {"line 6 missing", "/db\r\n240\r\n400\r\n160\r\n79\r\n", "строка 6"},
        {"line breaks only", "\r\n\r\n\r\n\r\n\r\n\r\n", "строка 5"},
        {"zero byte in line 1", std::string("/d/\0x.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", 30),
         "строка 1"},
        // No silent new database elsewhere (the current folder, a name with a BOM or "~").
        {"relative path in line 1", "my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", "строка 1"},
        {"BOM in line 1",
         "\xEF\xBB\xBF" + DefaultDbPath() + "\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", "строка 1"},
        {"\"~\" in line 1", "~/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", "строка 1"},
        {"a backup slot's name in line 1",
         ExeDir() + "wceb2.zip\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", "строка 1"},
    };
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    const std::string database = ReadBytes(DefaultDbPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::MessageBoxScript::Reset();
        WriteBytes(SettingsFilePath(), c.settings);

        Start("secret");
        EXPECT_EQ(passwordLog.dialogsShown, 0);  // the start stopped before the password
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
        EXPECT_EQ(ShownBoxes()[0].icon, kt::MsgIcon::kError);
        const QString settingsPath = QString::fromStdString(SettingsFilePath());
        // Matched in parts, because the reason given after the line number differs from case to
        // case. The file's full path must be in the message, as the user is told to correct or
        // delete that file.
        EXPECT_TRUE(
            ShownBoxes()[0].text.contains(QStringLiteral("Файл настроек \"%1\", %2")
                                              .arg(settingsPath, QString::fromUtf8(c.line))))
            << ShownBoxes()[0].text.toStdString();
        EXPECT_TRUE(ShownBoxes()[0].text.contains(
            QStringLiteral("исправьте или удалите файл \"%1\"").arg(settingsPath)));
        Exit();

        ExpectLocked();
        // The faulty file is left byte for byte as it was, so the user can still find and correct
        // the line.
        EXPECT_EQ(ReadBytes(SettingsFilePath()), c.settings);
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        ExpectNoBackups();
    }
}

// A first start cut short at the open dialog left an empty settings file with earlier
// versions: the next start is a first start again.
TEST_F(LifecycleTest, SettingsFileOfZeroBytesIsAFirstStart) {
    WriteBytes(SettingsFilePath(), "");
    const std::string chosen = ExeDir() + "база.kvd";
    kt::OpenDialogScript::QueueAnswer(chosen);
    Start("пароль");

    EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 1);
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(ReadBytes(SettingsFilePath()), Crlf({chosen, "240", "400", "160", "79", "79"}));
    Exit();
    EXPECT_TRUE(ReadDatabaseFile(chosen, "пароль").has_value());
}

// ---- Settings file ----

TEST_F(LifecycleTest, ExitWithoutChangeRewritesOnlyTheSettings) {
    // LF line ends and a seventh line, as another editor may leave the file.
    WriteBytes(SettingsFilePath(), DefaultDbPath() + "\n1\n2\n3\n100\n120\nextra\n");
    // The sizes 1, 2 and 3 in the settings are far too small to use, so the window opens in its
    // design size while the column widths 100 and 120 are taken.
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    const std::string database = ReadBytes(DefaultDbPath());
    Start("secret");

    EXPECT_EQ(form->StringGrid1->columnWidth(0), 100);
    EXPECT_EQ(form->StringGrid1->columnWidth(1), 120);
    // The third column has no line in the settings; it is 40 wide whatever the other two are.
    EXPECT_EQ(form->StringGrid1->columnWidth(2), 40);
    Exit();

    // The file comes back in its normal form: CRLF line ends, six lines without "extra", and the
    // real window sizes in place of 1, 2 and 3. The form is still there after Exit, so its sizes
    // can be read for the comparison.
    EXPECT_EQ(ReadBytes(SettingsFilePath()),
              Crlf({DefaultDbPath(), std::to_string(form->width()), std::to_string(form->height()),
                    std::to_string(form->PageControl1->height()), "100", "120"}));
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
    ExpectNoBackups();
}

TEST_F(LifecycleTest, ColumnWidthsDraggedAreWrittenAtExitAndComeBack) {
    StartWith(SampleCards());
    // Resizing a header section in code takes the same path as a drag with the mouse, as far as
    // the stored width is concerned.
    form->StringGrid1->horizontalHeader()->resizeSection(0, 55);
    form->StringGrid1->horizontalHeader()->resizeSection(1, 140);
    Exit();
    const Lines saved = kelvane::SplitLines(ReadBytes(SettingsFilePath()));
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved[4], "55");
    EXPECT_EQ(saved[5], "140");

    // A second Start within a test is the next run of the program, reading the files the first one
    // left.
    Start("secret");
    EXPECT_EQ(form->StringGrid1->columnWidth(0), 55);
    EXPECT_EQ(form->StringGrid1->columnWidth(1), 140);
    EXPECT_EQ(form->StringGrid1->columnWidth(2), 40);
}

TEST_F(LifecycleTest, OutOfRangeColumnWidthsAreTamed) {
    // Both values are valid integers, so they are adjusted and not reported as an unreadable line
    // the way "abc" is. The negative width -5 becomes the default 79, and 2147483647 is cut to
    // 10000.
    WriteSettingsLines({DefaultDbPath(), "240", "400", "160", "-5", "2147483647"});
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    Start("secret");
    EXPECT_EQ(form->StringGrid1->columnWidth(0), 79);
    EXPECT_EQ(form->StringGrid1->columnWidth(1), 10000);
}

TEST_F(LifecycleTest, EmptyDatabasePathSavesBesideTheExecutable) {
    WriteSettings("");
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую"
    Start("secret");
    EXPECT_TRUE(session.modified);
    Exit();
    EXPECT_TRUE(ReadDatabaseFile(DefaultDbPath(), "secret").has_value());
    EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0], DefaultDbPath());
}

// An empty line 1 names the default database from the start: an existing my.kvd is opened
// with its password, never replaced by a new database.
TEST_F(LifecycleTest, EmptyDatabasePathOpensTheDefaultDatabaseBesideTheExecutable) {
    WriteSettings("");
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    const std::string database = ReadBytes(DefaultDbPath());

    // The wrong password is the point. For a new database "other" would simply be taken as its
    // password; the error box shows that the existing my.kvd was read.
    Start({PasswordAnswer::Type("other"), PasswordAnswer::Cancel()});
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, kBadPassword);
    Exit();
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);

    Start("secret");
    EXPECT_EQ(session.dbPath, DefaultDbPath());
    EXPECT_EQ(session.karts, SampleCards());
    EXPECT_FALSE(session.modified);
    Exit();
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
    ExpectNoBackups();
    EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0], DefaultDbPath());
}

// ---- Save at exit ----

TEST_F(LifecycleTest, ExitAfterAChangeBacksUpAndRewritesTheDatabase) {
    StartWith(SampleCards());
    // Must be read before the change is saved, as the exit replaces the file and these bytes are
    // then found in the archive alone.
    const std::string previous = ReadBytes(DefaultDbPath());
    QTest::mouseClick(form->ToolButton1, Qt::LeftButton);  // add a section
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
    Exit();

    // The archive holds the earlier file exactly as it was on disk, still enciphered. One save
    // fills one slot, so slot 2 stays empty.
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), previous);
    EXPECT_FALSE(Exists(Slot(2)));
    const std::string rewritten = ReadBytes(DefaultDbPath());
    EXPECT_NE(SaltLine(rewritten, "secret"), SaltLine(previous, "secret"));
    // The left side is an optional, so a missing or unreadable file compares unequal and fails
    // here too.
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_TRUE(session.dbLines.empty());
}

TEST_F(LifecycleTest, OpenNotesEditorIsSavedAtExit) {
    StartWith(SampleCards());
    form->TreeView1->SetCurrent(form->TreeView1->TopLevel(1));  // "Банк"
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->Memo1->setFocus();
    // Ctrl+Home puts the caret before the first character, so the typed text lands in front: "plus
    // " + "строка 1".
    QTest::keyClick(form->Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(form->Memo1, "plus ");
    Exit();  // the memo still has the focus

    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved.has_value());
    // "Банк" is the second top-level node but the third card, as a nested section comes before it.
    // Hence TopLevel(1) above and index 2 below.
    ASSERT_EQ(saved->size(), 3u);
    EXPECT_EQ((*saved)[2].notes, "plus строка 1\r\nстрока 2\r\n");
}

// An editor that merely has the focus when the window closes writes nothing back: the
// database stays as it is and the backup ring does not turn.
TEST_F(LifecycleTest, EditorsLeftAsTheyOpenedWriteNothingAtClose) {
    // The action takes the form as an argument, because each pass builds a new one and a captured
    // form would belong to an earlier run.
    struct Case {
        const char* name;
        std::function<void(TForm1&)> openEditor;
    };
    const std::vector<Case> cases = {
        {"notes focused",
         [](TForm1& f) {
             f.PageControl1->setCurrentWidget(f.TabSheet2);
             f.Memo1->setFocus();
         }},
        {"notes typed into and typed back",
         [](TForm1& f) {
             f.PageControl1->setCurrentWidget(f.TabSheet2);
             f.Memo1->setFocus();
             // The text ends up equal to what was loaded. Being changed is thus judged by
             // comparing the text, not by whether keys were pressed.
             QTest::keyClick(f.Memo1, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(f.Memo1, "x");
             QTest::keyClick(f.Memo1, Qt::Key_Backspace);
         }},
        {"cell editor open",
         [](TForm1& f) {
             // Cells cannot be edited until this button is down, so F2 alone would open no editor
             // and the case would test nothing.
             session::Click(f.ToolButton5);  // edit mode
             session::ClickCell(f.StringGrid1, 1, 1);
             session::Key(f.StringGrid1, Qt::Key_F2);
             // An ASSERT inside a lambda leaves the lambda and not the test. The failure is
             // recorded, and the pass still goes on to Exit.
             ASSERT_TRUE(f.StringGrid1->Editing());
         }},
        {"caption editor open",
         [](TForm1& f) {
             f.TreeView1->setFocus();
             session::Key(f.TreeView1, Qt::Key_F2);
             ASSERT_NE(session::FocusedEditor(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWith(SampleCards());
        const std::string database = ReadBytes(DefaultDbPath());
        form->TreeView1->SetCurrent(form->TreeView1->TopLevel(1));  // "Банк"
        c.openEditor(*form);
        Exit();

        EXPECT_FALSE(session.modified);
        EXPECT_EQ(form->StatusBar1->PanelText(0), QString());
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        ExpectNoBackups();
    }
}

TEST_F(LifecycleTest, SettingsThatCannotBeWrittenStillLetTheDatabaseBeSaved) {
    StartWith(SampleCards());
    // Done after StartWith, which has to read the settings first. The file is removed because a
    // directory cannot be made under a name that is taken.
    fs::remove(SettingsFilePath());
    fs::create_directory(SettingsFilePath());  // no file can be written there
    QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
    // The single box is about the settings, and the failure must not keep the changed cards from
    // being written.
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_TRUE(Exists(Slot(1)));
}

// A backup that fails is reported, once the database is written, and saying so: the previous
// version was not archived and the database was saved anyway. The archive made at the change
// cannot be renamed into its slot here.
TEST_F(LifecycleTest, BackupThatFailsStillLetsTheDatabaseBeSaved) {
    StartWith(SampleCards());
    const std::string previous = ReadBytes(DefaultDbPath());
    QTest::mouseClick(form->ToolButton1, Qt::LeftButton);  // add a section
    // One operation is replaced and the rest are inherited from FileOps, so writing the database
    // itself still works. errno is set as a failing system call would set it, for the reason in
    // the message.
    struct RefusingSlots : kelvane::FileOps {
        int RenameatNoReplace(int, const char*, int, const char*) override {
            errno = EACCES;
            return -1;
        }
    } refusingSlots;
    {
        // Installed after the click, since the archive is made at the change and must succeed. The
        // block ends the replacement before the checks, and refusingSlots is declared outside it
        // so that it outlives its use.
        kelvane::ScopedFileOps use(refusingSlots);
        Exit();
    }

    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
    const std::string text = ShownBoxes()[0].text.toStdString();
    // The start and the end of the message are fixed, while the system's error text in between
    // depends on the platform and language. The slot's path is looked for separately.
    EXPECT_TRUE(text.starts_with("Предыдущая версия базы \"" + DefaultDbPath() +
                                 "\" не сохранена в резервной копии: "))
        << text;
    EXPECT_NE(text.find(Slot(1)), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(". База всё равно сохранена.")) << text;
    ExpectNoBackups();
    EXPECT_NE(SaltLine(ReadBytes(DefaultDbPath()), "secret"), SaltLine(previous, "secret"));
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    // The archive that never reached its slot must not stay behind as a temporary file.
    for (const auto& entry : fs::directory_iterator(ExeDir()))
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

// ---- Window frame ----

TEST_F(LifecycleTest, StayOnTopFollowsItsButton) {
    StartWith(SampleCards());
    EXPECT_FALSE(form->ToolButton4->isChecked());
    EXPECT_FALSE(form->StayOnTop());
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    EXPECT_TRUE(form->ToolButton4->isChecked());
    EXPECT_TRUE(form->StayOnTop());
    // Qt hides a window when its flags are changed through setWindowFlags, so switching has to
    // leave the window shown again.
    EXPECT_TRUE(form->isVisible());
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    EXPECT_FALSE(form->ToolButton4->isChecked());
    EXPECT_FALSE(form->StayOnTop());
    // Staying on top is a matter of the view and must not cause a save or turn the backup ring.
    EXPECT_FALSE(session.modified);
}

TEST_F(LifecycleTest, FrameIsLaidOutAsDesigned) {
    StartWith(SampleCards());
    TForm1& f = *form;

    EXPECT_EQ(f.windowTitle(), QStringLiteral("Kelvane"));
    EXPECT_EQ(f.centralWidget()->width(), 240);
    EXPECT_EQ(f.ToolBar1->height(), 24);
    EXPECT_EQ(f.TreeView1->height(), 158);
    EXPECT_EQ(f.Splitter1->handleWidth(), 10);
    EXPECT_EQ(f.Splitter1->orientation(), Qt::Vertical);
    EXPECT_EQ(f.PageControl1->height(), 177);
    EXPECT_EQ(f.StatusBar1->height(), 23);

    const std::vector<std::pair<kt::ToolButton*, QString>> hints = {
        {f.ToolButton1, QStringLiteral("Добавить раздел")},
        {f.ToolButton2, QStringLiteral("Добавить подраздел")},
        {f.ToolButton8, QStringLiteral("Удаление ветки\r\n"
                                       "нельзя удалить ветку, у которой есть зависимые ветки")},
        {f.ToolButton9, QStringLiteral("Сохранить состояние развёрнутых/свёрнутых элементов")},
        {f.ToolButton4, QStringLiteral("Поверх всех окон")},
        {f.ToolButton10, QStringLiteral("Копировать значение в буфер обмена")},
        {f.ToolButton5, QStringLiteral("Редактировать")},
        {f.ToolButton7, QStringLiteral("Добавить")},
        {f.ToolButton6, QStringLiteral("Удалить")},
    };
    for (const auto& [button, hint] : hints) {
        EXPECT_EQ(button->toolTip(), hint);
        EXPECT_FALSE(button->icon().isNull()) << hint.toStdString();
    }
    EXPECT_TRUE(f.ToolButton4->isCheckable());
    EXPECT_TRUE(f.ToolButton5->isCheckable());
    EXPECT_FALSE(f.ToolButton1->isCheckable());
    // Left to right: the pane's four buttons, the separator, stay on top.
    const std::vector<QWidget*> order = {f.ToolButton1, f.ToolButton2, f.ToolButton8,
                                         f.ToolButton9, f.ToolButton3, f.ToolButton4};
    // Compares neighbours, which is enough to prove the whole order without fixing any button's
    // width.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->x(), order[i]->x());
    EXPECT_EQ(f.ToolButton3->width(), 10);

    ASSERT_EQ(f.PageControl1->count(), 2);
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Карточка"));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("Заметки"));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
    EXPECT_EQ(f.ToolBar2->orientation(), Qt::Vertical);
    EXPECT_EQ(f.ToolBar2->width(), 30);
    EXPECT_FALSE(f.ToolBar2->isEnabled());
    EXPECT_FALSE(f.ToolButton7->isEnabled());
    EXPECT_LT(f.ToolBar2->x(), f.StringGrid1->x());
    EXPECT_EQ(f.Memo1->parentWidget(), f.TabSheet2);

    EXPECT_EQ(f.StringGrid1->ColCount(), 3);
    EXPECT_EQ(f.StringGrid1->RowCount(), 2);
    // Cell takes the column first and the row second: these are the three captions of header row
    // 0.
    EXPECT_EQ(f.StringGrid1->Cell(0, 0), "Поле");
    EXPECT_EQ(f.StringGrid1->Cell(1, 0), "Значение");
    EXPECT_EQ(f.StringGrid1->Cell(2, 0), "Атрибуты");
    EXPECT_EQ(f.StringGrid1->horizontalHeader()->defaultSectionSize(), 79);
    // The copy hint first; the hyperlink keys on a line of their own after it.
    EXPECT_EQ(f.StringGrid1->toolTip().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Двойной клик - копировать в буфер обмена"));
    // The grid opens for reading: whole rows are selected and editing is off until ToolButton5 is
    // pressed.
    EXPECT_TRUE(f.StringGrid1->Options() & kt::goRowSelect);
    EXPECT_FALSE(f.StringGrid1->Options() & kt::goEditing);
    EXPECT_TRUE(f.StringGrid1->OnDrawCell.Attached());
    EXPECT_TRUE(f.StringGrid1->OnClick.Attached());

    EXPECT_EQ(f.MenuItem1->title(), QStringLiteral("Правка"));
    const QList<QAction*> items = f.MenuItem1->actions();
    const QList<QAction*> expected = {
        f.ActionList1->EditCopy1, f.ActionList1->EditCut1, f.ActionList1->EditPaste1,
        f.ActionList1->EditSelectAll1, f.ActionList1->EditDelete1, f.ActionList1->EditUndo1,
        // after the six edit actions: a deletion taken back, find, a new password
        f.undoDeleteAction, f.findBar->findAction, f.generatePasswordAction};
    // Comparing the whole lists catches a missing or extra entry as well as a changed order.
    EXPECT_EQ(items, expected);
    EXPECT_FALSE(f.findBar->isVisible());  // until Ctrl+F
}

TEST_F(LifecycleTest, WindowComesBackAtTheSizeItWasLeft) {
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "пароль");
    Start("пароль");
    form->resize(300, 500);
    // A splitter fits the requested sizes to the room it has, so 250 may not be met exactly. The
    // height is read back once the pending layout events have run, and that value is what the next
    // run must show.
    form->Splitter1->setSizes({200, 250});
    QCoreApplication::processEvents();
    const int pageHeight = form->PageControl1->height();
    Exit();

    Start("пароль");
    EXPECT_EQ(form->width(), 300);
    EXPECT_EQ(form->height(), 500);
    EXPECT_EQ(form->PageControl1->height(), pageHeight);
}

TEST_F(LifecycleTest, UnusableWindowSizesInTheSettingsKeepTheDesignSize) {
    // Each row is the window's width, its height and the card pane's height. One bad value
    // discards the others too: in the first row 200 is a usable pane height, yet 177 is expected
    // because the width is not a number.
    const std::vector<std::vector<std::string>> sizes = {
        {"abc", "500", "200"},    // not a number
        {"100", "500", "200"},    // too narrow
        {"300", "99999", "200"},  // taller than the screen
        {"", "", ""},             // missing
    };
    for (const std::vector<std::string>& size : sizes) {
        // There is no form on the first pass. Later, the exit must come before the new settings
        // are written, as it rewrites that file and would overwrite the sizes under test.
        if (form)
            Exit();  // the earlier run saves at its end, before the next files are written
        WriteSettingsLines({DefaultDbPath(), size[0], size[1], size[2], "79", "79"});
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "пароль");
        Start("пароль");
        EXPECT_EQ(form->centralWidget()->width(), 240) << size[0] << " " << size[1];
        EXPECT_EQ(form->PageControl1->height(), 177) << size[0] << " " << size[1];
    }
}

TEST_F(LifecycleTest, DraggingTheSplitterResizesOnlyTheCardPane) {
    StartWith(SampleCards());
    const int total = form->TreeView1->height() + form->PageControl1->height();
    // The two sizes add up to the room available, so the splitter has no reason to scale them.
    // With the design heights 158 and 177 the total is 335, and the pane gets 235.
    form->Splitter1->setSizes({100, total - 100});
    EXPECT_EQ(form->PageControl1->height(), total - 100);
    form->resize(form->width(), form->height() + 50);  // the tree takes the extra height
    QCoreApplication::processEvents();
    EXPECT_EQ(form->PageControl1->height(), total - 100);
    // The 50 extra pixels all go to the tree: 100 + 50 = 150, with the card pane unchanged.
    EXPECT_EQ(form->TreeView1->height(), 150);
}

// ---- Ending the program from outside ----

// The program's own main loop in a process of its own (the test probe), ended by a signal
// while a change is unsaved.
TEST_F(LifecycleTest, TerminationSignalsSaveLikeAClose) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Slots left by the previous signal would make the last check pass without a new backup.
        // The database is rewritten below for the same reason: the earlier pass has already added
        // its section.
        for (int n = 1; n <= 3; ++n)
            fs::remove(Slot(n));
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");

        // Without options the probe adds one section under its default caption, which is what
        // SampleWithNewSection describes.
        ProbeRun probe(ExeDir(), "secret", {}, DataHome());
        // "ready" is printed from the running message loop, after the section was added. A signal
        // sent earlier could arrive before there is a change to save.
        ASSERT_TRUE(probe.WaitReady()) << probe.Output().toStdString();

        probe.Signal(signal);
        ASSERT_TRUE(probe.WaitFinished());
        // A process killed by the signal's default action would be reported as CrashExit. A normal
        // exit with code 0 means the main loop returned by itself.
        EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.Process().exitCode(), 0);
        // The shut-down sequence must run once, not a second time when the window is torn down
        // after the loop.
        EXPECT_EQ(probe.Output().count("destroyed"), 1) << probe.Output().toStdString();

        EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
        EXPECT_TRUE(Exists(Slot(1)));
    }
}

}  // namespace
