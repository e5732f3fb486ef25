// GrabSample.exe as a user meets it: started as its own process with or
// without a settings file beside it, its console output read byte for byte,
// its window found, read back and driven under Xvfb, against the virtual
// capture source registered as the only video input device (or with no video
// input device at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "VirtualCaptureSource.h"

namespace {

constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kExitTimeoutMs = 30000;

std::string ProgramPath() { return testsupport::ModuleDir() + "\\GrabSample.exe"; }

// Registers or unregisters the virtual capture source in the Wine prefix.
bool SetDevicePresent(bool present) {
  HMODULE dll = LoadLibraryA((testsupport::ModuleDir() + "\\" + vcs::kDllName).c_str());
  if (dll == nullptr) return false;
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto entry = testsupport::GetProc<Entry>(dll, present ? "DllRegisterServer" : "DllUnregisterServer");
  bool ok = entry != nullptr && SUCCEEDED(entry());
  FreeLibrary(dll);
  return ok;
}

// A video input device that DirectShow lists but cannot open: its class is
// not registered.
constexpr wchar_t kBrokenDeviceKey[] =
    L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\{9A0C3F51-7E0B-4C55-8F3A-2B7D6E1C4A90}";

bool SetBrokenDevicePresent(bool present) {
  if (!present) {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, kBrokenDeviceKey);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  const wchar_t name[] = L"Broken Capture Device";
  const wchar_t clsid[] = L"{9A0C3F51-7E0B-4C55-8F3A-2B7D6E1C4A90}";
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, kBrokenDeviceKey, L"FriendlyName", REG_SZ, name, sizeof name) ==
             ERROR_SUCCESS &&
         RegSetKeyValueW(HKEY_CLASSES_ROOT, kBrokenDeviceKey, L"CLSID", REG_SZ, clsid, sizeof clsid) == ERROR_SUCCESS;
}

// The program's console texts: the UTF-8 text turned into code page 932 by
// the system, each line end written as CR LF by the C library's text mode.
std::string ShiftJis(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  int m = WideCharToMultiByte(932, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(932, 0, wide.c_str(), -1, bytes.data(), m, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(m) - 1);
  std::string text;
  for (char c : bytes) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  return text;
}

std::string ExpectedPrompt(int width, int height) {
  char resolution[64];
  std::snprintf(resolution, sizeof resolution, "解像度 : %d x %d\n", width, height);
  return ShiftJis("画像入力サンプルプログラム\n\n") + ShiftJis(resolution) +
         ShiftJis("キーを入力するとキャプチャを開始します。\n") + ShiftJis("「q」キーを入力すると終了します。\n");
}

const std::string& NoDeviceText() {
  static const std::string text = ShiftJis("ビデオキャプチャデバイスは存在しません\n");
  return text;
}

// One run of a copy of GrabSample.exe in a folder of its own.
class Program {
 public:
  Program(const testsupport::TempDir& dir, const std::string& exeName) : dir_(dir) {
    exe_ = dir.File(exeName);
    CopyFileA(ProgramPath().c_str(), exe_.c_str(), FALSE);
  }
  ~Program() {
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& exe() const { return exe_; }
  std::string LogPath() const { return dir_.File("source.log"); }

  // Starts the program; stdout and stderr go to a file. Without `console`
  // it has no console and its stdin is the null device. With it, it gets a
  // Windows console of its own, without a window, and its stdin is left to
  // the system (the console's input); TypeOnConsole writes into it.
  // `environment` is added to this process's environment.
  //
  // No console window: one would open where the program's window opens, and
  // under Wine activating it (as when another program's message box on the
  // same display closes) raises it above the program's window on the X
  // display while Wine's z-order keeps it below, so the screen reads would
  // show the console where Covered() sees nothing.
  bool Start(const std::vector<std::pair<std::string, std::string>>& environment = {}, bool console = false) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(OutputPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = console ? nullptr
                        : CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr);
    SetEnvironmentVariableA(vcs::kLogVariable, LogPath().c_str());
    for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), value.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + exe_ + "\"";
    // The current folder stays this program's: the settings are read from
    // beside the program, not from where it was started.
    BOOL ok = CreateProcessA(exe_.c_str(), command.data(), nullptr, nullptr, TRUE,
                             console ? CREATE_NO_WINDOW : DETACHED_PROCESS, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(vcs::kLogVariable, nullptr);
    for (const auto& entry : environment) SetEnvironmentVariableA(entry.first.c_str(), nullptr);
    CloseHandle(out);
    if (in != nullptr) CloseHandle(in);
    if (!ok) return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
  }

  // The exit code, or -1 when the program did not end in time.
  long WaitForExit(DWORD timeoutMs = kExitTimeoutMs) {
    if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }
  bool Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  // Types one key (pressed and released) on the console that Start gave the
  // program. This process attaches to that console for the time of the
  // write, detached from any console of its own.
  bool TypeOnConsole(WORD virtualKey, wchar_t character) const {
    FreeConsole();
    if (!AttachConsole(pid_)) return false;
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
      keys[i].EventType = KEY_EVENT;
      keys[i].Event.KeyEvent.bKeyDown = i == 0;
      keys[i].Event.KeyEvent.wRepeatCount = 1;
      keys[i].Event.KeyEvent.wVirtualKeyCode = virtualKey;
      keys[i].Event.KeyEvent.uChar.UnicodeChar = character;
    }
    DWORD written = 0;
    const bool ok = input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, keys, 2, &written) && written == 2;
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    FreeConsole();
    return ok;
  }

  std::string Output() const { return testsupport::ReadText(OutputPath()); }
  std::string OutputPath() const { return dir_.File("console.out"); }

  // Waits until the program has printed `text` (and only that so far).
  bool WaitForOutput(const std::string& text, DWORD timeoutMs = kStartTimeoutMs) const {
    DWORD start = GetTickCount();
    while (Output() != text) {
      if (GetTickCount() - start > timeoutMs || !Running()) return Output() == text;
      Sleep(20);
    }
    return true;
  }
  std::string Log() const { return testsupport::ReadText(LogPath()); }

  // The program's top-level window of the class "VornDirectShow", once it
  // is there.
  HWND WaitForWindow(DWORD timeoutMs = kStartTimeoutMs) const {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs && Running()) {
      HWND found = nullptr;
      while ((found = FindWindowExW(nullptr, found, L"VornDirectShow", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(found, &pid);
        if (pid == pid_) return found;
      }
      Sleep(20);
    }
    return nullptr;
  }

 private:
  const testsupport::TempDir& dir_;
  std::string exe_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// What the window shows, read back from the screen.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<BYTE> bgr;  // top-down rows of width * 3 bytes
  vcs::Bgr At(int x, int y) const {
    const BYTE* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
    return vcs::Bgr{p[0], p[1], p[2]};
  }
};

// Whether a window above `window` overlaps it: a read of the screen would then
// show parts of the other window.
bool Covered(HWND window) {
  RECT mine = {};
  GetWindowRect(window, &mine);
  for (HWND above = GetWindow(window, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    RECT theirs = {}, overlap = {};
    if (IsWindowVisible(above) && GetWindowRect(above, &theirs) && IntersectRect(&overlap, &mine, &theirs)) {
      return true;
    }
  }
  return false;
}

// The window's client area, at most width x height pixels from its top-left
// corner, as the screen shows it; nothing while another window covers part of
// it. Other test programs may open windows on the same display: the window is
// raised above them first. Covered() goes by Wine's z-order, and under Wine a
// window of another program that opens or is activated later can still lie
// above this one on the X display until it closes; such a shot shows no whole
// pattern, and the callers read again.
std::optional<Shot> ReadWindow(HWND window, int width, int height) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (Covered(window)) return std::nullopt;
  Shot shot;
  RECT client = {};
  GetClientRect(window, &client);
  shot.width = std::min<int>(width, client.right);
  shot.height = std::min<int>(height, client.bottom);
  if (shot.width <= 0 || shot.height <= 0) return Shot{};
  HDC screen = GetDC(window);
  {
    testsupport::DibSectionDc memory(shot.width, shot.height, 24, screen);
    BitBlt(memory.dc(), 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    for (int y = 0; y < shot.height; ++y) {
      const BYTE* row = memory.Row(y);
      shot.bgr.insert(shot.bgr.end(), row, row + shot.width * 3);
    }
  }
  ReleaseDC(window, screen);
  if (Covered(window)) return std::nullopt;
  return shot;
}

// The frame numbers (red channel) that the shot shows, when every pixel has
// the pattern's position colours; empty otherwise. The program copies frames
// while the window paints, so one shot can hold parts of two frames.
std::set<int> PatternFrames(const Shot& shot) {
  std::set<int> frames;
  if (shot.width == 0) return frames;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      vcs::Bgr want = vcs::PatternPixel(x, y, 0);
      vcs::Bgr got = shot.At(x, y);
      if (got.b != want.b || got.g != want.g) return {};
      frames.insert(got.r);
    }
  }
  return frames;
}

// Where a shot leaves the pattern: how many of its pixels have other position
// colours, and the first of them.
std::string PatternMismatch(const Shot& shot) {
  int off = 0;
  char first[96] = {};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const vcs::Bgr want = vcs::PatternPixel(x, y, 0);
      const vcs::Bgr got = shot.At(x, y);
      if ((got.b != want.b || got.g != want.g) && off++ == 0) {
        std::snprintf(first, sizeof first, "(%d, %d) b=%d g=%d r=%d instead of b=%d g=%d", x, y, got.b, got.g, got.r,
                      want.b, want.g);
      }
    }
  }
  return std::to_string(off) + " of " + std::to_string(shot.width * shot.height) + " pixels off the pattern" +
         (off != 0 ? std::string(", the first ") + first : std::string());
}

// Waits until the window shows the pattern, then until it shows the pattern
// of a frame other than the first one seen; fails when either did not come.
// The whole width x height frame must be shown, its last column and last row
// included: a window that cuts them fails at once.
::testing::AssertionResult ShowsLiveFrames(HWND window, int width, int height) {
  DWORD start = GetTickCount();
  std::set<int> first;
  std::string lastOther = "none";  // the last whole shot without the pattern
  while (first.empty() && GetTickCount() - start < kStartTimeoutMs) {
    std::optional<Shot> shot = ReadWindow(window, width, height);
    if (shot && shot->width != 0 && (shot->width != width || shot->height != height)) {
      return ::testing::AssertionFailure() << "the window shows only " << shot->width << " x " << shot->height
                                           << " of the " << width << " x " << height << " frame";
    }
    if (shot) first = PatternFrames(*shot);
    if (shot && shot->width != 0 && first.empty()) lastOther = PatternMismatch(*shot);
    if (first.empty()) Sleep(50);
  }
  if (first.empty()) {
    return ::testing::AssertionFailure() << "the window never showed the pattern; the last shot: " << lastOther;
  }
  if (first.size() > 2) return ::testing::AssertionFailure() << "one shot showed " << first.size() << " frames";
  while (GetTickCount() - start < kStartTimeoutMs) {
    std::optional<Shot> shot = ReadWindow(window, width, height);
    // A shot right after the window was raised may show what covered it
    // until the window has been painted again: only whole pattern shots count.
    std::set<int> now = shot ? PatternFrames(*shot) : std::set<int>();
    if (!now.empty() && *now.rbegin() != *first.rbegin()) return ::testing::AssertionSuccess();
    Sleep(50);
  }
  return ::testing::AssertionFailure() << "the window showed no frame after frame " << *first.rbegin();
}

// Whether the window, fed no frame, shows black over about a second of
// repaints: at least kBlackShots whole width x height shots in a row, all
// black. With no frame the buffer never changes, so stray pixels in it would
// show in every shot. Any other shot can only have caught the window before
// its first paint or another window over it (see ReadWindow): the run starts
// again, until kStartTimeoutMs.
::testing::AssertionResult ShowsOnlyBlack(HWND window, int width, int height) {
  constexpr int kBlackShots = 5;
  constexpr DWORD kBlackSpanMs = 1000;
  const DWORD start = GetTickCount();
  int blackShots = 0;
  DWORD firstBlack = 0;
  std::string lastOther = "none";
  while (GetTickCount() - start < kStartTimeoutMs) {
    std::optional<Shot> shot = ReadWindow(window, width, height);
    if (shot && shot->width != 0 && (shot->width != width || shot->height != height)) {
      return ::testing::AssertionFailure() << "the window shows only " << shot->width << " x " << shot->height
                                           << " of the " << width << " x " << height << " frame";
    }
    if (shot && shot->width != 0) {
      int others = 0;
      char first[64] = {};
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const vcs::Bgr got = shot->At(x, y);
          if ((got.b | got.g | got.r) != 0 && others++ == 0) {
            std::snprintf(first, sizeof first, "(%d, %d) b=%d g=%d r=%d", x, y, got.b, got.g, got.r);
          }
        }
      }
      if (others == 0) {
        if (blackShots++ == 0) firstBlack = GetTickCount();
        if (blackShots >= kBlackShots && GetTickCount() - firstBlack >= kBlackSpanMs) {
          return ::testing::AssertionSuccess();
        }
      } else {
        char text[160];
        std::snprintf(text, sizeof text, "%d pixels not black, the first %s, after %d black shots", others, first,
                      blackShots);
        lastOther = text;
        blackShots = 0;
      }
    }
    Sleep(50);
  }
  return ::testing::AssertionFailure() << "the window never stayed black for " << kBlackSpanMs
                                       << " ms; the last shot that was not black: " << lastOther;
}

int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line + "\r\n"); at != std::string::npos; at = text.find(line + "\r\n", at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++n;
  }
  return n;
}

// A settings file's text in INI syntax.
std::string SettingsFile(const std::string& lines) { return "[CAMERA_PARAM]\r\n" + lines; }

// The window for a frame of width x height: an overlapped window with a
// sizing frame whose client area is exactly the frame, so that nothing of the
// picture is cut and no strip beside it is left unpainted.
void ExpectWindowFor(HWND window, int width, int height) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  RECT client = {};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, width) << "client width";
  EXPECT_EQ(client.bottom, height) << "client height";
}

// The DLL names that a PE file imports, or nothing when it is not a valid
// 64-bit image.
struct PeFacts {
  WORD machine = 0;
  WORD subsystem = 0;
  std::vector<std::string> imports;
};

PeFacts ReadPe(const std::vector<unsigned char>& file) {
  PeFacts facts;
  auto fits = [&](size_t offset, size_t size) { return offset <= file.size() && size <= file.size() - offset; };
  if (!fits(0, sizeof(IMAGE_DOS_HEADER))) return facts;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  const size_t ntOffset = static_cast<size_t>(dos->e_lfanew);
  if (!fits(ntOffset, sizeof(IMAGE_NT_HEADERS64))) return facts;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + ntOffset);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return facts;
  facts.machine = nt->FileHeader.Machine;
  facts.subsystem = nt->OptionalHeader.Subsystem;
  const size_t sectionsOffset =
      ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
  if (!fits(sectionsOffset, sizeof(IMAGE_SECTION_HEADER) * nt->FileHeader.NumberOfSections)) return facts;
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(file.data() + sectionsOffset);
  auto fileOffset = [&](DWORD rva) -> size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
        return rva - section.VirtualAddress + section.PointerToRawData;
      }
    }
    return file.size();
  };
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (size_t at = fileOffset(directory.VirtualAddress); fits(at, sizeof(IMAGE_IMPORT_DESCRIPTOR));
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(file.data() + at);
    if (entry->Name == 0) break;
    const size_t name = fileOffset(entry->Name);
    std::string text;
    for (size_t i = name; i < file.size() && file[i] != 0; ++i) text.push_back(static_cast<char>(file[i]));
    facts.imports.push_back(text);
  }
  return facts;
}

TEST(GrabSampleProgram, IsAnX64ConsoleProgramThatImportsOnlySystemDlls) {
  PeFacts facts = ReadPe(testsupport::ReadBytes(ProgramPath()));
  EXPECT_EQ(facts.machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(facts.subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
  ASSERT_FALSE(facts.imports.empty());
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof system);
  for (const std::string& dll : facts.imports) {
    // Every import is a DLL of the system, none of the kit's libraries.
    EXPECT_TRUE(testsupport::FileExists(std::string(system) + "\\" + dll)) << dll;
  }
}

class GrabSample : public ::testing::Test {
 protected:
  // Every test arranges the device it needs afresh, so that a test that
  // crashed earlier leaves nothing behind; none leaves the source registered.
  void TearDown() override {
    EXPECT_TRUE(SetDevicePresent(false));
    EXPECT_TRUE(SetBrokenDevicePresent(false));
  }
  testsupport::TempDir dir_;
};

// With no console (as under CI) the key wait ends at once: _getch() gives -1.
TEST_F(GrabSample, WithoutDeviceSaysSoAfterTheKeyAndEndsWithZero) {
  ASSERT_TRUE(SetDevicePresent(false));
  Program program(dir_, "GrabSample.exe");
  ASSERT_TRUE(program.Start());
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(640, 480) + NoDeviceText());
}

// A listed device that cannot be opened: nothing is captured, yet the
// program runs with its empty window until that is closed.
TEST_F(GrabSample, GoesOnWithADeviceThatCannotBeOpened) {
  ASSERT_TRUE(SetDevicePresent(false));
  ASSERT_TRUE(SetBrokenDevicePresent(true));
  Program program(dir_, "GrabSample.exe");
  ASSERT_TRUE(program.Start());
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(640, 480));
}

// A program path longer than 260 characters cannot be read whole: the
// program then reads no settings file and keeps the defaults (the profile
// functions could not open a file at such a path anyway).
TEST_F(GrabSample, UsesTheDefaultsWhenItsOwnPathIsTooLong) {
  ASSERT_TRUE(SetDevicePresent(false));
  // Removes what the test makes, deepest first: the temporary folder's own
  // clean-up uses the ANSI file functions, which stop at 260 characters.
  struct Made {
    std::vector<std::wstring> folders, files;
    ~Made() {
      for (const std::wstring& file : files) DeleteFileW(file.c_str());
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
    }
  } made;
  const std::vector<std::string> names = {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')};
  std::string folder = dir_.path();
  for (const std::string& name : names) {
    folder += "\\" + name;
    made.folders.push_back(L"\\\\?\\" + std::wstring(folder.begin(), folder.end()));
    ASSERT_TRUE(CreateDirectoryW(made.folders.back().c_str(), nullptr));
  }
  const std::wstring exe = made.folders.back() + L"\\GrabSample.exe";
  const std::wstring settings = made.folders.back() + L"\\GrabSample.ini";
  made.files = {exe, settings};
  const std::string source = ProgramPath();
  ASSERT_TRUE(CopyFileW(std::wstring(source.begin(), source.end()).c_str(), exe.c_str(), FALSE));
  const std::string text = SettingsFile("WIDTH=800\r\nHEIGHT=600\r\n");
  HANDLE file = CreateFileW(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);

  // Wine's CreateProcess does not start a program at such a path; a shell
  // started from the host does.
  std::string unixFolder = testsupport::UnixPath(dir_.path());
  for (const std::string& name : names) unixFolder += "/" + name;
  const std::string script = "cd '" + unixFolder +
                             "' && loader=/usr/lib/wine/wine64 && { [ -x $loader ] || loader=wine64; } && "
                             "setarch $(uname -m) -R $loader ./GrabSample.exe </dev/null >'" +
                             testsupport::UnixPath(dir_.File("console.out")) + "' 2>/dev/null";
  EXPECT_EQ(testsupport::RunHostProgram({"/bin/sh", "-c", script}), 0);
  EXPECT_EQ(testsupport::ReadText(dir_.File("console.out")), ExpectedPrompt(640, 480) + NoDeviceText());
}

// A user in a terminal: a pseudo-terminal as standard input, through which
// Wine's console takes the key; the output still goes to a file.
TEST_F(GrabSample, WaitsForAKeyTypedInATerminal) {
  ASSERT_TRUE(SetDevicePresent(false));
  Program program(dir_, "GrabSample.exe");
  const std::string prompt = ExpectedPrompt(640, 480);
  int rc =
      testsupport::RunHostProgram({"/usr/bin/python3", PTY_KEYPRESS_SCRIPT, testsupport::UnixPath(program.exe()),
                                   testsupport::UnixPath(program.OutputPath()), std::to_string(prompt.size()), "x"});
  EXPECT_EQ(rc, 0) << "90: no prompt, 91: did not wait for the key, 92: did not end after it";
  EXPECT_EQ(program.Output(), prompt + NoDeviceText());
}

// A key written into the program's Windows console: the graph and the window
// come only after it.
TEST_F(GrabSample, StartsCapturingAfterAKeyOnItsConsole) {
  ASSERT_TRUE(SetDevicePresent(true));
  Program program(dir_, "GrabSample.exe");
  ASSERT_TRUE(program.Start({}, true));
  ASSERT_TRUE(program.WaitForOutput(ExpectedPrompt(640, 480)));
  EXPECT_EQ(program.WaitForWindow(500), nullptr);
  ASSERT_TRUE(program.Running());
  EXPECT_EQ(program.Log(), "");

  EXPECT_TRUE(program.TypeOnConsole('X', L'x'));
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ShowsLiveFrames(window, 640, 480));
  PostMessageW(window, WM_KEYDOWN, 'Q', 1);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(640, 480));
}

// A device that never delivers a frame: the window paints the frame buffer
// all the same, and it shows black, not what the allocation left there.
TEST_F(GrabSample, ShowsBlackUntilTheFirstFrame) {
  ASSERT_TRUE(SetDevicePresent(true));
  Program program(dir_, "GrabSample.exe");
  ASSERT_TRUE(program.Start({{vcs::kNoFramesVariable, "1"}}));
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr);
  ExpectWindowFor(window, 640, 480);
  EXPECT_TRUE(ShowsOnlyBlack(window, 640, 480));

  PostMessageW(window, WM_KEYDOWN, 'Q', 1);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(640, 480));
  // The graph ran and stopped as with frames.
  const std::string log = program.Log();
  EXPECT_EQ(CountLines(log, "Run"), 1) << log;
  EXPECT_EQ(CountLines(log, "Stop"), 1) << log;
  EXPECT_EQ(CountLines(log, "Destroyed"), 1) << log;
}

enum class Ending { QKey, CloseBox };

class GrabSampleEnding : public GrabSample, public ::testing::WithParamInterface<Ending> {};

// No settings file: 640 x 480 is asked for and printed; the window shows the
// source's frames until Q or its close box ends the program.
TEST_P(GrabSampleEnding, ShowsTheSourcesFramesAndEndsWithZero) {
  ASSERT_TRUE(SetDevicePresent(true));
  Program program(dir_, "GrabSample.exe");
  ASSERT_TRUE(program.Start());
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr);

  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  // "DirectShowサンプルプログラム"
  EXPECT_STREQ(title, L"DirectShow\x30b5\x30f3\x30d7\x30eb\x30d7\x30ed\x30b0\x30e9\x30e0");
  ExpectWindowFor(window, 640, 480);
  EXPECT_TRUE(ShowsLiveFrames(window, 640, 480));

  // Any other key does nothing: the window goes on showing new frames (a
  // paint comes only once the posted key has been handled).
  PostMessageW(window, WM_KEYDOWN, VK_F2, 1);
  EXPECT_TRUE(ShowsLiveFrames(window, 640, 480));
  EXPECT_TRUE(program.Running());

  if (GetParam() == Ending::QKey) {
    PostMessageW(window, WM_KEYDOWN, 'Q', 1);
  } else {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(640, 480));
  const std::string log = program.Log();
  // Every capability with a VIDEOINFOHEADER sets the format again.
  EXPECT_EQ(CountLines(log, "SetFormat 640x480 accepted"), vcs::kVideoInfoCapabilityCount) << log;
  EXPECT_EQ(CountLines(log, "Run"), 1) << log;
  EXPECT_EQ(CountLines(log, "Stop"), 1) << log;
  // The program let go of the whole graph.
  EXPECT_EQ(CountLines(log, "Destroyed"), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(Window, GrabSampleEnding, ::testing::Values(Ending::QKey, Ending::CloseBox),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return info.param == Ending::QKey ? std::string("QKey") : std::string("CloseBox");
                         });

struct SettingsCase {
  const char* name;
  const char* exeName;
  const char* settings;  // beside the program under the program's name; null for none
  std::vector<std::pair<std::string, std::string>> environment;
  int printedWidth, printedHeight;  // "解像度 : %d x %d"
  int frameWidth, frameHeight;      // what the source delivers and the window shows
  const char* setFormatLine;        // the log's only SetFormat line, kVideoInfoCapabilityCount times
};

const SettingsCase kSettingsCases[] = {
    {"DispIntervalZero", "GrabSample.exe", "DISP_INTERVAL=0\r\n", {}, 640, 480, 640, 480, "SetFormat 640x480 accepted"},
    // A negative interval taken as a sleep time would never repaint or end.
    {"NegativeDispInterval",
     "GrabSample.exe",
     "DISP_INTERVAL=-1\r\n",
     {},
     640,
     480,
     640,
     480,
     "SetFormat 640x480 accepted"},
    // atoi: a width that is not a number is 0; the device refuses it and
    // keeps its own size.
    {"WidthNotANumber",
     "GrabSample.exe",
     "WIDTH=wide\r\n",
     {},
     0,
     480,
     vcs::kDefaultWidth,
     vcs::kDefaultHeight,
     "SetFormat 0x480 rejected"},
    {"SizeBesideARenamedProgram",
     "My.Grab.exe",
     "WIDTH=800\r\nHEIGHT=600\r\nDISP_INTERVAL=10\r\n",
     {},
     800,
     600,
     800,
     600,
     "SetFormat 800x600 accepted"},
    // Records of another size are not read: the format stays the device's.
    {"CapabilityRecordSizeNot128",
     "GrabSample.exe",
     nullptr,
     {{vcs::kRecordSizeVariable, "64"}},
     640,
     480,
     vcs::kDefaultWidth,
     vcs::kDefaultHeight,
     nullptr},
    // biSizeImage 0 is allowed for RGB: the buffer still holds a whole frame.
    {"FormatWithoutImageSize",
     "GrabSample.exe",
     nullptr,
     {{vcs::kZeroImageSizeVariable, "1"}},
     640,
     480,
     640,
     480,
     "SetFormat 640x480 accepted"},
    // Rows of 322 pixels are 966 bytes, padded to 968 in the frame, and
    // biSizeImage 0 leaves the padding to the program: a buffer of unpadded
    // rows is too small for the grabber's samples.
    {"OddRowBytesWithoutImageSize",
     "GrabSample.exe",
     "WIDTH=322\r\nHEIGHT=240\r\n",
     {{vcs::kZeroImageSizeVariable, "1"}},
     322,
     240,
     322,
     240,
     "SetFormat 322x240 accepted"},
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class GrabSampleSettings : public GrabSample, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(GrabSampleSettings, AsksForTheSizeAndShowsTheConnectedFrames) {
  const SettingsCase& c = GetParam();
  ASSERT_TRUE(SetDevicePresent(true));
  Program program(dir_, c.exeName);
  if (c.settings != nullptr) {
    std::string name = c.exeName;
    std::string text = SettingsFile(c.settings);
    name = name.substr(0, name.rfind('.')) + ".ini";
    ASSERT_TRUE(testsupport::WriteBytes(dir_.File(name), text.data(), text.size()));
  }
  ASSERT_TRUE(program.Start(c.environment));
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr);
  ExpectWindowFor(window, c.frameWidth, c.frameHeight);
  EXPECT_TRUE(ShowsLiveFrames(window, c.frameWidth, c.frameHeight));
  PostMessageW(window, WM_KEYDOWN, 'Q', 1);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(), ExpectedPrompt(c.printedWidth, c.printedHeight));

  const std::string log = program.Log();
  int setFormats = 0;
  for (size_t at = log.find("SetFormat"); at != std::string::npos; at = log.find("SetFormat", at + 1)) ++setFormats;
  if (c.setFormatLine == nullptr) {
    EXPECT_EQ(setFormats, 0) << log;
  } else {
    EXPECT_EQ(CountLines(log, c.setFormatLine), vcs::kVideoInfoCapabilityCount) << log;
    EXPECT_EQ(setFormats, vcs::kVideoInfoCapabilityCount) << log;
  }
  EXPECT_EQ(CountLines(log, "Destroyed"), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(Settings, GrabSampleSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

}  // namespace
