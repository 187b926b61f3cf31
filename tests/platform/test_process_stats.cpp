// A process's CPU time and memory from its /proc stat entry.

#include "platform/uProcessStats.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <unistd.h>
#include <chrono>

namespace {

// "a (b) c))" still parses, so the name must run to the last ')' and the fields be counted after
// it. A missing ')', a line that ends too early or a non-number among the counted fields gives no
// result.
TEST(ProcessStats, FieldsAreReadAfterTheCommandNameWhateverItHolds) {
  // 100 ticks a second, 4 KiB pages: utime 250 + stime 50 ticks, rss 1000 pages.
  const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 250 50 0 0 20 0 12 0 99 123456 1000 18446744073709551615\n";
  const struct {
    const char* name;
    QByteArray stat;
    bool read;
  } cases[] = {
      {"plain", "4242 (QtWebEngineProc)" + tail, true},
      {"spaces and parentheses in the name", "4242 (a (b) c))" + tail, true},
      {"cut short", "4242 (x) S 1 2 3 4 5 6 7 8 9 10 250 50", false},
      {"no name", "4242 x S 1 2", false},
      {"not a number", "4242 (x) S 1 2 3 4 5 6 7 8 9 10 2x0 50 0 0 20 0 12 0 99 123456 1000 1\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ticks per second and page size are passed in, so the expected values do not depend on this
    // machine: 300 ticks / 100 = 3.0 s, and 1000 pages × 4096 = 4096000 bytes.
    const auto stats = ParseProcessStat(c.stat, 100, 4096);
    ASSERT_EQ(stats.has_value(), c.read);
    if (!stats) continue;
    EXPECT_DOUBLE_EQ(stats->CpuSeconds, 3.0);
    EXPECT_EQ(stats->RssBytes, 1000 * 4096);
  }
}

TEST(ProcessStats, OwnProcessShowsItsWorkAndAGoneOneNothing) {
  const auto before = ReadProcessStats(::getpid());
  ASSERT_TRUE(before.has_value());
  // A running test program holds more than 1 MiB resident.
  EXPECT_GT(before->RssBytes, 1 << 20);
  // Some CPU time, so the count must grow.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // volatile keeps the loop from being optimised away, so it really burns CPU time.
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  EXPECT_GT(ReadProcessStats(::getpid())->CpuSeconds, before->CpuSeconds);
  // Pid 0 and a pid above any live one both give no result instead of an error.
  EXPECT_FALSE(ReadProcessStats(0).has_value());
  EXPECT_FALSE(ReadProcessStats(999999999).has_value());
}

}  // namespace
