// Conversion settings, tables, geometry and white-balance windows.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "ConvTestSupport.h"
#include "Conversions/ConversionSettings.h"
#include "Library.h"
#include "QDR2719.h"
#include "Reference.h"
#include "TestSupport.h"

namespace {

// A freshly loaded library in a folder without a settings file.
class ConvSettings : public ::testing::Test {
 protected:
  // Members are built before SetUp, so LibraryLoad runs inside the empty temporary folder. dir_ is
  // declared before cwd_, so the folder outlives the switch back.
  void SetUp() override { LibraryLoad(); }
  testsupport::TempDir dir_;
  convtest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(ConvSettings, DefaultsWithoutSettingsFile) {
  EXPECT_EQ(T61R205_GetInputMode(), 0);
  EXPECT_EQ(T61R205_GetYNormalize(), 0);
  EXPECT_EQ(T61R205_GetGammaAdjust(), 1.0);
  double c[9];
  T61R205_GetYUVTable(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]);
  const double expected[9] = {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i], expected[i]) << i;
  // Gamma 1 makes the table the identity.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(T61R205_GetGammaTableValue(i), i);
  int w = -1, h = -1, p = -1, b = -1;
  T61R205_GetImageSize(&w, &h, &p, &b);
  // Before any SetImageSize, every geometry field reads 0.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(ConvSettings, DefaultTableEntries) {
  // Reads the internal tables directly instead of going through the exports.
  const ConversionSettings& s = TheConversionSettings();
  struct Entry {
    const int* table;
    int index, value;
  };
  // RV with coefficient 1.403: index 0 gives trunc(-128 * 1.403) = -179, index 129 gives 1, and
  // 255 gives trunc(127 * 1.403) = 178. GU with -0.344 gives 44 at 0 and -43 at 255.
  const Entry entries[] = {
      {s.yuvTables[conv::kRV], 0, -179},  {s.yuvTables[conv::kRV], 129, 1},   {s.yuvTables[conv::kRV], 255, 178},
      {s.yuvTables[conv::kBU], 0, -226},  {s.yuvTables[conv::kBU], 255, 225}, {s.yuvTables[conv::kGU], 0, 44},
      {s.yuvTables[conv::kGU], 129, 0},   {s.yuvTables[conv::kGU], 255, -43}, {s.yuvTables[conv::kGV], 0, 91},
      {s.yuvTables[conv::kGV], 255, -90}, {s.yuvTables[conv::kRY], 200, 200}, {s.yuvTables[conv::kRU], 0, 0},
      {s.yNormalizeTable, 238, 255},      {s.yNormalizeTable, 239, 256},      {s.yNormalizeTable, 255, 273},
  };
  for (const Entry& e : entries) EXPECT_EQ(e.table[e.index], e.value) << "index " << e.index;
  const int rgbToYuv255[8] = {76, 149, 29, -43, -84, 127, -106, -20};
  for (int t = 0; t < 8; ++t) EXPECT_EQ(s.rgbToYuvTables[t][255], rgbToYuv255[t]) << t;
  // The default coefficients take the vector path of the YUV kernels.
  EXPECT_TRUE(s.yuvPlan.linear);
}

struct GammaCase {
  double gamma;
  int index, value;
};

class ConvGammaTable : public ConvSettings, public ::testing::WithParamInterface<GammaCase> {};

TEST_P(ConvGammaTable, Entry) {
  T61R205_SetGammaAdjust(GetParam().gamma);
  EXPECT_EQ(T61R205_GetGammaTableValue(GetParam().index), GetParam().value);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// 2.0 at 64 gives 4096 / 255 = 16.06, so 16, and at 254 gives 253.004, so 253. Zero and negative
// gammas give 255, and NaN gives 0.
INSTANTIATE_TEST_SUITE_P(Rules, ConvGammaTable,
                         ::testing::Values(GammaCase{1.0, 0, 0}, GammaCase{1.0, 77, 77}, GammaCase{1.0, 255, 255},
                                           GammaCase{2.0, 64, 16}, GammaCase{2.0, 128, 64}, GammaCase{2.0, 254, 253},
                                           GammaCase{0.5, 1, 15}, GammaCase{0.5, 64, 127}, GammaCase{0.5, 128, 180},
                                           GammaCase{0.0, 0, 255}, GammaCase{0.0, 128, 255}, GammaCase{-1.5, 0, 255},
                                           GammaCase{-1.5, 200, 255}, GammaCase{kNaN, 5, 0}));

TEST_F(ConvSettings, GammaTableIndexOutsideTableIsRejected) {
  T61R205_SetGammaAdjust(0.0);  // every entry 255
  // Indexes outside 0-255 return -1 instead of reading the table, and the lookup leaves gamma as
  // it was.
  for (int index : {-1, 256, INT_MIN, INT_MAX}) EXPECT_EQ(T61R205_GetGammaTableValue(index), -1) << index;
  EXPECT_EQ(T61R205_GetGammaAdjust(), 0.0);
}

struct SizeCase {
  int width, height, pitch, accepted;
};

class ConvImageSize : public ConvSettings, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ConvImageSize, AcceptedOrGeometryKept) {
  // A known valid geometry is set first, so a rejected call shows whether it was kept.
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 1280), 1);
  const SizeCase& c = GetParam();
  EXPECT_EQ(T61R205_SetImageSize(c.width, c.height, c.pitch), c.accepted);
  int w, h, p, b;
  T61R205_GetImageSize(&w, &h, &p, &b);
  if (c.accepted) {
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(p, c.pitch);
    // The buffer size is (height + 1) * pitch in unsigned 32-bit arithmetic before the cast back.
    // 640 x 480 with pitch 1280 gives 481 * 1280.
    EXPECT_EQ(b, static_cast<int>(static_cast<uint32_t>(c.height + 1) * static_cast<uint32_t>(c.pitch)));
  } else {
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(p, 1280);
    EXPECT_EQ(b, 481 * 1280);
  }
}

// Widths up to 2560 and heights up to 4999 are accepted, including pitches -14 and INT_MAX. Width
// 2561, height 5000 and zero or negative sizes are rejected.
INSTANTIATE_TEST_SUITE_P(Limits, ConvImageSize,
                         ::testing::Values(SizeCase{2560, 4999, 5120, 1}, SizeCase{1, 1, 2, 1}, SizeCase{7, 3, -14, 1},
                                           SizeCase{2560, 4999, INT_MAX, 1}, SizeCase{2561, 480, 5122, 0},
                                           SizeCase{0, 480, 0, 0}, SizeCase{640, 0, 1280, 0},
                                           SizeCase{640, 5000, 1280, 0}, SizeCase{-640, 480, 1280, 0},
                                           SizeCase{INT_MAX, INT_MIN, 0, 0}));

TEST_F(ConvSettings, GetImageSizeSkipsNullPointers) {
  T61R205_SetImageSize(640, 480, 1280);
  int h = 0, b = 0;
  // Each null pointer is skipped on its own; the call with all four null must simply return.
  T61R205_GetImageSize(nullptr, &h, nullptr, &b);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(b, 481 * 1280);
  T61R205_GetImageSize(nullptr, nullptr, nullptr, nullptr);
}

void ExpectWindows(const ref::Windows& expected) {
  for (int i = 0; i < 5; ++i) {
    const conv::Window& w = g_whiteBalanceWindows[i];
    EXPECT_EQ(w.x0, expected[i].x0) << "window " << i;
    EXPECT_EQ(w.y0, expected[i].y0) << "window " << i;
    EXPECT_EQ(w.x1, expected[i].x1) << "window " << i;
    EXPECT_EQ(w.y1, expected[i].y1) << "window " << i;
  }
}

TEST_F(ConvSettings, WindowsFollowEverySizeAskedFor) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 1280), 1);
  // For 640 x 480 the corner windows are 128 x 96, a fifth of the frame.
  ExpectWindows(
      {{{256, 192, 383, 287}, {50, 50, 177, 145}, {462, 50, 589, 145}, {50, 334, 177, 429}, {462, 334, 589, 429}}});
  // Rejected: the geometry stays, the windows move.
  EXPECT_EQ(T61R205_SetImageSize(3000, 480, 6000), 0);
  int w, h;
  T61R205_GetImageSize(&w, &h, nullptr, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // Windows follow the requested size even when the geometry is rejected: x0 = 3000 - 600 - 50 =
  // 2350.
  ExpectWindows(ref::WhiteBalanceWindows(3000, 480));
  EXPECT_EQ(g_whiteBalanceWindows[2].x0, 2350);
}

TEST_F(ConvSettings, WindowsOfOddAndTinySizesHaveEvenStartsAndSizes) {
  for (int size : {1, 7, 63, 101, 999, 4999}) {
    // Pitch 0 here; the windows follow every request, accepted or not.
    T61R205_SetImageSize(size, size + 3, 0);
    ExpectWindows(ref::WhiteBalanceWindows(size, size + 3));
  }
  // Sizes far out of range must not overflow.
  T61R205_SetImageSize(INT_MAX, INT_MIN, 0);
  // For these extreme sizes only the even starts are checked.
  for (const conv::Window& w : g_whiteBalanceWindows) {
    EXPECT_EQ(w.x0 % 2, 0);
    EXPECT_EQ(w.y0 % 2, 0);
  }
}

TEST_F(ConvSettings, SettersStoreTheirValues) {
  // Setters store their values unchecked: mode 99 reads back as 99.
  T61R205_SetInputMode(99);
  EXPECT_EQ(T61R205_GetInputMode(), 99);
  T61R205_SetYNormalize(-7);
  EXPECT_EQ(T61R205_GetYNormalize(), -7);
  T61R205_SetYUVTable(1.164, 0.25, 1.596, 1.164, -0.392, -0.813, 1.164, 2.017, -0.125);
  double c[9];
  T61R205_GetYUVTable(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]);
  const double expected[9] = {1.164, 0.25, 1.596, 1.164, -0.392, -0.813, 1.164, 2.017, -0.125};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i], expected[i]) << i;
  // The tables follow the coefficients: RU entry 0 = trunc(-128 * 0.25).
  EXPECT_EQ(TheConversionSettings().yuvTables[conv::kRU][0], -32);
  // trunc(255 * 1.164) = 296: table entries are not clamped to 255.
  EXPECT_EQ(TheConversionSettings().yuvTables[conv::kRY][255], 296);
}

TEST_F(ConvSettings, ExtremeCoefficientsGiveBoundedTables) {
  // Products of 1e300 saturate to INT_MAX, NaN gives 0, and 0 * 1e300 at index 0 stays 0.
  // Coefficients like these turn off the linear plan.
  T61R205_SetYUVTable(1e300, -1e300, kNaN, 0, 0, 0, 0, 0, 0);
  const ConversionSettings& s = TheConversionSettings();
  EXPECT_EQ(s.yuvTables[conv::kRY][0], 0);
  EXPECT_EQ(s.yuvTables[conv::kRY][1], INT_MAX);
  EXPECT_EQ(s.yuvTables[conv::kRU][0], INT_MAX);
  EXPECT_EQ(s.yuvTables[conv::kRV][7], 0);
  EXPECT_FALSE(s.yuvPlan.linear);
  // The sums do not overflow: Y + U saturate at the top.
  ASSERT_EQ(T61R205_SetImageSize(2, 1, 4), 1);
  // One pair in mode 0 with layout 0, 1, 3: Y = 10, U = 0, V = 0. RY and RU both give INT_MAX, and
  // their sum must come out as 255.
  const uint8_t in[4] = {10, 0, 10, 0};
  uint8_t out[6] = {};
  T61R205_YUVtoRGB(in, out, 0);
  EXPECT_EQ(out[0], 255);
}

// Modes that a conversion does not know, and a size not set yet, leave the
// output untouched.
struct UntouchedCase {
  int mode;
  bool setSize;
};

class ConvUntouched : public ConvSettings, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(ConvUntouched, OutputKeepsItsBytes) {
  if (GetParam().setSize) {
    ASSERT_EQ(T61R205_SetImageSize(64, 8, 128), 1);
  }
  T61R205_SetInputMode(GetParam().mode);
  const std::vector<uint8_t> in = convtest::RandomBytes(129 * 9, 3);
  // The 0xA5 fill shows any write.
  std::vector<uint8_t> out(3 * 64 * 8, 0xA5);
  const std::vector<uint8_t> before = out;
  const int mode = GetParam().mode;
  // Each family runs only where it must do nothing: a mode outside its range, or no size set.
  if (mode < 7 || mode > 10 || !GetParam().setSize) {
    T61R205_BayerToRGB(in.data(), out.data(), 1);
    T61R205_BayerToRGB(in.data(), out.data(), 0);
    T61R205_BayerToGRAY(in.data(), out.data());
  }
  if (mode < 0 || mode > 6 || !GetParam().setSize) {
    T61R205_YUVtoRGB(in.data(), out.data(), 0);
    std::vector<uint8_t> rgb(out.size(), 0xA5);
    unsigned int w = 64, h = 8;
    // YUVtoYUV returns 1 even when it writes nothing, and reports the current size through w and
    // h, which is 0 x 0 before any size is set.
    EXPECT_EQ(T61R205_YUVtoYUV(in.data(), out.data(), rgb.data(), &w, &h), 1);
    EXPECT_EQ(w, GetParam().setSize ? 64u : 0u);
    EXPECT_EQ(h, GetParam().setSize ? 8u : 0u);
    EXPECT_EQ(rgb, before);
  }
  EXPECT_EQ(out, before);
}

// With a size set, mode 0 runs only the Bayer calls and mode 7 only the YUV calls. Without a size,
// every call is checked.
INSTANTIATE_TEST_SUITE_P(Modes, ConvUntouched,
                         ::testing::Values(UntouchedCase{99, true}, UntouchedCase{-1, true}, UntouchedCase{11, true},
                                           UntouchedCase{0, true}, UntouchedCase{7, true}, UntouchedCase{0, false},
                                           UntouchedCase{7, false}, UntouchedCase{4, false}));

TEST_F(ConvSettings, NullBuffersAreIgnored) {
  ASSERT_EQ(T61R205_SetImageSize(64, 8, 128), 1);
  // 3 * 64 * 9 bytes covers both the 9 * 128-byte input and the 3 * 64 * 8-byte output.
  std::vector<uint8_t> buf(3 * 64 * 9);
  for (int mode : {0, 4, 7}) {
    T61R205_SetInputMode(mode);
    T61R205_BayerToRGB(nullptr, buf.data(), 1);
    T61R205_BayerToRGB(buf.data(), nullptr, 0);
    T61R205_BayerToGRAY(nullptr, nullptr);
    T61R205_YUVtoRGB(nullptr, buf.data(), 0);
    unsigned int w = 64, h = 8;
    // A missing output or a missing width pointer makes YUVtoYUV return 0.
    EXPECT_EQ(T61R205_YUVtoYUV(buf.data(), nullptr, nullptr, &w, &h), 0);
    EXPECT_EQ(T61R205_YUVtoYUV(buf.data(), buf.data(), nullptr, nullptr, &h), 0);
    // A null input with both outputs given: 0, nothing written, the capacity
    // (room for 64 x 8) left as it was.
    unsigned int capacityW = 100, capacityH = 10;
    const std::vector<uint8_t> untouched(3 * 100 * 10, 0xA5);
    std::vector<uint8_t> yuv = untouched, rgb = untouched;
    // The 100 x 10 capacity exceeds the 64 x 8 frame, so only the null input leads to the 0.
    EXPECT_EQ(T61R205_YUVtoYUV(nullptr, yuv.data(), rgb.data(), &capacityW, &capacityH), 0) << "mode " << mode;
    EXPECT_EQ(capacityW, 100u) << "mode " << mode;
    EXPECT_EQ(capacityH, 10u) << "mode " << mode;
    EXPECT_TRUE(yuv == untouched) << "mode " << mode;
    EXPECT_TRUE(rgb == untouched) << "mode " << mode;
  }
}

}  // namespace
