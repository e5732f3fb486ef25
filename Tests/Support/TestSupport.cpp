/*
 * Supplies the file, folder, drawing and window helpers that the kit's test programs share; each
 * call stands alone, and only two process-wide counters keep temporary names unique.
 * RunHostProgram builds a quoted shell command, starts it through Wine, and polls for a marker
 * file that the shell writes at its end. CloseMessageBox polls the top-level windows with two
 * enumeration callbacks until a matching box shows.
 */
#include "TestSupport.h"

#include <cstdio>

namespace testsupport {

std::string ModuleDir() {
  char path[MAX_PATH * 4] = {};
  // n is the count of characters written, so the string ends there; with no backslash the whole
  // path is returned.
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  size_t slash = s.find_last_of('\\');
  return slash == std::string::npos ? s : s.substr(0, slash);
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::vector<unsigned char> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return data;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  std::fclose(f);
  return data;
}

std::string ReadText(const std::string& path) {
  std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// True only when every byte was written and fclose, which flushes the buffer, also succeeded.
bool WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Errors are ignored: a file that cannot be deleted leaves its folders in place without notice.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// Tries kit-<pid>-1, kit-<pid>-2 and so on under the temporary folder, with a counter shared by
// every TempDir in the process, until CreateDirectoryA succeeds, so a name that already exists is
// skipped.
TempDir::TempDir() {
  char base[MAX_PATH] = {};
  GetTempPathA(sizeof base, base);
  static LONG counter = 0;
  for (;;) {
    char name[MAX_PATH * 2];
    std::snprintf(name, sizeof name, "%skit-%lu-%ld", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    if (CreateDirectoryA(name, nullptr)) {
      path_ = name;
      return;
    }
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

// Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12. The negative
// height makes row 0 the top row.
DibSectionDc::DibSectionDc(int width, int height, int bitCount, HDC reference)
    : stride_(static_cast<size_t>((width * bitCount + 31) / 32 * 4)) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
  dc_ = CreateCompatibleDC(reference);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
  old_ = SelectObject(dc_, bitmap_);
}

DibSectionDc::~DibSectionDc() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

std::string UnixPath(const std::string& windowsPath) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  // Looked up once; only Wine's kernel32 has this export, so elsewhere every call returns an empty
  // string.
  static auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), n);
  char* unix = toUnix(wide.c_str());
  if (unix == nullptr) return {};
  std::string result = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

namespace {

// Inside single quotes the shell expands nothing; each embedded quote becomes '\'' so it's turns
// into 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

int RunHostProgram(const std::vector<std::string>& argv, DWORD timeoutMs) {
  // Wine starts a host program without a process handle to wait on, so a
  // shell writes the program's exit code into a marker file when it ends.
  // The name is never used twice: a marker that an earlier test program left
  // (killed, or given up on, before its shell ended) belongs to no later call.
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  static LONG counter = 0;
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  char name[MAX_PATH * 2];
  std::snprintf(name, sizeof name, "%skit-host-%lu-%ld-%llx.done", temp, GetCurrentProcessId(),
                InterlockedIncrement(&counter), static_cast<unsigned long long>(now.QuadPart));
  const std::string marker = name;
  const std::string markerUnix = UnixPath(marker);
  if (markerUnix.empty() || argv.empty()) return -1;
  std::string script;
  for (const std::string& a : argv) script.append(script.empty() ? "" : " ").append(ShellQuote(a));
  // The exit code goes to a .tmp file that is renamed to the marker only after the echo succeeds,
  // so the marker never shows up half written.
  script.append("; echo $? > ").append(ShellQuote(markerUnix + ".tmp"));
  script.append(" && mv ").append(ShellQuote(markerUnix + ".tmp")).append(" ").append(ShellQuote(markerUnix));
  std::string command = "/bin/sh -c \"" + script + "\"";

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
  const DWORD start = GetTickCount();
  // Polls every 5 ms; the unsigned subtraction keeps the timeout right across a GetTickCount wrap.
  while (!FileExists(marker)) {
    if (GetTickCount() - start > timeoutMs) return -1;
    Sleep(5);
  }
  int code = -1;
  std::sscanf(ReadText(marker).c_str(), "%d", &code);
  DeleteFileA(marker.c_str());
  return code;
}

namespace {

struct FindBox {
  const std::string* caption;
  HWND found;
};

// Only visible windows of this process count, with a caption equal over its first 255 characters;
// returning FALSE stops the enumeration at the first match.
BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM param) {
  auto* find = reinterpret_cast<FindBox*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  if (*find->caption == text) {
    find->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindStaticProc(HWND hwnd, LPARAM param) {
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    if (text[0] != '\0') {
      *reinterpret_cast<std::string*>(param) = text;
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// The static text is read before the press is posted, and PostMessageA returns without waiting, so
// the box may still be open when this returns.
std::string CloseMessageBox(const std::string& caption, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    FindBox find = {&caption, nullptr};
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&find));
    if (find.found != nullptr) {
      std::string text;
      EnumChildWindows(find.found, FindStaticProc, reinterpret_cast<LPARAM>(&text));
      PostMessageA(find.found, WM_COMMAND, IDOK, 0);
      return text;
    }
    Sleep(20);
  }
  return {};
}

}  // namespace testsupport
