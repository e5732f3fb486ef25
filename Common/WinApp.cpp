#include "WinApp.h"

#include <cstring>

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
  HWND owner = GetActiveWindow();
  return ::MessageBoxA(owner, text, m_appName, type);
}

BOOL CWinApp::RunDllMain(HINSTANCE instance, DWORD reason) {
  CWinApp* app = s_current;
  if (app == nullptr) return TRUE;
  if (reason == DLL_PROCESS_ATTACH) {
    app->m_instance = instance;
    if (app->m_appName[0] == '\0') {
      // No name of its own: use the module's file name without its extension.
      char path[MAX_PATH] = {};
      DWORD n = GetModuleFileNameA(instance, path, sizeof path);
      if (n > 0 && n < sizeof path) {
        const char* base = std::strrchr(path, '\\');
        base = base ? base + 1 : path;
        lstrcpynA(app->m_appName, base, sizeof app->m_appName);
        char* dot = std::strrchr(app->m_appName, '.');
        if (dot) *dot = '\0';
      }
    }
    return app->InitInstance();
  }
  if (reason == DLL_PROCESS_DETACH) app->ExitInstance();
  return TRUE;
}
