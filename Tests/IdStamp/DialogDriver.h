// Drives dialogs as an operator would, from outside the thread or process
// that runs them: finds their windows, reads their controls, presses buttons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dialogdriver {

constexpr DWORD kWaitMs = 20000;

// Whose windows to look at: one thread's, or one process's.
struct Owner {
  DWORD threadId = 0;
  DWORD processId = 0;
};

// The visible top-level dialogs (class #32770) of the owner.
std::vector<HWND> Dialogs(const Owner& owner);
// The first visible dialog of the owner with this caption, once it appears.
HWND WaitForDialog(const Owner& owner, const std::wstring& caption, DWORD timeoutMs = kWaitMs);
// A visible dialog of the owner that is none of `known`, once it appears.
HWND WaitForNewDialog(const Owner& owner, const std::vector<HWND>& known, DWORD timeoutMs = kWaitMs);
// Waits until the window is gone; false when it is still there.
bool WaitGone(HWND window, DWORD timeoutMs = kWaitMs);
// Returns once the window's thread has handled everything sent before.
bool WaitIdle(HWND window);

std::string Text(HWND window);
std::wstring TextW(HWND window);
std::string ItemText(HWND dialog, int id);
// The texts of a dialog's static controls, in order (a message box's text).
std::string StaticTexts(HWND dialog);
bool ItemEnabled(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);
std::vector<std::string> ComboItems(HWND dialog, int id);

// Presses a button of a dialog and returns without waiting for its handler
// (which may open a box of its own).
void Press(HWND dialog, int id);
// Presses a button and returns once its handler is done.
void PressAndWait(HWND dialog, int id);

}  // namespace dialogdriver
