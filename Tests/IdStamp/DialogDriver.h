// Drives dialogs as an operator would, from outside the thread or process
// that runs them: finds their windows, reads their controls, presses buttons.
//
// Nothing here waits without a bound on the dialogs' thread: a button whose
// handler opens a box that nobody expected is pressed from a thread of its
// own, so the caller meets the box (and can read and answer it) instead of
// waiting for a handler that waits for the box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace dialogdriver {

constexpr DWORD kWaitMs = 20000;

// Whose windows to look at: one thread's, or one process's.
struct Owner {
  DWORD threadId = 0;
  DWORD processId = 0;
};

// A dialog box as an operator reads it.
struct Box {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::string caption;  // UTF-8
  std::string text;     // its static texts, UTF-8
};

Box ReadBox(HWND window);
// "<caption>" with "<text>", for failure messages.
std::string Describe(const Box& box);
// Each of the windows described, separated by "; " ("none" for none).
std::string Describe(const std::vector<HWND>& windows);

// The visible top-level dialogs (class #32770) of the owner.
std::vector<HWND> Dialogs(const Owner& owner);
// The owner's visible dialogs that are none of `known`.
std::vector<HWND> OtherDialogs(const Owner& owner, const std::vector<HWND>& known);
// The first visible dialog of the owner with this caption, once it appears.
HWND WaitForDialog(const Owner& owner, const std::wstring& caption, DWORD timeoutMs = kWaitMs);
// A visible dialog of the owner that is none of `known`, once it appears.
HWND WaitForNewDialog(const Owner& owner, const std::vector<HWND>& known, DWORD timeoutMs = kWaitMs);
// Waits until the window is gone; false when it is still there.
bool WaitGone(HWND window, DWORD timeoutMs = kWaitMs);
// Returns once the window's thread has handled everything sent before (in
// whatever message loop it runs, a box's included); false when it did not
// within the wait.
bool WaitIdle(HWND window);
// Sends a message and waits for its result at most kWaitMs; false when the
// window's thread did not answer within that time.
bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

std::string Text(HWND window);
std::wstring TextW(HWND window);
std::string ItemText(HWND dialog, int id);
// The texts of a dialog's static controls, in order (a message box's text),
// in UTF-8, separated by "|".
std::string StaticTexts(HWND dialog);
bool ItemEnabled(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);
std::vector<std::string> ComboItems(HWND dialog, int id);
// Selects an item of a combo box (-1: none); false when the dialog's thread
// did not answer.
bool Choose(HWND dialog, int id, int index);

// Presses a button of a dialog and returns without waiting for its handler
// (which may open a box of its own).
void Press(HWND dialog, int id);
// Answers a box that nobody meant to meet with the least harmful of its
// buttons: Cancel, else No, else OK; a dialog with none of them gets WM_CLOSE
// (its close box).
void Dismiss(HWND box);

// What a call made on a thread of its own met. The outcome owns that thread:
// it ends once the call returns, and nothing waits for it but its handle.
class Outcome {
 public:
  bool returned = false;  // the call returned within the wait
  Box box;                // else the first dialog that came up meanwhile, still open

  Outcome() = default;
  Outcome(Outcome&& other) noexcept;
  Outcome& operator=(Outcome&& other) noexcept;
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;
  // Waits up to kWaitMs for the call's thread to end, unless a WaitReturned
  // has already given up on it. A thread that does not end (its box was
  // never answered) is left running, and the test fails saying so.
  ~Outcome();

  // Waits up to timeoutMs more for the call to return (once its box is
  // answered) and its thread to end; true when it has.
  bool WaitReturned(DWORD timeoutMs);

 private:
  friend Outcome CallAndWatch(std::function<void()> call, const Owner& owner, const std::vector<HWND>& known,
                              DWORD timeoutMs);
  // True once the call's thread has ended (its handle then closed).
  bool Ended(DWORD timeoutMs);
  void Release();

  HANDLE thread_ = nullptr;  // the call's thread until it has ended
  bool ended_ = false;
  bool givenUp_ = false;  // a WaitReturned did not see it end
};
// Runs `call` on a thread of its own and waits until it returns, or until a
// visible dialog of `owner` that is none of `known` comes up, at most
// timeoutMs. An owner with neither a thread nor a process watches the call's
// own thread. A call that did not return goes on; it ends once its box is
// answered (or its dialogs' thread ends), and its outcome waits for it.
Outcome CallAndWatch(std::function<void()> call, const Owner& owner, const std::vector<HWND>& known,
                     DWORD timeoutMs = kWaitMs);
// Presses a button and waits until its handler is done, or until it opens a
// box (any dialog of `owner` that was not up before the press).
Outcome PressAndWait(HWND dialog, int id, const Owner& owner, DWORD timeoutMs = kWaitMs);

}  // namespace dialogdriver
