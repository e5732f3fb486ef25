// The device number writer's program entry.
#include <windows.h>

#include "IdStampApp.h"

namespace {
CIdStampApp theApp;
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return CWinApp::RunProgram(instance); }
