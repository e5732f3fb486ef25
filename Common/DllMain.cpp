// The entry point of each DLL of the kit: it drives the DLL's application
// object.
#include <windows.h>

#include "WinApp.h"

// Thread attach and detach calls are not switched off: DisableThreadLibraryCalls
// refuses a DLL with a TLS directory, which the runtime gives every DLL of the
// kit. RunDllMain ignores them.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return CWinApp::RunDllMain(instance, reason, reserved);
}
