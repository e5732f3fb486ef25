// Helpers of the benchmark programs that run under Wine: the program's own
// folder, the performance counter, timed runs and their median.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Folder of the running program, without a trailing backslash.
inline std::string ModuleDir() {
  char path[MAX_PATH * 2] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path);
  return s.substr(0, s.find_last_of('\\'));
}

// Loads a DLL from beside the program; says so and gives null when it is not there.
inline HMODULE LoadBeside(const char* name) {
  HMODULE dll = LoadLibraryA((ModuleDir() + "\\" + name).c_str());
  if (!dll) std::printf("%s not found beside the program\n", name);
  return dll;
}

// The repetition count of the command line, or `fallback` without one; at least 1.
inline int Repetitions(int argc, char** argv, int fallback) {
  return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

// The performance counter now, and its ticks per second.
inline LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

inline LONGLONG TicksPerSecond() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// Seconds that one call of f takes.
inline double Seconds(const std::function<void()>& f) {
  const LONGLONG a = Now();
  f();
  const LONGLONG b = Now();
  return static_cast<double>(b - a) / static_cast<double>(TicksPerSecond());
}

// The value below which `percent` of the values lie (the upper middle one for
// 50); 0 for no values.
inline double Percentile(std::vector<double> v, int percent) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(percent) / 100)];
}

inline double Median(std::vector<double> v) { return Percentile(std::move(v), 50); }

// Median milliseconds of `reps` timed runs of op, after 3 untimed ones;
// prepare and finish run untimed around each.
inline double TimeMs(int reps, const std::function<void()>& prepare, const std::function<void()>& op,
                     const std::function<void()>& finish) {
  std::vector<double> t;
  for (int i = 0; i < reps + 3; ++i) {
    prepare();
    const double seconds = Seconds(op);
    finish();
    if (i >= 3) t.push_back(1000.0 * seconds);
  }
  return Median(std::move(t));
}

inline double TimeMs(int reps, const std::function<void()>& op) {
  return TimeMs(
      reps, [] {}, op, [] {});
}

}  // namespace bench
