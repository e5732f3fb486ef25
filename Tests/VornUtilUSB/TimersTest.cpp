// The stopwatch and the waits: what they measure and that they wait at least
// as long as asked, within generous bounds (the machine is shared), and the
// arithmetic behind them on its own.
#include <climits>

#include "TimerMath.h"
#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

struct SampleCase {
  uint64_t samples[vornutil::kTscSamples];
  uint64_t expected;
};

TEST(TimerMath, CalibrationDropsTheFirstLargestAndFirstSmallestSample) {
  const SampleCase cases[] = {
      {{100, 104, 97, 102, 104}, 102},  // the first 104 and the 97 go
      {{50, 50, 50, 50, 50}, 50},
      {{1, 2, 3, 4, 5}, 3},
      {{5, 1, 5, 1, 3}, 3},  // 5 and 1 of the first two go: (5 + 1 + 3) / 3
      {{7, 7, 7, 7, 1}, 7},
      {{10, 10, 11, 9, 9}, 9},  // (10 + 10 + 9) / 3, rounded down
  };
  for (const SampleCase& c : cases) EXPECT_EQ(vornutil::CombineTscSamples(c.samples), c.expected) << c.samples[0];
}

TEST(TimerMath, WallClockMilliseconds) {
  EXPECT_EQ(vornutil::WallClockMs(10, 950, 11, 20), 70);
  EXPECT_EQ(vornutil::WallClockMs(10, 20, 10, 20), 0);
  EXPECT_EQ(vornutil::WallClockMs(0, 0, 0, 999), 999);
  // From a zero start (no Vstart_timer): the seconds since 1970, cut to 32 bits.
  EXPECT_EQ(vornutil::WallClockMs(0, 0, 2147483, 647), INT_MAX);
  EXPECT_EQ(vornutil::WallClockMs(0, 0, 2147483, 648), INT_MIN) << "wraps after about 24 days";
}

TEST(TimerMath, CounterMicroseconds) {
  EXPECT_EQ(vornutil::CounterMicroseconds(1000, 31000, 3000000), 10u);
  EXPECT_EQ(vornutil::CounterMicroseconds(1000, 31000, 3000999), 10u) << "whole ticks per microsecond";
  EXPECT_EQ(vornutil::CounterMicroseconds(0, 5000, 999), 0u) << "uncalibrated";
}

class Timers : public UtilTest {
 protected:
  static double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
  }
  // Microseconds the counter stopwatch reads after `wait` runs.
  static int Measured(void (*wait)(int), int amount) {
    Vstart_timer();
    wait(amount);
    int us = -1;
    Vread_Utimer(&us);
    return us;
  }
};

TEST_F(Timers, WaitsLastAtLeastWhatTheyAskByTheCounter) {
  const double start = Seconds();
  EXPECT_GE(Measured(Mtimer, 3), 3000);
  EXPECT_GE(Measured(Utimer, 500), 500);
  EXPECT_GE(Measured(Utimer, 20000), 20000);
  const double elapsed = Seconds() - start;
  EXPECT_GT(elapsed, 0.015) << "about 23.5 ms by the performance counter";
  EXPECT_LT(elapsed, 10.0);
}

TEST_F(Timers, NothingAndLessThanNothingReturnAtOnce) {
  const double start = Seconds();
  for (int n : {0, -1, INT_MIN}) {
    Mtimer(n);
    Utimer(n);
    Timer(n);
  }
  EXPECT_LT(Seconds() - start, 0.5);
}

TEST_F(Timers, SecondsByTheWallClock) {
  const double start = Seconds();
  Timer(1);
  const double elapsed = Seconds() - start;
  EXPECT_GT(elapsed, 0.99);
  EXPECT_LT(elapsed, 10.0);
}

TEST_F(Timers, StopwatchReadsBothClocks) {
  Vstart_timer();
  Sleep(100);
  int ms = -1, us = -1;
  Vread_timer(&ms);
  Vread_Utimer(&us);
  EXPECT_GE(ms, 90);
  EXPECT_LT(ms, 10000);
  EXPECT_GE(us, 80000);
  EXPECT_LT(us, 10000000);
  Vread_timer(nullptr);
  Vread_Utimer(nullptr);
  // The start stays: a later read measures from it too.
  Sleep(20);
  int later = -1;
  Vread_timer(&later);
  EXPECT_GE(later, ms + 15);
}

}  // namespace
