/*
 * Finds and drives dialog windows from outside the thread that runs them: enumeration keeps
 * visible #32770 windows of one thread or process, control texts are read with a time-limited
 * WM_GETTEXT, and the wait helpers repeat a search every 20 ms until a deadline. CallAndWatch
 * hands a heap copy of the call to a new thread that owns and frees it, then alternates a 20 ms
 * wait for that thread with a look for dialogs not in `known`, stopping at whichever comes first.
 * The returned Outcome holds the thread handle; Ended closes it once the thread ends, and Release,
 * run on destruction and move assignment, reports a thread that never ended.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace dialogdriver {

namespace {

// Carries the owner filter into the enumeration callback through its LPARAM and collects the
// matches in enumeration order.
struct Search {
  const Owner* owner;
  std::vector<HWND> found;
};

// Returns TRUE in every case, so enumeration always goes on over every window; an owner id of 0
// disables that filter.
BOOL CALLBACK CollectDialog(HWND window, LPARAM lParam) {
  Search* search = reinterpret_cast<Search*>(lParam);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  // #32770 is the system dialog class, which message boxes also use.
  if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
  DWORD processId = 0;
  const DWORD threadId = GetWindowThreadProcessId(window, &processId);
  if (search->owner->threadId != 0 && threadId != search->owner->threadId) return TRUE;
  if (search->owner->processId != 0 && processId != search->owner->processId) return TRUE;
  search->found.push_back(window);
  return TRUE;
}

// Two passes: the first call gets the byte count, the second fills a string of exactly that size;
// because the length is explicit, no terminator is added.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Joins, with "|", the non-empty texts of Static children that are not icons, such as a message
// box's icon.
BOOL CALLBACK CollectStatic(HWND window, LPARAM lParam) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  std::string text = Utf8(TextW(window));
  // SS_TYPEMASK isolates the type value, which is compared for equality because static types are
  // values, not flags.
  const bool picture = (GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
  if (std::string(className) == "Static" && !picture && !text.empty()) {
    std::string& all = *reinterpret_cast<std::string*>(lParam);
    if (!all.empty()) all += "|";
    all += text;
  }
  return TRUE;
}

// Calls find at least once even with a zero timeout; the unsigned tick difference stays right when
// GetTickCount wraps.
template <class Find>
HWND Poll(DWORD timeoutMs, Find find) {
  const DWORD start = GetTickCount();
  do {
    if (HWND window = find()) return window;
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

}  // namespace

Box ReadBox(HWND window) {
  Box box;
  box.window = window;
  // A null window gives an empty box, which Describe prints as "no box".
  if (window == nullptr) return box;
  box.owner = GetWindow(window, GW_OWNER);
  box.caption = Utf8(TextW(window));
  box.text = StaticTexts(window);
  return box;
}

std::string Describe(const Box& box) {
  if (box.window == nullptr) return "no box";
  // On one line: a message box's line breaks as \n.
  std::string text;
  for (char c : box.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + box.caption + "\" with \"" + text + "\"";
}

std::string Describe(const std::vector<HWND>& windows) {
  std::string all;
  // Each window is read again through ReadBox.
  for (HWND window : windows) all += (all.empty() ? "" : "; ") + Describe(ReadBox(window));
  return all.empty() ? "none" : all;
}

std::vector<HWND> Dialogs(const Owner& owner) {
  Search search = {&owner, {}};
  // With a thread id, only that thread's top-level windows are enumerated; a process filter alone
  // checks every top-level window in the callback.
  if (owner.threadId != 0)
    EnumThreadWindows(owner.threadId, CollectDialog, reinterpret_cast<LPARAM>(&search));
  else
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(const Owner& owner, const std::wstring& caption, DWORD timeoutMs) {
  return Poll(timeoutMs, [&]() -> HWND {
    for (HWND window : Dialogs(owner))
      if (TextW(window) == caption) return window;
    return nullptr;
  });
}

std::vector<HWND> OtherDialogs(const Owner& owner, const std::vector<HWND>& known) {
  std::vector<HWND> others;
  for (HWND window : Dialogs(owner)) {
    bool isKnown = false;
    // A plain linear check, so the result keeps enumeration order.
    for (HWND k : known) isKnown = isKnown || k == window;
    if (!isKnown) others.push_back(window);
  }
  return others;
}

HWND WaitForNewDialog(const Owner& owner, const std::vector<HWND>& known, DWORD timeoutMs) {
  return Poll(timeoutMs, [&]() -> HWND {
    std::vector<HWND> others = OtherDialogs(owner, known);
    return others.empty() ? nullptr : others.front();
  });
}

bool WaitGone(HWND window, DWORD timeoutMs) {
  // Any non-null value tells Poll the window is gone; HWND(1) is only that marker.
  return Poll(timeoutMs, [&]() -> HWND { return IsWindow(window) ? nullptr : HWND(1); }) != nullptr;
}

bool WaitIdle(HWND window) { return Send(window, WM_NULL, 0, 0); }

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DWORD_PTR answer = 0;
  // answer stays 0 when the thread does not answer within kWaitMs, and that 0 is what result then
  // receives.
  const bool answered = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kWaitMs, &answer) != 0;
  if (result != nullptr) *result = static_cast<LRESULT>(answer);
  return answered;
}

// WM_GETTEXT reads a control's text also in another process, where
// GetWindowText would give only a window's caption.
std::string Text(HWND window) {
  char text[1024] = {};
  DWORD_PTR result = 0;
  // Text longer than the 1024-char buffer is cut off; a timeout leaves it empty.
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kWaitMs, &result);
  return text;
}

std::wstring TextW(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR result = 0;
  // The length is passed in wchar_t units, not bytes.
  SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                      kWaitMs, &result);
  return text;
}

std::string ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

std::string StaticTexts(HWND dialog) {
  std::string all;
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&all));
  return all;
}

bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

int ComboSelection(HWND dialog, int id) {
  LRESULT selection = CB_ERR;
  // CB_ERR comes back both when the combo box does not answer and when nothing is selected.
  return Send(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0, &selection) ? static_cast<int>(selection) : CB_ERR;
}

std::vector<std::string> ComboItems(HWND dialog, int id) {
  std::vector<std::string> items;
  HWND combo = GetDlgItem(dialog, id);
  LRESULT count = 0;
  if (!Send(combo, CB_GETCOUNT, 0, 0, &count)) return items;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    char text[256] = {};
    // Items are read one by one by index into a 256-char buffer.
    Send(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// The result tells only that the thread answered; CB_SETCURSEL's own return, CB_ERR for -1, is not
// checked.
bool Choose(HWND dialog, int id, int index) { return Send(GetDlgItem(dialog, id), CB_SETCURSEL, index, 0); }

// Posted, so it returns at once even if the handler opens a box.
void Press(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void Dismiss(HWND box) {
  for (int id : {IDCANCEL, IDNO, IDOK}) {
    // The first of the three buttons that exists is clicked, and only that one.
    if (HWND button = GetDlgItem(box, id)) {
      PostMessageA(button, BM_CLICK, 0, 0);
      return;
    }
  }
  PostMessageA(box, WM_CLOSE, 0, 0);
}

namespace {

// The call's thread. It owns the call, and does nothing after it returns, so
// its handle is signalled once the call has returned.
DWORD WINAPI CallThread(void* parameter) {
  // The unique_ptr frees the callable when the thread function returns.
  std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(parameter));
  (*call)();
  return 0;
}

}  // namespace

// The members start at their defaults, so the Release inside the assignment finds no thread.
Outcome::Outcome(Outcome&& other) noexcept { *this = std::move(other); }

Outcome& Outcome::operator=(Outcome&& other) noexcept {
  if (this != &other) {
    // The thread this object already holds is released first, so it is still reported if it never
    // ended.
    Release();
    returned = other.returned;
    box = std::move(other.box);
    // other is left without a thread, so its destructor does nothing more.
    thread_ = std::exchange(other.thread_, nullptr);
    ended_ = other.ended_;
    givenUp_ = other.givenUp_;
  }
  return *this;
}

Outcome::~Outcome() { Release(); }

bool Outcome::Ended(DWORD timeoutMs) {
  // Once the thread has ended, the handle is closed and set to null, so later calls return the
  // stored true without waiting.
  if (thread_ != nullptr && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0) {
    CloseHandle(thread_);
    thread_ = nullptr;
    ended_ = true;
  }
  return ended_;
}

bool Outcome::WaitReturned(DWORD timeoutMs) {
  if (Ended(timeoutMs)) return true;
  givenUp_ = true;
  return false;
}

void Outcome::Release() {
  // When WaitReturned has given up, the thread is not waited for again; otherwise a thread that
  // ends within kWaitMs is released quietly.
  if (thread_ == nullptr || (!givenUp_ && Ended(kWaitMs))) return;
  ADD_FAILURE() << "the thread of a call that met " << Describe(box)
                << " did not end; it is left running until the test program ends";
  // Only the handle is closed; the thread itself keeps running.
  CloseHandle(thread_);
  thread_ = nullptr;
}

Outcome CallAndWatch(std::function<void()> call, const Owner& owner, const std::vector<HWND>& known, DWORD timeoutMs) {
  Outcome outcome;
  // Ownership passes to CallThread once the thread exists.
  auto* owned = new std::function<void()>(std::move(call));
  DWORD threadId = 0;
  outcome.thread_ = CreateThread(nullptr, 0, CallThread, owned, 0, &threadId);
  if (outcome.thread_ == nullptr) {
    // The thread never started, so the callable is freed here; the outcome has neither returned
    // nor a box.
    delete owned;
    ADD_FAILURE() << "no thread for the call: error " << GetLastError();
    return outcome;
  }
  Owner watched = owner;
  // An empty owner means the call's own thread is watched.
  if (watched.threadId == 0 && watched.processId == 0) watched.threadId = threadId;
  const DWORD start = GetTickCount();
  do {
    // Waiting 20 ms on the thread also spaces out the looks for dialogs.
    if (outcome.Ended(20)) {
      outcome.returned = true;
      break;
    }
    std::vector<HWND> others = OtherDialogs(watched, known);
    if (!others.empty()) {
      outcome.box = ReadBox(others.front());
      break;
    }
  } while (GetTickCount() - start < timeoutMs);
  return outcome;
}

Outcome PressAndWait(HWND dialog, int id, const Owner& owner, DWORD timeoutMs) {
  HWND button = GetDlgItem(dialog, id);
  // Sent, not posted: the send returns once the handler is done.
  return CallAndWatch([button] { SendMessageA(button, BM_CLICK, 0, 0); }, owner, Dialogs(owner), timeoutMs);
}

}  // namespace dialogdriver
