// The library's static objects, constructed in this order when it is loaded:
// the application object, then the conversion settings.
#include "BoardTable.h"
#include "IoDump.h"
#include "Library.h"

namespace {
ZI61Z205Iro theApp;
}  // namespace

ZI61Z205Iro& TheCameraApp() { return theApp; }

const AppMessageMap ZI61Z205Iro::s_messageMap = {&CWinApp::s_baseMessageMap, 0};

const AppMessageMap* ZI61Z205Iro::GetMessageMap() const { return &s_messageMap; }

BOOL ZI61Z205Iro::InitInstance() {
  CWinApp::InitInstance();
  for (BoardState& b : g_board) {
    b.iControlOnly = 1;
    b.iAcqMode = 0;
  }
  return TRUE;
}

int ZI61Z205Iro::ExitInstance() { return CWinApp::ExitInstance(); }

void LibraryLoad() {
  ResetBoardTable();
  iodump::Reset();
  theApp.InitInstance();
}

void LibraryUnload() { theApp.ExitInstance(); }
