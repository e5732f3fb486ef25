#include "WinApp.h"

#include <cstdlib>
#include <cstring>

namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (libstdc++).
void __freeres();
}  // namespace __gnu_cxx

namespace {

bool g_unloadingByFreeLibrary = false;

// The runtime linked into each DLL allocates its emergency exception pool
// (about 73 KB) when the DLL is loaded and never frees it: at an unload by
// FreeLibrary it is freed here, once nothing of the module can throw any
// more.
void FreeRuntimePoolAtUnload() {
  if (g_unloadingByFreeLibrary) __gnu_cxx::__freeres();
}

// mingw-w64's start-up code runs the initialisers of the .CRT$XC sections
// before the C++ static constructors, and, at DLL_PROCESS_DETACH, the
// module's atexit functions (the static destructors among them) after
// DllMain, last registered first: this one, registered before any static
// object is made, runs after every static destructor.
void RegisterRuntimePoolRelease() { std::atexit(FreeRuntimePoolAtUnload); }
__attribute__((section(".CRT$XCU"), used)) void (*g_registerRuntimePoolRelease)() = RegisterRuntimePoolRelease;

}  // namespace

CWinApp* CWinApp::s_current = nullptr;
const AppMessageMap CWinApp::s_baseMessageMap = {nullptr, 0};

CWinApp::CWinApp(const char* appName) {
  if (appName != nullptr) lstrcpynA(m_appName, appName, sizeof m_appName);
  s_current = this;
}

CWinApp::~CWinApp() {
  if (s_current == this) s_current = nullptr;
}

const AppMessageMap* CWinApp::GetMessageMap() const { return &s_baseMessageMap; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::ShowMessage(const char* text, UINT type) const {
  return ::MessageBoxA(MessageOwner(), text, m_appName, type);
}

HWND CWinApp::MessageOwner() const { return GetActiveWindow(); }

bool CWinApp::OnCmdMsg(UINT id) {
  for (const AppMessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (int i = 0; i < map->entryCount; ++i) {
      if (map->entries[i].id != id) continue;
      (this->*map->entries[i].handler)();
      return true;
    }
  }
  return false;
}

void CWinApp::OnHelp() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(m_instance, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  char* dot = std::strrchr(path, '.');
  if (dot == nullptr || static_cast<size_t>(dot - path) + 5 > sizeof path) return;
  lstrcpyA(dot, ".hlp");
  WinHelpA(GetActiveWindow(), path, HELP_FINDER, 0);
}

void CWinApp::Attach(HINSTANCE instance) {
  m_instance = instance;
  if (m_appName[0] != '\0') return;
  // No name of its own: use the module's file name without its extension.
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(instance, path, sizeof path);
  if (n > 0 && n < sizeof path) {
    const char* base = std::strrchr(path, '\\');
    base = base ? base + 1 : path;
    lstrcpynA(m_appName, base, sizeof m_appName);
    char* dot = std::strrchr(m_appName, '.');
    if (dot) *dot = '\0';
  }
}

BOOL CWinApp::RunDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) g_unloadingByFreeLibrary = reserved == nullptr;
  CWinApp* app = s_current;
  if (app == nullptr) return TRUE;
  if (reason == DLL_PROCESS_ATTACH) {
    app->Attach(instance);
    return app->InitInstance();
  }
  if (reason == DLL_PROCESS_DETACH) app->ExitInstance();
  return TRUE;
}

bool CWinApp::UnloadingByFreeLibrary() { return g_unloadingByFreeLibrary; }

int CWinApp::RunProgram(HINSTANCE instance) {
  CWinApp* app = s_current;
  if (app == nullptr) return 0;
  app->Attach(instance);
  app->InitInstance();
  return app->ExitInstance();
}
