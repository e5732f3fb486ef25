// Duplicates, new canvases, flips, crops with the crop info, copies between
// rectangles and one channel into a picture: the cases the rules name, then
// the plain reference on odd widths, three depths, both orientations and
// pictures wrapped over a guarded caller buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DibTestSupport.h"
#include "PixelReference.h"

using namespace dibtest;
using pixelref::Kind;
using pixelref::Layout;
using pixelref::Pic;

namespace {

// Sets the crop info for a scope and puts 0 back.
class CropInfo {
 public:
  // The crop info is one setting that later calls read, so every test that changes it must put 0
  // back. If it did not, the next crop would take a single channel and change depth.
  explicit CropInfo(unsigned value) { VornDib_SetCropInfo(value); }
  ~CropInfo() { VornDib_SetCropInfo(0); }
};

// The bytes of p.data are copied unchanged from the start of the pixel block. The picture equals p
// only where p.data is laid out like the picture's memory rows.
Dib PictureOf(const Pic& p) {
  Dib dib(VornDib_Create(p.width, p.height, p.bytes, 4));
  std::copy(p.data.begin(), p.data.end(), VornDib_SeekBmpAddress(dib.get()));
  return dib;
}

// Byte i of row y holds 1 + y * 16 + i, for example 19 at row 1, byte 2. For the small pictures
// these tests number, no byte is 0, so a copied byte is never confused with the zero fill of a
// blank area.
Pic Numbered(int width, int height, int bytes) {
  Pic p = pixelref::Blank(width, height, bytes);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * bytes; ++i) p.Row(y)[i] = static_cast<uint8_t>(1 + y * 16 + i);
  return p;
}

// ---- Crops --------------------------------------------------------------------------

TEST(Crop, NegativeCornersPlaceTheSourceInsideTheNewPicture) {
  Pic source = Numbered(4, 4, 1);
  Dib dib = PictureOf(source);
  // Corners are inclusive: from -2 to 1 is 4 pixels each way, so the crop is 4 x 4. Source pixels
  // (0..1, 0..1) land at (2..3, 2..3) and the rest stays zero.
  RECT r{-2, -2, 1, 1};
  Dib crop(VornDib_Crop(dib.get(), &r));
  ASSERT_TRUE(crop);
  Pic expected = pixelref::Blank(4, 4, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) expected.At(x + 2, y + 2) = source.At(x, y);
  EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(crop.get())), "");
  // Crop reads the rectangle and must not normalise it in place.
  EXPECT_EQ(r.left, -2) << "the caller's rectangle is only read";
}

TEST(Crop, InvertedCornersAreNormalised) {
  Dib dib = PictureOf(Numbered(5, 5, 3));
  RECT inverted{3, 3, 0, 0}, plain{0, 0, 3, 3};
  Dib a(VornDib_Crop(dib.get(), &inverted)), b(VornDib_Crop(dib.get(), &plain));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pixelref::Diff(pixelref::Snapshot(b.get()), pixelref::Snapshot(a.get())), "");
  // The normalised corners (0, 0) and (3, 3) are inclusive, so the width is 4, not 3.
  EXPECT_EQ(VornDib_GetXsize(a.get()), 4);
}

TEST(Crop, NullRectangleIsTheWholePicture) {
  Pic source = Numbered(3, 2, 4);
  Dib dib = PictureOf(source);
  Dib crop(VornDib_Crop(dib.get(), nullptr));
  EXPECT_EQ(pixelref::Diff(source, pixelref::Snapshot(crop.get())), "");
}

TEST(Crop, RectangleWhollyOutsideGivesAZeroPictureOfItsSize) {
  Dib dib = PictureOf(Numbered(4, 4, 1));
  // Columns 10..12 and rows 20..21 give a 3 x 2 picture, and since none of it overlaps the 4 x 4
  // source, every byte is zero.
  RECT r{10, 20, 12, 21};
  Dib crop(VornDib_Crop(dib.get(), &r));
  EXPECT_EQ(pixelref::Diff(pixelref::Blank(3, 2, 1), pixelref::Snapshot(crop.get())), "");
}

// One crop of a 3 x 2 picture under a crop info: bytes is the source depth, and expectedBits is
// the depth the crop must have.
struct ChannelCase {
  const char* name;
  int bytes;
  unsigned cropInfo;
  int expectedBits;
};

class CropChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(CropChannel, TakesTheChannelOfColourPictures) {
  const ChannelCase& c = GetParam();
  Pic source = Numbered(3, 2, c.bytes);
  Dib dib = PictureOf(source);
  // The scope puts the crop info back to 0 even when an assertion below ends the test early.
  CropInfo info(c.cropInfo);
  RECT r{0, 0, 2, 1};
  Dib crop(VornDib_Crop(dib.get(), &r));
  ASSERT_TRUE(crop);
  EXPECT_EQ(VornDib_BitCount(crop.get()), c.expectedBits);
  // The reference crop takes the same crop info, so it decides which channel or conversion each
  // byte should hold.
  EXPECT_EQ(pixelref::Diff(pixelref::Crop(source, r, static_cast<int>(c.cropInfo)), pixelref::Snapshot(crop.get())),
            "");
}

// Crop info 1 to 3 turns colour sources into 8-bit crops; a 16-bit source then gives zeros and a
// gray source is copied. Crop info 0 keeps 24 and 16 bits.
INSTANTIATE_TEST_SUITE_P(Cases, CropChannel,
                         ::testing::Values(ChannelCase{"Rgb24Red", 3, 1, 8}, ChannelCase{"Rgb24Green", 3, 2, 8},
                                           ChannelCase{"Rgb24Blue", 3, 3, 8}, ChannelCase{"Rgb32Red", 4, 1, 8},
                                           ChannelCase{"Rgb32Blue", 4, 3, 8},
                                           ChannelCase{"SixteenBitsGiveZeros", 2, 1, 8},
                                           ChannelCase{"GrayIsCopied", 1, 1, 8},
                                           ChannelCase{"Info0KeepsDepth", 3, 0, 24},
                                           ChannelCase{"Info0Keeps16Bits", 2, 0, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CropInfo, OnlyValuesUpTo3AreTaken) {
  // This expects 0 here, which holds only while every other test puts the crop info back.
  EXPECT_EQ(VornDib_GetCropInfo(), 0);
  EXPECT_EQ(VornDib_SetCropInfo(2), 2);
  // Set returns the value in force after the call, so 7 and -1 (as unsigned) are refused and 2
  // stays.
  EXPECT_EQ(VornDib_SetCropInfo(7), 2);
  EXPECT_EQ(VornDib_SetCropInfo(static_cast<unsigned>(-1)), 2);
  EXPECT_EQ(VornDib_GetCropInfo(), 2);
  EXPECT_EQ(VornDib_SetCropInfo(0), 0);
}

// ---- Gray from colour ------------------------------------------------------------------

struct GrayCase {
  // Channel 0, 1 and 2 take red, green and blue; any other value into a gray destination gives the
  // luminance. Into a colour destination, channel 0 repeats red and channel 5 copies the pixel as
  // it is.
  const char* name;
  int channel;
  int destinationBytes;
  std::vector<BYTE> expected;  // destination pixel for source blue 10, green 120, red 200
};

class GrayFromColor : public ::testing::TestWithParam<GrayCase> {};

TEST_P(GrayFromColor, WritesTheChannelOrTheLuminance) {
  const GrayCase& c = GetParam();
  Dib source(VornDib_Create(2, 1, 3, 4));
  const BYTE pixel[3] = {10, 120, 200};
  std::copy(pixel, pixel + 3, VornDib_SeekBmpAddress(source.get()));
  Dib destination(VornDib_Create(2, 1, c.destinationBytes, 4));
  // Crop info 3 is set before the call to show that GrayFromColor leaves the caller's crop info as
  // it found it.
  VornDib_SetCropInfo(3);
  // The result 0 marks success.
  EXPECT_EQ(VornDib_GrayFromColor(destination.get(), source.get(), c.channel), 0);
  EXPECT_EQ(VornDib_GetCropInfo(), 3) << "the crop info is put back";
  VornDib_SetCropInfo(0);
  const BYTE* out = VornDib_SeekBmpAddress(destination.get());
  EXPECT_EQ(std::vector<BYTE>(out, out + c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GrayFromColor,
                         ::testing::Values(GrayCase{"Red", 0, 1, {200}}, GrayCase{"Green", 1, 1, {120}},
                                           GrayCase{"Blue", 2, 1, {10}},
                                           // (120 x 0.587 + 200 x 0.299) + 10 x 0.114 = 131.38
                                           GrayCase{"Luminance", 7, 1, {131}},
                                           GrayCase{"NegativeChannelIsLuminance", -1, 1, {131}},
                                           GrayCase{"RedIntoColour", 0, 3, {200, 200, 200}},
                                           GrayCase{"OtherChannelIntoColourCopies", 5, 3, {10, 120, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing or pixel-less source gives -1. A missing or pixel-less destination gives 0, the
// success result, with nothing written.
TEST(GrayFromColorResults, NullPicturesAndPicturesWithoutPixels) {
  Dib picture = MakePicture(2, 2, 3);
  Dib empty(VornDib_CreateEx(nullptr, 2, 2, 3, 4));
  EXPECT_EQ(VornDib_GrayFromColor(picture.get(), nullptr, 0), -1);
  EXPECT_EQ(VornDib_GrayFromColor(picture.get(), empty.get(), 0), -1);
  EXPECT_EQ(VornDib_GrayFromColor(nullptr, picture.get(), 0), 0);
  EXPECT_EQ(VornDib_GrayFromColor(empty.get(), picture.get(), 0), 0);
}

// Threads that meet before every round, so that their calls of one round run
// side by side instead of one after the other.
class Rendezvous {
 public:
  explicit Rendezvous(int parties) : parties_(parties) {}
  // Meet holds each thread until all parties have called it for the current round, then releases
  // them together, and it can be used again for the next round.
  void Meet() {
    // The round is read before this thread counts itself. Read afterwards, the last arrival might
    // already have advanced it, and this thread would then wait for a round change that never
    // comes.
    const int round = round_.load();
    if (arrived_.fetch_add(1) + 1 == parties_) {
      // The count goes back to 0 before the round advances, so released threads that reach the
      // next Meet count from 0.
      arrived_.store(0);
      round_.fetch_add(1);
      return;
    }
    while (round_.load() == round) std::this_thread::yield();
  }

 private:
  const int parties_;
  // Threads arrived in the current round.
  std::atomic<int> arrived_{0};
  // Advanced once per completed meeting; waiting threads spin until it changes.
  std::atomic<int> round_{0};
};

// A 24-bit picture whose pixels all hold one colour (bytes blue, green, red).
Dib Uniform24(int width, int height, const BYTE (&bgr)[3]) {
  Dib dib(VornDib_Create(width, height, 3, 4));
  // A failed creation is returned as it is; callers check it with ASSERT_TRUE.
  if (!dib) return dib;
  BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
  const int stride = VornDib_GetXsizeAlign(dib.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::copy(bgr, bgr + 3, pixels + y * stride + 3 * x);
  return dib;
}

// The first pixel of the rows that does not hold the `pixelBytes` bytes of
// `expected`, as text; empty when all hold them.
std::string FirstOtherPixel(const BYTE* pixels, int stride, int width, int height, const BYTE* expected,
                            int pixelBytes) {
  // Rows are stepped by stride, so padding bytes are never compared.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const BYTE* p = pixels + y * stride + pixelBytes * x;
      if (std::equal(p, p + pixelBytes, expected)) continue;
      std::ostringstream text;
      text << "pixel (" << x << ", " << y << ") holds";
      for (int i = 0; i < pixelBytes; ++i) text << ' ' << int{p[i]};
      return text.str();
    }
  }
  return "";
}

// What one thread saw go wrong: how many rounds, and the first of them.
struct Outcome {
  // Every wrong round is counted, but only the first one's text is kept, so the message stays
  // short over 4000 rounds.
  int wrongRounds = 0;
  std::string first;
  void Note(int round, const std::string& what) {
    if (wrongRounds++ != 0) return;
    std::ostringstream text;
    text << "round " << round << ": " << what;
    first = text.str();
  }
};

struct ChannelThread {
  const char* name;
  int channel;
  // With colours that differ between and within threads, a gray byte taken from the wrong channel
  // or the other thread's picture cannot pass.
  BYTE source[3];  // blue, green, red: all different, and different from the other thread's
  // The byte of source the channel selects: red is byte 2 (200), blue byte 0 (60).
  BYTE expected;
};

// Two threads take red and blue out of pictures of their own at the same
// time while a third crops with the application's crop info 0. Each gray copy
// holds its own channel, each crop keeps 24 bits, and the crop info is still
// 0 afterwards.
TEST(GrayFromColorThreads, ChannelsStayApartAndCropsKeepTheApplicationsCropInfo) {
  constexpr int kWidth = 64, kHeight = 48, kRounds = 4000;
  const ChannelThread kThreads[] = {{"red", 0, {10, 120, 200}, 200}, {"blue", 2, {60, 150, 240}, 60}};
  const BYTE kCropColour[3] = {30, 90, 170};
  // Crops here must run under crop info 0, which they later check by their 24 bits.
  ASSERT_EQ(VornDib_GetCropInfo(), 0);

  struct Pictures {
    Dib source, destination;
  } pictures[2];
  for (int t = 0; t < 2; ++t) {
    pictures[t].source = Uniform24(kWidth, kHeight, kThreads[t].source);
    // Gray destinations are 8-bit, so each pixel must be exactly the expected byte.
    pictures[t].destination = Dib(VornDib_Create(kWidth, kHeight, 1, 4));
    ASSERT_TRUE(pictures[t].source && pictures[t].destination);
  }
  Dib cropSource = Uniform24(kWidth, kHeight, kCropColour);
  ASSERT_TRUE(cropSource);

  // Three parties: the red and blue gray threads and the cropper meet before each of the 4000
  // rounds.
  Rendezvous rendezvous(3);
  Outcome outcomes[3];
  auto gray = [&](int t) {
    const ChannelThread& c = kThreads[t];
    DibHandle destination = pictures[t].destination.get();
    BYTE* pixels = VornDib_SeekBmpAddress(destination);
    const int stride = VornDib_GetXsizeAlign(destination);
    for (int round = 0; round < kRounds; ++round) {
      // Clearing before the meeting means a pixel left over from the previous round cannot pass as
      // this round's result.
      std::memset(pixels, 0, static_cast<size_t>(stride) * kHeight);
      rendezvous.Meet();
      if (VornDib_GrayFromColor(destination, pictures[t].source.get(), c.channel) != 0) {
        outcomes[t].Note(round, "failed");
      } else if (std::string other = FirstOtherPixel(pixels, stride, kWidth, kHeight, &c.expected, 1); !other.empty()) {
        outcomes[t].Note(round, other);
      }
    }
  };
  auto crop = [&] {
    for (int round = 0; round < kRounds; ++round) {
      rendezvous.Meet();
      // A null rectangle crops the whole picture. Under crop info 0 it must keep 24 bits; if it
      // saw crop info 1 to 3 during a gray call, it would come out 8-bit, as CropChannel shows.
      Dib made(VornDib_Crop(cropSource.get(), nullptr));
      if (!made) {
        outcomes[2].Note(round, "no picture");
      } else if (const int bits = VornDib_BitCount(made.get()); bits != 24) {
        outcomes[2].Note(round, std::to_string(bits) + " bits");
      } else if (std::string other =
                     FirstOtherPixel(VornDib_SeekBmpAddress(made.get()), VornDib_GetXsizeAlign(made.get()), kWidth,
                                     kHeight, kCropColour, 3);
                 !other.empty()) {
        outcomes[2].Note(round, other);
      }
    }
  };
  {
    std::thread red(gray, 0), blue(gray, 1), cropper(crop);
    red.join();
    blue.join();
    cropper.join();
  }
  // The crop info is read after all threads have joined. It is put back to 0 before the
  // expectations, so a failure does not leave it set for later tests.
  const int cropInfo = VornDib_GetCropInfo();
  VornDib_SetCropInfo(0);

  for (int t = 0; t < 2; ++t)
    EXPECT_EQ(outcomes[t].wrongRounds, 0)
        << kThreads[t].name << " of " << kRounds << " rounds, first " << outcomes[t].first;
  EXPECT_EQ(outcomes[2].wrongRounds, 0) << "crops of " << kRounds << " rounds, first " << outcomes[2].first;
  EXPECT_EQ(cropInfo, 0) << "the application's crop info afterwards";
}

// ---- Compose between rectangles ----------------------------------------------------------

struct RectPixelCase {
  const char* name;
  int sourceBytes, destinationBytes;
  std::vector<BYTE> source, destination, expected;
};

class ComposeExPixel : public ::testing::TestWithParam<RectPixelCase> {};

TEST_P(ComposeExPixel, ConvertsByDepths) {
  const RectPixelCase& c = GetParam();
  Dib source(VornDib_Create(1, 1, c.sourceBytes, 4)), destination(VornDib_Create(1, 1, c.destinationBytes, 4));
  std::copy(c.source.begin(), c.source.end(), VornDib_SeekBmpAddress(source.get()));
  std::copy(c.destination.begin(), c.destination.end(), VornDib_SeekBmpAddress(destination.get()));
  // Null rectangles, flip 0. Unlike Compose, gray into 16 bits clears the high byte and colour
  // into gray takes the blue byte, not the luminance.
  EXPECT_EQ(VornDib_ComposeEx(destination.get(), source.get(), nullptr, nullptr, 0), 1);
  const BYTE* out = VornDib_SeekBmpAddress(destination.get());
  EXPECT_EQ(std::vector<BYTE>(out, out + c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeExPixel,
    ::testing::Values(RectPixelCase{"GrayTo16SetsHighByte0", 1, 2, {200}, {0x11, 0x22}, {200, 0}},
                      RectPixelCase{"GrayToRgb", 1, 3, {7}, {0, 0, 0}, {7, 7, 7}},
                      RectPixelCase{"GrayToRgb32KeepsFourthByte", 1, 4, {7}, {0, 0, 0, 9}, {7, 7, 7, 9}},
                      RectPixelCase{"RgbToGrayTakesBlue", 3, 1, {10, 120, 200}, {0}, {10}},
                      RectPixelCase{"Rgb32ToGrayTakesBlue", 4, 1, {10, 120, 200, 1}, {0}, {10}},
                      RectPixelCase{"RgbToRgb32KeepsFourthByte", 3, 4, {1, 2, 3}, {0, 0, 0, 9}, {1, 2, 3, 9}},
                      RectPixelCase{"SixteenToGrayTakesLowByte", 2, 1, {0x34, 0x12}, {0}, {0x34}},
                      RectPixelCase{"SameDepth", 4, 4, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Flip 1 with null rectangles writes destination row y from source row 3 - y.
TEST(ComposeEx, FlipWithNullRectanglesReversesTheRows) {
  Pic source = Numbered(3, 4, 1);
  Dib src = PictureOf(source);
  Dib dst(VornDib_Create(3, 4, 1, 4));
  EXPECT_EQ(VornDib_ComposeEx(dst.get(), src.get(), nullptr, nullptr, 1), 1);
  Pic out = pixelref::Snapshot(dst.get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.At(x, y), source.At(x, 3 - y)) << x << "," << y;
}

TEST(ComposeEx, RectanglesPlaceTheCopy) {
  Pic source = Numbered(5, 5, 3);
  Dib src = PictureOf(source);
  Dib dst(VornDib_Create(6, 6, 3, 4));
  RECT from{3, 1, 1, 2}, to{4, 4, 2, 5};  // both inverted: 3 x 2 pixels from (1, 1) to (2, 4)
  // The destination rectangle comes before the source rectangle in the call.
  EXPECT_EQ(VornDib_ComposeEx(dst.get(), src.get(), &to, &from, 0), 1);
  Pic expected = pixelref::Blank(6, 6, 3);
  pixelref::ComposeRects(expected, source, &to, &from, false);
  // Normalised, the rectangles start at (2, 4) and (1, 1), so the reference places source (1, 1)
  // at (2, 4).
  EXPECT_EQ(expected.At(2, 4), source.At(1, 1));
  EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "");
}

// ComposeEx returns 0 when either picture is null or has no pixels, where Compose returns 1.
TEST(ComposeEx, NullPicturesAndPicturesWithoutPixels) {
  Dib picture = MakePicture(2, 2, 1);
  Dib empty(VornDib_CreateEx(nullptr, 2, 2, 1, 4));
  EXPECT_EQ(VornDib_ComposeEx(nullptr, picture.get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_ComposeEx(picture.get(), nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_ComposeEx(empty.get(), picture.get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(VornDib_ComposeEx(picture.get(), empty.get(), nullptr, nullptr, 1), 0);
}

// Rectangles reaching outside either picture copy only the pixels that lie
// inside both, at the places the rectangles give them.
TEST(ComposeEx, RectanglesOutsideThePicturesAreClipped) {
  const struct {
    RECT dst, src;
  } cases[] = {
      {{-3, -2, 4, 4}, {0, 0, 7, 6}},            // destination starts left of and above the picture
      {{2, 2, 40, 40}, {0, 0, 40, 40}},          // both run past the right and bottom
      {{0, 0, 5, 5}, {-10, -10, -1, -1}},        // source wholly outside
      {{INT_MIN, 0, INT_MAX, 3}, {0, 0, 5, 3}},  // sizes beyond int
      {{1, 1, 3, 3}, {3, -1, INT_MAX, 2}},
  };
  for (int flip = 0; flip < 2; ++flip) {
    for (const auto& c : cases) {
      // Both pictures wrap a caller buffer. After each call the reference must match, and
      // FrontIntact must still hold.
      pixelref::Subject src(Kind::Wrapped, 7, 5, 3, true, 1), dst(Kind::Wrapped, 5, 6, 3, true, 2);
      Pic expected = pixelref::Snapshot(dst.get());
      pixelref::ComposeRects(expected, pixelref::Snapshot(src.get()), &c.dst, &c.src, flip != 0);
      EXPECT_EQ(VornDib_ComposeEx(dst.get(), src.get(), &c.dst, &c.src, flip), 1);
      EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "")
          << c.dst.left << "," << c.dst.top << " " << c.src.left << "," << c.src.top << " flip " << flip;
      EXPECT_TRUE(dst.FrontIntact());
    }
  }
}

// ---- Duplicate, resize, reverse ----------------------------------------------------------

TEST(Resize, FourByFourToSixByTwoKeepsMemoryRowsAndZeroesTheRest) {
  // A resize keeps memory rows 0 and 1 and columns 0 to 3 of the source, and zeroes columns 4 and
  // 5.
  Pic source = Numbered(4, 4, 1);
  Dib dib = PictureOf(source);
  Dib made(VornDib_Resize(dib.get(), 6, 2));
  ASSERT_TRUE(made);
  Pic expected = pixelref::Blank(6, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) expected.At(x, y) = source.At(x, y);
  EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(made.get())), "");
}

TEST(Resize, NegativeSizesCountByTheirValueAndZeroSizesGiveNull) {
  Dib dib = MakePicture(4, 4, 3);
  // -5 and -3 count as 5 x 3, and the depth stays 24 bits.
  Dib made(VornDib_Resize(dib.get(), -5, -3));
  ASSERT_TRUE(made);
  EXPECT_EQ(VornDib_GetXsize(made.get()), 5);
  EXPECT_EQ(VornDib_GetYsize(made.get()), 3);
  EXPECT_EQ(VornDib_BitCount(made.get()), 24);
  EXPECT_EQ(VornDib_Resize(dib.get(), 0, 3), nullptr);
  EXPECT_EQ(VornDib_Resize(dib.get(), 3, 0), nullptr);
  EXPECT_EQ(VornDib_Resize(nullptr, 3, 3), nullptr);
}

// Sizes whose byte count does not fit 32 bits give no picture instead of a
// short block that the copy would overrun.
TEST(Resize, SizesBeyondThirtyTwoBitsGiveNull) {
  Dib dib = MakePicture(4, 4, 3);
  // 65536 x 65536 x 3 bytes is past 32 bits, and an INT_MIN width cannot be made positive.
  EXPECT_EQ(VornDib_Resize(dib.get(), 65536, 65536), nullptr);
  EXPECT_EQ(VornDib_Resize(dib.get(), INT_MIN, 2), nullptr);
  RECT huge{0, 0, 70000, 70000};
  // From 0 to 70000 inclusive is 70001 pixels each way, times 3 bytes, which is past 32 bits.
  EXPECT_EQ(VornDib_Crop(dib.get(), &huge), nullptr);
  RECT wider{INT_MIN, 0, INT_MAX, 0};
  // From INT_MIN to INT_MAX inclusive is 2^32 columns, which no int holds.
  EXPECT_EQ(VornDib_Crop(dib.get(), &wider), nullptr);
}

TEST(Replice, DuplicateOfABottomUpPictureShowsUpsideDown) {
  Dib bottomUp;
  {
    VerticalDisp flag(0);
    bottomUp = MakePicture(3, 4, 3, 5);
  }
  // The duplicate has the same memory rows but is top-down, so it is displayed upside down:
  // displayed row y of the copy is displayed row 3 - y of the source.
  Dib copy(VornDib_Replice(bottomUp.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(VornDib_IsTopDown(copy.get()), 1);
  EXPECT_EQ(pixelref::Diff(pixelref::Snapshot(bottomUp.get()), pixelref::Snapshot(copy.get())), "");
  Image shown = Displayed(bottomUp.get()), copyShown = Displayed(copy.get());
  for (int y = 0; y < 4; ++y) EXPECT_EQ(copyShown.at(1, y), shown.at(1, 3 - y)) << y;
}

TEST(Replice, ColourPaletteIsNotCopied) {
  Dib dib = MakePicture(3, 2, 1, 4);
  SetColourPalette(dib.get());
  // The pixels are copied but the palette is not, so the copy no longer reports colour.
  Dib copy(VornDib_Replice(dib.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(pixelref::Diff(pixelref::Snapshot(dib.get()), pixelref::Snapshot(copy.get())), "");
  EXPECT_EQ(VornDib_IsColor(copy.get()), 0);
}

TEST(Reverse, FlipsTheRowsAndKeepsTheHeader) {
  Pic source = Numbered(3, 3, 4);
  Dib dib = PictureOf(source);
  // Reverse moves memory row y to row 2 - y in place and leaves the top-down flag at 1; a null
  // picture gives 0.
  EXPECT_EQ(VornDib_Reverse(dib.get()), 1);
  Pic out = pixelref::Snapshot(dib.get());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.At(x, y, 2), source.At(x, 2 - y, 2));
  EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
  EXPECT_EQ(VornDib_Reverse(nullptr), 0);
}

// ---- Pictures the operations cannot address ----------------------------------------------

// A picture wrapped over a null pixel pointer, and a 1-bit picture read from
// a BMP file: no pixel operation reads or writes their pixels, each reports
// its failure result.
TEST(Unaddressable, EveryOperationRefusesThem) {
  testsupport::TempDir dir;
  Dib oneBit = pixelref::OpenPackedBmp(dir, 1, 13, 5);
  ASSERT_TRUE(oneBit);
  ASSERT_EQ(VornDib_BitCount(oneBit.get()), 1);
  Dib noPixels(VornDib_CreateEx(nullptr, 13, 5, 1, 4));
  Dib good = MakePicture(13, 5, 1);
  const Pic before = pixelref::Snapshot(good.get());
  // Each operation must refuse both pictures with its own failure result: null, 0, -1, or non-zero
  // for DotWrite and LineWrite. Compose alone answers 1.
  for (DibHandle bad : {oneBit.get(), noPixels.get()}) {
    RECT r{0, 0, 3, 3};
    EXPECT_EQ(VornDib_Replice(bad), nullptr);
    EXPECT_EQ(VornDib_Resize(bad, 4, 4), nullptr);
    EXPECT_EQ(VornDib_Crop(bad, &r), nullptr);
    EXPECT_EQ(VornDib_Reverse(bad), 0);
    EXPECT_EQ(VornDib_ComposeEx(good.get(), bad, nullptr, nullptr, 0), 0);
    EXPECT_EQ(VornDib_ComposeEx(bad, good.get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(VornDib_Compose(good.get(), bad), 1);
    EXPECT_EQ(VornDib_GrayFromColor(good.get(), bad, 0), -1);
    POINT p1{0, 0}, p2{3, 0}, p3{3, 3}, p4{0, 3};
    EXPECT_EQ(VornDib_CropEx(bad, &p1, &p2, &p3, &p4), nullptr);
    EXPECT_EQ(VornDib_Shrink(bad, 1), 0);
    Dib half(VornDib_Create(6, 2, 1, 4));
    EXPECT_EQ(VornDib_ShrinkEx(half.get(), bad, 1), 0);
    Dib twice(VornDib_Create(26, 10, 1, 4));
    EXPECT_EQ(VornDib_ShrinkEx(bad, twice.get(), 1), 0);
    EXPECT_EQ(VornDib_FillColor2(bad, 0xFFFFFF), 0);
    EXPECT_EQ(VornDib_FillColor3(bad, &p1, 1), 0);
    EXPECT_NE(VornDib_DotWrite(bad, 0, 0, 1), 0);
    EXPECT_NE(VornDib_LineWrite(bad, 0, 0, 3, 3, 1), 0);
  }
  // The good picture, used as a partner on both sides, must come through unchanged.
  EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(good.get())), "");
}

// ---- Against the reference ----------------------------------------------------------------

// Odd widths leave padding at every row end; 1-pixel rows and columns too.
const int kSizes[][2] = {{1, 1}, {3, 2}, {5, 7}, {13, 3}, {33, 5}, {70, 4}};
// Destination bytes per pixel for the cross-depth cases.
const int kDepths[] = {1, 3, 4};

class AgainstReference : public ::testing::TestWithParam<Layout> {
 protected:
  // The layout gives the kind of picture and its orientation; the seed gives its content.
  pixelref::Subject Make(int w, int h, int bytes, unsigned seed) const {
    return pixelref::Subject(GetParam().kind, w, h, bytes, GetParam().topDown, seed);
  }
  // Without an explicit depth, the picture takes the layout's own depth.
  pixelref::Subject Make(int w, int h, unsigned seed) const { return Make(w, h, GetParam().bytes, seed); }
};

TEST_P(AgainstReference, Compose) {
  unsigned seed = 1;
  for (auto& size : kSizes) {
    for (int bd : kDepths) {
      pixelref::Subject src = Make(size[0], size[1], seed++);
      // The destination is 2 pixels wider and 1 row shorter, at least 1, so each case clips rows
      // and leaves columns uncovered.
      pixelref::Subject dst = Make(size[0] + 2, std::max(1, size[1] - 1), bd, seed++);
      Pic expected = pixelref::Snapshot(dst.get());
      pixelref::ConvertCopy(expected, pixelref::Snapshot(src.get()));
      EXPECT_EQ(VornDib_Compose(dst.get(), src.get()), 1);
      EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "")
          << size[0] << "x" << size[1] << " to " << bd;
      EXPECT_TRUE(dst.FrontIntact());
    }
  }
}

TEST_P(AgainstReference, ComposeExWithRandomRectangles) {
  std::mt19937 rng(7);
  // Gives -3 to size + 2, for example -3 to 7 for size 5, so rectangles can reach outside by 3 and
  // can be inverted.
  auto coordinate = [&](int size) { return static_cast<LONG>(rng() % (size + 6)) - 3; };
  unsigned seed = 10;
  for (auto& size : kSizes) {
    for (int bd : kDepths) {
      for (int round = 0; round < 4; ++round) {
        pixelref::Subject src = Make(size[0], size[1], seed++);
        // The destination has swapped, enlarged sides, so the two pictures' sizes differ in both
        // directions.
        pixelref::Subject dst = Make(size[1] + 3, size[0], bd, seed++);
        const int dw = size[1] + 3, dh = size[0];
        RECT sr{coordinate(size[0]), coordinate(size[1]), coordinate(size[0]), coordinate(size[1])};
        RECT dr{coordinate(dw), coordinate(dh), coordinate(dw), coordinate(dh)};
        // Odd rounds flip, so every size and depth is tried with and without flipping.
        const int flip = round % 2;
        Pic expected = pixelref::Snapshot(dst.get());
        pixelref::ComposeRects(expected, pixelref::Snapshot(src.get()), &dr, &sr, flip != 0);
        EXPECT_EQ(VornDib_ComposeEx(dst.get(), src.get(), &dr, &sr, flip), 1);
        EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "")
            << "src " << sr.left << "," << sr.top << "," << sr.right << "," << sr.bottom << " dst " << dr.left << ","
            << dr.top << "," << dr.right << "," << dr.bottom << " to " << bd << " flip " << flip;
        EXPECT_TRUE(dst.FrontIntact());
      }
    }
  }
}

TEST_P(AgainstReference, CropWithEveryCropInfo) {
  std::mt19937 rng(3);
  unsigned seed = 20;
  for (auto& size : kSizes) {
    pixelref::Subject src = Make(size[0], size[1], seed++);
    const Pic source = pixelref::Snapshot(src.get());
    for (unsigned info = 0; info < 4; ++info) {
      // The scope puts the crop info back to 0 after each of the four values.
      CropInfo scope(info);
      // Corners fall in -2 to size + 1, so crops can lie partly outside, be inverted, or be a
      // single pixel.
      RECT r{static_cast<LONG>(rng() % (size[0] + 4)) - 2, static_cast<LONG>(rng() % (size[1] + 4)) - 2,
             static_cast<LONG>(rng() % (size[0] + 4)) - 2, static_cast<LONG>(rng() % (size[1] + 4)) - 2};
      Dib crop(VornDib_Crop(src.get(), &r));
      ASSERT_TRUE(crop);
      EXPECT_EQ(pixelref::Diff(pixelref::Crop(source, r, static_cast<int>(info)), pixelref::Snapshot(crop.get())), "")
          << r.left << "," << r.top << "," << r.right << "," << r.bottom << " info " << info;
    }
    EXPECT_EQ(pixelref::Diff(source, pixelref::Snapshot(src.get())), "") << "the source is only read";
  }
}

TEST_P(AgainstReference, DuplicateResizeAndReverse) {
  unsigned seed = 30;
  for (auto& size : kSizes) {
    pixelref::Subject src = Make(size[0], size[1], seed++);
    const Pic source = pixelref::Snapshot(src.get());

    Dib copy(VornDib_Replice(src.get()));
    EXPECT_EQ(pixelref::Diff(source, pixelref::Snapshot(copy.get())), "");

    // Three columns and one row are added, so the reference converts the source into a zero
    // picture of the new size.
    Dib larger(VornDib_Resize(src.get(), size[0] + 3, size[1] + 1));
    Pic expected = pixelref::Blank(size[0] + 3, size[1] + 1, GetParam().bytes);
    pixelref::ConvertCopy(expected, source);
    EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(larger.get())), "");

    EXPECT_EQ(VornDib_Reverse(src.get()), 1);
    Pic reversed = pixelref::Blank(size[0], size[1], GetParam().bytes);
    // The reference flip over the whole picture stands in for the in-place reverse.
    pixelref::ComposeRects(reversed, source, nullptr, nullptr, true);
    EXPECT_EQ(pixelref::Diff(reversed, pixelref::Snapshot(src.get()), false), "");
    EXPECT_TRUE(src.FrontIntact());
  }
}

TEST_P(AgainstReference, GrayFromColorIntoEveryDepth) {
  unsigned seed = 40;
  for (auto& size : kSizes) {
    for (int bd : kDepths) {
      for (int channel : {0, 1, 2, 3}) {
        pixelref::Subject src = Make(size[0], size[1], seed++);
        // The destination is one row taller than the source, so its last row must keep its earlier
        // bytes.
        pixelref::Subject dst = Make(size[0], size[1] + 1, bd, seed++);
        const Pic source = pixelref::Snapshot(src.get());
        Pic expected = pixelref::Snapshot(dst.get());
        RECT whole{0, 0, size[0] - 1, size[1] - 1};
        // Channels 0 to 2 match crop info 1 to 3; channel 3 matches crop info 0, which keeps the
        // depth and leaves the conversion to the copy by depths.
        pixelref::ConvertCopy(expected, pixelref::Crop(source, whole, channel < 3 ? channel + 1 : 0));
        EXPECT_EQ(VornDib_GrayFromColor(dst.get(), src.get(), channel), 0);
        EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "") << "channel " << channel << " to " << bd;
      }
    }
  }
}

// Every test above runs once per layout, named after it.
INSTANTIATE_TEST_SUITE_P(Layouts, AgainstReference, ::testing::ValuesIn(pixelref::AllLayouts()),
                         [](const auto& info) { return pixelref::LayoutName(info.param); });

}  // namespace
