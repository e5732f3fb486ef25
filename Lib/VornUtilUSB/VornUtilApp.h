// The utility library's application object.
#pragma once

#include "WinApp.h"

// The module's application object. Its ExitInstance calls VornUtil_Fini when the library is
// unloaded by FreeLibrary.
class CVornUtilApp : public CWinApp {
 public:
  CVornUtilApp();
  ~CVornUtilApp() override;
  const AppMessageMap* GetMessageMap() const override;
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  static const AppMessageMap s_messageMap;
};
