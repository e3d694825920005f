// The save at a close the user makes: a file another program changed meanwhile is never
// overwritten without a question, a failed write keeps the window until the cards are saved
// or given up, two windows on one database lose nothing, and an end nobody can answer writes
// a copy wherever the database cannot take the cards.
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/database_lock.h"
#include "store/backup.h"
#include "store/card_text.h"
#include "store/file_ops.h"
#include "store/notice_file.h"
#include "store/paths.h"
#include "tests/mainwindow/failing_save.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/run_state.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList Captions(const kt::MessageBoxScript::Shown& box) {
    QStringList captions;
    for (const kt::MessageButton& choice : box.choices)
        captions << choice.text;
    return captions;
}

// Makes every file created in one of the folders fail, as a folder that refuses writes does;
// only the notice file beside the settings is still taken, so that a case tells where the
// copy went and the notice stays where the next start looks first.
class RefusingFolders : public kelvane::FileOps {
public:
    explicit RefusingFolders(std::set<std::string> dirs) : dirs_(std::move(dirs)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        const kelvane::PathParts parts = kelvane::SplitPath(path);
        if ((flags & O_CREAT) != 0 && dirs_.contains(parts.dir) &&
            parts.name != kelvane::kNoticeFileName) {
            errno = EACCES;
            return -1;
        }
        return FileOps::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* name, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0 && dirs_.contains(PathOf(dirFd) + "/")) {
            errno = EACCES;
            return -1;
        }
        return FileOps::Openat(dirFd, name, flags, mode);
    }

private:
    static std::string PathOf(int fd) {
        std::error_code error;
        return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    }

    std::set<std::string> dirs_;
};

class SavingTest : public MainWindowFixture {
protected:
    // A run with one unsaved change: a section added with the tool button.
    void StartAndChange() {
        StartWith(SampleCards());
        session::Click(form->ToolButton1);
    }

    // The copies of my.kvd in dir.
    static std::vector<std::string> Copies(const std::string& dir) {
        std::vector<std::string> copies;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            if (entry.path().filename().string().starts_with("my (копия "))
                copies.push_back(entry.path().string());
        }
        return copies;
    }

    std::vector<std::string> Notices() const {
        return kelvane::ReadNotices(kelvane::NoticePath(ExeDir()));
    }

    // The one copy in dir, readable with the run's password and holding cards.
    void ExpectOneCopyWith(const std::string& dir, const Cards& cards) {
        const std::vector<std::string> copies = Copies(dir);
        ASSERT_EQ(copies.size(), 1u) << dir;
        EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), cards);
        EXPECT_EQ(fs::status(copies[0]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::vector<std::string> notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(copies[0]), std::string::npos) << notices[0];
    }

    void ExpectNoCopies() const {
        EXPECT_TRUE(Copies(ExeDir()).empty());
        EXPECT_TRUE(Notices().empty());
    }
};

// ---- Another program changed the file ----

TEST_F(SavingTest, AFileChangedUnderTheWindowIsKeptAndTheWindowsCardsGoBesideIt) {
    StartAndChange();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");  // a sync tool, say
    const std::string other = ReadBytes(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 1u);
    const kt::MessageBoxScript::Shown& box = ShownBoxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Файл базы изменён"));
    EXPECT_TRUE(box.text.contains(Q(DefaultDbPath()))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("изменён другой программой")));
    EXPECT_TRUE(box.informativeText.contains(QStringLiteral("\"my (копия ")));
    EXPECT_EQ(Captions(box),
              QStringList({QStringLiteral("Сохранить обе версии"), QStringLiteral("Заменить"),
                           QStringLiteral("Вернуться в окно")}));
    EXPECT_EQ(box.defaultResult, kt::mrYes);
    EXPECT_EQ(box.escapeResult, kt::mrCancel);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    ExpectOneCopyWith(ExeDir(), SampleWithNewSection());
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(Exists(Slot(n)));
    const std::string copy = Copies(ExeDir())[0];

    // The next start tells where the copy is, after the password, once.
    kt::MessageBoxScript::Reset();
    Start("secret");
    EXPECT_EQ(passwordLog.answersGiven, 1);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
    EXPECT_TRUE(ShownBoxes()[0].text.contains(Q(copy))) << ShownBoxes()[0].text.toStdString();
    EXPECT_TRUE(ShownBoxes()[0].informativeText.contains(Q(SettingsFilePath())));
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(session.karts, OtherVersion());
}

// A user who thinks the question over still gets the copy the question named.
TEST_F(SavingTest, TheCopyKeepsTheNameTheQuestionGaveItHoweverLongTheAnswerTakes) {
    StartAndChange();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    kt::MessageBoxScript::OnNextBox([] { QTest::qWait(1100); });
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 1u);
    const std::vector<std::string> copies = Copies(ExeDir());
    ASSERT_EQ(copies.size(), 1u);
    const std::string named = "\"" + kelvane::SplitPath(copies[0]).name + "\"";
    EXPECT_TRUE(ShownBoxes()[0].informativeText.contains(Q(named)))
        << ShownBoxes()[0].informativeText.toStdString() << " / " << named;
}

TEST_F(SavingTest, ReplacingPutsTheOtherVersionIntoTheBackupRingFirst) {
    StartAndChange();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), other);
    ExpectNoCopies();
}

TEST_F(SavingTest, GoingBackToTheWindowWritesNothingAndAsksAgainAtTheNextClose) {
    StartAndChange();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrCancel);
    form->close();
    QCoreApplication::processEvents();

    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    ExpectNoCopies();

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Exit();
    EXPECT_EQ(ShownBoxes().size(), 2u);
    ExpectOneCopyWith(ExeDir(), SampleWithNewSection());
}

// A file removed or moved away, or one that appeared where a new database was to go, is
// another program's doing as well.
TEST_F(SavingTest, AFileGoneOrAppearedIsAskedAboutToo) {
    struct Case {
        const char* name;
        bool newDatabase;
        const char* says;
    };
    for (const Case& c : {Case{"removed", false, "удалён или перемещён другой программой"},
                          Case{"appeared", true, "создан другой программой"}}) {
        SCOPED_TRACE(c.name);
        kt::MessageBoxScript::Reset();
        for (const std::string& copy : Copies(ExeDir()))
            fs::remove(copy);
        kelvane::RemoveNotices(kelvane::NoticePath(ExeDir()));
        fs::remove(DefaultDbPath());
        Cards expected;
        if (c.newDatabase) {
            WriteSettings(DefaultDbPath());
            kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую"
            Start("secret");
            kt::MessageBoxScript::Reset();
            session::Click(form->ToolButton1);
            kelvane::AppendCard(expected, 0);
            WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
        } else {
            StartAndChange();
            expected = SampleWithNewSection();
            fs::remove(DefaultDbPath());
        }
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        Exit();

        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_TRUE(ShownBoxes()[0].text.contains(QString::fromUtf8(c.says)))
            << ShownBoxes()[0].text.toStdString();
        EXPECT_EQ(Exists(DefaultDbPath()), c.newDatabase);
        ExpectOneCopyWith(ExeDir(), expected);
    }
}

// The same bytes written anew (a sync tool that rewrites what it did not change) are no
// change: the save goes over them without a question.
TEST_F(SavingTest, TheSameBytesWrittenAnewAreNoChange) {
    StartAndChange();
    const std::string bytes = ReadBytes(DefaultDbPath());
    WriteBytes(DefaultDbPath() + ".sync", bytes);
    fs::rename(DefaultDbPath() + ".sync", DefaultDbPath());
    Exit();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), bytes);
}

// The real box, answered at the keyboard: Enter keeps both versions.
TEST_F(SavingTest, TheRealQuestionKeepsBothVersionsOnEnter) {
    StartAndChange();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());

    kt::MessageBoxScript::Disable();
    QStringList captions;
    QString text;
    QObject context;
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, &context, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll->stop();
        text = box->text();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
    Exit();
    kt::MessageBoxScript::Enable();

    EXPECT_TRUE(text.contains(Q(DefaultDbPath()))) << text.toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Сохранить обе версии")))
        << captions.join("|").toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Заменить")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Вернуться в окно")));
    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    ExpectOneCopyWith(ExeDir(), SampleWithNewSection());
}

// ---- The write fails ----

// Whichever step of the write fails, the window stays and says so, naming the file; saving to
// another file then takes the cards, and the settings name that file.
TEST_F(SavingTest, AFailedWriteAtAnyStepAsksAndTheCardsCanGoToAnotherFile) {
    for (const FailingSave::Step step : FailingSave::kSteps) {
        SCOPED_TRACE(FailingSave::NameOf(step));
        kt::MessageBoxScript::Reset();
        StartAndChange();
        const std::string database = ReadBytes(DefaultDbPath());
        const std::string elsewhere = ExeDir() + "другой " + FailingSave::NameOf(step) + ".kvd";
        FailingSave faults("my.kvd", step);
        {
            kelvane::ScopedFileOps use(faults);
            kt::MessageBoxScript::QueueAnswer(kt::mrOK);  // "Сохранить в другой файл…"
            kt::OpenDialogScript::QueueAnswer(elsewhere);
            Exit();
        }
        ASSERT_EQ(ShownBoxes().size(), 1u);
        const kt::MessageBoxScript::Shown& box = ShownBoxes()[0];
        EXPECT_EQ(box.caption, QStringLiteral("Ошибка сохранения"));
        EXPECT_EQ(
            box.text,
            QStringLiteral("Не удалось сохранить базу в файл \"%1\".").arg(Q(DefaultDbPath())));
        EXPECT_TRUE(box.informativeText.contains(QStringLiteral("No space left on device")) ||
                    box.informativeText.contains(QString::fromUtf8(std::strerror(ENOSPC))))
            << box.informativeText.toStdString();
        EXPECT_EQ(Captions(box), QStringList({QStringLiteral("Повторить"),
                                              QStringLiteral("Сохранить в другой файл…"),
                                              QStringLiteral("Закрыть без сохранения")}));
        EXPECT_EQ(box.defaultResult, kt::mrRetry);
        EXPECT_EQ(box.escapeResult, kt::mrNone);
        EXPECT_GE(faults.Failures(), 1);

        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        EXPECT_EQ(ReadDatabaseFile(elsewhere, "secret"), SampleWithNewSection());
        EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0], elsewhere);
        for (const auto& entry : fs::directory_iterator(ExeDir()))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(SavingTest, RetryingOnceTheCauseIsGoneSavesOverTheDatabaseWithOneBackup) {
    StartAndChange();
    const std::string previous = ReadBytes(DefaultDbPath());
    FailingSave faults("my.kvd", FailingSave::Step::kRename, EXDEV);
    kelvane::ScopedFileOps use(faults);
    kt::MessageBoxScript::OnNextBox([&] { faults.Stop(); });  // room made meanwhile, say
    kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
    Exit();

    EXPECT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), previous);
    EXPECT_FALSE(Exists(Slot(2))) << "the retry archived the same file again";
}

// Another window saved while this one was asking about its failed write: the retry does not
// go over that version unasked.
TEST_F(SavingTest, AFileChangedWhileAFailureIsAskedAboutIsAskedAboutBeforeTheRetry) {
    StartAndChange();
    FailingSave faults("my.kvd", FailingSave::Step::kRename, EXDEV);
    kelvane::ScopedFileOps use(faults);
    std::string other;
    kt::MessageBoxScript::OnNextBox([&] {
        faults.Stop();
        WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
        other = ReadBytes(DefaultDbPath());
    });
    kt::MessageBoxScript::QueueAnswer(kt::mrRetry);
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Ошибка сохранения"));
    EXPECT_EQ(ShownBoxes()[1].caption, QStringLiteral("Файл базы изменён"));
    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    ExpectOneCopyWith(ExeDir(), SampleWithNewSection());
}

// Giving the cards up is asked once more, No being the default; the window stays meanwhile.
TEST_F(SavingTest, ClosingWithoutSavingIsAskedAgain) {
    StartAndChange();
    const std::string database = ReadBytes(DefaultDbPath());
    FailingSave faults("my.kvd", FailingSave::Step::kWrite);
    kelvane::ScopedFileOps use(faults);
    bool visibleWhileAsked = false;
    kt::MessageBoxScript::OnNextBox([] {});
    kt::MessageBoxScript::OnNextBox([&] { visibleWhileAsked = form->isVisible(); });
    for (const kt::ModalResult answer : {kt::mrAbort, kt::mrNo, kt::mrAbort, kt::mrYes})
        kt::MessageBoxScript::QueueAnswer(answer);
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 4u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Ошибка сохранения"));
    EXPECT_EQ(ShownBoxes()[1].caption, QStringLiteral("Подтверждение"));
    EXPECT_TRUE(ShownBoxes()[1].text.contains(Q(DefaultDbPath())));
    EXPECT_EQ(ShownBoxes()[1].defaultResult, kt::mrNo);
    EXPECT_EQ(ShownBoxes()[1].escapeResult, kt::mrNo);
    EXPECT_EQ(ShownBoxes()[2].caption, QStringLiteral("Ошибка сохранения"));
    EXPECT_EQ(ShownBoxes()[3].caption, QStringLiteral("Подтверждение"));
    EXPECT_TRUE(visibleWhileAsked);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
    ExpectNoCopies();
}

// ---- An end nobody can answer ----

// No box at all; the copy goes beside the database, else beside the program, else into the
// program's data folder, and the next start is told where.
TEST_F(SavingTest, AnUnattendedEndWritesACopyInTheFirstFolderThatTakesIt) {
    struct Case {
        const char* name;
        bool exeDirRefuses;
    };
    for (const Case& c : {Case{"the database's folder refuses", false},
                          Case{"the program's folder refuses too", true}}) {
        SCOPED_TRACE(c.name);
        kt::MessageBoxScript::Reset();
        const std::string dbDir = ExeDir() + "db/";
        fs::create_directories(dbDir);
        const std::string dbPath = dbDir + "my.kvd";
        WriteSettings(dbPath);
        WriteDatabaseFile(dbPath, SampleCards(), "secret");
        const std::string database = ReadBytes(dbPath);
        Start("secret");
        session::Click(form->ToolButton1);

        std::set<std::string> refusing = {dbDir};
        if (c.exeDirRefuses)
            refusing.insert(ExeDir());
        RefusingFolders faults(refusing);
        {
            kelvane::ScopedFileOps use(faults);
            kt::SetUnattended(true);
            Exit();
            kt::SetUnattended(false);
        }
        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(ReadBytes(dbPath), database);
        const std::string place = c.exeDirRefuses ? DataDir() : ExeDir();
        ASSERT_EQ(Copies(place).size(), 1u) << place;
        const std::string copy = Copies(place)[0];
        EXPECT_EQ(ReadDatabaseFile(copy, "secret"), SampleWithNewSection());
        fs::remove(copy);
        const std::vector<std::string> notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(copy), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("Не удалось сохранить базу в файл \"" + dbPath + "\""),
                  std::string::npos)
            << notices[0];

        // The next start shows it wherever it was kept.
        kt::MessageBoxScript::Reset();
        Start("secret");
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_TRUE(ShownBoxes()[0].text.contains(Q(copy)));
        EXPECT_TRUE(kelvane::ReadNotices(kelvane::NoticePath(ExeDir())).empty());
        EXPECT_TRUE(kelvane::ReadNotices(kelvane::NoticePath(DataDir())).empty());
        Exit();
    }
}

// ---- Two windows on one database ----

TEST_F(SavingTest, TwoWindowsOnOneDatabaseLoseNothing) {
    StartWith(SampleCards());
    const auto openSecond = [this](Session& second, QObject& context) {
        PasswordTypistLog log;
        AnswerPasswordDialog(&context, {PasswordAnswer::Type("secret")}, &log);
        auto window = std::make_unique<TForm1>(second, ExeDir());
        window->show();
        QCoreApplication::processEvents();
        return window;
    };

    // Told and, by default, gone: no password asked, nothing written.
    {
        Session second;
        QObject context;
        std::unique_ptr<TForm1> window = openSecond(second, context);
        ASSERT_EQ(ShownBoxes().size(), 1u);
        const kt::MessageBoxScript::Shown& box = ShownBoxes()[0];
        EXPECT_EQ(box.caption, QStringLiteral("База уже открыта"));
        EXPECT_TRUE(box.text.contains(Q(DefaultDbPath())));
        EXPECT_TRUE(box.text.contains(
            QStringLiteral("процесс %1").arg(QCoreApplication::applicationPid())));
        EXPECT_EQ(box.defaultResult, kt::mrCancel);
        EXPECT_EQ(box.escapeResult, kt::mrCancel);
        EXPECT_FALSE(window->isEnabled());
        EXPECT_FALSE(window->isVisible());
    }

    // Opened anyway: each window changes its own thing, the second to close keeps both.
    kt::MessageBoxScript::Reset();
    kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);
    Session second;
    QObject context;
    std::unique_ptr<TForm1> window = openSecond(second, context);
    ASSERT_TRUE(window->isEnabled());
    QApplication::setActiveWindow(window.get());
    window->TreeView1->SetCurrent(window->TreeView1->TopLevel(0));
    session::Click(window->ToolButton2);  // a subsection of "Почта"
    Cards secondCards = SampleCards();
    kelvane::AppendCard(secondCards, 1);

    Activate();
    session::Click(form->ToolButton1);
    Exit();
    EXPECT_EQ(ShownBoxes().size(), 1u) << "the first window to close saves without a question";
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    window->close();
    QCoreApplication::processEvents();
    window->Destroy();
    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[1].caption, QStringLiteral("Файл базы изменён"));
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    ExpectOneCopyWith(ExeDir(), secondCards);
}

// However the database is reached (a link, a ".." in the path), its lock is the same file: in
// $XDG_RUNTIME_DIR when that is a folder of the user's own that nobody else may enter, else in
// the program's own lock folder, never beside the database.
TEST_F(SavingTest, TheLockIsNamedForTheFileHoweverItIsReached) {
    fs::create_directory(ExeDir() + "sub");
    WriteBytes(DefaultDbPath(), "x");
    fs::create_symlink(DefaultDbPath(), ExeDir() + "link.kvd");
    const std::vector<std::string> spellings = {DefaultDbPath(), ExeDir() + "sub/../my.kvd",
                                                ExeDir() + "link.kvd"};
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const auto expectNamedIn = [&](const std::string& folder) {
        const QString lock = DatabaseLock::PathFor(DefaultDbPath());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1kelvane-[0-9a-f]{32}\\.lock$")
                                           .arg(QRegularExpression::escape(Q(folder))))
                        .match(lock)
                        .hasMatch())
            << lock.toStdString();
        for (const std::string& path : spellings)
            EXPECT_EQ(DatabaseLock::PathFor(path), lock) << path;
        EXPECT_NE(DatabaseLock::PathFor(ExeDir() + "new.kvd"), lock);
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    };

    qunsetenv("XDG_RUNTIME_DIR");
    expectNamedIn(DataDir() + "locks/");

    fs::create_directory(ExeDir() + "runtime");
    fs::permissions(ExeDir() + "runtime", fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(ExeDir() + "runtime"));
    expectNamedIn(ExeDir() + "runtime/");

    // A runtime folder others may enter or write is not used.
    fs::permissions(ExeDir() + "runtime", fs::perms::all);
    expectNamedIn(DataDir() + "locks/");
    fs::permissions(ExeDir() + "runtime", fs::perms::owner_all);
    if (::geteuid() == 0) {  // a folder of another user
        ASSERT_EQ(::chown((ExeDir() + "runtime").c_str(), 65534, 65534), 0);
        expectNamedIn(DataDir() + "locks/");
    }

    if (runtimeBefore.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    }
}

TEST_F(SavingTest, TheLockGoesWithTheRun) {
    StartWith(SampleCards());
    const std::string lock = DatabaseLock::PathFor(DefaultDbPath()).toStdString();
    EXPECT_TRUE(Exists(lock)) << lock;
    Exit();
    EXPECT_FALSE(Exists(lock));

    Start({PasswordAnswer::Cancel()});  // a locked run too
    EXPECT_TRUE(Exists(lock));
    Exit();
    form.reset();
    EXPECT_FALSE(Exists(lock));
}

}  // namespace
