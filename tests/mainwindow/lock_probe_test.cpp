// The lock in a process of its own (lock_probe.cpp): locked by a real D-Bus signal on a bus
// of the test's own, nothing secret left in its memory afterwards, and an end by a signal
// while locked.
#include <signal.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/support/fake_logind.h"
#include "tests/support/private_bus.h"

namespace {

// The probe, with buses of the test's own for its session and system buses.
class LockProbe {
public:
    LockProbe(const std::string& exeDir, const QString& password, const QStringList& options,
              const QString& sessionBus, const QString& systemBus, const std::string& dataHome) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
        // Under AddressSanitizer its allocator does what glibc's does in the program.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":max_free_fill_size=1073741824:free_fill_byte=165"));
        process_.setProcessEnvironment(environment);
        QString backwards = password;
        std::reverse(backwards.begin(), backwards.end());
        process_.start(QStringLiteral(KELVANE_LOCK_PROBE),
                       QStringList{QString::fromStdString(exeDir), backwards} + options);
    }
    ~LockProbe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Printed within 30 seconds; the test's own event loop runs meanwhile.
    bool WaitFor(const QByteArray& line) {
        QDeadlineTimer deadline(30000);
        while (!Output().contains(line)) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return Output().contains(line);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process_.waitForReadyRead(20);
        }
        return true;
    }
    const QByteArray& Output() {
        output_ += process_.readAllStandardOutput();
        return output_;
    }
    QByteArray Errors() { return process_.readAllStandardError(); }
    pid_t Pid() const { return static_cast<pid_t>(process_.processId()); }
    QProcess& Process() { return process_; }

private:
    QProcess process_;
    QByteArray output_;
};

constexpr qint64 kLargestScanned = qint64(4) << 30;

// The patterns a region holds, read in pieces that overlap by the longest pattern, so that a
// match across two pieces is seen.
std::vector<bool> RegionHolds(QFile& mem, qint64 start, qint64 end,
                              const std::vector<std::pair<std::string, QByteArray>>& patterns) {
    constexpr qint64 kPiece = 1 << 20;
    qint64 overlap = 0;
    for (const auto& pattern : patterns)
        overlap = std::max<qint64>(overlap, pattern.second.size());
    std::vector<bool> held(patterns.size(), false);
    for (qint64 at = start; at < end; at += kPiece) {
        if (!mem.seek(at))
            break;
        const QByteArray bytes = mem.read(std::min(kPiece + overlap, end - at));
        for (std::size_t i = 0; i < patterns.size(); ++i)
            held[i] = held[i] || bytes.contains(patterns[i].second);
    }
    return held;
}

// Where a byte pattern occurs in a process's memory: its writable and its anonymous mappings
// (file mappings that cannot be written hold only what the files hold).
std::vector<std::string> FoundIn(pid_t pid,
                                 const std::vector<std::pair<std::string, QByteArray>>& patterns) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    QFile mem(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!maps || !mem.open(QIODevice::ReadOnly))
        return {"the process's memory could not be read"};
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (perms[0] != 'r' || (perms[1] != 'w' && !path.empty() && path[0] != '['))
            continue;
        if (path == "[vvar]" || path == "[vsyscall]" || path == "[vdso]")
            continue;
        const std::size_t dash = range.find('-');
        const qint64 start = static_cast<qint64>(std::stoull(range.substr(0, dash), nullptr, 16));
        const qint64 end = static_cast<qint64>(std::stoull(range.substr(dash + 1), nullptr, 16));
        // A sanitizer's shadow memory is reserved by the terabyte and holds no text.
        if (end - start > kLargestScanned)
            continue;
        const std::vector<bool> held = RegionHolds(mem, start, end, patterns);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (held[i])
                found.push_back(patterns[i].first + " in " + (path.empty() ? range : path));
        }
    }
    return found;
}

QByteArray Utf16(const std::string& text) {
    const QString wide = QString::fromStdString(text);
    return QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
}

class LockProbeTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(sessionBus.Started());
        ASSERT_TRUE(systemBus.Started());
        // Made afresh for each run, so that nothing in the program's files can hold them.
        const QString tag = QString::number(QRandomGenerator::global()->generate64(), 36);
        password = "Пароль-" + tag.toStdString();
        hidden = "СкрытоеЗначение-" + tag.toStdString();
        visible = "ВидимоеЗначение-" + tag.toStdString();
        noteLine = "СтрокаЗаметки-" + tag.toStdString();
        shortValue = tag.left(kShortValueSize).toStdString();
        WriteSettings(DefaultDbPath());
        WriteCards(0);
    }

    // The card of the secrets, filler sections of other text, then a card of a value short
    // enough to be kept inside its string: that string's copies sit in stack frames.
    void WriteCards(std::size_t fillers) {
        Cards karts;
        karts.push_back({0,
                         1,
                         "Почта",
                         {{"логин", visible, 0}, {"пароль", hidden, 1}},
                         "первая\r\n" + noteLine + "\r\n",
                         false});
        for (std::size_t i = 0; i < fillers; ++i) {
            const std::string n = std::to_string(i);
            karts.push_back({0,
                             static_cast<std::int32_t>(karts.size() + 1),
                             "Раздел " + n,
                             {{"адрес", "https://сайт-" + n + ".пример.рф/вход", 2},
                              {"логин", "пользователь-" + n, 0},
                              {"пароль", "не-секрет-" + n, 1}},
                             "заметка к разделу " + n + "\r\n",
                             false});
        }
        karts.push_back({0,
                         static_cast<std::int32_t>(karts.size() + 1),
                         "Последний",
                         {{"пин", shortValue, 1}},
                         "",
                         false});
        WriteDatabaseFile(DefaultDbPath(), karts, password);
    }

    LockProbe Probe(const QStringList& options = {}) {
        return LockProbe(ExeDir(), QString::fromStdString(password), options, sessionBus.Address(),
                         systemBus.Address(), DataHome());
    }

    std::vector<std::pair<std::string, QByteArray>> Secrets() const {
        std::vector<std::pair<std::string, QByteArray>> patterns;
        for (const auto& [what, text] :
             {std::pair{"the password", password}, std::pair{"the hidden value", hidden},
              std::pair{"the visible value", visible}, std::pair{"the note line", noteLine},
              std::pair{"the short value", shortValue}}) {
            patterns.push_back({std::string(what) + " (UTF-8)", QByteArray::fromStdString(text)});
            patterns.push_back({std::string(what) + " (UTF-16)", Utf16(text)});
        }
        return patterns;
    }

    // Where the scan finds the secrets once the lock's second scrub is done, a line each.
    std::string SecretsLeftAfterTheLock(const LockProbe& probe) const {
        QTest::qWait(1000);  // the second scrub
        std::string found;
        for (const std::string& where : FoundIn(probe.Pid(), Secrets()))
            found += where + "\n";
        return found;
    }

    PrivateBus sessionBus{QStringLiteral("probe-session")};
    PrivateBus systemBus{QStringLiteral("probe-system")};
    // Short enough for a string to keep it in place of a pointer, long enough to be unique.
    static constexpr int kShortValueSize = 11;
    std::string password, hidden, visible, noteLine, shortValue;
};

// The screen saver coming on, told over the session bus, locks the window; nothing of the
// database is left in the process's memory, in either encoding.
TEST_F(LockProbeTest, AScreenSaverSignalLocksAndNothingSecretStaysInMemory) {
    LockProbe probe = Probe();
    ASSERT_TRUE(probe.WaitFor("ready")) << probe.Errors().toStdString();

    // Before the lock the scan finds what the window holds: it can see them.
    const std::vector<std::string> before = FoundIn(probe.Pid(), Secrets());
    for (const char* held :
         {"the hidden value (UTF-8)", "the visible value (UTF-8)", "the visible value (UTF-16)",
          "the note line (UTF-8)", "the note line (UTF-16)", "the short value (UTF-8)"}) {
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& where) {
            return where.rfind(held, 0) == 0;
        })) << held;
    }

    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {true}));
    ASSERT_TRUE(probe.WaitFor("locked")) << probe.Errors().toStdString();
    EXPECT_EQ(SecretsLeftAfterTheLock(probe), "");
}

// The same for a database large enough to be read a piece at a time, with threads of its own
// digesting it and faulting in memory ahead of the work; the lock comes while the last of
// them may still run.
TEST_F(LockProbeTest, ALargeDatabaseLeavesNothingSecretEither) {
    WriteCards(40000);
    ASSERT_GE(std::filesystem::file_size(DefaultDbPath()), std::uintmax_t{8} << 20);
    LockProbe probe = Probe({QStringLiteral("--lock-by-key")});
    ASSERT_TRUE(probe.WaitFor("locked")) << probe.Errors().toStdString();
    EXPECT_EQ(SecretsLeftAfterTheLock(probe), "");
}

// The same after an edit, whose cards the recovery file's thread was given.
TEST_F(LockProbeTest, AfterAnEditNothingSecretStaysInMemoryEither) {
    LockProbe probe = Probe({QStringLiteral("--edit"), QStringLiteral("--lock-by-key")});
    ASSERT_TRUE(probe.WaitFor("locked")) << probe.Errors().toStdString();
    EXPECT_EQ(SecretsLeftAfterTheLock(probe), "");
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), password)->size(), 3u) << "saved by the lock";
}

// logind locking the session, or making another one active, locks the window: the probe
// asks logind for its session on the system bus, and the signals come from that session.
TEST_F(LockProbeTest, LogindLockingOrSwitchingTheUserLocks) {
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "user switched" : "session locked");
        FakeLogind logind(systemBus.Connection(),
                          QStringLiteral("/org/freedesktop/login1/session/c2"));
        ASSERT_TRUE(logind.Registered());
        LockProbe probe = Probe();
        ASSERT_TRUE(probe.WaitFor("ready")) << probe.Errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return logind.SessionsAsked() == 1; }, 10000));
        QTest::qWait(100);  // the probe's watch of the session's signals in place
        if (switched) {
            logind.active = false;
            ASSERT_TRUE(logind.EmitActiveChanged(/*told=*/true));
        } else {
            ASSERT_TRUE(logind.EmitLock());
        }
        ASSERT_TRUE(probe.WaitFor("locked")) << probe.Errors().toStdString();
    }
}

// A signal while locked ends the program quietly: nothing to save, no box.
TEST_F(LockProbeTest, ASignalWhileLockedEndsQuietly) {
    LockProbe probe = Probe({QStringLiteral("--lock-by-key")});
    ASSERT_TRUE(probe.WaitFor("locked")) << probe.Errors().toStdString();
    const std::string database = ReadBytes(DefaultDbPath());
    ::kill(probe.Pid(), SIGTERM);
    ASSERT_TRUE(probe.Process().waitForFinished(30000));
    EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_TRUE(probe.Output().contains("boxes 0")) << probe.Output().toStdString();
    EXPECT_FALSE(probe.Errors().contains("Kelvane:"));
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
}

}  // namespace
