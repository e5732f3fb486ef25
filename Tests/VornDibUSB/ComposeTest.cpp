// VornDib_Compose: the common rows and pixels of two pictures, converted
// between depths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DibTestSupport.h"

using namespace dibtest;

namespace {

struct PixelCase {
  const char* name;
  int sourceBytes, destinationBytes;
  std::vector<BYTE> source;       // one source pixel
  std::vector<BYTE> destination;  // the destination pixel before
  std::vector<BYTE> expected;     // and after
};

class ComposePixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ComposePixel, ConvertsByDepths) {
  const PixelCase& c = GetParam();
  // Both pictures are 1 x 1, so the single pixel sits at the start of the pixel block that
  // VornDib_SeekBmpAddress returns, and the case bytes are written there directly.
  Dib source(VornDib_Create(1, 1, c.sourceBytes, 4));
  Dib destination(VornDib_Create(1, 1, c.destinationBytes, 4));
  std::copy(c.source.begin(), c.source.end(), VornDib_SeekBmpAddress(source.get()));
  std::copy(c.destination.begin(), c.destination.end(), VornDib_SeekBmpAddress(destination.get()));
  // Compose returns 1 on this path; the result only says the call returned, the pixel comparison
  // below is the real check.
  EXPECT_EQ(VornDib_Compose(destination.get(), source.get()), 1);
  const BYTE* out = VornDib_SeekBmpAddress(destination.get());
  // Only the first expected.size() bytes are compared, so a case can leave later destination bytes
  // out of the check.
  EXPECT_EQ(std::vector<BYTE>(out, out + c.expected.size()), c.expected);
}

// Depths are bytes per pixel, colour bytes in blue, green, red order. Gray into colour repeats the
// byte, gray into 16 bits writes only the low byte (0x22 survives), and a wider source gives its
// first bytes. For colour into gray, red 255 gives 255 x 0.299 = 76.245, so 76; green 255 gives
// 149.685, so 149; blue 255 gives 29.07, so 29. Gray 1, 2 and 128 come out one lower, while 100
// and 255 keep their value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposePixel,
    ::testing::Values(PixelCase{"GrayToGray", 1, 1, {200}, {0}, {200}},
                      PixelCase{"GrayToRgb", 1, 3, {200}, {0, 0, 0}, {200, 200, 200}},
                      PixelCase{"GrayToRgb32KeepsFourthByte", 1, 4, {200}, {0, 0, 0, 9}, {200, 200, 200, 9}},
                      PixelCase{"GrayTo16WritesLowByte", 1, 2, {200}, {0x11, 0x22}, {200, 0x22}},
                      PixelCase{"SixteenToGrayTakesLowByte", 2, 1, {0x34, 0x12}, {0}, {0x34}},
                      PixelCase{"RgbToRgb", 3, 3, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
                      PixelCase{"Rgb32ToRgb32", 4, 4, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}},
                      PixelCase{"RgbToRgb32KeepsFourthByte", 3, 4, {1, 2, 3}, {0, 0, 0, 9}, {1, 2, 3, 9}},
                      PixelCase{"Rgb32ToRgb", 4, 3, {1, 2, 3, 4}, {0, 0, 0}, {1, 2, 3}},
                      PixelCase{"Rgb48ToRgbTakesFirstBytes", 6, 3, {1, 2, 3, 4, 5, 6}, {0, 0, 0}, {1, 2, 3}},
                      PixelCase{
                          "Rgb64ToRgb32TakesFirstBytes", 8, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0}, {1, 2, 3, 4}},
                      // Luminance: (green x 0.587 + red x 0.299) + blue x 0.114, truncated.
                      PixelCase{"LuminanceOfOne", 3, 1, {1, 1, 1}, {9}, {0}},
                      PixelCase{"LuminanceOfTwo", 3, 1, {2, 2, 2}, {9}, {1}},
                      PixelCase{"LuminanceOf128", 3, 1, {128, 128, 128}, {9}, {127}},
                      PixelCase{"LuminanceOf100", 3, 1, {100, 100, 100}, {9}, {100}},
                      PixelCase{"LuminanceOfWhite", 3, 1, {255, 255, 255}, {9}, {255}},
                      PixelCase{"LuminanceOfRed", 3, 1, {0, 0, 255}, {9}, {76}},
                      PixelCase{"LuminanceOfGreen", 3, 1, {0, 255, 0}, {9}, {149}},
                      PixelCase{"LuminanceOfBlue", 4, 1, {255, 0, 0, 0}, {9}, {29}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3 x 2 source lands in a 5 x 4 destination: only the 3 x 2 overlap is written, and every other
// byte must keep the 0xEE fill.
TEST(Compose, CopiesOnlyTheCommonRowsAndColumns) {
  Dib source = MakePicture(3, 2, 1, 1);
  Dib destination(VornDib_Create(5, 4, 1, 4));
  BYTE* d = VornDib_SeekBmpAddress(destination.get());
  // The stride includes the row padding, so the fill covers padding too and any write past a row's
  // width would show.
  const int stride = VornDib_GetXsizeAlign(destination.get());
  for (int i = 0; i < stride * 4; ++i) d[i] = 0xEE;
  VornDib_Compose(destination.get(), source.get());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      BYTE expected = y < 2 && x < 3 ? PatternByte(y, x, 1) : 0xEE;
      // Indexing is by memory row, not by displayed row.
      EXPECT_EQ(d[y * stride + x], expected) << x << "," << y;
    }
  }
}

// Compose pairs memory row i of the source with memory row i of the destination even when one
// picture is bottom-up and the other top-down. Comparing memory order therefore expects equal
// bytes; it does not expect a picture that merely looks the same.
TEST(Compose, CopiesMemoryRowsWhateverTheOrientation) {
  Dib bottomUp;
  {
    // The block limits the flag 0 to the creation of the source; the destination is then created
    // under flag 1.
    VerticalDisp flag(0);
    bottomUp = MakePicture(4, 3, 3, 2);
  }
  VerticalDisp flag(1);
  Dib topDown(VornDib_Create(4, 3, 3, 4));
  VornDib_Compose(topDown.get(), bottomUp.get());
  EXPECT_EQ(Compare(MemoryOrder(bottomUp.get()), MemoryOrder(topDown.get())), "");
}

// With a null on either side Compose still returns 1, and the source's pixels stay as MakePicture
// left them.
TEST(Compose, NullHandlesDoNothing) {
  Dib dib = MakePicture(2, 2, 1);
  EXPECT_EQ(VornDib_Compose(nullptr, dib.get()), 1);
  EXPECT_EQ(VornDib_Compose(dib.get(), nullptr), 1);
  EXPECT_EQ(VornDib_Compose(nullptr, nullptr), 1);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[0], PatternByte(0, 0, 0));
}

// A descriptor made over a null pixel pointer is accepted on either side: the call returns 1
// without touching pixels.
TEST(Compose, DescriptorWithoutPixelsIsLeftAlone) {
  Dib source = MakePicture(2, 2, 1);
  Dib empty(VornDib_CreateEx(nullptr, 2, 2, 1, 4));
  EXPECT_EQ(VornDib_Compose(empty.get(), source.get()), 1);
  EXPECT_EQ(VornDib_Compose(source.get(), empty.get()), 1);
}

}  // namespace
