// A small stand-in for the class library's application object: each DLL and
// dialog program of the kit has exactly one object derived from CWinApp,
// constructed with the module's other static objects and driven from DllMain
// or WinMain.
#pragma once

#include <windows.h>

class CWinApp;

// A command (WM_COMMAND id) that the application object handles.
struct AppCommandEntry {
  UINT id;
  void (CWinApp::*handler)();
};

struct AppMessageMap {
  const AppMessageMap* base;  // the base class's map, or null
  int entryCount;             // entries below
  const AppCommandEntry* entries = nullptr;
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
  // The window that owns the application's message boxes and its dialogs
  // that have no parent of their own: the active window unless the
  // application names one.
  virtual HWND MessageOwner() const;

  // Runs the handler of a command from the application's message map (its
  // own entries first, then its bases'). False when no map has the command.
  bool OnCmdMsg(UINT id);
  // ID_HELP: opens the program's help file (its path with ".hlp").
  void OnHelp();

  static CWinApp* Current() { return s_current; }

  // Called from DllMain (Common/DllMain.cpp) with its arguments: attach sets
  // the module, names the application and runs InitInstance; detach runs
  // ExitInstance. Returns FALSE when InitInstance refuses the load.
  static BOOL RunDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
  // True from the start of a detach by FreeLibrary (DllMain's reserved
  // argument null) on: the host goes on without the library, which must give
  // back what it holds. False at the end of the process, when nothing needs
  // freeing, and in programs.
  static bool UnloadingByFreeLibrary();
  // Called from WinMain: attaches the program's module, runs InitInstance
  // (which runs the program's window) and returns ExitInstance's code.
  static int RunProgram(HINSTANCE instance);

 protected:
  static const AppMessageMap s_baseMessageMap;

 private:
  void Attach(HINSTANCE instance);

  char m_appName[MAX_PATH] = {};
  HINSTANCE m_instance = nullptr;
  static CWinApp* s_current;
};
