// Diagnostic trace of the library's traffic with the driver: one file per
// board in a "Dump" folder beside the host program, or the debugger output.
#pragma once

namespace iodump {

constexpr int kKindFile = 0;
constexpr int kKindDebugger = 3;

// Process-wide switch, kind and level.
struct State {
  int enabled;
  int kind;
  int level;
};
extern State g_state;

// Puts the dump back to its state at load (off, debugger output, level 4,
// every board's file not yet opened).
void Reset();

// Writes text unchanged while the dump is enabled and the board is below 4.
void Write(int board, const char* text);
// Formats with the C library's printf rules (at most 1023 characters) and writes.
void Printf(int board, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline bool LevelOn() { return g_state.level != 0; }
inline bool DetailOn() { return g_state.level >= 4; }

// Lowers the level to 0 for its lifetime and restores the level it found.
class Mute {
 public:
  Mute() : saved_(g_state.level) { g_state.level = 0; }
  ~Mute() { g_state.level = saved_; }
  Mute(const Mute&) = delete;
  Mute& operator=(const Mute&) = delete;

 private:
  int saved_;
};

}  // namespace iodump
