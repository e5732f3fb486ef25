// The shipped DLL reads "QDR2719.ini" of the current directory when it is
// loaded; its conversions need no camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConvTestSupport.h"
#include "Reference.h"
#include "TestSupport.h"

namespace {

// The DLL's exports, loaded from beside the test program.
class CameraDll {
 public:
  // Loads from the test program's own folder, not the search path. module_ stays null when the
  // load fails, and loaded() reports that.
  CameraDll() : module_(LoadLibraryA((testsupport::ModuleDir() + "\\QDR2719_x64.dll").c_str())) {}
  ~CameraDll() {
    if (module_) FreeLibrary(module_);
  }
  CameraDll(const CameraDll&) = delete;
  CameraDll& operator=(const CameraDll&) = delete;
  bool loaded() const { return module_ != nullptr; }

  template <typename F>
  F Get(const char* name) const {
    // Casts through void* to turn the FARPROC into the requested function-pointer type F. The
    // result is null when the export is absent.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// One settings file, and the values the exports must report after the library loads with it.
// gammaEntry128 is the gamma table entry at index 128.
struct IniCase {
  const char* name;
  const char* text;  // null: no settings file
  int inputMode, yNormalize;
  double coefficients[9];
  double gamma;
  int gammaEntry128;
};

// A key under another section is ignored (INPUTMODE=4 stays 0). A value with trailing letters
// keeps its numeric prefix (1.5xyz gives 1.5), and an empty value gives 0. A gamma of letters
// reads as 0.0, which fills the table with 255.
const IniCase kIniCases[] = {
    {"NoFile", nullptr, 0, 0, {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0}, 1.0, 128},
    {"EveryKey",
     "[T61R205]\r\nINPUTMODE=9\r\nYNORMALIZE=-3\r\nUVREVERSE=1\r\nYUV_RY=1.164\r\nYUV_RU=0.25\r\nYUV_RV=1.596\r\n"
     "YUV_GY=1.164\r\nYUV_GU=-0.392\r\nYUV_GV=-0.813\r\nYUV_BY=1.164\r\nYUV_BU=2.017\r\nYUV_BV=-0.125\r\nGAMMA=2.0\r\n",
     9,
     -3,
     {1.164, 0.25, 1.596, 1.164, -0.392, -0.813, 1.164, 2.017, -0.125},
     2.0,
     64},
    {"GammaOfLetters",
     "[T61R205]\r\nGAMMA=abc\r\n",
     0,
     0,
     {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0},
     0.0,
     255},
    {"SomeKeysOtherSection",
     "[OTHER]\r\nINPUTMODE=4\r\n[T61R205]\r\nGAMMA=0.5\r\nYUV_RV=1.5xyz\r\nYUV_BU=\r\nYUV_GV=-0."
     "71400000000000000001\r\n",
     0,
     0,
     {1.0, 0.0, 1.5, 1.0, -0.344, -0.714, 1.0, 0.0, 0.0},
     0.5,
     180},
};

class ConvLoadSettings : public ::testing::TestWithParam<IniCase> {};

TEST_P(ConvLoadSettings, ValuesAfterLoad) {
  const IniCase& c = GetParam();
  testsupport::TempDir dir;
  // Without text no file is written, so the load finds an empty folder and keeps its defaults.
  if (c.text) {
    ASSERT_TRUE(testsupport::WriteBytes(dir.File("QDR2719.ini"), c.text, strlen(c.text)));
  }
  // The directory must change before the library loads, because the file is read at load time. cwd
  // is declared before dll, so the library is freed before the directory is restored.
  convtest::ScopedCurrentDir cwd(dir.path());
  CameraDll dll;
  ASSERT_TRUE(dll.loaded());
  EXPECT_EQ(dll.Get<int (*)()>("T61R205_GetInputMode")(), c.inputMode);
  EXPECT_EQ(dll.Get<int (*)()>("T61R205_GetYNormalize")(), c.yNormalize);
  EXPECT_EQ(dll.Get<double (*)()>("T61R205_GetGammaAdjust")(), c.gamma);
  const auto gammaEntry = dll.Get<int (*)(int)>("T61R205_GetGammaTableValue");
  EXPECT_EQ(gammaEntry(128), c.gammaEntry128);
  // pow(0, 0) is 1, so with gamma 0 even entry 0 is 255.
  if (c.gamma == 0.0) {
    EXPECT_EQ(gammaEntry(0), 255);
  }
  double k[9];
  dll.Get<void (*)(double*, double*, double*, double*, double*, double*, double*, double*, double*)>(
      "T61R205_GetYUVTable")(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5], &k[6], &k[7], &k[8]);
  // Exact equality: parsed values must match the literals bit for bit. Streaming i names the
  // failing coefficient.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(k[i], c.coefficients[i]) << i;
}

// The case name becomes the test's name suffix, so each one must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(Files, ConvLoadSettings, ::testing::ValuesIn(kIniCases),
                         [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

// The settings file counts only when the library is loaded: the next load
// reads it again, changes made through the exports are gone.
TEST(ConvLoadSettingsReload, NextLoadReadsTheFileAgain) {
  testsupport::TempDir dir;
  const char text[] = "[T61R205]\r\nINPUTMODE=8\r\n";
  ASSERT_TRUE(testsupport::WriteBytes(dir.File("QDR2719.ini"), text, sizeof text - 1));
  convtest::ScopedCurrentDir cwd(dir.path());
  {
    CameraDll dll;
    ASSERT_TRUE(dll.loaded());
    // The setter changes only the loaded instance; freeing it at the end of the block drops the
    // change.
    dll.Get<void (*)(int)>("T61R205_SetInputMode")(3);
    EXPECT_EQ(dll.Get<int (*)()>("T61R205_GetInputMode")(), 3);
  }
  // This load follows the release of the first instance, so the file is read again and INPUTMODE=8
  // comes back.
  CameraDll again;
  ASSERT_TRUE(again.loaded());
  EXPECT_EQ(again.Get<int (*)()>("T61R205_GetInputMode")(), 8);
}

TEST(ConvLoadSettingsReload, DllConvertsWithoutCamera) {
  testsupport::TempDir dir;
  convtest::ScopedCurrentDir cwd(dir.path());
  CameraDll dll;
  ASSERT_TRUE(dll.loaded());
  const int w = 96, h = 70;
  // The pitch equals the width, one byte per Bayer sample; 1 means the size was accepted.
  ASSERT_EQ(dll.Get<int (*)(int, int, int)>("T61R205_SetImageSize")(w, h, w), 1);
  dll.Get<void (*)(int)>("T61R205_SetInputMode")(10);
  dll.Get<void (*)(double)>("T61R205_SetGammaAdjust")(0.6);
  const std::vector<uint8_t> in = convtest::RandomBytes(size_t(w) * h, 4);
  std::vector<uint8_t> out(3 * in.size()), expected(out.size());
  // Compared with the reference run with white balance on and the windows it derives for 96 x 70.
  dll.Get<void (*)(const unsigned char*, unsigned char*, int)>("T61R205_BayerToRGB")(in.data(), out.data(), 1);
  ref::BayerToRgb(in.data(), expected.data(), w, h, 10, 0.6, true, ref::WhiteBalanceWindows(w, h));
  EXPECT_EQ(out, expected);
}

}  // namespace
