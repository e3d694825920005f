// The recovery file as the user meets it: a run killed, cut off from its display or unable to
// write it, and the next start that offers what that run had typed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mainwindow/database_lock.h"
#include "mainwindow/recovery_keeper.h"
#include "store/cipher.h"
#include "store/database_copy.h"
#include "store/file_identity.h"
#include "store/recovery_journal.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/probe_run.h"
#include "tests/mainwindow/session_driver.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

namespace {

const QString kQuestionStart =
    QStringLiteral("Восстановить изменения, не сохранённые при прошлом запуске (");

bool IsRecoveryQuestion(const kt::MessageBoxScript::Shown& box) {
    return box.text.startsWith(kQuestionStart) && box.text.endsWith(QStringLiteral(")?"));
}

int RecoveryQuestions() {
    int count = 0;
    for (const auto& box : ShownBoxes())
        count += IsRecoveryQuestion(box) ? 1 : 0;
    return count;
}

// Lets the window's timers and the journal's thread work for a while.
void Pass(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The last "typed N" a probe printed; 0 when none.
int LastTyped(const QByteArray& output) {
    int last = 0;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("typed (\\d+)")).globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        last = it.next().captured(1).toInt();
    return last;
}

// The last "N;" of typed notes; 0 when none.
int LastNumberIn(const std::string& notes) {
    const QStringList parts =
        QString::fromStdString(notes).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? 0 : parts.back().trimmed().toInt();
}

class RecoveryTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    }

    std::string RecoveryPath() const { return ExeDir() + ".my.kvd.recovery"; }

    ProbeRun Probe(const QStringList& options, const QStringList& environment = {}) {
        return ProbeRun(ExeDir(), "secret", options, DataHome(), environment);
    }

    // A run that never reached its end, its last word: the first card renamed.
    Cards LeaveLostRun(const std::string& password = "secret") {
        Cards karts = *ReadDatabaseFile(DefaultDbPath(), "secret");
        kelvane::RecoveryJournal::Setup setup;
        setup.dbPath = DefaultDbPath();
        setup.keys = kelvane::DeriveKeys(password);
        setup.base = kelvane::CurrentIdentity(DefaultDbPath());
        setup.cards = karts;
        kelvane::RecoveryJournal journal(std::move(setup));
        karts[0].name = "Изменено в потерянном запуске";
        journal.CardChanged(karts[0]);
        EXPECT_TRUE(journal.WaitDurable(journal.Submitted(), 10000));
        return karts;
    }

    // Every file a run left, but the database, which it did not write: none holds text.
    void ExpectNoFileHolds(const std::string& text) {
        for (const auto& entry : fs::recursive_directory_iterator(ExeDir())) {
            if (!entry.is_regular_file() || entry.path() == DefaultDbPath())
                continue;
            EXPECT_EQ(ReadBytes(entry.path().string()).find(text), std::string::npos)
                << entry.path();
        }
    }

    kelvane::RecoveredRun ReplayLeft() {
        kelvane::RecoveredRun run;
        kelvane::RecoveryReadResult result{};
        EXPECT_TRUE(
            kelvane::ReadRecovery(DefaultDbPath(), kelvane::DeriveKeys("secret"), result, run));
        EXPECT_EQ(result, kelvane::RecoveryReadResult::kRecovered);
        return run;
    }
};

// What the notes held, unwritten back, when the process was killed comes back at the next
// start after the question, and the save at its end puts it in the database.
TEST_F(RecoveryTest, KilledAfterAnEditTheNextStartRestoresIt) {
    const std::string typed = "набрано перед тем, как процесс убили";
    {
        ProbeRun probe = Probe({QStringLiteral("--notes"), QString::fromStdString(typed)});
        ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        probe.Signal(SIGKILL);
        ASSERT_TRUE(probe.WaitFinished());
    }
    ASSERT_TRUE(Exists(RecoveryPath()));
    EXPECT_EQ(FileMode(RecoveryPath()), 0600u);
    ExpectNoFileHolds(typed);
    for (const tkart& card : SampleCards())
        ExpectNoFileHolds(card.name);

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    TForm1& window = Start("secret");
    ASSERT_EQ(RecoveryQuestions(), 1);
    EXPECT_EQ(ShownBoxes().back().defaultResult, kt::mrYes);
    ASSERT_EQ(session.karts.size(), SampleCards().size() + 1);
    EXPECT_EQ(session.karts.back().notes, typed);
    EXPECT_EQ(window.StatusBar1->PanelText(0), QStringLiteral("*"));
    Exit();

    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), SampleCards().size() + 1);
    EXPECT_TRUE(saved->back().notes.starts_with(typed));
    EXPECT_FALSE(Exists(RecoveryPath()));
}

// What an open editor holds, not yet written back, is in the recovery file within a second.
TEST_F(RecoveryTest, WhatAnOpenEditorHoldsIsOnDiskWithinASecond) {
    struct Case {
        const char* what;
        std::function<void(TForm1&)> edit;
        std::function<bool(const tkart&)> kept;
    };
    const Case cases[] = {
        {"cell editor",
         [](TForm1& w) {
             session::Click(w.ToolButton5);
             session::ClickCell(w.StringGrid1, 1, 1);
             session::Type(w.StringGrid1, "новое");
         },
         [](const tkart& card) { return card.entries[0].value == "новое"; }},
        {"notes",
         [](TForm1& w) {
             w.PageControl1->setCurrentIndex(1);
             w.Memo1->setFocus();
             w.Memo1->moveCursor(QTextCursor::End);
             session::Type(w.Memo1, "+дописано");
         },
         [](const tkart& card) { return card.notes.ends_with("+дописано"); }},
        {"caption editor",
         [](TForm1& w) {
             session::Key(w.TreeView1, Qt::Key_F2);
             session::Type(w.TreeView1, "Имя");
         },
         [](const tkart& card) { return card.name == "Имя"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& window = StartWith(SampleCards());
        session::ClickNode(window.TreeView1, session::Node(window.TreeView1, 0));
        c.edit(window);
        Pass(900);
        const kelvane::RecoveredRun run = ReplayLeft();
        ASSERT_FALSE(run.karts.empty());
        EXPECT_TRUE(c.kept(run.karts[0])) << session::Describe(run.karts[0]);
        EXPECT_EQ(session.karts, SampleCards()) << "the editor has written nothing back yet";
        Exit();
        EXPECT_FALSE(Exists(RecoveryPath()));
    }
}

// Killed at any moment of its writes: every next start gets through, and what it finds is at
// most the last second short of what was typed.
TEST_F(RecoveryTest, KilledDuringTheRecoveryWritesNeverFailsAStartNorLosesMoreThanASecond) {
    constexpr int kTypedPerSecond = 40;  // one every 25 ms
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ProbeRun probe = Probe({QStringLiteral("--keep-typing")});
        ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 173 * round));
        probe.Output();
        probe.Signal(SIGKILL);
        ASSERT_TRUE(probe.WaitFinished());
        const int typed = LastTyped(probe.Output());
        if (!Exists(RecoveryPath())) {
            EXPECT_LT(typed, kTypedPerSecond);
            continue;
        }
        const kelvane::RecoveredRun run = ReplayLeft();
        ASSERT_FALSE(run.karts.empty());
        const int kept = LastNumberIn(run.karts.back().notes);
        EXPECT_LE(kept, typed);
        EXPECT_GE(kept, typed - kTypedPerSecond) << "typed " << typed << ", kept " << kept;
    }
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    TForm1& window = Start("secret");
    EXPECT_TRUE(window.isEnabled());
}

// The lost run's cards go to a copy named like the kept copies, which opens with the
// password; the window shows the database as it is.
TEST_F(RecoveryTest, NoKeepsTheLostRunAsACopyThatOpensWithThePassword) {
    const Cards lost = LeaveLostRun();
    const kelvane::RecoveredRun run = ReplayLeft();
    kt::MessageBoxScript::QueueAnswer(kt::mrNo);
    TForm1& window = Start("secret");
    ASSERT_EQ(RecoveryQuestions(), 1);
    EXPECT_EQ(session.karts, SampleCards());
    const std::string copy = ExeDir() + kelvane::CopyName("my.kvd", run.start.when);
    EXPECT_EQ(ReadDatabaseFile(copy, "secret"), lost);
    EXPECT_FALSE(Exists(RecoveryPath()));
    EXPECT_TRUE(window.StatusBar1->Message().contains(QString::fromStdString(copy)));
    Exit();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleCards());
}

// Restored over a database another program changed meanwhile: the save asks, as it does for
// any other writer.
TEST_F(RecoveryTest, RestoredCardsOverAChangedFileAreAskedAboutAtTheSave) {
    const Cards lost = LeaveLostRun();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    Start("secret");
    EXPECT_EQ(session.karts, lost);
    Exit();
    bool asked = false;
    for (const auto& box : ShownBoxes())
        asked = asked || box.caption == QStringLiteral("Файл базы изменён");
    EXPECT_TRUE(asked);
}

// Not this password's (changed since, or damaged): told, kept as it is, never written over.
TEST_F(RecoveryTest, ARecoveryThePasswordDoesNotOpenIsKeptAndTold) {
    LeaveLostRun("другой пароль");
    const std::string kept = ReadBytes(RecoveryPath());
    TForm1& window = Start("secret");
    EXPECT_EQ(RecoveryQuestions(), 0);
    EXPECT_TRUE(
        window.StatusBar1->Message().contains(QStringLiteral("не открывается этим паролем")));
    window.ToolButton1->click();
    Pass(1200);
    Exit();
    EXPECT_EQ(ReadBytes(RecoveryPath()), kept);
}

// The file of a run that still holds the database's lock is that run's: a second window
// opened anyway neither offers nor touches it.
TEST_F(RecoveryTest, ARecoveryHeldByALiveRunIsLeftAlone) {
    LeaveLostRun();
    const std::string held = ReadBytes(RecoveryPath());
    DatabaseLock first(DefaultDbPath());
    ASSERT_EQ(first.Take(), DatabaseLock::Outcome::kTaken);
    kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);  // "Открыть всё равно"
    TForm1& window = Start("secret");
    EXPECT_EQ(RecoveryQuestions(), 0);
    window.ToolButton1->click();
    Pass(1200);
    Exit();
    EXPECT_EQ(ReadBytes(RecoveryPath()), held);
}

// Each write, flush and rename of the recovery failing: the run goes on, the status bar says
// once that the changes are not kept on disk, and the save at the end still writes them.
class RecoveryFaultsTest : public RecoveryTest,
                           public ::testing::WithParamInterface<InjectedFaults::Op> {};

TEST_P(RecoveryFaultsTest, TheRunGoesOnAndTheStatusBarSaysItOnce) {
    InjectedFaults faults;
    faults.failEvery[GetParam()] = EIO;
    const RecoveryKeeper::ScopedJournalFileOps use(faults);
    TForm1& window = Start("secret");
    window.ToolButton1->click();
    Pass(600);
    EXPECT_TRUE(window.StatusBar1->Message().startsWith(
        QStringLiteral("Изменения сейчас не сохраняются на диске до выхода: ")))
        << window.StatusBar1->Message().toStdString();
    window.StatusBar1->ShowMessage(QStringLiteral("другое"), 0);
    window.ToolButton1->click();
    Pass(1500);
    EXPECT_EQ(window.StatusBar1->Message(), QStringLiteral("другое"));
    Exit();
    Cards expected = SampleCards();
    kelvane::AppendCard(expected, 0);
    kelvane::AppendCard(expected, 0);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), expected);
    EXPECT_FALSE(Exists(RecoveryPath()));
}

INSTANTIATE_TEST_SUITE_P(EachStep, RecoveryFaultsTest,
                         ::testing::Values(InjectedFaults::Op::kWrite, InjectedFaults::Op::kFsync,
                                           InjectedFaults::Op::kRenameat),
                         [](const auto& param) { return std::string(OpName(param.param)); });

// A display of its own that the test can take away.
class OwnDisplay {
public:
    OwnDisplay() {
        for (int n = 90 + ::getpid() % 50; n < 200 && display_.isEmpty(); ++n) {
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display_ = QStringLiteral(":%1").arg(n);
        }
        server_.start(QStringLiteral("Xvfb"), {display_, QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const std::string socket = "/tmp/.X11-unix/X" + display_.mid(1).toStdString();
        server_.waitForStarted();
        for (int i = 0; i < 200 && !fs::exists(socket) && server_.state() == QProcess::Running; ++i)
            server_.waitForFinished(25);
        ready_ = server_.state() == QProcess::Running && fs::exists(socket);
    }
    ~OwnDisplay() { Kill(); }

    bool Ready() const { return ready_; }
    QByteArray Errors() { return server_.readAllStandardError(); }
    const QString& Name() const { return display_; }
    // A server ended by a signal it cannot catch leaves its socket and lock file behind, and
    // the next runs would find no free display.
    void Kill() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(5000);
        std::error_code ignored;
        fs::remove("/tmp/.X11-unix/X" + display_.mid(1).toStdString(), ignored);
        fs::remove("/tmp/.X" + display_.mid(1).toStdString() + "-lock", ignored);
    }

private:
    QString display_;
    QProcess server_;
    bool ready_ = false;
};

// The X server gone under a running window: Qt ends the process, and the edit, typed but not
// yet written back, is in the database all the same.
TEST_F(RecoveryTest, AnXServerGoneUnderTheWindowLeavesTheEditInTheDatabase) {
    OwnDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb did not start: " << display.Errors().toStdString();
    const std::string typed = "набрано, когда экран пропал";
    ProbeRun probe =
        Probe({QStringLiteral("--notes"), QString::fromStdString(typed)},
              {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display.Name()});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.Kill();
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_TRUE(probe.Errors().contains("X11 connection broke")) << probe.Errors().toStdString();

    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), SampleCards().size() + 1);
    EXPECT_TRUE(saved->back().notes.starts_with(typed)) << saved->back().notes;
    EXPECT_FALSE(Exists(RecoveryPath()));
}

}  // namespace
