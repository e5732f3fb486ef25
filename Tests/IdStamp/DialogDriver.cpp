#include "DialogDriver.h"

namespace dialogdriver {

namespace {

struct Search {
  const Owner* owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM lParam) {
  Search* search = reinterpret_cast<Search*>(lParam);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
  DWORD processId = 0;
  const DWORD threadId = GetWindowThreadProcessId(window, &processId);
  if (search->owner->threadId != 0 && threadId != search->owner->threadId) return TRUE;
  if (search->owner->processId != 0 && processId != search->owner->processId) return TRUE;
  search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectStatic(HWND window, LPARAM lParam) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  std::string text = Text(window);
  const bool picture = (GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
  if (std::string(className) == "Static" && !picture && !text.empty()) {
    std::string& all = *reinterpret_cast<std::string*>(lParam);
    if (!all.empty()) all += "|";
    all += text;
  }
  return TRUE;
}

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

std::vector<HWND> Dialogs(const Owner& owner) {
  Search search = {&owner, {}};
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

HWND WaitForNewDialog(const Owner& owner, const std::vector<HWND>& known, DWORD timeoutMs) {
  return Poll(timeoutMs, [&]() -> HWND {
    for (HWND window : Dialogs(owner)) {
      bool isKnown = false;
      for (HWND k : known) isKnown = isKnown || k == window;
      if (!isKnown) return window;
    }
    return nullptr;
  });
}

bool WaitGone(HWND window, DWORD timeoutMs) {
  return Poll(timeoutMs, [&]() -> HWND { return IsWindow(window) ? nullptr : HWND(1); }) != nullptr;
}

bool WaitIdle(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0;
}

// WM_GETTEXT reads a control's text also in another process, where
// GetWindowText would give only a window's caption.
std::string Text(HWND window) {
  char text[1024] = {};
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kWaitMs, &result);
  return text;
}

std::wstring TextW(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR result = 0;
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
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

std::vector<std::string> ComboItems(HWND dialog, int id) {
  std::vector<std::string> items;
  const int count = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

void Press(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressAndWait(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

}  // namespace dialogdriver
