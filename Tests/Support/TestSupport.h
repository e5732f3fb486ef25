// Helpers shared by the kit's test programs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// Folder of the running test program, without a trailing backslash.
std::string ModuleDir();

// An export of a loaded DLL as a typed function pointer (null when missing).
template <class Function>
Function GetProc(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Whole file as bytes; empty when it cannot be read.
std::vector<unsigned char> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
bool WriteBytes(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);

// Deletes every file in a folder, then the folder itself; no error when missing.
void RemoveTree(const std::string& dir);

// A fresh, empty folder under the system's temporary folder, removed again
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// A top-down DIB section of `bitCount` bits per pixel selected into a memory
// device context made compatible with `reference` (the screen when null):
// what GDI draws on dc() can be read back from the pixels, after GdiFlush.
class DibSectionDc {
 public:
  DibSectionDc(int width, int height, int bitCount, HDC reference = nullptr);
  ~DibSectionDc();
  DibSectionDc(const DibSectionDc&) = delete;
  DibSectionDc& operator=(const DibSectionDc&) = delete;

  HDC dc() const { return dc_; }
  // Row y counted from the top; rows are padded to 4 bytes.
  BYTE* Row(int y) const { return bits_ + static_cast<size_t>(y) * stride_; }

 private:
  size_t stride_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  BYTE* bits_ = nullptr;
};

// The host (Linux) path of a Windows path, or empty when not under Wine.
std::string UnixPath(const std::string& windowsPath);

// Runs a host (Linux) program from a test running under Wine, e.g.
// {"/usr/bin/python3", "script.py", ...}, through /bin/sh; returns its exit
// code, or -1 when it could not be started or did not end in time.
int RunHostProgram(const std::vector<std::string>& argv, DWORD timeoutMs = 60000);

// Presses the default button of the first top-level window of this process
// whose caption is `caption`, once it appears within `timeoutMs`. Returns the
// text of its static message, or an empty string when no such window came.
std::string CloseMessageBox(const std::string& caption, DWORD timeoutMs = 10000);

}  // namespace testsupport
