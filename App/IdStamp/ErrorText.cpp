// The writer's error texts: the camera's table with the writer's own
// differences.
#include <windows.h>

#include <cstdio>

#include "DeviceAccess.h"
#include "Diagnostics/ErrorTable.h"
#include "WinApp.h"

namespace idstamp {

namespace {

constexpr size_t kShowBuffer = 500;

// Codes whose text differs in the writer's copy; a null text leaves the code
// without a text.
constexpr camera_errors::TextEntry kOwnTexts[] = {
    {22, "Anchor download error"},
    {98, "Event2 Connect Err"},
    {101, nullptr},
    {102, nullptr},
    {103, nullptr},
    {104, nullptr},
    {105, nullptr},
    {261, nullptr},
    {768, nullptr},
    {769, nullptr},
    {770, nullptr},
};

const char* TableText(unsigned code) {
  for (const camera_errors::TextEntry& e : kOwnTexts)
    if (e.code == code) return e.text;
  for (const camera_errors::TextEntry& e : camera_errors::kTexts)
    if (e.code == code) return e.text;
  return nullptr;
}

}  // namespace

void ErrorText(int code, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  if (const char* known = TableText(static_cast<unsigned>(code))) {
    lstrcpynA(text, known, static_cast<int>(size));
    return;
  }
  std::snprintf(text, size, "T61R205:Error(%04X)", static_cast<unsigned>(code));
}

void ShowErrorText(int code) {
  char text[kShowBuffer];
  ErrorText(code, text, sizeof text);
  if (code == ERR_NORMAL_END) return;
  if (CWinApp* app = CWinApp::Current()) {
    app->ShowMessage(text, MB_ICONERROR | MB_OK);
    return;
  }
  MessageBoxA(nullptr, text, nullptr, MB_ICONERROR | MB_OK);
}

}  // namespace idstamp
