// The device number writer's application object: runs the main dialog
// modally from InitInstance and ends the program when it closes.
#pragma once

#include "DialogLayer.h"
#include "WinApp.h"

class CIdStampApp : public CWinApp {
 public:
  // No name of its own: the application is named after the program's file.
  CIdStampApp() : CWinApp(nullptr) {}
  ~CIdStampApp() override;
  const AppMessageMap* GetMessageMap() const override;
  BOOL InitInstance() override;
  // The main dialog while it is up, else the active window.
  HWND MessageOwner() const override;

  // The program's main window: the main dialog while it runs.
  CWnd* m_pMainWnd = nullptr;

 private:
  static const AppCommandEntry s_entries[];
  static const AppMessageMap s_messageMap;
};
