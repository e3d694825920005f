/*
 * Checks a watch that calls back once after an interval without key or mouse input. Real time and
 * real Qt events are used, so each wait must stay clearly shorter or longer than the interval.
 * Input restarts a wait in progress, but after the callback it takes Resume() to begin another.
 */
#include "toolkit/idle_watch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "tests/support/gui_helpers.h"

namespace {

using std::chrono::milliseconds;

TEST(IdleWatch, FiresOnceAfterTheIntervalWithoutInput) {
    QLineEdit window;
    kt_test::ShowActive(window);
    int idle = 0;
    kt::IdleWatch watch([&] { ++idle; });
    watch.SetInterval(milliseconds(300));

    // Keys and mouse moves, each well within the interval, keep starting the wait afresh.
    QElapsedTimer busy;
    busy.start();
    // 900 ms is three intervals of 300, while the pauses between inputs are about 30 ms, so a
    // watch that missed the input would fire here.
    while (busy.elapsed() < 900) {
        QTest::keyClick(&window, Qt::Key_A);
        QTest::qWait(30);
        // The x coordinate changes with the clock, from 5 to 24, so that the pointer really moves.
        QTest::mouseMove(&window, QPoint(5 + static_cast<int>(busy.elapsed() % 20), 5));
        QTest::qWait(30);
    }
    EXPECT_EQ(idle, 0);
    EXPECT_TRUE(kt_test::WaitFor([&] { return idle == 1; }));
    QTest::qWait(400);
    EXPECT_EQ(idle, 1) << "once, until input or a new interval starts it again";

    QTest::keyClick(&window, Qt::Key_B);  // the wait is over: input does not start it again
    QTest::qWait(400);
    EXPECT_EQ(idle, 1);
    watch.Resume();
    EXPECT_TRUE(kt_test::WaitFor([&] { return idle == 2; }));
}

TEST(IdleWatch, NeverAndPausedWatchNothing) {
    int idle = 0;
    kt::IdleWatch watch([&] { ++idle; });
    // An interval of zero means no watching at all.
    watch.SetInterval(milliseconds(0));
    QTest::qWait(150);
    watch.SetInterval(milliseconds(50));
    watch.Pause();
    // Three times the interval of 50 ms passes while paused; Resume() then uses that same
    // interval.
    QTest::qWait(150);
    EXPECT_EQ(idle, 0);
    watch.Resume();
    EXPECT_TRUE(kt_test::WaitFor([&] { return idle == 1; }));
    EXPECT_EQ(watch.Interval(), milliseconds(50));
}

}  // namespace
