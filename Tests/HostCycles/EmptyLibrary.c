/* A DLL with nothing in it but its entry point: loading and unloading it
 * shows what the system keeps per cycle for any DLL. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
