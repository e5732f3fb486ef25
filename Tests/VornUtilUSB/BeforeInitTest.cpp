// The library as loaded, before VornUtil_Init: drawing, ratio, settings and
// timer functions do nothing and return their "not initialised" values; the
// capacity, Fini, the settings directory and Dtoi45 already work.
#include <cmath>
#include <cstring>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using BeforeInit = FreshLibrary;

TEST_F(BeforeInit, DrawingDrawsNothing) {
  Canvas canvas(40, 40);
  const DcState before = CaptureState(canvas.dc());
  DrawWithEveryFunction(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 0);
  EXPECT_TRUE(CaptureState(canvas.dc()) == before);
  // Before Init the line-type switch returns -9 instead of the previous type. It shows that the
  // call is refused, like the drawing calls above it, which leave the device context exactly as
  // captured.
  EXPECT_EQ(Vchange_line(2), -9);
}

TEST_F(BeforeInit, FiguresAreIgnoredEvenWhenTheListsExist) {
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 5000);
  // The figure capacity already works before Init: setting it returns 0 and is read back. The
  // comment notes that this is what creates the figure lists.
  ASSERT_EQ(VornUtil_SetDrawNumMax(10), 0);  // makes the lists
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 10);
  // A capacity of zero is refused with -1, and the stored value stays 10.
  EXPECT_EQ(VornUtil_SetDrawNumMax(0), -1);
  AddFigureOfEachKind(RGB(255, 0, 0));
  Canvas canvas(40, 40);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 0);
  // Fini before Init keeps the capacity; the last line restores the default of 5000 read at the
  // start of the test.
  VornUtil_Fini();
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 10);
  ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
}

TEST_F(BeforeInit, RatioStoresNothingAndConvertsNothing) {
  double oldX = 7.0, oldY = 8.0;
  // The old ratio is not written back, so oldX and oldY keep their 7.0 and 8.0.
  Vset_disp_ratio(2.0, 3.0, &oldX, &oldY);
  EXPECT_EQ(oldX, 7.0);
  EXPECT_EQ(oldY, 8.0);
  double dx = 3.0, dy = 5.0;
  Vget_disp_pos_double(&dx, &dy);
  Vget_img_pos_double(&dx, &dy);
  int ix = 3, iy = 5;
  Vget_disp_pos_int(&ix, &iy);
  Vget_img_pos_int(&ix, &iy);
  RECT rect = {1, 2, 3, 4};
  Vget_disp_pos_rect(&rect);
  Vget_img_pos_rect(&rect);
  EXPECT_EQ(dx, 3.0);
  EXPECT_EQ(dy, 5.0);
  EXPECT_EQ(ix, 3);
  EXPECT_EQ(iy, 5);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
  // Dtoi45 already works here and rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
  EXPECT_EQ(Dtoi45(2.5), 3);
  EXPECT_EQ(Dtoi45(-2.5), -2);
}

TEST_F(BeforeInit, SettingsReturnTheirMarkersAndWriteNothing) {
  char directory[MAX_PATH] = "unchanged";
  EXPECT_EQ(Get_IniFilePath(directory), 0);
  EXPECT_STREQ(directory, "") << "no directory before anything sets one";

  testsupport::TempDir dir;
  const std::string absolute = dir.File("object.ini");
  VornUtil_SetAbsoluteIniPath(absolute.c_str());
  VornUtil_SetIniSection("S");
  VornUtil_WriteIniData_Int("k", 1);
  VornUtil_WriteIniData_Str("s", "text");
  const unsigned char bytes[2] = {1, 2};
  VornUtil_WriteIniData_HexArray8("a", 2, bytes);
  int i = 11;
  // The read leaves 11 in place; the default 5 is not stored either.
  VornUtil_ReadIniData_Int("k", &i, 5);
  EXPECT_EQ(i, 11);
  char text[3000] = "kept";
  VornUtil_ReadIniData_Str("s", text, "default");
  EXPECT_STREQ(text, "kept");
  // None of the writes above created the file at the absolute path.
  EXPECT_FALSE(testsupport::FileExists(absolute));

  int out = 77;
  double real = 7.5;
  RECT rect = {1, 2, 3, 4};
  char str[100] = "kept";
  // Each Read_IniFile function returns its marker (-9, -9.0 or null) and leaves its output as the
  // caller set it.
  EXPECT_EQ(Read_IniFile_Int("S", "k", &out), -9);
  EXPECT_EQ(Read_IniFile_Hex("S", "k", &out), -9);
  EXPECT_EQ(Read_IniFile_Double("S", "k", &real), -9.0);
  Read_IniFile_Rect("S", "k", &rect);
  EXPECT_EQ(Read_IniFile_Str("S", "k", str), nullptr);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(real, 7.5);
  EXPECT_EQ(rect.left, 1);
  EXPECT_STREQ(str, "kept");
  Vget_paramr(1, &real);
  Vget_parami(1, &out);
  EXPECT_EQ(real, 7.5);
  EXPECT_EQ(out, 77);

  // No default file is made before Init: nothing appears beside the program.
  Write_IniFile_Int("S", "k", 1);
  Vset_parami(1, 2);
  Vset_paramr(1, 2.0);
  // A default settings file would be named after the test program and lie in its directory.
  std::string program = testsupport::ModuleDir() + "\\VornUtilUSB_tests.ini";
  EXPECT_FALSE(testsupport::FileExists(program));
  EXPECT_EQ(Get_IniFilePath(directory), 0);
  EXPECT_STREQ(directory, "");
}

TEST_F(BeforeInit, TimersDoNothing) {
  int ms = 123, us = 456;
  Vstart_timer();
  Vread_timer(&ms);
  Vread_Utimer(&us);
  EXPECT_EQ(ms, 123);
  EXPECT_EQ(us, 456);
  const ULONGLONG start = GetTickCount64();
  // Each of these waits asks for a noticeable delay. All three returning well within 2000 ms shows
  // that none of them waits before Init.
  Timer(5);
  Mtimer(5000);
  Utimer(5000000);
  EXPECT_LT(GetTickCount64() - start, 2000u) << "the waits return at once";
}

}  // namespace
