// Bayer conversions and the automatic white balance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ConvTestSupport.h"
#include "Conversions/ConversionSettings.h"
#include "Library.h"
#include "QDR2719.h"
#include "Reference.h"

namespace {

using convtest::GuardedBuffer;

class ConvBayer : public ::testing::Test {
 protected:
  // Gamma is library-wide state shared by every test, so each test starts from gamma 1.0.
  void SetUp() override {
    LibraryLoad();
    T61R205_SetGammaAdjust(1.0);
  }
};

// Mode 7 frame whose R, Gr, Gb and B samples are r, gr, gb, b everywhere.
std::vector<uint8_t> FlatRggb(int w, int h, uint8_t r, uint8_t gr, uint8_t gb, uint8_t b) {
  // Even rows alternate R and Gr, and odd rows alternate Gb and B, starting at column 0.
  std::vector<uint8_t> f(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = y % 2 == 0 ? (x % 2 == 0 ? r : gr) : (x % 2 == 0 ? gb : b);
  return f;
}

// Expected output bytes, stored in the B, G, R order in which BayerToRGB writes each pixel.
struct FlatCase {
  int whiteBalance;
  uint8_t b, g, r;
};

class ConvBayerFlat : public ConvBayer, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(ConvBayerFlat, EveryPixel) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 640), 1);
  T61R205_SetInputMode(7);
  const std::vector<uint8_t> in = FlatRggb(640, 480, 200, 100, 50, 20);
  std::vector<uint8_t> out(3 * 640 * 480);
  // Without white balance, G comes out 75, the mean of Gr 100 and Gb 50. With it, the gains 1, 2,
  // 4 and 10 lift 200, 100, 50 and 20 all to 200.
  T61R205_BayerToRGB(in.data(), out.data(), GetParam().whiteBalance);
  for (size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], GetParam().b) << i / 3;
    ASSERT_EQ(out[i + 1], GetParam().g) << i / 3;
    ASSERT_EQ(out[i + 2], GetParam().r) << i / 3;
  }
}

// With white balance the gains of R, Gr, Gb, B are 1, 2, 4 and 10.
INSTANTIATE_TEST_SUITE_P(Example, ConvBayerFlat,
                         ::testing::Values(FlatCase{0, 20, 75, 200}, FlatCase{1, 200, 200, 200}));

// All four sites sum alike, so the white balance leaves every channel table equal to the gamma
// table, here at gamma 0.5, and the output matches the conversion without it.
TEST_F(ConvBayer, EqualSumsLeaveTheGammaTable) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 640), 1);
  T61R205_SetInputMode(7);
  T61R205_SetGammaAdjust(0.5);
  const std::vector<uint8_t> in = FlatRggb(640, 480, 90, 90, 90, 90);
  std::vector<uint8_t> on(3 * 640 * 480), off(on.size());
  T61R205_BayerToRGB(in.data(), on.data(), 1);
  for (const auto& table : g_channelTables)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], T61R205_GetGammaTableValue(i));
  T61R205_BayerToRGB(in.data(), off.data(), 0);
  EXPECT_EQ(on, off);
}

TEST_F(ConvBayer, SiteWithoutSamplesInTheWindowsGoesToFullScale) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 640), 1);
  T61R205_SetInputMode(7);
  // B is 0 inside the windows and 10 in the frame's first rows, which no window covers.
  std::vector<uint8_t> in = FlatRggb(640, 480, 100, 100, 100, 0);
  // Row 1's odd columns are its B sites. They get 10 outside every window, while each window sees
  // B = 0.
  for (int x = 1; x < 640; x += 2) in[640 + x] = 10;
  std::vector<uint8_t> out(3 * 640 * 480);
  T61R205_BayerToRGB(in.data(), out.data(), 1);
  // With no B signal in the windows, the B table sends 0 to 0 and every other input to 255.
  EXPECT_EQ(g_channelTables[conv::kSiteB][0], 0);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(g_channelTables[conv::kSiteB][i], 255) << i;
  EXPECT_EQ(out[0], 255);            // row 0 takes B from row 1
  EXPECT_EQ(out[3 * 640 * 100], 0);  // row 100: B samples 0
  EXPECT_EQ(out[3 * 640 * 100 + 2], 100);
}

struct ChannelCase {
  float gain;
  double gamma;
};

class ConvChannelTable : public ::testing::TestWithParam<ChannelCase> {};

// Entry i is the gamma value at i * gain, truncated and clamped to 255, and a NaN product takes
// gamma[0]. With infinite gain, 0 * inf is NaN, so table[0] is gamma[0] while every other entry is
// gamma[255].
TEST_P(ConvChannelTable, EntriesFollowTheGain) {
  uint8_t gamma[256], table[256];
  conv::BuildGammaTable(GetParam().gamma, gamma);
  conv::BuildChannelTable(gamma, GetParam().gain, table);
  const float gain = GetParam().gain;
  for (int i = 0; i < 256; ++i) {
    const float p = static_cast<float>(i) * gain;
    const int expected = std::isnan(p) ? gamma[0] : (p > 255.0f ? gamma[255] : gamma[static_cast<int>(p)]);
    ASSERT_EQ(table[i], expected) << i;
  }
  // At gain 2, 127 * 2 = 254 is the last product in range and 128 * 2 = 256 clamps.
  if (gain == 2.0f) {
    EXPECT_EQ(table[127], gamma[254]);
    EXPECT_EQ(table[128], gamma[255]);
  }
}

INSTANTIATE_TEST_SUITE_P(Gains, ConvChannelTable,
                         ::testing::Values(ChannelCase{1.0f, 0.45}, ChannelCase{2.0f, 0.45}, ChannelCase{2.0f, 1.0},
                                           ChannelCase{1.37f, 2.2},
                                           ChannelCase{std::numeric_limits<float>::infinity(), 0.45},
                                           ChannelCase{std::numeric_limits<float>::quiet_NaN(), 0.45}));

TEST_F(ConvBayer, GrayTakesTheRSiteOfEachBlock) {
  ASSERT_EQ(T61R205_SetImageSize(4, 4, 4), 1);
  T61R205_SetInputMode(8);  // GRBG: R at odd columns of even rows
  std::vector<uint8_t> in(16);
  // The samples 10i + 5 are all distinct, so each output shows which sample it came from.
  for (int i = 0; i < 16; ++i) in[i] = static_cast<uint8_t>(10 * i + 5);
  std::vector<uint8_t> out(16);
  T61R205_BayerToGRAY(in.data(), out.data());
  EXPECT_EQ(out[0], in[1]);                                        // pixel (0, 0): sample (0, 1)
  EXPECT_EQ(out[1], in[1]);                                        // pixel (0, 1): sample (0, 1)
  EXPECT_EQ(out[4], in[9]);                                        // pixel (1, 0): sample (2, 1)
  EXPECT_EQ(out[3], out[2]);                                       // last column copies
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[12 + x], out[8 + x]);  // last row copies
}

// The white-balanced RGB pass builds per-channel tables first. GRAY then puts every table back to
// the gamma table, and pixel 0 is the gamma of its R sample 200.
TEST_F(ConvBayer, GrayUndoesWhiteBalanceGains) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 640), 1);
  T61R205_SetInputMode(7);
  T61R205_SetGammaAdjust(2.0);
  const std::vector<uint8_t> in = FlatRggb(640, 480, 200, 100, 50, 20);
  std::vector<uint8_t> out(3 * 640 * 480);
  T61R205_BayerToRGB(in.data(), out.data(), 1);
  T61R205_BayerToGRAY(in.data(), out.data());
  for (const auto& table : g_channelTables)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], T61R205_GetGammaTableValue(i));
  EXPECT_EQ(out[0], T61R205_GetGammaTableValue(200));
}

// Column 639 equals column 638 in all three channels. The last 3 * 640 bytes, row 479, equal row
// 478, which starts 6 * 640 bytes before the end.
TEST_F(ConvBayer, LastColumnAndRowCopyTheirNeighbours) {
  ASSERT_EQ(T61R205_SetImageSize(640, 480, 640), 1);
  T61R205_SetInputMode(9);
  const std::vector<uint8_t> in = convtest::RandomBytes(640 * 480, 11);
  std::vector<uint8_t> out(3 * 640 * 480);
  T61R205_BayerToRGB(in.data(), out.data(), 0);
  for (int y = 0; y < 480; ++y)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out[3 * (640 * y + 639) + c], out[3 * (640 * y + 638) + c]) << y;
  EXPECT_TRUE(std::equal(out.end() - 3 * 640, out.end(), out.end() - 6 * 640));
}

// Frames too small for a 2 x 2 block are left alone.
TEST_F(ConvBayer, FramesBelowTwoByTwoAreNotWritten) {
  // Each size has a side of 1. Output pre-filled with 0xA5 must still hold only 0xA5 after both
  // conversions.
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}};
  for (auto& s : sizes) {
    ASSERT_EQ(T61R205_SetImageSize(s[0], s[1], s[0]), 1);
    T61R205_SetInputMode(7);
    GuardedBuffer in(size_t(s[0]) * s[1], 77), out(3 * size_t(s[0]) * s[1], 0xA5);
    T61R205_BayerToRGB(in.data(), out.data(), 1);
    T61R205_BayerToGRAY(in.data(), out.data());
    for (uint8_t b : out.bytes()) ASSERT_EQ(b, 0xA5);
  }
}

// The window sums of a large bright frame pass 2^24, where single-precision
// sums round at every step: R (255 everywhere) then ends far from its exact
// sum, and gains from exact sums would give other channel tables.
TEST_F(ConvBayer, WhiteBalanceSumsRoundAsTheyGrowPastTwoToThe24th) {
  // The R sites number 1280 * 960 = 1,228,800, and at 255 each they sum to 313,344,000, far past
  // 2^24 = 16,777,216.
  const int w = 2560, h = 1920;
  std::vector<uint8_t> frame = convtest::RandomBytes(size_t(w) * h, 41);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& v = frame[size_t(y) * w + x];
      // R sites are 255, and every other site takes 150 plus its random byte mod 100, giving
      // 150..249.
      v = y % 2 == 0 && x % 2 == 0 ? 255 : static_cast<uint8_t>(150 + v % 100);
    }
  ASSERT_EQ(T61R205_SetImageSize(w, h, w), 1);
  T61R205_SetInputMode(7);
  for (double gamma : {1.0, 0.45}) {
    T61R205_SetGammaAdjust(gamma);
    std::vector<uint8_t> out(3 * frame.size()), expected(out.size());
    T61R205_BayerToRGB(frame.data(), out.data(), 1);
    // The reference runs with white balance on and the windows of this frame's own size.
    ref::BayerToRgb(frame.data(), expected.data(), w, h, 7, gamma, true, ref::WhiteBalanceWindows(w, h));
    ASSERT_TRUE(out == expected) << "gamma " << gamma;
  }
}

// Every kernel level, phase, size, gamma and white-balance setting against the
// reference, on random frames in buffers that end at an inaccessible page.
struct LevelPhase {
  // A kernel instruction-set level paired with an input mode from 7 to 10.
  conv::Isa isa;
  int mode;
};

class ConvBayerMatchesReference : public ConvBayer, public ::testing::WithParamInterface<LevelPhase> {
 protected:
  void SetUp() override {
    ConvBayer::SetUp();
    // The base SetUp runs first, so gamma is reset whether or not the level is then skipped.
    convtest::SkipWhereMissing(GetParam().isa);
  }
};

TEST_P(ConvBayerMatchesReference, RandomFrames) {
  const conv::Isa isa = GetParam().isa;
  // The level is held for the whole test, and RanAt checks that each conversion actually used it.
  convtest::ScopedIsa level(isa);
  const int mode = GetParam().mode;
  T61R205_SetInputMode(mode);
  // The sizes cover the 2 x 2 minimum, odd sides, widths on either side of 64 and 128, and a wide
  // three-row frame.
  const int sizes[][2] = {{2, 2},   {3, 2},   {2, 3},   {5, 7},    {33, 17},   {63, 62},
                          {64, 63}, {65, 61}, {127, 9}, {333, 97}, {640, 480}, {2560, 3}};
  uint32_t seed = 100;
  for (auto& s : sizes) {
    const int w = s[0], h = s[1];
    // Each size gets the next seed, so every frame differs yet repeats from run to run.
    const std::vector<uint8_t> frame = convtest::RandomBytes(size_t(w) * h, ++seed);
    GuardedBuffer in(frame.size());
    std::copy(frame.begin(), frame.end(), in.data());
    for (double gamma : {1.0, 0.45, 2.2}) {
      T61R205_SetGammaAdjust(gamma);
      for (int wb = 0; wb < 2; ++wb)
        for (bool foreignWindows : {false, true}) {
          // Foreign windows only affect the white balance, so they are tried only with it on.
          if (foreignWindows && !wb) continue;
          SCOPED_TRACE(::testing::Message() << w << "x" << h << " gamma " << gamma << " wb " << wb << " windows of "
                                            << (foreignWindows ? "3000x600" : "frame"));
          ASSERT_EQ(T61R205_SetImageSize(w, h, w), 1);
          if (foreignWindows) {
            // This call with stride 0 returns 0, but it still sets white-balance windows for 3000
            // x 600 while the frame stays w x h, as the reference's windows show.
            ASSERT_EQ(T61R205_SetImageSize(3000, 600, 0), 0);
          }
          const ref::Windows windows =
              foreignWindows ? ref::WhiteBalanceWindows(3000, 600) : ref::WhiteBalanceWindows(w, h);
          // Both buffers start at 0x5A, so bytes that neither side writes still compare equal.
          GuardedBuffer out(3 * frame.size(), 0x5A);
          std::vector<uint8_t> expected(out.size(), 0x5A);
          T61R205_BayerToRGB(in.data(), out.data(), wb);
          ASSERT_TRUE(convtest::RanAt(isa)) << "BayerToRGB";
          ref::BayerToRgb(frame.data(), expected.data(), w, h, mode, gamma, wb, windows);
          ASSERT_EQ(out.bytes(), expected);
        }
      GuardedBuffer gray(frame.size(), 0x5A);
      std::vector<uint8_t> expected(gray.size(), 0x5A);
      T61R205_BayerToGRAY(in.data(), gray.data());
      ASSERT_TRUE(convtest::RanAt(isa)) << "BayerToGRAY";
      ref::BayerToGray(frame.data(), expected.data(), w, h, mode, gamma);
      ASSERT_EQ(gray.bytes(), expected) << w << "x" << h << " gamma " << gamma;
    }
  }
}

// Every level is crossed with the four modes 7, 8, 9 and 10.
std::vector<LevelPhase> AllLevelPhases() {
  std::vector<LevelPhase> v;
  for (conv::Isa isa : convtest::AllLevels())
    for (int mode = 7; mode <= 10; ++mode) v.push_back({isa, mode});
  return v;
}

// Names join the level's name and the mode, e.g. IsaName(isa) + "_mode7".
INSTANTIATE_TEST_SUITE_P(All, ConvBayerMatchesReference, ::testing::ValuesIn(AllLevelPhases()),
                         [](const ::testing::TestParamInfo<LevelPhase>& info) {
                           return std::string(conv::IsaName(info.param.isa)) + "_mode" +
                                  std::to_string(info.param.mode);
                         });

}  // namespace
