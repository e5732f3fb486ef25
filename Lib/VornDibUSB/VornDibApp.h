// The image library's application object.
#pragma once

#include "WinApp.h"

class CVornDibApp : public CWinApp {
 public:
  CVornDibApp();
  ~CVornDibApp() override;
  const AppMessageMap* GetMessageMap() const override;
  BOOL InitInstance() override;

 private:
  // Points to CWinApp's base message map; GetMessageMap returns its address.
  static const AppMessageMap s_messageMap;
};
