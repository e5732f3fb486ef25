/*
 * Turns camera error codes into text, from the error table or as hex for unknown codes, and writes
 * the thread's last system error into a board's dump while keeping its value. T61R205_ErrMsg shows
 * the text in a message box unless the code is 0.
 */
#include "Diagnostics/ErrorText.h"

#include <windows.h>

#include <cstring>

#include "Driver/BoardTable.h"
#include "Diagnostics/ErrorTable.h"
#include "Diagnostics/IoDump.h"
#include "QDR2719.h"
#include "WinApp.h"

namespace {

// lstrcpynA copies at most 255 characters plus the terminator, so a known text needs a 256-byte
// buffer.
constexpr size_t kErrTextBuffer = 256;

}  // namespace

const char* CameraErrorText(int code) {
  for (const camera_errors::TextEntry& e : camera_errors::kTexts)
    if (e.code == static_cast<unsigned>(code)) return e.text;
  return nullptr;
}

const char* LastErrorLogText(const char* systemText) {
  static const char kCrcText[] = "Data error (cyclic redundancy check)";
  // Only the prefix is compared, so a system text with trailing punctuation or a line end still
  // matches.
  return std::strncmp(systemText, kCrcText, sizeof kCrcText - 1) == 0 ? "Endpoint Error" : systemText;
}

void LogLastError(int board) {
  DWORD error = GetLastError();
  if (error == 0) return;
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr);
  if (n != 0 && text != nullptr && iodump::g_state.enabled != 0) {
    const char* message = LastErrorLogText(text);
    if (!BoardAbove3(board)) {
      iodump::Write(board, message);
      iodump::Write(board, "\n");
    }
  }
  if (text != nullptr) LocalFree(text);
  SetLastError(error);
}

extern "C" {

int T61R205_GetErrText(int code, char* text) {
  if (text == nullptr) return 0;
  if (const char* known = CameraErrorText(code)) {
    lstrcpynA(text, known, kErrTextBuffer);
    return 0;
  }
  // Known codes return 0 and unknown ones return the length: 0x1234 gives "T61R205:Error(1234)"
  // and 19.
  return wsprintfA(text, "T61R205:Error(%04X)", static_cast<unsigned>(code));
}

int T61R205_ErrMsg(int code) {
  char text[512];
  int result = T61R205_GetErrText(code, text);
  if (code == 0) return result;
  CWinApp* app = CWinApp::Current();
  if (app != nullptr) return app->ShowMessage(text, MB_ICONERROR | MB_OK);
  return MessageBoxA(nullptr, text, nullptr, MB_ICONERROR | MB_OK);
}

}  // extern "C"
