// The library's application object, its initialised flag and line type, and
// VornUtil_Init, which sets up every part of the library.
#include "VornUtilApp.h"

#include "UtilInternal.h"

namespace vornutil {

int g_initialised = 0;
int g_lineType = 0;

int LineTypePenStyle() { return g_lineType == 2 || g_lineType == 3 ? PS_DOT : PS_SOLID; }
int LineTypePenWidth() { return g_lineType == 1 || g_lineType == 3 ? 2 : 1; }

}  // namespace vornutil

const AppMessageMap CVornUtilApp::s_messageMap = {&CWinApp::s_baseMessageMap, 0};

CVornUtilApp::CVornUtilApp() : CWinApp(nullptr) {}

CVornUtilApp::~CVornUtilApp() = default;

const AppMessageMap* CVornUtilApp::GetMessageMap() const { return &s_messageMap; }

BOOL CVornUtilApp::InitInstance() {
  CWinApp::InitInstance();
  return TRUE;
}

int CVornUtilApp::ExitInstance() {
  // The host goes on without the library: the figure lists go as with
  // VornUtil_Fini, which the host may not have called.
  if (UnloadingByFreeLibrary()) VornUtil_Fini();
  return CWinApp::ExitInstance();
}

namespace {
CVornUtilApp theApp;
}  // namespace

HINSTANCE vornutil::LibraryInstance() { return theApp.Instance(); }

extern "C" int VornUtil_Init(void) {
  using namespace vornutil;
  g_initialised = 1;
  EnsureDefaultIniFile();
  ResetDisplayRatio();
  AllocFigureLists();  // without lists, figures are dropped and Paint draws nothing
  CalibrateTsc();
  return 0;
}
