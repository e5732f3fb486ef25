#include "Diagnostics/IoDump.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Driver/BoardTable.h"
#include "QDR2719.h"

namespace iodump {

State g_state = {0, kKindDebugger, 4};

namespace {

enum FileState { kNew = 0, kOpen = 1, kFailed = -1 };

constexpr size_t kPathChars = MAX_PATH + 1;

FileState g_fileState[kBoardCount];
char g_filePath[kBoardCount][kPathChars];

// Each thread's count of the mutes it holds lives in a TLS slot that the
// library takes when it is loaded and gives back when it is unloaded, so that
// a host that loads and unloads the library again and again does not run out
// of slots. Until the slot is taken, after it is given back, and when the
// process has no slot left, no thread is muted.
DWORD g_muteSlot = TLS_OUT_OF_INDEXES;

struct MuteSlotOwner {
  MuteSlotOwner() { g_muteSlot = TlsAlloc(); }
  ~MuteSlotOwner() {
    if (g_muteSlot == TLS_OUT_OF_INDEXES) return;
    TlsFree(g_muteSlot);
    g_muteSlot = TLS_OUT_OF_INDEXES;
  }
  MuteSlotOwner(const MuteSlotOwner&) = delete;
  MuteSlotOwner& operator=(const MuteSlotOwner&) = delete;
};
MuteSlotOwner g_muteSlotOwner;

// Level checks and mutes come between a failed driver call and the logging of
// its error text, and TlsGetValue sets the thread's last error (to 0 when it
// succeeds): the last error is put back.
intptr_t ThreadMutes() {
  if (g_muteSlot == TLS_OUT_OF_INDEXES) return 0;
  const DWORD lastError = GetLastError();
  const intptr_t mutes = reinterpret_cast<intptr_t>(TlsGetValue(g_muteSlot));
  SetLastError(lastError);
  return mutes;
}

void SetThreadMutes(intptr_t mutes) {
  if (g_muteSlot == TLS_OUT_OF_INDEXES) return;
  const DWORD lastError = GetLastError();
  TlsSetValue(g_muteSlot, reinterpret_cast<void*>(mutes));
  SetLastError(lastError);
}

// Builds "<folder of the host program>\Dump\IoDump<nn>.txt". Returns false,
// leaving an empty text, when the program's path or the result does not fit
// in MAX_PATH characters: a cut path would name some other file.
bool BuildDumpPath(int board, char* out) {
  out[0] = '\0';
  char module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return false;
  char* slash = std::strrchr(module, '\\');
  if (slash != nullptr) *slash = '\0';
  char path[2 * MAX_PATH];
  int len = std::snprintf(path, sizeof path, "%s\\Dump\\IoDump%02d.txt", module, board);
  if (len < 0 || len > MAX_PATH) return false;
  std::memcpy(out, path, static_cast<size_t>(len) + 1);
  return true;
}

bool AppendToFile(const char* path, const char* text) {
  FILE* f = std::fopen(path, "at");
  if (f == nullptr) return false;
  std::fputs(text, f);
  std::fclose(f);
  return true;
}

void WriteFile(int board, const char* text) {
  if (g_fileState[board] == kFailed) return;
  if (g_fileState[board] == kNew) {
    FILE* f = nullptr;
    if (BuildDumpPath(board, g_filePath[board])) f = std::fopen(g_filePath[board], "at");
    if (f == nullptr) {
      g_fileState[board] = kFailed;
      return;
    }
    g_fileState[board] = kOpen;
    std::time_t now = std::time(nullptr);
    const char* stamp = std::ctime(&now);
    std::fputs("------------------------------------------------------------------\n", f);
    std::fprintf(f, "%s\n", stamp != nullptr ? stamp : "\n");
    std::fclose(f);
  }
  AppendToFile(g_filePath[board], text);
}

}  // namespace

int ThreadLevel() { return ThreadMutes() > 0 ? 0 : g_state.level; }

Mute::Mute() { SetThreadMutes(ThreadMutes() + 1); }
Mute::~Mute() { SetThreadMutes(ThreadMutes() - 1); }

void Reset() {
  g_state = {0, kKindDebugger, 4};
  for (int b = 0; b < kBoardCount; ++b) {
    g_fileState[b] = kNew;
    g_filePath[b][0] = '\0';
  }
}

void Write(int board, const char* text) {
  if (g_state.enabled == 0 || BoardAbove3(board) || text == nullptr) return;
  // A failed driver call logs its line before its error text: writing the
  // line must leave the thread's last error as the driver set it.
  const DWORD lastError = GetLastError();
  if (g_state.kind == kKindDebugger) {
    OutputDebugStringA(text);
  } else if (g_state.kind == kKindFile) {
    WriteFile(board, text);
  }
  SetLastError(lastError);
}

void Printf(int board, const char* format, ...) {
  if (g_state.enabled == 0 || BoardAbove3(board)) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Write(board, text);
}

}  // namespace iodump

using iodump::g_state;

extern "C" {

void T61R205_SetIoDumpMode(const IoDumpMode* mode) {
  if (mode == nullptr) return;
  g_state.level = mode->level;
  g_state.kind = mode->kind;
  g_state.enabled = mode->level != 0 ? 1 : 0;
}

void T61R205_GetIoDumpMode(IoDumpMode* out) {
  if (out == nullptr) return;
  out->enabled = g_state.enabled;
  out->kind = g_state.kind;
  out->level = g_state.level;
}

int T61R205_GetDumpFname(int board, char* out) {
  if (out != nullptr) iodump::BuildDumpPath(board, out);
  return 0;
}

void T61R205_IoDumpString(int board, const char* text) { iodump::Write(board, text); }

void T61R205_IoDumpString2(const BoardHandle* handle, const char* text) {
  if (handle != nullptr) iodump::Write(handle->board, text);
}

void T61R205_IoDumpBuffer(int board, const unsigned char* data, unsigned int count) {
  if (g_state.enabled == 0 || BoardAbove3(board) || data == nullptr) return;
  for (unsigned int i = 0; i < count; i += 16) {
    char line[96];
    int len = std::snprintf(line, sizeof line, "%04X ", i);
    unsigned int end = count - i < 16 ? count : i + 16;
    for (unsigned int j = i; j < end; ++j) len += std::snprintf(line + len, sizeof line - len, "%02X ", data[j]);
    std::snprintf(line + len, sizeof line - len, "\n");
    iodump::Write(board, line);
  }
}

}  // extern "C"
