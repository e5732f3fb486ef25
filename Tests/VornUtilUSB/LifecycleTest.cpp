// Life of the library's state: the capacity of the figure lists, Fini, a
// second Init, and the memory the lists take.
#include <climits>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using Lifecycle = UtilTest;

constexpr COLORREF kRed = RGB(255, 0, 0);

// Paints a stored line across a canvas and reports whether it showed.
bool LineIsPainted() {
  VornUtil_DrawClear();
  VornUtil_DrawLine(0, 5, 20, 5, kRed);
  Canvas canvas(24, 10);
  VornUtil_Paint(canvas.dc());
  return canvas.Painted() > 0;
}

TEST_F(Lifecycle, BadCapacityChangesNothing) {
  VornUtil_DrawPoint(1, 1, kRed);
  for (int bad : {0, -5, INT_MIN}) EXPECT_EQ(VornUtil_SetDrawNumMax(bad), -1) << bad;
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 5000);
  Canvas canvas(4, 4);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.At(1, 1), kRed) << "the stored figure is kept";
}

TEST_F(Lifecycle, NewCapacityDropsEveryFigureEvenWhenUnchanged) {
  VornUtil_DrawPoint(1, 1, kRed);
  EXPECT_EQ(VornUtil_SetDrawNumMax(5000), 0);
  Canvas canvas(4, 4);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 0);
}

TEST_F(Lifecycle, CapacityTooLargeToMakeKeepsTheOldOneWithEmptyLists) {
  ASSERT_EQ(VornUtil_SetDrawNumMax(7), 0);
  VornUtil_DrawPoint(1, 1, kRed);
  // INT_MAX records of every kind are hundreds of gigabytes.
  EXPECT_EQ(VornUtil_SetDrawNumMax(INT_MAX), -2);
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 7);
  EXPECT_TRUE(LineIsPainted()) << "the lists of the old capacity are usable";
}

TEST_F(Lifecycle, FiniDropsTheListsUntilTheyAreMadeAgain) {
  VornUtil_Fini();
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 5000);
  EXPECT_FALSE(LineIsPainted());
  EXPECT_EQ(Vchange_line(1), 0) << "the library stays initialised";
  ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
  EXPECT_TRUE(LineIsPainted());
  VornUtil_Fini();
  VornUtil_Fini();  // twice is harmless
  ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
}

TEST_F(Lifecycle, ReplacedListsAreFreed) {
  // Lists of 100000 records take about 35 MB; forty rounds would hold well
  // over a gigabyte if replaced lists were kept.
  const uint64_t before = CommittedBytes();
  for (int round = 0; round < 40; ++round) ASSERT_EQ(VornUtil_SetDrawNumMax(100000 + round % 2), 0);
  VornUtil_Fini();
  EXPECT_LT(CommittedBytes(), before + 100u * 1024 * 1024);
  ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
}

// The only test besides the first Init that pays for a calibration (about a
// second per Init).
TEST_F(Lifecycle, SecondInitStartsOverButKeepsLineTypeAndSettingsAndLeaksNothing) {
  testsupport::TempDir dir;
  const std::string objectFile = dir.File("object.ini");
  VornUtil_SetAbsoluteIniPath(objectFile.c_str());
  VornUtil_SetIniSection("S");
  ASSERT_EQ(Set_IniFilePath(dir.path().c_str()), 1);
  ASSERT_EQ(VornUtil_SetDrawNumMax(100000), 0);
  Vchange_line(3);
  Vset_disp_ratio(2.0, 2.0, nullptr, nullptr);
  VornUtil_DrawPoint(1, 1, kRed);
  const uint64_t before = CommittedBytes();

  ASSERT_EQ(VornUtil_Init(), 0);
  ASSERT_EQ(VornUtil_Init(), 0);

  EXPECT_LT(CommittedBytes(), before + 20u * 1024 * 1024) << "each Init replaces lists of about 35 MB";
  EXPECT_EQ(VornUtil_GetDrawNumMax(), 100000);
  EXPECT_EQ(Vchange_line(0), 3) << "the line type is kept";
  double rx = 0, ry = 0;
  Vset_disp_ratio(1.0, 1.0, &rx, &ry);
  EXPECT_EQ(rx, 1.0) << "the ratio is 1:1 again";
  EXPECT_EQ(ry, 1.0);
  Canvas canvas(4, 4);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 0) << "the figures are gone";
  VornUtil_WriteIniData_Int("k", 1);
  EXPECT_TRUE(testsupport::FileExists(objectFile)) << "the settings object keeps its file";
  char directory[MAX_PATH] = {};
  Get_IniFilePath(directory);
  EXPECT_EQ(dir.path(), directory) << "the settings file of the process is kept";
  ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
}

}  // namespace
