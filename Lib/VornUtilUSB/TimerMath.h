// The arithmetic of the timers, free of clocks so that it can be checked on
// its own.
#pragma once

#include <cstdint>

namespace vornutil {

constexpr int kTscSamples = 5;

// Counter ticks per millisecond from the calibration samples: the first
// sample holding the largest value and, among the other four, the first
// holding the smallest are dropped; the remaining three are averaged.
inline uint64_t CombineTscSamples(const uint64_t (&samples)[kTscSamples]) {
  int largest = 0;
  for (int i = 1; i < kTscSamples; ++i) {
    if (samples[i] > samples[largest]) largest = i;
  }
  int smallest = largest == 0 ? 1 : 0;
  for (int i = 0; i < kTscSamples; ++i) {
    if (i != largest && samples[i] < samples[smallest]) smallest = i;
  }
  uint64_t sum = 0;
  for (int i = 0; i < kTscSamples; ++i) {
    if (i != largest && i != smallest) sum += samples[i];
  }
  return sum / 3;
}

// Milliseconds between two wall-clock times, in 32-bit arithmetic on the low
// 32 bits of the second counts: it wraps for intervals beyond about 24 days.
inline int WallClockMs(int64_t startSeconds, unsigned startMs, int64_t stopSeconds, unsigned stopMs) {
  const uint32_t seconds = static_cast<uint32_t>(stopSeconds) - static_cast<uint32_t>(startSeconds);
  return static_cast<int>(seconds * 1000u - startMs + stopMs);
}

// Whole microseconds between two counter values; 0 ticks per microsecond
// (not calibrated) counts nothing.
inline uint64_t CounterMicroseconds(uint64_t from, uint64_t to, uint64_t ticksPerMs) {
  const uint64_t ticksPerUs = ticksPerMs / 1000;
  return ticksPerUs == 0 ? 0 : (to - from) / ticksPerUs;
}

}  // namespace vornutil
