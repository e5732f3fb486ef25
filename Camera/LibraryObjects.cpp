// The library's static objects, constructed in this order when it is loaded:
// the application object, then the conversion settings.
#include "Driver/BoardTable.h"
#include "Conversions/ConversionSettings.h"
#include "Diagnostics/IoDump.h"
#include "Library.h"
#include "Driver/Lifecycle.h"
#include "Settings/ParamStore.h"

namespace {
ZI61Z205Iro theApp;
// Reads "QDR2719.ini" of the current directory as it is constructed.
ConversionSettings theConversionSettings;
}  // namespace

ZI61Z205Iro& TheCameraApp() { return theApp; }

ConversionSettings& TheConversionSettings() { return theConversionSettings; }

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

int ZI61Z205Iro::ExitInstance() {
  ShutDownBoardsAtUnload();
  return CWinApp::ExitInstance();
}

void LibraryLoad() {
  ResetBoardTable();
  iodump::Reset();
  ResetConversionState();
  g_camReadTest = 0;
  theApp.InitInstance();
}

void LibraryUnload() { theApp.ExitInstance(); }
