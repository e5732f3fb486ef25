// Each shipped DLL loads on its own, exports every name of its module
// definition file (at the ordinals it assigns) and unloads again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct Export {
  std::string name;
  int ordinal;  // 0 when the file assigns none
};

std::vector<std::string> ShippedDlls() {
  std::vector<std::string> dlls;
  std::stringstream list(KIT_EXPORT_DLLS);
  std::string name;
  while (std::getline(list, name, ','))
    if (!name.empty()) dlls.push_back(name);
  return dlls;
}

std::vector<Export> ReadDef(const std::string& path) {
  std::vector<Export> exports;
  std::stringstream text(testsupport::ReadText(path));
  std::string line;
  bool inExports = false;
  while (std::getline(text, line)) {
    size_t comment = line.find(';');
    if (comment != std::string::npos) line.erase(comment);
    std::stringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "EXPORTS") {
      inExports = true;
      continue;
    }
    if (!inExports) continue;
    Export e{first, 0};
    std::string next;
    if (words >> next && next[0] == '@') e.ordinal = std::stoi(next.substr(1));
    exports.push_back(e);
  }
  return exports;
}

// How many names a library exports once it is complete (0: not fixed here).
size_t CompleteExportCount(const std::string& dll) { return dll == "QDR2719_x64" ? 142 : 0; }

// The number of names in a loaded module's export directory.
DWORD ExportedNameCount(HMODULE module) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0) return 0;
  return reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress)->NumberOfNames;
}

class ShippedDll : public testing::TestWithParam<std::string> {};

TEST_P(ShippedDll, ExportsEveryNameOfItsDefinitionFile) {
  const std::string dir = testsupport::ModuleDir();
  std::vector<Export> exports = ReadDef(dir + "\\" + GetParam() + ".def");
  ASSERT_FALSE(exports.empty());
  if (size_t complete = CompleteExportCount(GetParam())) {
    EXPECT_EQ(exports.size(), complete);
  }
  HMODULE dll = LoadLibraryA((dir + "\\" + GetParam() + ".dll").c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  EXPECT_EQ(ExportedNameCount(dll), exports.size()) << "names beyond the definition file";
  for (const Export& e : exports) {
    FARPROC byName = GetProcAddress(dll, e.name.c_str());
    EXPECT_NE(byName, nullptr) << e.name;
    if (e.ordinal != 0) {
      EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name << " @" << e.ordinal;
    }
  }
  EXPECT_TRUE(FreeLibrary(dll));
}

INSTANTIATE_TEST_SUITE_P(Kit, ShippedDll, testing::ValuesIn(ShippedDlls()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(CameraDll, LoadsOpensNothingAndUnloadsWithoutACamera) {
  HMODULE dll = LoadLibraryA((testsupport::ModuleDir() + "\\QDR2719_x64.dll").c_str());
  ASSERT_NE(dll, nullptr);
  using OpenDriver = int (*)(int, void**);
  using CloseDriver = void (*)(void*);
  auto open = testsupport::GetProc<OpenDriver>(dll, "T61R205_OpenDriver");
  auto close = testsupport::GetProc<CloseDriver>(dll, "T61R205_CloseDriver");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(close, nullptr);
  for (int board = 0; board < 4; ++board) {
    void* handle = nullptr;
    EXPECT_EQ(open(board, &handle), 3);
    EXPECT_NE(handle, nullptr);
    close(handle);
  }
  void* handle = nullptr;
  EXPECT_EQ(open(4, &handle), 4);
  EXPECT_TRUE(FreeLibrary(dll));
}

TEST(CameraDll, ImportsOnlySystemLibraries) {
  // A DLL that needed the compiler's runtime DLLs would not load beside an
  // application that lacks them.
  std::vector<unsigned char> image = testsupport::ReadBytes(testsupport::ModuleDir() + "\\QDR2719_x64.dll");
  std::string text(image.begin(), image.end());
  for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
    EXPECT_EQ(text.find(runtime), std::string::npos) << runtime;
}

}  // namespace
