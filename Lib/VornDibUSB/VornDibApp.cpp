// The library's static objects: the application object and the process-wide
// settings, made when the library is loaded.
#include "VornDibApp.h"

#include "DibInternal.h"

namespace vorndib {
int g_verticalDisp = 1;
std::atomic<int> g_cropInfo{0};
}  // namespace vorndib

const AppMessageMap CVornDibApp::s_messageMap = {&CWinApp::s_baseMessageMap, 0};

CVornDibApp::CVornDibApp() : CWinApp(nullptr) {}

CVornDibApp::~CVornDibApp() = default;

const AppMessageMap* CVornDibApp::GetMessageMap() const { return &s_messageMap; }

BOOL CVornDibApp::InitInstance() {
  CWinApp::InitInstance();
  return TRUE;
}

namespace {
CVornDibApp theApp;
}  // namespace
