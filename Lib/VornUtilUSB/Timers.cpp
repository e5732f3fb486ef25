// The stopwatch of the process and busy waits, by the C runtime's wall clock
// and by the processor's time-stamp counter.
#include <sys/timeb.h>
#include <x86intrin.h>

#include "TimerMath.h"
#include "UtilInternal.h"

namespace vornutil {
namespace {

// A wall-clock time as _ftime64 reports it: whole seconds and a millisecond part.
struct WallTime {
  int64_t seconds;
  unsigned short ms;
};

WallTime g_wallStart = {};
WallTime g_wallStop = {};
uint64_t g_counterStart = 0;
// Stays 0 until CalibrateTsc runs; every counter-based read or wait does nothing while it gives 0
// ticks per microsecond.
uint64_t g_tscTicksPerMs = 0;

WallTime WallNow() {
  __timeb64 now = {};
  _ftime64(&now);
  return {now.time, now.millitm};
}

// Millisecond resolution; Timer compares these values to end its wait.
double WallSeconds() {
  const WallTime now = WallNow();
  return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

uint64_t Counter() { return __rdtsc(); }

// Spins until `us` microseconds have passed by the counter; at once while
// the counter is not calibrated.
void SpinMicroseconds(uint64_t us) {
  // Below 1000 ticks per millisecond, the integer ticks per microsecond is 0, which counts as not
  // calibrated.
  if (g_tscTicksPerMs / 1000 == 0) return;
  const uint64_t start = Counter();
  while (CounterMicroseconds(start, Counter(), g_tscTicksPerMs) < us) {
  }
}

}  // namespace

// Five samples, each spanning at least 200 ms of GetTickCount, take about one second in all.
void CalibrateTsc() {
  uint64_t samples[kTscSamples];
  for (uint64_t& sample : samples) {
    const uint64_t c0 = Counter();
    const DWORD g0 = GetTickCount();
    DWORD g = g0;
    while (g - g0 < 200) g = GetTickCount();
    const uint64_t c1 = Counter();
    sample = (c1 - c0) / (g - g0);
  }
  // Drops one largest and one smallest sample, so a single disturbed sample does not skew the
  // rate.
  g_tscTicksPerMs = CombineTscSamples(samples);
}

}  // namespace vornutil

using namespace vornutil;

extern "C" void Vstart_timer(void) {
  if (!Initialised()) return;
  g_wallStart = WallNow();
  g_counterStart = Counter();
}

// The start is kept, so repeated reads all measure from the last Vstart_timer.
extern "C" void Vread_timer(int* ms) {
  if (!Initialised()) return;
  g_wallStop = WallNow();
  if (ms != nullptr) *ms = WallClockMs(g_wallStart.seconds, g_wallStart.ms, g_wallStop.seconds, g_wallStop.ms);
}

extern "C" void Vread_Utimer(int* us) {
  if (!Initialised()) return;
  const uint64_t now = Counter();
  if (us != nullptr && g_tscTicksPerMs / 1000 != 0) {
    *us = static_cast<int>(static_cast<uint32_t>(CounterMicroseconds(g_counterStart, now, g_tscTicksPerMs)));
  }
}

extern "C" void Timer(int seconds) {
  if (!Initialised() || seconds <= 0) return;
  const double end = seconds + WallSeconds();
  while (end > WallSeconds()) {
  }
}

extern "C" void Mtimer(int ms) {
  if (!Initialised() || g_tscTicksPerMs / 1000 == 0) return;
  // Each pass waits 1000 microseconds; an ms of 0 or below runs no pass.
  for (int i = 0; i < ms; ++i) SpinMicroseconds(1000);
}

extern "C" void Utimer(int us) {
  if (!Initialised() || us <= 0) return;
  SpinMicroseconds(static_cast<uint64_t>(us));
}
