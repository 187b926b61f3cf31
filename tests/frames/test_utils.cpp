// The small utilities: time formatting and the event-serving wait.

#include "frames/uUtils.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <ctime>

namespace {

// Tests FormatMs, which fills a text pattern with the parts of a millisecond count, and Delay,
// which waits while serving the Qt event loop. main creates the QCoreApplication that Delay, the
// posted calls and the timers need.
struct FormatCase {
  std::int64_t ms;
  const char* pattern;
  const char* text;
};

class FormatMsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatMsTest, FillsThePattern) { EXPECT_EQ(FormatMs(GetParam().ms, GetParam().pattern), GetParam().text); }

// A negative count gives zeros, and 90000000 ms (25 h) shows hours modulo 24. "MS" gives two
// digits where "ms" gives three. 864000000 × 12 ms is 120 days, and the day field widens to "120".
INSTANTIATE_TEST_SUITE_P(Values, FormatMsTest,
                         ::testing::Values(FormatCase{-5, "hh:mm:ss", "00:00:00"},
                                           FormatCase{3723000, "hh:mm:ss", "01:02:03"},
                                           FormatCase{90061001, "dd hh:mm:ss", "01 01:01:01"},
                                           FormatCase{90000000, "hh:mm:ss", "01:00:00"},  // hours mod 24
                                           FormatCase{1005, "HH:MM:SS.MS", "00:00:01.05"},
                                           FormatCase{123, "ss.ms", "00.123"},
                                           FormatCase{864000000LL * 12, "dd", "120"}));

// Ten ticks at 50 ms would fit in 500 ms; five or more shows that timers fire during the wait.
// Less than 150 ms of CPU time over it shows that it sleeps rather than loops.
TEST(DelayTest, ServesEventsAndReturnsAfterTheTimeWithoutSpinning) {
  bool posted = false;
  int ticks = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { posted = true; }, Qt::QueuedConnection);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);

  QElapsedTimer wall;
  wall.start();
  const std::clock_t cpu = std::clock();
  Delay(500);
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;

  EXPECT_TRUE(posted);
  EXPECT_GE(ticks, 5);
  EXPECT_GE(wall.elapsed(), 500);
  EXPECT_LT(wall.elapsed(), 1500);
  EXPECT_LT(cpuMs, 150.0) << "the wait must not spin";

  wall.restart();
  // A zero wait returns at once.
  Delay(0);
  EXPECT_LT(wall.elapsed(), 200);
}

TEST(DelayTest, TheWaitCountsFromTheCallWhilePostedWorkRuns) {
  // A start request posted just before the wait takes part of it; the wait does not grow by it.
  QMetaObject::invokeMethod(
      qApp, [] { QThread::msleep(300); }, Qt::QueuedConnection);
  QElapsedTimer wall;
  wall.start();
  Delay(500);
  EXPECT_GE(wall.elapsed(), 500);
  EXPECT_LT(wall.elapsed(), 700);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
