// A small stand-in for the class library's application object: each DLL of the
// kit has exactly one object derived from CWinApp, constructed with the DLL's
// other static objects and driven from DllMain.
#pragma once

#include <windows.h>

struct AppMessageMap {
  const AppMessageMap* base;  // the base class's map, or null
  int entryCount;             // the kit's maps have no entries
};

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  virtual const AppMessageMap* GetMessageMap() const;
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // Name shown as the caption of the application's message boxes: the name
  // given at construction, or else the module's file name without extension.
  const char* AppName() const { return m_appName; }
  HINSTANCE Instance() const { return m_instance; }
  int ShowMessage(const char* text, UINT type) const;

  static CWinApp* Current() { return s_current; }

  // Called from DllMain: attach sets the module, names the application and
  // runs InitInstance; detach runs ExitInstance. Returns FALSE when
  // InitInstance refuses the load.
  static BOOL RunDllMain(HINSTANCE instance, DWORD reason);

 protected:
  static const AppMessageMap s_baseMessageMap;

 private:
  char m_appName[MAX_PATH] = {};
  HINSTANCE m_instance = nullptr;
  static CWinApp* s_current;
};

namespace kit {
inline BOOL RunDllMain(HINSTANCE instance, DWORD reason) { return CWinApp::RunDllMain(instance, reason); }
}  // namespace kit
