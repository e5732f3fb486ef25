/*
 * Entry point that stops per-thread notifications and forwards every call to kit::RunDllMain.
 */
#include <windows.h>

#include "WinApp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return kit::RunDllMain(instance, reason);
}
