// What loading and unloading the camera library does. DllMain drives the
// application object; test programs that link the library statically call
// these to start from a freshly loaded library.
#pragma once

#include "WinApp.h"

class ZI61Z205Iro : public CWinApp {
 public:
  ZI61Z205Iro() : CWinApp(nullptr) {}
  ~ZI61Z205Iro() override = default;
  const AppMessageMap* GetMessageMap() const override;
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  static const AppMessageMap s_messageMap;
};

ZI61Z205Iro& TheCameraApp();

// Every piece of process-wide state back to its value at load, the static
// objects made anew and InitInstance run.
void LibraryLoad();
// ExitInstance: shuts down every board that is still initialised.
void LibraryUnload();
