// Each shipped DLL loads on its own, exports every name of its module
// definition file (at the ordinals it assigns) and unloads again; it ships
// stripped, its debug information in a file beside the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// The sections and COFF symbol count of a PE file, read from its headers.
// Section names longer than 8 characters ("/4") are looked up in the string
// table behind the symbol table.
struct PeFile {
  struct Section {
    std::string name;
    uint32_t rawSize;
    uint32_t rawOffset;
  };
  std::vector<unsigned char> bytes;
  uint32_t symbols = 0;
  std::vector<Section> sections;

  const Section* Find(const std::string& name) const {
    for (const Section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  // The zero-ended text at a file offset; empty when it runs off the file.
  std::string TextAt(size_t offset) const {
    std::string text;
    for (size_t i = offset; i < bytes.size(); ++i) {
      if (bytes[i] == 0) return text;
      text += static_cast<char>(bytes[i]);
    }
    return {};
  }
};

template <typename T>
T ReadAt(const std::vector<unsigned char>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

PeFile ReadPe(const std::string& path) {
  PeFile pe;
  pe.bytes = testsupport::ReadBytes(path);
  const uint32_t header = ReadAt<uint32_t>(pe.bytes, 0x3C);
  if (ReadAt<uint32_t>(pe.bytes, header) != 0x4550) return pe;  // "PE\0\0"
  const size_t file = header + 4;
  const uint16_t sectionCount = ReadAt<uint16_t>(pe.bytes, file + 2);
  const uint32_t symbolTable = ReadAt<uint32_t>(pe.bytes, file + 8);
  pe.symbols = ReadAt<uint32_t>(pe.bytes, file + 12);
  const size_t strings = static_cast<size_t>(symbolTable) + 18 * static_cast<size_t>(pe.symbols);
  size_t at = file + 20 + ReadAt<uint16_t>(pe.bytes, file + 16);
  for (uint16_t i = 0; i < sectionCount; ++i, at += 40) {
    char raw[9] = {};
    for (size_t k = 0; k < 8 && at + k < pe.bytes.size(); ++k) raw[k] = static_cast<char>(pe.bytes[at + k]);
    std::string name = raw;
    if (name.size() > 1 && name[0] == '/' && symbolTable != 0) name = pe.TextAt(strings + std::stoul(name.substr(1)));
    pe.sections.push_back({name, ReadAt<uint32_t>(pe.bytes, at + 16), ReadAt<uint32_t>(pe.bytes, at + 20)});
  }
  return pe;
}

// How many names each library exports (0: not fixed here).
size_t CompleteExportCount(const std::string& dll) {
  if (dll == "QDR2719_x64") return 142;
  if (dll == "VornDibUSB_x64") return 52;
  if (dll == "VornUtilUSB_x64") return 74;
  return 0;
}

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

// No symbol table and no debug sections in the DLL; a debug link names the
// file beside it that holds both.
TEST_P(ShippedDll, IsStrippedWithItsDebugInformationBesideIt) {
  const std::string dir = testsupport::ModuleDir();
  const PeFile dll = ReadPe(dir + "\\" + GetParam() + ".dll");
  ASSERT_NE(dll.Find(".text"), nullptr);
  EXPECT_EQ(dll.symbols, 0u);
  for (const PeFile::Section& section : dll.sections) EXPECT_NE(section.name.rfind(".debug", 0), 0u) << section.name;
  const PeFile::Section* link = dll.Find(".gnu_debuglink");
  ASSERT_NE(link, nullptr);
  const std::string linked = dll.TextAt(link->rawOffset);
  EXPECT_EQ(linked, GetParam() + ".dll.debug");

  const PeFile debug = ReadPe(dir + "\\" + linked);
  EXPECT_GT(debug.symbols, 0u);
  EXPECT_NE(debug.Find(".debug_info"), nullptr);
  EXPECT_NE(debug.Find(".debug_line"), nullptr);
}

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
