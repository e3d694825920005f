#include "toolkit/desktop_lock_watch.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <vector>

#include "tests/support/fake_logind.h"
#include "tests/support/private_bus.h"
#include "tests/support/gui_helpers.h"

namespace {

const QString kSession = QStringLiteral("/org/freedesktop/login1/session/_31");

// Two buses of the test's own stand for the desktop's session bus and the system bus, and
// logind is played on the second.
class DesktopLockWatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sessionBus.Started());
        ASSERT_TRUE(systemBus.Started());
        ASSERT_TRUE(logind.Registered());
    }

    std::unique_ptr<kt::DesktopLockWatch> Watch() {
        auto watch = std::make_unique<kt::DesktopLockWatch>(
            [this](kt::DesktopLock lock) { locks.push_back(lock); },
            sessionBus.Connect(QStringLiteral("watch-session")),
            systemBus.Connect(QStringLiteral("watch-system")));
        EXPECT_TRUE(kt_test::WaitFor([&] { return !watch->SessionPath().isEmpty(); }));
        EXPECT_EQ(watch->SessionPath(), kSession);
        return watch;
    }

    bool LocksBecome(std::vector<kt::DesktopLock> expected) {
        return kt_test::WaitFor([&] { return locks == expected; });
    }

    PrivateBus sessionBus{QStringLiteral("test-session")};
    PrivateBus systemBus{QStringLiteral("test-system")};
    FakeLogind logind{systemBus.Connection(), kSession};
    std::vector<kt::DesktopLock> locks;
};

TEST_F(DesktopLockWatchTest, ScreenSaversComingOnLock) {
    const auto watch = Watch();
    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {false}));
    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {true}));
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kScreenLocked}));
    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/org/gnome/ScreenSaver"),
                                QStringLiteral("org.gnome.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {true}));
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kScreenLocked, kt::DesktopLock::kScreenLocked}));
    // Turning off locks nothing: the screen saver going away is the user coming back.
    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/org/gnome/ScreenSaver"),
                                QStringLiteral("org.gnome.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {false}));
    QTest::qWait(200);  // time for a wrong delivery
    EXPECT_EQ(locks.size(), 2u);
}

TEST_F(DesktopLockWatchTest, LogindLockingOrLeavingTheSessionLocks) {
    const auto watch = Watch();
    ASSERT_TRUE(logind.EmitLock());
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kSessionLocked}));

    ASSERT_TRUE(logind.EmitActiveChanged(/*told=*/true));  // still active
    logind.active = false;
    ASSERT_TRUE(logind.EmitActiveChanged(/*told=*/true));
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kSessionLocked, kt::DesktopLock::kUserSwitched}));
    // Only told that it changed: the watch asks.
    ASSERT_TRUE(logind.EmitActiveChanged(/*told=*/false));
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kSessionLocked, kt::DesktopLock::kUserSwitched,
                             kt::DesktopLock::kUserSwitched}));
}

// Another session's signals, and a Lock sent by someone who is not logind, lock nothing.
TEST_F(DesktopLockWatchTest, OnlyLogindAndOnlyTheProgramsSession) {
    const auto watch = Watch();
    ASSERT_TRUE(systemBus.Connection().send(QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1/session/_32"),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"))));
    const QDBusConnection stranger = systemBus.Connect(QStringLiteral("stranger"));
    QDBusMessage forged = QDBusMessage::createSignal(
        kSession, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    ASSERT_TRUE(stranger.send(forged));
    ASSERT_TRUE(sessionBus.Emit(QStringLiteral("/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("ActiveChanged"), {true}));
    EXPECT_TRUE(LocksBecome({kt::DesktopLock::kScreenLocked}));
    QTest::qWait(200);  // time for a wrong delivery
    EXPECT_EQ(locks, std::vector{kt::DesktopLock::kScreenLocked});
}

// Without buses (no desktop, no logind) there is nothing to watch, and nothing fails.
TEST(DesktopLockWatch, WithoutBusesWatchesNothing) {
    const kt::DesktopLockWatch watch([](kt::DesktopLock) { FAIL(); },
                                     QDBusConnection(QStringLiteral("none")),
                                     QDBusConnection(QStringLiteral("none either")));
    EXPECT_TRUE(watch.SessionPath().isEmpty());
}

}  // namespace
