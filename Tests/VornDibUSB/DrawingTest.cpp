// Lines, discs, rectangles and dots drawn into the pixels: the pixel lists of
// the line rule, the discs, the colour rule, the result codes, and random
// lines against the reference on guarded pictures of both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DibTestSupport.h"
#include "PixelReference.h"

using namespace dibtest;
using pixelref::Kind;
using pixelref::Pic;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of an 8-bit picture that are not 0.
Pixels SetPixels(DibHandle dib) {
  // Collects every (x, y) whose first byte in the snapshot is non-zero, so the colour drawn does
  // not matter as long as it is not 0; the cases compare this set with the coordinates they passed
  // to the drawing calls.
  Pic p = pixelref::Snapshot(dib);
  Pixels out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) != 0) out.insert({x, y});
  return out;
}

// One line to draw: its two ends and the exact set of pixels that must become non-zero; name
// becomes the suffix of the test's name.
struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  Pixels expected;
};

class LineWrite : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineWrite, SetsThePixelsOfTheRuleInBothDirections) {
  const LineCase& c = GetParam();
  // Each pass draws on a fresh 12 x 8 picture of 1 byte per pixel, once with the ends as listed
  // and once swapped. Both passes must give the same set, so the rule cannot depend on which end
  // is passed first.
  for (int reversed = 0; reversed < 2; ++reversed) {
    Dib dib(VornDib_Create(12, 8, 1, 4));
    const int result = reversed ? VornDib_LineWrite(dib.get(), c.x2, c.y2, c.x1, c.y1, 0xFF)
                                : VornDib_LineWrite(dib.get(), c.x1, c.y1, c.x2, c.y2, 0xFF);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SetPixels(dib.get()), c.expected) << (reversed ? "reversed" : "forward");
  }
}

// Traced rule: Shallow steps x from 0 to 3 with y = x / 3 rounded down, giving 0, 0, 0, 1. Long
// uses 3 * x / 10 rounded down, so y first reaches 1 at x = 4 (1.2) and 2 at x = 7 (2.1). Steep
// matches a walk up from (0, 5) where x after k steps is 2 * k / 5 rounded down. OnePoint sits on
// the last column and row.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineWrite,
    ::testing::Values(LineCase{"Shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
                      LineCase{"Falling", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
                      LineCase{"Steep", 2, 0, 0, 5, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}}},
                      LineCase{
                          "Long",
                          0,
                          0,
                          10,
                          3,
                          {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}}},
                      LineCase{"Vertical", 4, 6, 4, 3, {{4, 3}, {4, 4}, {4, 5}, {4, 6}}},
                      LineCase{"Horizontal", 7, 2, 5, 2, {{5, 2}, {6, 2}, {7, 2}}},
                      LineCase{"OnePoint", 11, 7, 11, 7, {{11, 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule truncates where a textbook line rounds: (0, 0) to (3, 2) sets
// (1, 0) and (2, 1), not (1, 1) and (2, 1).
TEST(LineWriteRule, TruncatesTheMinorCoordinate) {
  Dib dib(VornDib_Create(4, 4, 1, 4));
  EXPECT_EQ(VornDib_LineWrite(dib.get(), 0, 0, 3, 2, 1), 0);
  EXPECT_EQ(SetPixels(dib.get()), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 2}}));
}

// A square picture of size x size, a disc centre and radius, and the expected result code; a
// refused call must leave the picture all 0.
struct DiscCase {
  const char* name;
  int size, cx, cy, r;
  int result;
};

class CircleWrite : public ::testing::TestWithParam<DiscCase> {};

TEST_P(CircleWrite, FillsTheDiscWithItsRim) {
  const DiscCase& c = GetParam();
  Dib dib(VornDib_Create(c.size, c.size, 1, 4));
  EXPECT_EQ(VornDib_CircleWrite(dib.get(), c.cx, c.cy, c.r, 0x10), c.result);
  Pixels expected;
  // The expected disc is every pixel whose squared distance from the centre is at most r * r. It
  // is built only for accepted calls with r >= 0, so HugeRadius never squares INT_MAX and a
  // negative radius expects no pixel.
  if (c.result == 0 && c.r >= 0) {
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x)
        if ((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy) <= c.r * c.r) expected.insert({x, y});
  }
  EXPECT_EQ(SetPixels(dib.get()), expected);
}

// RadiusTwo on 5 x 5: 5 pixels on the centre row, 3 on each row next to it and 1 on each row two
// away, 13 in all. ReachingOutside reaches x = 1 - 2 = -1, and ReachingPastTheEnd reaches x = 3 +
// 2 = 5, the width; both must return 3.
INSTANTIATE_TEST_SUITE_P(Cases, CircleWrite,
                         ::testing::Values(DiscCase{"RadiusOneIsACross", 3, 1, 1, 1, 0},
                                           DiscCase{"RadiusTwoSetsThirteen", 5, 2, 2, 2, 0},
                                           DiscCase{"RadiusZeroSetsTheCentre", 5, 2, 3, 0, 0},
                                           DiscCase{"NegativeRadiusSetsNothing", 5, 2, 2, -1, 0},
                                           DiscCase{"ReachingOutsideIsRefused", 5, 1, 1, 2, 3},
                                           DiscCase{"ReachingPastTheEndIsRefused", 5, 3, 2, 2, 3},
                                           DiscCase{"HugeRadiusIsRefused", 5, 2, 2, INT_MAX, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CircleWriteCount, RadiusTwoSetsThirteenPixels) {
  Dib dib(VornDib_Create(5, 5, 1, 4));
  VornDib_CircleWrite(dib.get(), 2, 2, 2, 1);
  EXPECT_EQ(SetPixels(dib.get()).size(), 13u);
}

// RECT is left, top, right, bottom, and both right and bottom are drawn: {0, 0, 5, 3} covers 6 x 4
// = 24 pixels and {1, 2, 3, 3} covers six. Left greater than right, or top greater than bottom,
// returns 0 but draws nothing; a null RECT gives 3.
TEST(RectangleWrite, FillsTheInclusiveRectangleAndDoesNotNormalise) {
  Dib dib(VornDib_Create(6, 4, 1, 4));
  RECT whole{0, 0, 5, 3};
  EXPECT_EQ(VornDib_RectangleWrite(dib.get(), &whole, 9), 0);
  EXPECT_EQ(SetPixels(dib.get()).size(), 24u);

  Dib other(VornDib_Create(6, 4, 1, 4));
  RECT part{1, 2, 3, 3};
  EXPECT_EQ(VornDib_RectangleWrite(other.get(), &part, 9), 0);
  EXPECT_EQ(SetPixels(other.get()), (Pixels{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));

  Dib none(VornDib_Create(6, 4, 1, 4));
  RECT inverted{5, 0, 2, 0};
  EXPECT_EQ(VornDib_RectangleWrite(none.get(), &inverted, 9), 0);
  RECT upsideDown{0, 3, 1, 1};
  EXPECT_EQ(VornDib_RectangleWrite(none.get(), &upsideDown, 9), 0);
  EXPECT_TRUE(SetPixels(none.get()).empty());
  EXPECT_EQ(VornDib_RectangleWrite(none.get(), nullptr, 9), 3);
}

// The colour rule: 24 bits get blue, green, red from the COLORREF; 8 bits
// its low byte.
TEST(Colour, TwentyFourAndEightBits) {
  Dib rgb(VornDib_Create(3, 3, 3, 4));
  EXPECT_EQ(VornDib_DotWrite(rgb.get(), 1, 2, 0x0000FF), 0);  // red
  Pic p = pixelref::Snapshot(rgb.get());
  EXPECT_EQ((std::vector<int>{p.At(1, 2, 0), p.At(1, 2, 1), p.At(1, 2, 2)}), (std::vector<int>{0, 0, 255}));
  // RGB(1, 2, 3) is 0x030201, so bytes 0, 1, 2 of the pixel must read 3, 2, 1.
  EXPECT_EQ(VornDib_DotWrite(rgb.get(), 0, 0, RGB(1, 2, 3)), 0);
  p = pixelref::Snapshot(rgb.get());
  EXPECT_EQ((std::vector<int>{p.At(0, 0, 0), p.At(0, 0, 1), p.At(0, 0, 2)}), (std::vector<int>{3, 2, 1}));

  Dib gray(VornDib_Create(3, 3, 1, 4));
  // Only the low byte 0x80 is stored; the 0xFF above it is dropped.
  EXPECT_EQ(VornDib_DotWrite(gray.get(), 2, 0, 0x00FF80), 0);
  EXPECT_EQ(pixelref::Snapshot(gray.get()).At(2, 0), 0x80);
}

TEST(Orientation, RowZeroIsTheBottomRowOfABottomUpPicture) {
  // The flag is set before VornDib_Create. With the flag at 0, the dot written at row 0 must show
  // in the last displayed row, and the top displayed row stays black.
  VerticalDisp flag(0);
  Dib dib(VornDib_Create(3, 3, 3, 4));
  EXPECT_EQ(VornDib_DotWrite(dib.get(), 0, 0, 0xFFFFFF), 0);
  Image shown = Displayed(dib.get());
  EXPECT_EQ(shown.at(0, 2), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(shown.at(0, 0), (Rgba{0, 0, 0, 255}));
}

// Result codes: 1 before 2 before 3, nothing written on any of them.
TEST(ResultCodes, NullHandleWrongDepthAndOutside) {
  RECT r{0, 0, 1, 1};
  // Depths of 2 and 4 bytes return 2 even when the ends (99, 99), the radius 9 and x = -1 are also
  // outside, so the depth is checked before the bounds. The pattern-filled picture must stay byte
  // for byte as it was.
  for (int bytes : {2, 4}) {
    Dib dib = MakePicture(4, 4, bytes);
    const Pic before = pixelref::Snapshot(dib.get());
    EXPECT_EQ(VornDib_LineWrite(dib.get(), 0, 0, 99, 99, 1), 2) << bytes;
    EXPECT_EQ(VornDib_CircleWrite(dib.get(), 1, 1, 9, 1), 2);
    EXPECT_EQ(VornDib_RectangleWrite(dib.get(), &r, 1), 2);
    EXPECT_EQ(VornDib_DotWrite(dib.get(), -1, 0, 1), 2);
    EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(dib.get())), "");
  }
  EXPECT_EQ(VornDib_LineWrite(nullptr, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(VornDib_CircleWrite(nullptr, 1, 1, 1, 1), 1);
  EXPECT_EQ(VornDib_RectangleWrite(nullptr, &r, 1), 1);
  EXPECT_EQ(VornDib_DotWrite(nullptr, 0, 0, 1), 1);
  // A picture from VornDib_CreateEx with a null first argument answers 1, as a null handle does.
  Dib empty(VornDib_CreateEx(nullptr, 4, 4, 3, 4));
  EXPECT_EQ(VornDib_DotWrite(empty.get(), 0, 0, 1), 1);
  EXPECT_EQ(VornDib_LineWrite(empty.get(), 0, 0, 1, 1, 1), 1);

  Dib dib(VornDib_Create(4, 3, 1, 4));
  // On the 4 x 3 picture, x = 4 and y = 3 are already outside, so the valid ranges are 0 to width
  // - 1 and 0 to height - 1. One end outside refuses the whole line.
  const std::vector<std::vector<int>> outside = {{0, 0, 4, 0},  {0, 0, 0, 3},       {-1, 0, 2, 2},
                                                 {0, -1, 2, 2}, {INT_MIN, 0, 0, 0}, {0, 0, INT_MAX, INT_MAX}};
  for (const auto& l : outside) EXPECT_EQ(VornDib_LineWrite(dib.get(), l[0], l[1], l[2], l[3], 1), 3);
  const RECT outsideRects[] = {{0, 0, 4, 2}, {-1, 0, 1, 1}, {0, 0, 1, 3}, {0, -1, 1, 1}};
  for (const RECT& o : outsideRects) EXPECT_EQ(VornDib_RectangleWrite(dib.get(), &o, 1), 3);
  EXPECT_EQ(VornDib_DotWrite(dib.get(), 4, 0, 1), 3);
  EXPECT_EQ(VornDib_DotWrite(dib.get(), 0, 3, 1), 3);
  EXPECT_EQ(VornDib_DotWrite(dib.get(), INT_MIN, INT_MIN, 1), 3);
  EXPECT_TRUE(SetPixels(dib.get()).empty());
}

// Random lines, discs and rectangles on pictures whose rows end where an
// inaccessible page begins, against the reference pixel lists.
class DrawingAgainstReference : public ::testing::TestWithParam<std::tuple<Kind, bool, int>> {};

TEST_P(DrawingAgainstReference, RandomShapes) {
  const auto [kind, topDown, bytes] = GetParam();
  std::mt19937 rng(5);
  const int sizes[][2] = {{1, 1}, {7, 5}, {13, 29}, {41, 9}};
  for (auto& size : sizes) {
    const int w = size[0], h = size[1];
    pixelref::Subject dib(kind, w, h, bytes, topDown, 3);
    // The expected picture starts from the subject's pattern and receives every shape the library
    // is asked to draw; all shapes use one colour, so the order of overlaps does not matter.
    Pic expected = pixelref::Snapshot(dib.get());
    const COLORREF colour = RGB(11, 22, 33);
    // An 8-bit picture gets the low byte, 11; 24-bit pixels store blue, green, red as 33, 22, 11.
    const uint8_t bgr[3] = {33, 22, 11};
    auto set = [&](int x, int y) {
      if (bytes == 1) {
        expected.At(x, y) = 11;
      } else {
        for (int j = 0; j < 3; ++j) expected.At(x, y, j) = bgr[j];
      }
    };
    for (int round = 0; round < 20; ++round) {
      const int x1 = static_cast<int>(rng() % w), y1 = static_cast<int>(rng() % h);
      const int x2 = static_cast<int>(rng() % w), y2 = static_cast<int>(rng() % h);
      ASSERT_EQ(VornDib_LineWrite(dib.get(), x1, y1, x2, y2, colour), 0);
      for (const POINT& p : pixelref::LinePixels(x1, y1, x2, y2)) set(p.x, p.y);
      const int r = static_cast<int>(rng() % 4);
      // The disc is centred at (x1, y2), which mixes the line's two ends. fits mirrors the refusal
      // rule: on a width of 7, x1 = 5 with r = 2 reaches x = 7 and must return 3.
      const int result = VornDib_CircleWrite(dib.get(), x1, y2, r, colour);
      const bool fits = x1 - r >= 0 && x1 + r < w && y2 - r >= 0 && y2 + r < h;
      ASSERT_EQ(result, fits ? 0 : 3);
      if (fits) {
        for (int y = y2 - r; y <= y2 + r; ++y)
          for (int x = x1 - r; x <= x1 + r; ++x)
            if ((x - x1) * (x - x1) + (y - y2) * (y - y2) <= r * r) set(x, y);
      }
      // The corners are sorted with min and max because an inverted rectangle is drawn as nothing.
      // The rectangle is drawn on rounds 0, 4, 8, 12 and 16.
      RECT rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
      if (round % 4 == 0) {
        ASSERT_EQ(VornDib_RectangleWrite(dib.get(), &rect, colour), 0);
        for (int y = rect.top; y <= rect.bottom; ++y)
          for (int x = rect.left; x <= rect.right; ++x) set(x, y);
      }
    }
    EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get())), "") << w << "x" << h;
    EXPECT_TRUE(dib.FrontIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DrawingAgainstReference,
                         ::testing::Combine(::testing::Values(Kind::Owned, Kind::Wrapped), ::testing::Bool(),
                                            ::testing::Values(1, 3)),
                         [](const auto& info) {
                           // Eight suites, named by kind, orientation and bit count; for example,
                           // 3 bytes gives the suffix 24.
                           return std::string(pixelref::KindName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "TopDown" : "BottomUp") +
                                  std::to_string(8 * std::get<2>(info.param));
                         });

}  // namespace
