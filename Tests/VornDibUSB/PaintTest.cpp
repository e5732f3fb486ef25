// Painting on a memory device context whose 24-bit DIB section is read back.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "DibTestSupport.h"

using namespace dibtest;

namespace {

constexpr Rgba kBackground{1, 2, 3, 255};

class Canvas {
 public:
  // The constructor clears the surface so that every pixel starts as kBackground; Painted relies
  // on this to count only what a paint call changed.
  Canvas(int width, int height) : width_(width), height_(height), surface_(width, height, 24) { Clear(); }
  HDC dc() const { return surface_.dc(); }
  void Clear() {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        // Pixels sit in blue, green, red byte order, three bytes each, so byte 0 takes the blue
        // channel.
        BYTE* p = Pixel(x, y);
        p[0] = kBackground.b;
        p[1] = kBackground.g;
        p[2] = kBackground.r;
      }
    }
  }
  Rgba At(int x, int y) {
    // GdiFlush makes GDI finish any batched drawing on the device context before the DIB section's
    // memory is read directly; without it a read could see bytes from before the paint.
    GdiFlush();
    const BYTE* p = Pixel(x, y);
    // The 24-bit surface has no alpha byte, so every pixel read back is reported as opaque (255).
    return Rgba{p[2], p[1], p[0], 255};
  }
  // The painted area at (x0, y0) of the image's size.
  Image Region(int x0, int y0, int width, int height) {
    // Pixels are pushed row by row, x varying fastest, taking rows from the top of the region at
    // (x0, y0).
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) image.pixels.push_back(At(x0 + x, y0 + y));
    }
    return image;
  }
  // Counts pixels that differ from kBackground, so a painted pixel that happens to equal (1, 2, 3)
  // is not counted.
  int Painted() {
    int n = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) n += At(x, y) == kBackground ? 0 : 1;
    }
    return n;
  }

 private:
  // There is no bounds check, so x must lie in [0, width) and y in [0, height).
  BYTE* Pixel(int x, int y) const { return surface_.Row(y) + 3 * x; }
  int width_, height_;
  testsupport::DibSectionDc surface_;
};

// Forces alpha to 255 so a 32-bit picture's alpha does not make Compare differ from the canvas,
// which always reads alpha as 255.
Image Opaque(Image image) {
  for (Rgba& p : image.pixels) p.a = 255;
  return image;
}

TEST(Paint, WholePictureUnscaledInEitherOrientation) {
  for (int flag : {1, 0}) {
    for (int bpp : {1, 3, 4}) {
      // The scope is opened inside the inner loop so that each picture is created under the flag
      // being tested.
      VerticalDisp scope(flag);
      Dib picture = MakePicture(13, 7, bpp, bpp);
      if (bpp == 1) SetColourPalette(picture.get());
      Canvas canvas(40, 30);
      // Null rectangles paint the whole picture unscaled at the origin; the result 7 is the
      // picture's row count.
      EXPECT_EQ(VornDib_Paint2(canvas.dc(), picture.get(), nullptr, nullptr), 7);
      EXPECT_EQ(Compare(Opaque(Displayed(picture.get())), canvas.Region(0, 0, 13, 7)), "") << flag << " " << bpp;
      // Only 13 * 7 pixels may differ from the background, so nothing is painted outside the
      // picture.
      EXPECT_EQ(canvas.Painted(), 13 * 7 - 0) << "nothing outside the picture";
    }
  }
}

TEST(Paint, ThreeFormsPaintAlike) {
  Dib picture = MakePicture(13, 7, 3, 1);
  const Image expected = Displayed(picture.get());
  // Right and bottom edges are inclusive: dst spans 32 - 20 + 1 = 13 columns and 16 - 10 + 1 = 7
  // rows, matching src's 13 by 7 and the 13 x 7 region compared below.
  RECT dst{20, 10, 32, 16}, src{0, 0, 12, 6};
  Canvas a(40, 30), b(40, 30), c(40, 30);
  EXPECT_EQ(VornDib_Paint(a.dc(), picture.get(), 20, 10, 32, 16, 0, 0, 12, 6), 7);
  EXPECT_EQ(VornDib_Paint2(b.dc(), picture.get(), &dst, &src), 7);
  PaintParams params{c.dc(), picture.get(), dst, src};
  EXPECT_EQ(VornDib_Paint3(&params), 7);
  for (Canvas* canvas : {&a, &b, &c}) EXPECT_EQ(Compare(expected, canvas->Region(20, 10, 13, 7)), "");
}

TEST(Paint, DescriptorPaintsTheCallersPixels) {
  Dib picture = MakePicture(13, 7, 3, 4);
  // One aligned stride per row for all 7 rows, so the copy includes row padding exactly as the
  // picture stores it.
  std::vector<BYTE> pixels(VornDib_GetXsizeAlign(picture.get()) * 7);
  std::memcpy(pixels.data(), VornDib_SeekBmpAddress(picture.get()), pixels.size());
  // The wrapped picture reads the caller's vector; the vector must outlive it.
  Dib wrapped(VornDib_CreateEx(pixels.data(), 13, 7, 3, 4));
  Canvas canvas(40, 30);
  EXPECT_EQ(VornDib_Paint2(canvas.dc(), wrapped.get(), nullptr, nullptr), 7);
  EXPECT_EQ(Compare(Displayed(picture.get()), canvas.Region(0, 0, 13, 7)), "");
}

TEST(Paint, DifferentSizesStretch) {
  Dib picture = MakePicture(13, 7, 3, 2);
  const Image shown = Displayed(picture.get());
  Canvas canvas(40, 30);
  // With inclusive edges, dst is 26 x 14 and src is 13 x 7, so each source pixel becomes a 2 x 2
  // block. The loop checks the top-left and bottom-right pixel of each block.
  RECT dst{0, 0, 25, 13}, src{0, 0, 12, 6};
  EXPECT_NE(VornDib_Paint2(canvas.dc(), picture.get(), &dst, &src), 0);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      ASSERT_EQ(canvas.At(2 * x, 2 * y), shown.at(x, y)) << x << "," << y;
      ASSERT_EQ(canvas.At(2 * x + 1, 2 * y + 1), shown.at(x, y)) << x << "," << y;
    }
  }
}

TEST(Paint, PartOfABottomUpPicture) {
  // Source rows count from the picture's top as displayed; the source's lower
  // edge is passed counted up from the last row.
  VerticalDisp flag(0);
  Dib picture = MakePicture(13, 7, 3, 3);
  const Image shown = Displayed(picture.get());
  Canvas canvas(40, 30);
  // Inclusive edges make this paint 13 x 3 pixels; row 3 must stay background.
  RECT dst{0, 0, 12, 2}, src{0, 0, 12, 2};
  EXPECT_NE(VornDib_Paint2(canvas.dc(), picture.get(), &dst, &src), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 13; ++x) ASSERT_EQ(canvas.At(x, y), shown.at(x, y)) << x << "," << y;
  }
  EXPECT_EQ(canvas.At(0, 3), kBackground);
}

TEST(Paint, LeavesColorOnColorStretchMode) {
  Dib picture = MakePicture(4, 4, 3);
  Canvas canvas(8, 8);
  // HALFTONE is set first, so the check below shows the paint call itself selects COLORONCOLOR and
  // leaves it in place.
  SetStretchBltMode(canvas.dc(), HALFTONE);
  VornDib_Paint2(canvas.dc(), picture.get(), nullptr, nullptr);
  EXPECT_EQ(GetStretchBltMode(canvas.dc()), COLORONCOLOR);
}

TEST(Paint, NullDeviceContextOrPicture) {
  Dib picture = MakePicture(4, 4, 3);
  Canvas canvas(8, 8);
  RECT r{0, 0, 3, 3};
  EXPECT_EQ(VornDib_Paint(nullptr, picture.get(), 0, 0, 3, 3, 0, 0, 3, 3), 0);
  EXPECT_EQ(VornDib_Paint(canvas.dc(), nullptr, 0, 0, 3, 3, 0, 0, 3, 3), 0);
  EXPECT_EQ(VornDib_Paint2(nullptr, picture.get(), &r, &r), 0);
  EXPECT_EQ(VornDib_Paint2(canvas.dc(), nullptr, nullptr, nullptr), 0);
  PaintParams params{nullptr, picture.get(), r, r};
  EXPECT_EQ(VornDib_Paint3(&params), 0);
  params = PaintParams{canvas.dc(), nullptr, r, r};
  EXPECT_EQ(VornDib_Paint3(&params), 0);
  EXPECT_EQ(VornDib_Paint3(nullptr), 0);
  EXPECT_EQ(VornDib_Paint_for_16bitGray(nullptr, picture.get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_Paint_for_16bitGray(canvas.dc(), nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_Paint_for_16bitxRGB(canvas.dc(), nullptr, nullptr, nullptr, 0), 0);
  // None of the refused calls may touch the canvas.
  EXPECT_EQ(canvas.Painted(), 0);
}

// ---- 16-bit samples ------------------------------------------------------------------------

void PutSamples(DibHandle dib, int row, const std::vector<uint16_t>& samples) {
  // Row `row` is counted in memory order with the aligned stride, and samples are written as raw
  // 2-byte values. The caller must keep 2 * samples.size() within one row's bytes.
  BYTE* p = VornDib_SeekBmpAddress(dib) + static_cast<size_t>(row) * VornDib_GetXsizeAlign(dib);
  std::memcpy(p, samples.data(), 2 * samples.size());
}

struct GrayCase {
  const char* name;
  unsigned shift;
  std::vector<uint16_t> samples;
  std::vector<BYTE> gray;
};

class PaintGray16 : public ::testing::TestWithParam<GrayCase> {};

// The picture is one row, one 2-byte pixel per sample; the expected result 1 is its row count.
TEST_P(PaintGray16, ShiftedLowByte) {
  const GrayCase& c = GetParam();
  Dib picture(VornDib_Create(static_cast<int>(c.samples.size()), 1, 2, 4));
  PutSamples(picture.get(), 0, c.samples);
  Canvas canvas(8, 4);
  EXPECT_EQ(VornDib_Paint_for_16bitGray(canvas.dc(), picture.get(), nullptr, nullptr, c.shift), 1);
  for (size_t x = 0; x < c.gray.size(); ++x) {
    BYTE g = c.gray[x];
    EXPECT_EQ(canvas.At(static_cast<int>(x), 0), (Rgba{g, g, g, 255})) << x;
  }
}

// The gray value is the low byte of sample >> shift, not a clamp: 0x1234 >> 4 = 0x123 gives 0x23,
// and 0x0180 with shift 0 gives 0x80. A shift of 16 or more gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaintGray16,
    ::testing::Values(GrayCase{"ShiftFour", 4, {0x0FFF, 0x1234, 0xFFFF, 0x0010}, {255, 0x23, 0xFF, 1}},
                      GrayCase{"ShiftZeroTakesLowByte", 0, {0x0180, 0x00FE}, {0x80, 0xFE}},
                      GrayCase{"ShiftSixteen", 16, {0xFFFF, 0x1234}, {0, 0}},
                      GrayCase{"ShiftBeyondThirtyOne", 40, {0xFFFF, 0x1234}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaintGray16Rows, TemporaryPictureTakesNewPictureOrientation) {
  // A bottom-up 16-bit picture painted while new pictures are top-down shows
  // its first row in memory at the top.
  Dib picture;
  {
    VerticalDisp flag(0);
    // Created while new pictures are bottom-up; the flag is switched to top-down before painting.
    picture = Dib(VornDib_Create(2, 3, 2, 4));
  }
  for (int r = 0; r < 3; ++r) PutSamples(picture.get(), r, {static_cast<uint16_t>(10 * r + 10), 0});
  VerticalDisp flag(1);
  Canvas canvas(4, 4);
  // Memory rows 0, 1 and 2 hold 10, 20 and 30. They must show at canvas rows 0, 1 and 2, and 3
  // rows are reported.
  EXPECT_EQ(VornDib_Paint_for_16bitGray(canvas.dc(), picture.get(), nullptr, nullptr, 0), 3);
  for (int y = 0; y < 3; ++y) {
    BYTE g = static_cast<BYTE>(10 * y + 10);
    EXPECT_EQ(canvas.At(0, y), (Rgba{g, g, g, 255})) << y;
  }
}

TEST(PaintGray16Rows, RowsTooShortForTheSamplesAreNotRead) {
  // An 8-bit picture's rows hold half the bytes of 16-bit samples.
  Dib picture = MakePicture(64, 64, 1);
  Canvas canvas(8, 8);
  EXPECT_EQ(VornDib_Paint_for_16bitGray(canvas.dc(), picture.get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_Paint_for_16bitxRGB(canvas.dc(), picture.get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(canvas.Painted(), 0);
}

// Samples of pixel x, channel k (0 blue, 1 green, 2 red) in row y: large
// values included, and some with the top bit set.
uint16_t ColourSample(int x, int y, int k) {
  static const uint16_t kValues[] = {0, 1, 255, 256, 0x0FFF, 0x7FFF, 0x8000, 0xFFFF, 0x1234, 0x00F0, 0x2000};
  // The table index is (3x + k + 5y) mod 11. For example, x = 1, y = 0, k = 2 gives index 5, which
  // is 0x7FFF.
  return kValues[(x * 3 + k + y * 5) % std::size(kValues)];
}

// Unlike the gray case, colour samples clamp to 255: 0x1234 >> 3 = 0x246 gives 255. A shift of 16
// or more gives 0.
BYTE Expected(uint16_t sample, unsigned shift) {
  if (shift >= 16) return 0;
  unsigned v = sample >> shift;
  return static_cast<BYTE>(v > 255 ? 255 : v);
}

// Paints a 48-bit picture of `width` x 3 pixels whose pixels lie on a
// 16-byte boundary (a picture that owns them) or 2 bytes past one (the
// caller's buffer), and checks every pixel.
void CheckColour48(int width, bool aligned, unsigned shift) {
  const int height = 3;
  // Six bytes per pixel rounded up to a multiple of 4: width 7 gives 42, rounded to 44.
  const int stride = (6 * width + 3) / 4 * 4;
  // The 16 spare bytes leave room for the 2-byte offset at buffer + 2 in front of stride * height
  // bytes.
  BYTE* buffer = static_cast<BYTE*>(_aligned_malloc(static_cast<size_t>(stride) * height + 16, 16));
  Dib picture;
  if (aligned) {
    picture = Dib(VornDib_Create(width, height, 6, 4));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(VornDib_SeekBmpAddress(picture.get())) % 16, 0u);
  } else {
    // The caller's pixels start 2 bytes past a 16-byte boundary.
    picture = Dib(VornDib_CreateEx(buffer + 2, width, height, 6, 4));
  }
  for (int y = 0; y < height; ++y) {
    std::vector<uint16_t> samples;
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) samples.push_back(ColourSample(x, y, k));
    }
    PutSamples(picture.get(), y, samples);
  }
  Canvas canvas(width + 2, height + 2);
  EXPECT_EQ(VornDib_Paint_for_16bitxRGB(canvas.dc(), picture.get(), nullptr, nullptr, shift), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rgba takes red, green and blue, which are channels 2, 1 and 0 of the sample triple.
      Rgba want{Expected(ColourSample(x, y, 2), shift), Expected(ColourSample(x, y, 1), shift),
                Expected(ColourSample(x, y, 0), shift), 255};
      ASSERT_EQ(canvas.At(x, y), want) << "width " << width << " aligned " << aligned << " shift " << shift << " pixel "
                                       << x << "," << y;
    }
  }
  // The picture that wraps the buffer is released before the buffer is freed.
  picture = Dib();
  _aligned_free(buffer);
}

TEST(PaintColour48, SixteenAtATimeAndOneByOneAgree) {
  for (int width : {2, 7, 11}) {
    for (bool aligned : {true, false}) {
      for (unsigned shift : {0u, 3u, 8u, 16u, 40u}) CheckColour48(width, aligned, shift);
    }
  }
}

}  // namespace
