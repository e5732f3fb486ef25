// The DLL as an application loads it: every name of the module definition
// file resolves, and so does every ordinal it gives, to the same function.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// A name from the module definition file and the number after its '@' word; 0 when the line gives
// none.
struct DefExport {
  std::string name;
  int ordinal;  // 0: none given
};

// Reads the file word by word. Lines that are blank or start with ';' are skipped, and nothing
// counts before the EXPORTS line. After it, each line's first word is the name, and any later word
// beginning with '@' sets the ordinal, the last such word winning. A file that cannot be opened
// yields an empty list.
std::vector<DefExport> ReadDefExports(const char* path) {
  std::ifstream in(path);
  std::vector<DefExport> exports;
  std::string line;
  bool inExports = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    // The extraction fails on a blank line, so first[0] is read only when a word exists.
    if (!(words >> first) || first[0] == ';') continue;
    if (first == "EXPORTS") {
      inExports = true;
      continue;
    }
    if (!inExports || first == "LIBRARY") continue;
    DefExport e{first, 0};
    std::string word;
    while (words >> word) {
      if (word[0] == '@') e.ordinal = std::stoi(word.substr(1));
    }
    exports.push_back(e);
  }
  return exports;
}

class DllExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loads the DLL from the test program's module directory, as an application would; a failed
    // load stops the test in SetUp and reports the system error code.
    module_ = LoadLibraryA((testsupport::ModuleDir() + "\\VornDibUSB_x64.dll").c_str());
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(DllExports, EveryNameAndOrdinalOfTheDefResolves) {
  // The ASSERT catches a wrong DIB_DEF_FILE path, which would otherwise pass with nothing checked.
  std::vector<DefExport> exports = ReadDefExports(DIB_DEF_FILE);
  ASSERT_FALSE(exports.empty()) << DIB_DEF_FILE;
  for (const DefExport& e : exports) {
    FARPROC byName = GetProcAddress(module_, e.name.c_str());
    EXPECT_NE(byName, nullptr) << e.name;
    if (e.ordinal != 0) {
      // The address found by ordinal must equal the one found by name, not merely exist.
      EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name << " @" << e.ordinal;
    }
  }
}

// The numbers applications link against by ordinal.
TEST_F(DllExports, OrdinalsOfTheInterface) {
  // A fixed list, independent of the file: ordinals 1 to 52 in this order, each checked both by
  // name and by number.
  const DefExport expected[] = {
      {"VornDib_Create", 1},
      {"VornDib_CreateEx", 2},
      {"VornDib_Destroy", 3},
      {"VornDib_Open", 4},
      {"VornDib_Save", 5},
      {"VornDib_Resize", 6},
      {"VornDib_SeekBmpAddress", 7},
      {"VornDib_GetDibHeaderAddress", 8},
      {"VornDib_GetLutAddress", 9},
      {"VornDib_GetXsize", 10},
      {"VornDib_GetYsize", 11},
      {"VornDib_GetXsizeAlign", 12},
      {"VornDib_GetAlign", 13},
      {"VornDib_BitCount", 14},
      {"VornDib_Paint", 15},
      {"VornDib_Paint2", 16},
      {"VornDib_Paint3", 17},
      {"VornDib_GetLut", 18},
      {"VornDib_SetLut", 19},
      {"VornDib_FillColor", 20},
      {"VornDib_FillColor2", 21},
      {"VornDib_FillColor3", 22},
      {"VornDib_Reverse", 23},
      {"VornDib_Crop", 24},
      {"VornDib_CropEx", 25},
      {"VornDib_SetCropInfo", 26},
      {"VornDib_GetCropInfo", 27},
      {"VornDib_Compose", 28},
      {"VornDib_IsColor", 29},
      {"VornDib_IsRle", 30},
      {"VornDib_IsDibEx", 31},
      {"VornDib_DispHeader", 32},
      {"VornDib_GrayFromColor", 33},
      {"VornDib_Replice", 34},
      {"VornDib_Shrink", 35},
      {"VornDib_ShrinkEx", 36},
      {"VornDib_OpenToDib", 37},
      {"VornDib_SaveRect", 38},
      {"VornDib_SetJpgQuality", 39},
      {"VornDib_GetJpgQuality", 40},
      {"VornDib_LineWrite", 41},
      {"VornDib_CircleWrite", 42},
      {"VornDib_RectangleWrite", 43},
      {"VornDib_DotWrite", 44},
      {"VornDib_ComposeEx", 45},
      {"VornDib_CreateCompatible", 46},
      {"VornDib_GetInfo", 47},
      {"VornDib_IsTopDown", 48},
      {"VornDib_Paint_for_16bitGray", 49},
      {"VornDib_Paint_for_16bitxRGB", 50},
      {"VornDib_ReverseHeader", 51},
      {"VornDib_SetVerticalDisp", 52},
  };
  static_assert(std::size(expected) == 52, "the image library exports 52 functions");
  for (const DefExport& e : expected) {
    FARPROC byName = GetProcAddress(module_, e.name.c_str());
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name << " @" << e.ordinal;
  }
}

}  // namespace
