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

// The level the calling thread logs at: 0 while one of its commands mutes
// the dump, else the process-wide level.
int ThreadLevel();
inline bool LevelOn() { return ThreadLevel() != 0; }
inline bool DetailOn() { return ThreadLevel() >= 4; }

// Mutes the dump for the calling thread as long as it lives: that thread's
// transfers log as at level 0, while the process-wide level stays as the
// application set it, for every other thread and for a read-back. Mutes
// nest; the last one to go ends the thread's muting.
class Mute {
 public:
  Mute();
  ~Mute();
  Mute(const Mute&) = delete;
  Mute& operator=(const Mute&) = delete;
};

}  // namespace iodump
