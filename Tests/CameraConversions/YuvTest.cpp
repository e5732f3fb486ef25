// YUV 4:2:2 and packed-RGB conversions.
#include <gtest/gtest.h>

#include <array>

#include "ConvTestSupport.h"
#include "Conversions/ConversionSettings.h"
#include "Library.h"
#include "QDR2719.h"
#include "Reference.h"

namespace {

using convtest::GuardedBuffer;

// Each test starts from a freshly loaded library with the default coefficient table and Y
// normalizing off; tests that need an input mode or image size set these themselves.
class ConvYuv : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryLoad();
    // These are the same nine values as the "default" entry of kCoefficientSets.
    T61R205_SetYUVTable(1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0);
    T61R205_SetYNormalize(0);
  }
};

// One pair (modes 0-3) or two pixels (modes 4-6) into two RGB pixels.
struct PixelCase {
  int mode;
  std::array<uint8_t, 4> in;
  // yNormalize is passed to T61R205_SetYNormalize, and bgr is the third argument of
  // T61R205_YUVtoRGB. A non-zero bgr swaps the first and third byte of each output pixel, as the
  // second and fifth cases show.
  int yNormalize, bgr;
  // Two RGB triples, first pixel first.
  std::array<uint8_t, 6> out;
};

class ConvYuvPixels : public ConvYuv, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(ConvYuvPixels, Example) {
  const PixelCase& c = GetParam();
  // Two pixels, one row and a pitch of 4 bytes cover exactly the four input bytes; 1 is the
  // success result.
  ASSERT_EQ(T61R205_SetImageSize(2, 1, 4), 1);
  T61R205_SetInputMode(c.mode);
  T61R205_SetYNormalize(c.yNormalize);
  std::array<uint8_t, 6> out{};
  T61R205_YUVtoRGB(c.in.data(), out.data(), c.bgr);
  EXPECT_EQ(out, c.out);
}

// The outputs fix the byte order of modes 0-3. Mode 0 is Y0 U Y1 V, so the first case gives grays
// 16 and 235. Mode 1 is Y V Y U, mode 2 is U Y V Y and mode 3 is V Y U Y, because each gives the
// same RGB as the mode 0 case with the same U and V. The yNormalize cases shift Y and clamp: 250 +
// 10 saturates at 255, 20 - 10 gives 10 and 5 - 10 gives 0. In mode 4, 0xFFFF widens to F8 FC F8,
// with zero low bits.
INSTANTIATE_TEST_SUITE_P(Examples, ConvYuvPixels,
                         ::testing::Values(PixelCase{0, {16, 128, 235, 128}, 0, 0, {16, 16, 16, 235, 235, 235}},
                                           PixelCase{0, {128, 255, 128, 128}, 0, 0, {128, 85, 255, 128, 85, 255}},
                                           PixelCase{0, {128, 128, 128, 255}, 0, 0, {255, 38, 128, 255, 38, 128}},
                                           PixelCase{0, {128, 0, 128, 0}, 0, 0, {0, 255, 0, 0, 255, 0}},
                                           PixelCase{0, {128, 255, 128, 128}, 0, 1, {255, 85, 128, 255, 85, 128}},
                                           PixelCase{1, {128, 128, 128, 255}, 0, 0, {128, 85, 255, 128, 85, 255}},
                                           PixelCase{2, {255, 128, 128, 128}, 0, 0, {128, 85, 255, 128, 85, 255}},
                                           PixelCase{3, {255, 128, 128, 128}, 0, 0, {255, 38, 128, 255, 38, 128}},
                                           PixelCase{0, {250, 128, 250, 128}, 10, 0, {255, 255, 255, 255, 255, 255}},
                                           PixelCase{0, {20, 128, 5, 128}, -10, 0, {10, 10, 10, 0, 0, 0}},
                                           PixelCase{4, {0xFF, 0xFF, 0x00, 0x00}, 0, 0, {0xF8, 0xFC, 0xF8, 0, 0, 0}},
                                           PixelCase{4, {0x1F, 0x00, 0xE0, 0x07}, 0, 1, {0xF8, 0, 0, 0, 0xFC, 0}},
                                           PixelCase{
                                               5, {0xA5, 0x3C, 0x0F, 0xFF}, 0, 0, {0xA0, 0x50, 0x30, 0x00, 0xF0, 0xF0}},
                                           PixelCase{6, {0xFF, 0x00, 0x00, 0xFF}, 0, 0, {0xE0, 0xE0, 0xC0, 0, 0, 0}}));

struct YuvOutCase {
  int mode;
  std::array<uint8_t, 2> in;  // one pixel of modes 4-6
  // Y, U and V as YUVtoYUV writes them for that one pixel.
  std::array<uint8_t, 3> yuv;
};

class ConvYuvToYuvRgb : public ConvYuv, public ::testing::WithParamInterface<YuvOutCase> {};

// YUVtoYUV fills both a YUV image and an RGB image. Its RGB must equal what YUVtoRGB with bgr 0
// gives for the same input.
TEST_P(ConvYuvToYuvRgb, Example) {
  // One pixel with a pitch of 2, because a pixel of modes 4-6 takes two bytes.
  ASSERT_EQ(T61R205_SetImageSize(1, 1, 2), 1);
  T61R205_SetInputMode(GetParam().mode);
  std::array<uint8_t, 3> yuv{}, rgb{};
  // w and h give the output capacity in pixels; 1 x 1 is just enough for this image.
  unsigned int w = 1, h = 1;
  ASSERT_EQ(T61R205_YUVtoYUV(GetParam().in.data(), yuv.data(), rgb.data(), &w, &h), 1);
  EXPECT_EQ(yuv, GetParam().yuv);
  std::array<uint8_t, 3> direct{};
  T61R205_YUVtoRGB(GetParam().in.data(), direct.data(), 0);
  EXPECT_EQ(rgb, direct);
}

INSTANTIATE_TEST_SUITE_P(Examples, ConvYuvToYuvRgb,
                         ::testing::Values(YuvOutCase{4, {0xFF, 0xFF}, {249, 128, 127}},
                                           YuvOutCase{4, {0x00, 0x00}, {0, 128, 128}},
                                           YuvOutCase{6, {0xFF, 0x00}, {218, 113, 132}}));

// With yNormalize 1, Y is stretched rather than shifted. The six pairs fit trunc((Y - 16) * 255 /
// 238) clamped to 0..255: 100 gives 84 * 255 / 238 = 90, 17 gives 1, 16 and below give 0, and 254
// and above give 255.
TEST_F(ConvYuv, YStretchWhenYNormalizeIsSet) {
  const uint8_t ys[] = {10, 16, 100, 254, 255, 17};
  const uint8_t stretched[] = {0, 0, 90, 255, 255, 1};
  ASSERT_EQ(T61R205_SetImageSize(2, 1, 4), 1);
  T61R205_SetInputMode(0);
  T61R205_SetYNormalize(1);
  for (size_t i = 0; i < sizeof ys; ++i) {
    // U 100 and V 200 are shared by both pixels. The YUV output repeats them after each pixel's Y,
    // and the stretch leaves them unchanged.
    const uint8_t in[4] = {ys[i], 100, ys[i], 200};
    uint8_t yuv[6] = {}, rgb[6] = {};
    // 2 x 1 is exactly the image size.
    unsigned int w = 2, h = 1;
    ASSERT_EQ(T61R205_YUVtoYUV(in, yuv, rgb, &w, &h), 1);
    const uint8_t expected[6] = {stretched[i], 100, 200, stretched[i], 100, 200};
    // Streaming the input Y names the failing entry.
    EXPECT_EQ(std::vector<uint8_t>(yuv, yuv + 6), std::vector<uint8_t>(expected, expected + 6)) << int(ys[i]);
    // The RGB output takes Y + 1.
    uint8_t direct[6];
    T61R205_YUVtoRGB(in, direct, 0);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), std::vector<uint8_t>(direct, direct + 6));
  }
}

struct CapacityCase {
  unsigned int w, h;
  int result;
};

class ConvYuvCapacity : public ConvYuv, public ::testing::WithParamInterface<CapacityCase> {};

// YUVtoYUV compares the caller's w x h capacity with the 640 x 480 image by area, not side by
// side, so 480 x 640 passes. On success it writes the image size into w and h. On failure it
// leaves them and the output buffer as they were.
TEST_P(ConvYuvCapacity, Check) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 1280), 1);
  T61R205_SetInputMode(0);
  // One row more than 480 rows of pitch 1280. Every byte, whether Y, U or V, is 100.
  const std::vector<uint8_t> in(1280 * 481, 100);
  // Prefilled with 0xA5 so the failure branch can see that no byte was written.
  GuardedBuffer yuv(3 * 640 * 480, 0xA5);
  unsigned int w = GetParam().w, h = GetParam().h;
  // rgb may be null here, and only the YUV image is produced.
  EXPECT_EQ(T61R205_YUVtoYUV(in.data(), yuv.data(), nullptr, &w, &h), GetParam().result);
  if (GetParam().result) {
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // Input Y 100 comes out unchanged, since yNormalize is 0.
    EXPECT_EQ(yuv.data()[0], 100);
  } else {
    EXPECT_EQ(w, GetParam().w);
    EXPECT_EQ(h, GetParam().h);
    for (uint8_t b : yuv.bytes()) ASSERT_EQ(b, 0xA5);
  }
}

// 65536 x 65537 pixels are plenty, although their 32-bit product is small.
INSTANTIATE_TEST_SUITE_P(Sizes, ConvYuvCapacity,
                         ::testing::Values(CapacityCase{320, 240, 0}, CapacityCase{640, 479, 0}, CapacityCase{0, 0, 0},
                                           CapacityCase{480, 640, 1}, CapacityCase{640, 480, 1},
                                           CapacityCase{65536, 65537, 1}));

// Every kernel level and mode against the reference with odd sizes, both byte
// orders, several coefficient sets and Y offsets.
struct LevelMode {
  // The kernel level that ScopedIsa forces for the test.
  conv::Isa isa;
  int mode;
};

class ConvYuvMatchesReference : public ConvYuv, public ::testing::WithParamInterface<LevelMode> {
 protected:
  void SetUp() override {
    ConvYuv::SetUp();
    convtest::SkipWhereMissing(GetParam().isa);
  }
};

struct CoefficientSet {
  const char* name;
  // Passed to T61R205_SetYUVTable in this order.
  double c[9];
  bool linear;  // the vector kernels compute the products
  bool words;   // and the AVX2 loops do so with 16-bit multiplies
};

// Only "large" clears linear, and the two fine-Y sets are the only others that clear words.
const CoefficientSet kCoefficientSets[] = {
    {"default", {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0}, true, true},
    {"bt601 studio", {1.164, 0.0, 1.596, 1.164, -0.392, -0.813, 1.164, 2.017, 0.0}, true, true},
    {"all nine", {0.93, 0.125, 1.25, 1.07, -0.3, -0.6, 1.01, 1.8, 0.05}, true, true},
    {"negative", {-1.0, -0.5, 0.75, 0.5, 0.0, -1.5, 2.0, 0.0, 0.333}, true, true},
    // trunc(j * 1.0929) for j up to 255 needs more than 16 bits of factor.
    {"fine Y", {1.0929, 0.0, 1.403, 1.0929, -0.344, -0.714, 1.0929, 1.773, 0.0}, true, false},
    // The vector loops leave RU and BV out only when both are 0, and take Y as
    // it is only when all three Y coefficients are 1.0. Fine Y with RU 0 only
    // takes the AVX2 loop of 32-bit multiply-adds, the others its 16-bit loop
    // and the AVX-512 one.
    {"RU 0 only", {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.25}, true, true},
    {"BV 0 only", {1.0, -0.125, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0}, true, true},
    {"fine Y, RU 0 only", {1.0929, 0.0, 1.403, 1.0929, -0.344, -0.714, 1.0929, 1.773, 0.25}, true, false},
    {"Y 1.0 but green", {1.0, 0.0, 1.403, 1.164, -0.344, -0.714, 1.0, 1.773, 0.0}, true, true},
    {"Y 1.0 in green only", {1.164, 0.0, 1.403, 1.0, -0.344, -0.714, 1.3, 1.773, 0.0}, true, true},
    {"large", {90.0, 10.0, 200.5, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0}, false, false},
};

TEST_P(ConvYuvMatchesReference, RandomFrames) {
  const conv::Isa isa = GetParam().isa;
  // Selects the level under test for this scope; RanAt below checks that each call really ran at
  // it.
  convtest::ScopedIsa level(isa);
  const int mode = GetParam().mode;
  T61R205_SetInputMode(mode);
  // Widths just below, at and above 16, 32 and 64, plus 1 x 1, an odd 333 x 17 and a wide 2560 x
  // 3.
  const int sizes[][2] = {{1, 1},  {2, 1},  {3, 3},  {15, 2},   {16, 3},  {17, 5},
                          {31, 4}, {33, 7}, {64, 2}, {333, 17}, {2560, 3}};
  // The seed is incremented before each frame, so every size and padding pair gets its own random
  // bytes.
  uint32_t seed = 500;
  for (auto& s : sizes)
    for (int padding : {0, 6}) {
      // Two bytes per pixel. Padding 6 leaves unused bytes at each row end that the conversion
      // must skip: for 3 x 3 the pitch is 12 and the input is 12 * 2 + 6 = 30 bytes.
      const int w = s[0], h = s[1], pitch = 2 * w + padding;
      // The last row ends at the guard page: no row is read past 2 * width bytes.
      const size_t inSize = size_t(pitch) * (h - 1) + 2 * size_t(w);
      const std::vector<uint8_t> frame = convtest::RandomBytes(inSize, ++seed);
      // A copy of frame is placed in a GuardedBuffer so a read past its end is caught, while frame
      // itself remains the reference's input.
      GuardedBuffer in(inSize);
      std::copy(frame.begin(), frame.end(), in.data());
      ASSERT_EQ(T61R205_SetImageSize(w, h, pitch), 1);
      for (const CoefficientSet& set : kCoefficientSets) {
        const double* c = set.c;
        T61R205_SetYUVTable(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        // The plan flags are checked for every set, so a change in how a table is classified is
        // reported with the set's name.
        EXPECT_EQ(TheConversionSettings().yuvPlan.linear, set.linear) << set.name;
        EXPECT_EQ(TheConversionSettings().yuvPlan.words, set.words) << set.name;
        // 0 means no offset and 1 the stretch. 12, -40 and 300 shift Y, and 300 goes past the
        // whole 0..255 range.
        for (int yNormalize : {0, 1, 12, -40, 300}) {
          T61R205_SetYNormalize(yNormalize);
          SCOPED_TRACE(::testing::Message()
                       << w << "x" << h << " pitch " << pitch << " " << set.name << " yNormalize " << yNormalize);
          for (int bgr = 0; bgr < 2; ++bgr) {
            // Output and expected both start at 0x5A, so the compare fails if the library writes a
            // byte the reference leaves, or the reverse.
            GuardedBuffer out(3 * size_t(w) * h, 0x5A);
            std::vector<uint8_t> expected(out.size(), 0x5A);
            T61R205_YUVtoRGB(in.data(), out.data(), bgr);
            ASSERT_TRUE(convtest::RanAt(isa)) << "YUVtoRGB";
            ref::YuvToRgb(frame.data(), pitch, expected.data(), w, h, mode, bgr, c, yNormalize);
            ASSERT_EQ(out.bytes(), expected) << "bgr " << bgr;
          }
          GuardedBuffer yuv(3 * size_t(w) * h, 0x5A), rgb(3 * size_t(w) * h, 0x5A);
          std::vector<uint8_t> expectedYuv(yuv.size(), 0x5A), expectedRgb(rgb.size(), 0x5A);
          // The capacity is exactly the image size, which the capacity test shows is enough.
          unsigned int cw = w, ch = h;
          ASSERT_EQ(T61R205_YUVtoYUV(in.data(), yuv.data(), rgb.data(), &cw, &ch), 1);
          ASSERT_TRUE(convtest::RanAt(isa)) << "YUVtoYUV";
          ref::YuvToYuv(frame.data(), pitch, expectedYuv.data(), expectedRgb.data(), w, h, mode, c, yNormalize);
          ASSERT_EQ(yuv.bytes(), expectedYuv);
          ASSERT_EQ(rgb.bytes(), expectedRgb);
        }
      }
    }
}

// Every level from convtest::AllLevels crossed with the seven modes 0-6.
std::vector<LevelMode> AllLevelModes() {
  std::vector<LevelMode> v;
  for (conv::Isa isa : convtest::AllLevels())
    for (int mode = 0; mode <= 6; ++mode) v.push_back({isa, mode});
  return v;
}

// Test names come out as the level name followed by _mode and the mode number.
INSTANTIATE_TEST_SUITE_P(All, ConvYuvMatchesReference, ::testing::ValuesIn(AllLevelModes()),
                         [](const ::testing::TestParamInfo<LevelMode>& info) {
                           return std::string(conv::IsaName(info.param.isa)) + "_mode" +
                                  std::to_string(info.param.mode);
                         });

}  // namespace
