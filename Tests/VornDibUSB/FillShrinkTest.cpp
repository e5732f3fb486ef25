// Fills, the seed fill, the quadrilateral crop and shrinking: the cases the
// rules name, the faults of a literal reading, and the plain reference on odd
// widths, three depths, both orientations and guarded caller buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DibTestSupport.h"
#include "PixelReference.h"

using namespace dibtest;
using pixelref::Kind;
using pixelref::Layout;
using pixelref::Pic;

namespace {

// Copies p.data unchanged into a new picture of the same size and depth at alignment 4. p must
// therefore have the picture's row stride and row order for the pixels to land where Snapshot
// reads them.
Dib PictureOf(const Pic& p) {
  Dib dib(VornDib_Create(p.width, p.height, p.bytes, 4));
  std::copy(p.data.begin(), p.data.end(), VornDib_SeekBmpAddress(dib.get()));
  return dib;
}

// An 8-bit picture from rows of text: '#' is 255, '.' is 0, digits are 1-9.
Pic FromText(const std::vector<std::string>& rows) {
  // The width comes from the first row, so every row must be at least that long. A character other
  // than '#' and '.' is stored as its distance from '0'.
  Pic p = pixelref::Blank(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const char c = rows[y][x];
      p.At(x, y) = c == '#' ? 255 : c == '.' ? 0 : static_cast<uint8_t>(c - '0');
    }
  }
  return p;
}

std::vector<std::string> ToText(const Pic& p) {
  std::vector<std::string> rows;
  for (int y = 0; y < p.height; ++y) {
    std::string row;
    for (int x = 0; x < p.width; ++x) {
      const uint8_t b = p.At(x, y);
      // Values other than 0, 255 and 1 to 9 show as '?', so a stray value stands out in a failed
      // comparison.
      row += b == 255 ? '#' : b == 0 ? '.' : b < 10 ? static_cast<char>('0' + b) : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// ---- Fills ------------------------------------------------------------------------------

TEST(FillColor, SetsEveryByteOfTheRowsIncludingTheirEnds) {
  Dib dib = MakePicture(5, 3, 3);
  // Every byte becomes the low byte 0x34, row ends included: 5 pixels of 3 bytes fill 15 of each
  // row's 16 bytes. 1 means done; an empty picture and a null handle give 0.
  EXPECT_EQ(VornDib_FillColor(dib.get(), 0x1234), 1);
  Pic out = pixelref::Snapshot(dib.get());
  EXPECT_TRUE(std::all_of(out.data.begin(), out.data.end(), [](uint8_t b) { return b == 0x34; }));
  Dib empty(VornDib_CreateEx(nullptr, 5, 3, 3, 4));
  EXPECT_EQ(VornDib_FillColor(empty.get(), 1), 0);
  EXPECT_EQ(VornDib_FillColor(nullptr, 1), 0);
}

TEST(FillColor2, TwentyFourBitsTakeBlueGreenRedAndLeaveTheRowEnds) {
  Dib dib(VornDib_Create(5, 3, 3, 4));
  // The picture is prefilled with 0x77 so that an untouched row end can be told from a written
  // one: byte 15 of each 16-byte row must keep 0x77.
  VornDib_FillColor(dib.get(), 0x77);
  EXPECT_EQ(VornDib_FillColor2(dib.get(), 0xFF0000), 1);  // pure blue
  Pic out = pixelref::Snapshot(dib.get());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ((std::vector<int>{out.At(x, y, 0), out.At(x, y, 1), out.At(x, y, 2)}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(out.Row(y)[15], 0x77) << "row end";
  }
  // RGB(1, 2, 3) has red 1 in its low byte, and that byte lands in byte 2 of the pixel, after blue
  // and green.
  EXPECT_EQ(VornDib_FillColor2(dib.get(), RGB(1, 2, 3)), 1);
  EXPECT_EQ(pixelref::Snapshot(dib.get()).At(4, 2, 2), 1) << "red in byte 2";
}

TEST(FillColor2, EightBitsTakeTheRedByteOtherDepthsAreRefused) {
  Dib gray(VornDib_Create(3, 2, 1, 4));
  // The 8-bit picture takes the COLORREF's low byte, red 10, in every byte of the snapshot.
  // Pictures of 2 and 4 bytes return 0 and keep their pattern.
  EXPECT_EQ(VornDib_FillColor2(gray.get(), RGB(10, 20, 30)), 1);
  Pic out = pixelref::Snapshot(gray.get());
  EXPECT_TRUE(std::all_of(out.data.begin(), out.data.end(), [](uint8_t b) { return b == 10; }));
  for (int bytes : {2, 4}) {
    Dib dib = MakePicture(3, 2, bytes);
    const Pic before = pixelref::Snapshot(dib.get());
    EXPECT_EQ(VornDib_FillColor2(dib.get(), RGB(10, 20, 30)), 0) << bytes;
    EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(dib.get())), "");
  }
  EXPECT_EQ(VornDib_FillColor2(nullptr, 0), 0);
}

// A picture as text before and after the call, the seed, the value passed and the expected result.
struct SeedCase {
  const char* name;
  std::vector<std::string> before;
  POINT seed;
  int value;
  int result;
  std::vector<std::string> after;
};

class FillColor3 : public ::testing::TestWithParam<SeedCase> {};

TEST_P(FillColor3, FillsTheRegionAroundTheSeed) {
  const SeedCase& c = GetParam();
  Dib dib = PictureOf(FromText(c.before));
  // As the cases show, a non-zero value (1 or 9) turns the seed's 4-connected region of zeros into
  // 255, while value 0 clears the non-zero region around the seed.
  EXPECT_EQ(VornDib_FillColor3(dib.get(), &c.seed, c.value), c.result);
  EXPECT_EQ(ToText(pixelref::Snapshot(dib.get())), c.after);
}

// OnlyFourConnected: from (0, 0) the fill reaches (1, 0) and (0, 1) and stops there, because the
// zeros at (2, 1) and (1, 2) touch them only at corners. ValueZero clears 1, 2, 3 and the wall,
// which all touch, but not the 5 at (2, 2). The refused cases put the seed at x = width, y =
// height or x = -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillColor3,
    ::testing::Values(SeedCase{"ColumnWall", {".#.", ".#.", ".#."}, {0, 0}, 1, 1, {"##.", "##.", "##."}},
                      SeedCase{
                          "ValueZeroClearsNonZeroRegion", {"12.", "3#.", "..5"}, {0, 0}, 0, 1, {"...", "...", "..5"}},
                      SeedCase{"OnlyFourConnected", {"..#.", ".#..", "#..."}, {0, 0}, 9, 1, {"###.", "##..", "#..."}},
                      SeedCase{"SeedInTheCorner", {"...", ".##", ".#."}, {2, 2}, 1, 1, {"...", ".##", ".##"}},
                      // A seed that holds the value already: the walk goes on into the
                      // regions next to it.
                      SeedCase{"SeedOnTheWall", {".#.", ".#.", ".#."}, {1, 1}, 255, 1, {"###", "###", "###"}},
                      SeedCase{"SeedAtWidthIsRefused", {"..", ".."}, {2, 0}, 1, 0, {"..", ".."}},
                      SeedCase{"SeedAtHeightIsRefused", {"..", ".."}, {0, 2}, 1, 0, {"..", ".."}},
                      SeedCase{"NegativeSeedIsRefused", {"..", ".."}, {-1, 0}, 1, 0, {"..", ".."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillColor3Results, RefusesOtherDepthsAndMissingArguments) {
  const POINT seed{0, 0};
  // Every depth except 1 byte is refused with 0 and left unchanged, as are a null seed, a null
  // handle and an empty picture.
  for (int bytes : {2, 3, 4}) {
    Dib dib = MakePicture(3, 3, bytes);
    const Pic before = pixelref::Snapshot(dib.get());
    EXPECT_EQ(VornDib_FillColor3(dib.get(), &seed, 1), 0);
    EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(dib.get())), "");
  }
  Dib gray(VornDib_Create(3, 3, 1, 4));
  EXPECT_EQ(VornDib_FillColor3(gray.get(), nullptr, 1), 0);
  EXPECT_EQ(VornDib_FillColor3(nullptr, &seed, 1), 0);
  Dib empty(VornDib_CreateEx(nullptr, 3, 3, 1, 4));
  EXPECT_EQ(VornDib_FillColor3(empty.get(), &seed, 1), 0);
}

// A whole 2560 x 1920 frame, and a serpentine whose one corridor runs
// through every row: no recursion, no overflow of the thread's stack.
TEST(FillColor3Results, LargeFramesAndLongCorridors) {
  const int w = 2560, h = 1920;
  Dib dib(VornDib_Create(w, h, 1, 4));
  const POINT centre{w / 2, h / 2};
  // The blank frame is one region of zeros, so every pixel turns 255; the last column is sampled
  // on every 97th row.
  EXPECT_EQ(VornDib_FillColor3(dib.get(), &centre, 1), 1);
  Pic out = pixelref::Snapshot(dib.get());
  for (int y = 0; y < h; y += 97) EXPECT_EQ(out.At(w - 1, y), 255) << y;

  Pic maze = pixelref::Blank(w, h, 1);
  // Walls fill the odd rows, each with one gap: row 1 at x = 2559, row 3 at x = 0, row 5 at 2559
  // again. The zeros therefore form a single corridor from (0, 0) through every even row.
  for (int y = 1; y < h; y += 2) {
    for (int x = 0; x < w; ++x) maze.At(x, y) = 255;
    maze.At((y / 2) % 2 == 0 ? w - 1 : 0, y) = 0;  // the gap alternates sides
  }
  Dib corridor = PictureOf(maze);
  const POINT start{0, 0};
  EXPECT_EQ(VornDib_FillColor3(corridor.get(), &start, 1), 1);
  pixelref::FloodFill(maze, 0, 0, 255, false);
  EXPECT_EQ(pixelref::Diff(maze, pixelref::Snapshot(corridor.get())), "");
}

// ---- Quadrilateral crop ---------------------------------------------------------------

struct Quad {
  POINT p[4];
};

// Passes the four points in order; the call rewrites them in place.
Dib CropEx(DibHandle source, Quad& q) { return Dib(VornDib_CropEx(source, &q.p[0], &q.p[1], &q.p[2], &q.p[3])); }

using Coordinates = std::vector<std::pair<LONG, LONG>>;

Coordinates Points(const Quad& q) {
  Coordinates out;
  for (const POINT& p : q.p) out.push_back({p.x, p.y});
  return out;
}

// Source pixel (x, y) holds 1 + (x + y) % 9, so that a kept pixel is never 0.
Pic Digits(int w, int h) {
  Pic p = pixelref::Blank(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.At(x, y) = static_cast<uint8_t>(1 + (x + y) % 9);
  return p;
}

// The crop's pixels as text: '*' where the source pixel was kept, '.' where
// it was cleared.
std::vector<std::string> Kept(DibHandle crop, const Pic& source, int left, int top) {
  Pic out = pixelref::Snapshot(crop);
  std::vector<std::string> rows;
  for (int y = 0; y < out.height; ++y) {
    std::string row;
    for (int x = 0; x < out.width; ++x) {
      const uint8_t b = out.At(x, y, 0);
      // '?' marks a non-zero byte that differs from the source pixel at the same place offset by
      // (left, top), meaning a pixel was moved or altered; only byte 0 is read.
      row += b == 0 ? '.' : b == source.At(x + left, y + top) ? '*' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// left and top are the smallest x and y of the four points. The crop is the box from there to the
// largest x and y, both ends included.
struct QuadCase {
  const char* name;
  Quad quad;
  int left, top;  // bounding box corner in the 10 x 10 source
  std::vector<std::string> kept;
};

class CropExShape : public ::testing::TestWithParam<QuadCase> {};

TEST_P(CropExShape, KeepsTheOutlineAndTheInside) {
  const QuadCase& c = GetParam();
  const Pic source = Digits(10, 10);
  Dib dib = PictureOf(source);
  Quad q = c.quad;
  Dib crop = CropEx(dib.get(), q);
  ASSERT_TRUE(crop);
  EXPECT_EQ(Kept(crop.get(), source, c.left, c.top), c.kept);
  for (int i = 0; i < 4; ++i) {
    // Each point must come back shifted by the box corner.
    EXPECT_EQ(q.p[i].x, c.quad.p[i].x - c.left);
    EXPECT_EQ(q.p[i].y, c.quad.p[i].y - c.top);
  }
}

// FlatRow spans x 1 to 6 on row 2, a crop of 6 x 1. AllPointsEqual gives a 1 x 1 crop at (3, 3).
// ThinSliver's box runs from (0, 0) to (6, 2), giving 7 x 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropExShape,
    ::testing::Values(
        QuadCase{"Square", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 0, 0, {"*****", "*****", "*****", "*****", "*****"}},
        // 13 pixels with |x - 2| + |y - 2| <= 2; the fill starts at (2, 1).
        QuadCase{"Diamond", {{{2, 0}, {4, 2}, {2, 4}, {0, 2}}}, 0, 0, {"..*..", ".***.", "*****", ".***.", "..*.."}},
        QuadCase{"DiamondAwayFromTheCorner",
                 {{{5, 3}, {7, 5}, {5, 7}, {3, 5}}},
                 3,
                 3,
                 {"..*..", ".***.", "*****", ".***.", "..*.."}},
        // p1 halfway between p2 and p4: the way to the middle has no length,
        // the seed is looked for toward p3 (the triangle p2 p3 p4).
        QuadCase{"FirstPointAtTheMiddle",
                 {{{2, 2}, {0, 0}, {4, 0}, {4, 4}}},
                 0,
                 0,
                 {"*****", ".****", "..***", "...**", "....*"}},
        QuadCase{"AllPointsEqual", {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}, 3, 3, {"*"}},
        QuadCase{"FlatRow", {{{1, 2}, {4, 2}, {6, 2}, {3, 2}}}, 1, 2, {"******"}},
        // The outline covers the whole way from p1: no seed, the outline alone.
        QuadCase{
            "FlatDiagonal", {{{0, 0}, {2, 2}, {4, 4}, {2, 2}}}, 0, 0, {"*....", ".*...", "..*..", "...*.", "....*"}},
        // So thin that it has no inside: the way from p1 crosses the outline
        // and finds 0 bytes outside the quadrilateral (row 2), which must stay
        // outside the fill.
        QuadCase{"ThinSliver", {{{0, 0}, {6, 1}, {6, 2}, {0, 1}}}, 0, 0, {"******.", "*******", "......*"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CropEx, PointsAreRewrittenRelativeToTheCrop) {
  // On a blank picture only the rewriting of the points is checked: (11, 12) is the box corner and
  // must become (0, 0).
  Dib dib(VornDib_Create(20, 20, 1, 4));
  Quad q{{{11, 12}, {15, 12}, {15, 16}, {11, 16}}};
  Dib crop = CropEx(dib.get(), q);
  ASSERT_TRUE(crop);
  EXPECT_EQ(Points(q), (Coordinates{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
}

TEST(CropEx, PointPassedTwiceIsMovedOnce) {
  const Pic source = Digits(10, 10);
  Dib dib = PictureOf(source);
  POINT apex{5, 2}, a{8, 7}, b{2, 7};
  // apex is passed as both p1 and p4. The box corner is (2, 2), so apex must read (3, 0)
  // afterwards, not (1, -2) as a second shift would give; a (8, 7) becomes (6, 5).
  Dib crop(VornDib_CropEx(dib.get(), &apex, &a, &b, &apex));
  ASSERT_TRUE(crop);
  EXPECT_EQ(apex.x, 3);
  EXPECT_EQ(apex.y, 0);
  EXPECT_EQ(a.x, 6);
}

TEST(CropEx, PointsOutsideThePictureGiveNullAndStay) {
  Dib dib(VornDib_Create(10, 10, 1, 4));
  // x = 10 and y = 10 equal the width and height of the 10 x 10 picture, so they are outside. A
  // refused call must return null and leave all four points as they were.
  const Quad cases[] = {
      {{{0, 0}, {10, 0}, {4, 4}, {0, 4}}},
      {{{0, 0}, {4, 0}, {4, 10}, {0, 4}}},
      {{{-1, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {{{0, INT_MIN}, {4, 0}, {INT_MAX, 4}, {0, 4}}},
  };
  for (Quad q : cases) {
    const Coordinates before = Points(q);
    EXPECT_EQ(VornDib_CropEx(dib.get(), &q.p[0], &q.p[1], &q.p[2], &q.p[3]), nullptr);
    EXPECT_EQ(Points(q), before);
  }
  Quad q{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  EXPECT_EQ(VornDib_CropEx(nullptr, &q.p[0], &q.p[1], &q.p[2], &q.p[3]), nullptr);
  EXPECT_EQ(VornDib_CropEx(dib.get(), &q.p[0], nullptr, &q.p[2], &q.p[3]), nullptr);
  Dib empty(VornDib_CreateEx(nullptr, 10, 10, 1, 4));
  EXPECT_EQ(VornDib_CropEx(empty.get(), &q.p[0], &q.p[1], &q.p[2], &q.p[3]), nullptr);
}

// Colour crops keep or clear whole pixels by the one-byte-per-pixel mask.
TEST(CropEx, ColourPixelsOutsideAreClearedInAllTheirBytes) {
  for (int bytes : {3, 4}) {
    // A diamond centred on (3, 3) with box corner (1, 1): crop pixel (x, y) holds source pixel (x
    // + 1, y + 1) where |x - 2| + |y - 2| <= 2, and 0 in every byte elsewhere.
    pixelref::Subject src(Kind::Wrapped, 7, 6, bytes, true, 5);
    const Pic source = pixelref::Snapshot(src.get());
    Quad q{{{3, 1}, {5, 3}, {3, 5}, {1, 3}}};
    Dib crop = CropEx(src.get(), q);
    ASSERT_TRUE(crop);
    Pic out = pixelref::Snapshot(crop.get());
    ASSERT_EQ(out.bytes, bytes);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool inside = std::abs(x - 2) + std::abs(y - 2) <= 2;
        for (int j = 0; j < bytes; ++j) {
          EXPECT_EQ(out.At(x, y, j), inside ? source.At(x + 1, y + 1, j) : 0) << x << "," << y << " byte " << j;
        }
      }
    }
    EXPECT_TRUE(src.FrontIntact());
  }
}

TEST(CropEx, CropInfoSelectsAChannel) {
  pixelref::Subject src(Kind::Owned, 6, 6, 3, true, 9);
  const Pic source = pixelref::Snapshot(src.get());
  // The crop-info setting outlives the call, so it is reset to 0 before the ASSERT can end the
  // test and leave it set for later tests.
  VornDib_SetCropInfo(1);
  Quad q{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  Dib crop = CropEx(src.get(), q);
  VornDib_SetCropInfo(0);
  ASSERT_TRUE(crop);
  EXPECT_EQ(VornDib_BitCount(crop.get()), 8);
  // With setting 1 the crop is 8-bit, and its pixel (3, 2) equals byte 2 of the source pixel
  // there; the box starts at (0, 0), so there is no offset.
  EXPECT_EQ(pixelref::Snapshot(crop.get()).At(3, 2), source.At(3, 2, 2));
}

// ---- Shrinking ------------------------------------------------------------------------

TEST(Shrink, TwoByTwoAverageRoundsDown) {
  Dib dib = PictureOf(FromText({"..", ".."}));
  BYTE* p = VornDib_SeekBmpAddress(dib.get());
  // At alignment 4 the 2-pixel rows are 4 bytes apart, so bytes 0, 1, 4 and 5 are the four pixels;
  // (10 + 20 + 30 + 41) / 4 = 101 / 4, which gives 25.
  p[0] = 10, p[1] = 20, p[4] = 30, p[5] = 41;
  EXPECT_EQ(VornDib_Shrink(dib.get(), 1), 1);
  EXPECT_EQ(VornDib_GetXsize(dib.get()), 1);
  EXPECT_EQ(VornDib_GetYsize(dib.get()), 1);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[0], 25);
}

TEST(Shrink, LastColumnAndRowOfAnOddPictureAreNotUsed) {
  Pic source = pixelref::Blank(5, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) source.At(x, y) = static_cast<uint8_t>(x == 4 || y == 2 ? 200 : 4 * x + y);
  Dib dib = PictureOf(source);
  EXPECT_EQ(VornDib_Shrink(dib.get(), 1), 1);
  Pic out = pixelref::Snapshot(dib.get());
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(out.At(0, 0), (0 + 4 + 1 + 5) / 4);
  EXPECT_EQ(out.At(1, 0), (8 + 12 + 9 + 13) / 4);
}

// n = 0 changes nothing and reports success; a size that becomes 0, a
// negative n and n of 31 or more (not taken modulo 32) change nothing and
// report failure.
TEST(Shrink, SizesThatDoNotShrink) {
  // 1 x 4 and 4 x 1 at n = 1, and 8 x 8 at n = 4, would shrink a side to 0. n = 32 is refused,
  // which shows the count is not reduced modulo 32; reduced, it would become 0 and succeed, and 33
  // would become 1 and give 4 x 4.
  const struct {
    int width, height, n, result;
  } cases[] = {{4, 4, 0, 1},  {1, 4, 1, 0},  {4, 1, 1, 0},  {8, 8, 4, 0},      {8, 8, -1, 0},
               {8, 8, 31, 0}, {8, 8, 32, 0}, {8, 8, 33, 0}, {8, 8, INT_MIN, 0}};
  for (const auto& c : cases) {
    Dib dib = MakePicture(c.width, c.height, 1);
    const Pic before = pixelref::Snapshot(dib.get());
    EXPECT_EQ(VornDib_Shrink(dib.get(), c.n), c.result) << c.width << "x" << c.height << " n " << c.n;
    EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(dib.get())), "");
    Dib into(VornDib_Create(1, 1, 1, 4));
    // Into a 1 x 1 destination, only n = 0 succeeds, whatever the size of the source.
    EXPECT_EQ(VornDib_ShrinkEx(into.get(), dib.get(), c.n), c.n == 0 ? 1 : 0);
  }
  // n = 0 succeeds even with a null handle, while n = 1 fails.
  EXPECT_EQ(VornDib_Shrink(nullptr, 0), 1);
  EXPECT_EQ(VornDib_Shrink(nullptr, 1), 0);
}

TEST(Shrink, PictureIsTopDownAfterwardsAndItsBlockShrinks) {
  Dib dib;
  {
    // The flag is 0 only while the picture is made. The bottom-up layout therefore comes from
    // creation, and the top-down result after the shrink comes from VornDib_Shrink itself.
    VerticalDisp flag(0);
    dib = MakePicture(64, 48, 4, 3);
  }
  const Pic before = pixelref::Snapshot(dib.get());
  const SIZE_T oldSize = GlobalSize(dib.get());
  EXPECT_EQ(VornDib_Shrink(dib.get(), 2), 1);
  EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
  const BITMAPINFOHEADER* h = VornDib_GetDibHeaderAddress(dib.get());
  // 64 x 48 shifted by 2 is 16 x 12. The negative height marks the top-down layout, and 16 pixels
  // of 4 bytes in 12 rows make 768 bytes.
  EXPECT_EQ(h->biWidth, 16);
  EXPECT_EQ(h->biHeight, -12);
  EXPECT_EQ(h->biSizeImage, 16u * 4 * 12);
  // The memory block is made smaller and stays locked once.
  EXPECT_LT(GlobalSize(dib.get()), oldSize);
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 1u);
  Pic expected = pixelref::Blank(16, 12, 4);
  pixelref::ShrinkInto(expected, before, 2);
  EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get()), false), "") << "byte 3 of every pixel is 0";
}

// A picture made with alignment 0 has a biSizeImage below its rows at the
// library's stride: 20 bytes for 5 x 4 at 8 bits, against rows of 8. Moving
// it by the rows' difference (2 x 4 - 4 x 8) would wrap below 0; it covers
// the reduced rows instead, and the block stays small.
TEST(Shrink, SizeImageNeverWrapsBelowTheReducedRows) {
  Dib dib(VornDib_Create(5, 4, 1, 0));
  ASSERT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biSizeImage, 20u);
  FillPattern(dib.get(), 2);
  const Pic before = pixelref::Snapshot(dib.get());
  EXPECT_EQ(VornDib_Shrink(dib.get(), 1), 1);
  // 8 bytes are the reduced 2 rows at a stride of 4 bytes, 2 x 4.
  EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biSizeImage, 8u);
  EXPECT_LT(GlobalSize(dib.get()), 2048u);
  Pic expected = pixelref::Blank(2, 2, 1);
  pixelref::ShrinkInto(expected, before, 1);
  EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get()), false), "");
}

// Pixels of 2 bytes have both bytes averaged; of 6 bytes, bytes 0 to 2, the
// others become 0.
TEST(Shrink, OtherDepthsAverageTheBytesTheyHave) {
  for (int bytes : {2, 6}) {
    Dib dib = MakePicture(7, 5, bytes, bytes);
    const Pic before = pixelref::Snapshot(dib.get());
    EXPECT_EQ(VornDib_Shrink(dib.get(), 1), 1);
    Pic expected = pixelref::Blank(3, 2, bytes);
    pixelref::ShrinkInto(expected, before, 1);
    EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get()), false), "") << bytes;
  }
}

TEST(ShrinkEx, DestinationOfAnotherSizeIsLeftAlone) {
  Dib source = MakePicture(8, 6, 3);
  for (auto size : {std::pair{5, 3}, std::pair{4, 4}, std::pair{3, 3}}) {
    // The 8 x 6 source shrinks by 1 to 4 x 3, and each of these destinations differs from that in
    // one side; only the 4 x 3 one below is accepted.
    Dib destination = MakePicture(size.first, size.second, 3, 1);
    const Pic before = pixelref::Snapshot(destination.get());
    EXPECT_EQ(VornDib_ShrinkEx(destination.get(), source.get(), 1), 0);
    EXPECT_EQ(pixelref::Diff(before, pixelref::Snapshot(destination.get())), "");
  }
  Dib fits(VornDib_Create(4, 3, 3, 4));
  EXPECT_EQ(VornDib_ShrinkEx(fits.get(), nullptr, 1), 0);
  EXPECT_EQ(VornDib_ShrinkEx(nullptr, source.get(), 1), 0);
  EXPECT_EQ(VornDib_ShrinkEx(fits.get(), source.get(), 1), 1);
}

// Block sums of 2^12 x 2^12 and 2^13 x 2^13 bytes of 255 pass 2^31 and 2^32.
TEST(ShrinkEx, BlockSumsBeyondThirtyTwoBits) {
  for (int n : {12, 13}) {
    Dib source(VornDib_Create(1 << n, 1 << n, 1, 4));
    ASSERT_TRUE(source) << n;
    VornDib_FillColor(source.get(), 255);
    Dib one(VornDib_Create(1, 1, 1, 4));
    // The 4096 x 4096 and 8192 x 8192 sources shrink to one pixel; 255 coming back means the sum
    // did not wrap.
    EXPECT_EQ(VornDib_ShrinkEx(one.get(), source.get(), n), 1);
    EXPECT_EQ(VornDib_SeekBmpAddress(one.get())[0], 255) << n;
  }
}

TEST(Shrink, PicturesOfFewerThanEightBitsAreRefused) {
  testsupport::TempDir dir;
  Dib dib = pixelref::OpenPackedBmp(dir, 4, 16, 8);
  ASSERT_TRUE(dib);
  // The header is copied before the call so the width can be compared after the refusal. The
  // low-depth picture is refused both as source and as destination of VornDib_ShrinkEx.
  const BITMAPINFOHEADER before = *VornDib_GetDibHeaderAddress(dib.get());
  EXPECT_EQ(VornDib_Shrink(dib.get(), 1), 0);
  EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biWidth, before.biWidth);
  Dib into(VornDib_Create(8, 4, 1, 4));
  EXPECT_EQ(VornDib_ShrinkEx(into.get(), dib.get(), 1), 0);
  EXPECT_EQ(VornDib_ShrinkEx(dib.get(), into.get(), 1), 0);
}

// ---- Against the reference ----------------------------------------------------------------

class PixelOpsAgainstReference : public ::testing::TestWithParam<Layout> {
 protected:
  pixelref::Subject Make(int w, int h, int bytes, unsigned seed) const {
    // Kind and orientation come from the layout parameter; size, depth and pattern seed come from
    // the caller.
    return pixelref::Subject(GetParam().kind, w, h, bytes, GetParam().topDown, seed);
  }
};

// Odd widths and heights leave a last column or row that a shrink by 1 does not use.
const int kSizes[][2] = {{2, 2}, {5, 3}, {9, 9}, {37, 6}, {131, 10}, {70, 17}};

TEST_P(PixelOpsAgainstReference, ShrinkInPlace) {
  unsigned seed = 1;
  for (auto& size : kSizes) {
    for (int n : {1, 2, 3}) {
      // Skips a shift that would take a side to 0, for example 2 x 2 or 5 x 3 with n = 2.
      if ((size[0] >> n) == 0 || (size[1] >> n) == 0) continue;
      pixelref::Subject dib = Make(size[0], size[1], GetParam().bytes, seed++);
      const Pic before = pixelref::Snapshot(dib.get());
      EXPECT_EQ(VornDib_Shrink(dib.get(), n), 1);
      Pic expected = pixelref::Blank(size[0] >> n, size[1] >> n, GetParam().bytes);
      pixelref::ShrinkInto(expected, before, n);
      EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get()), false), "")
          << size[0] << "x" << size[1] << " n " << n;
      // Every in-place shrink leaves a top-down picture, whatever orientation the layout started
      // with.
      EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
      EXPECT_TRUE(dib.FrontIntact());
    }
  }
}

TEST_P(PixelOpsAgainstReference, ShrinkIntoEveryDepth) {
  unsigned seed = 100;
  for (auto& size : kSizes) {
    for (int bd : {1, 3, 4}) {
      for (int n : {1, 2}) {
        const int w = size[0] >> n, h = size[1] >> n;
        if (w == 0 || h == 0) continue;
        pixelref::Subject src = Make(size[0], size[1], GetParam().bytes, seed++);
        pixelref::Subject dst = Make(w, h, bd, seed++);
        // expected starts from the destination's own bytes, so any byte the reference ShrinkInto
        // does not write must also be left alone by VornDib_ShrinkEx.
        Pic expected = pixelref::Snapshot(dst.get());
        pixelref::ShrinkInto(expected, pixelref::Snapshot(src.get()), n);
        EXPECT_EQ(VornDib_ShrinkEx(dst.get(), src.get(), n), 1);
        EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dst.get())), "")
            << size[0] << "x" << size[1] << " n " << n << " into " << bd;
        EXPECT_TRUE(dst.FrontIntact());
      }
    }
  }
}

// The seed fill takes 8-bit pictures only.
class SeedFillAgainstReference : public PixelOpsAgainstReference {};

TEST_P(SeedFillAgainstReference, RandomRegions) {
  std::mt19937 rng(11);
  unsigned seed = 200;
  for (auto& size : kSizes) {
    for (int round = 0; round < 4; ++round) {
      pixelref::Subject dib = Make(size[0], size[1], 1, seed++);
      // Walls of 255 on a third of the pixels, other bytes left random.
      BYTE* p = VornDib_SeekBmpAddress(dib.get());
      const int stride = VornDib_GetXsizeAlign(dib.get());
      // Byte x of memory row y, at the stride VornDib_GetXsizeAlign reports.
      for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
          if (rng() % 3 == 0) p[y * stride + x] = 255;
      // The snapshot is taken after the walls are written, so the reference fills the same picture
      // the library gets.
      Pic expected = pixelref::Snapshot(dib.get());
      const POINT s{static_cast<LONG>(rng() % size[0]), static_cast<LONG>(rng() % size[1])};
      // The value alternates between 7 and 0; the reference is given 255 for a non-zero value, the
      // value the seed fill writes in the cases above.
      const int value = round % 2 == 0 ? 7 : 0;
      pixelref::FloodFill(expected, s.x, s.y, value == 0 ? 0 : 255, false);
      EXPECT_EQ(VornDib_FillColor3(dib.get(), &s, value), 1);
      EXPECT_EQ(pixelref::Diff(expected, pixelref::Snapshot(dib.get())), "") << "seed " << s.x << "," << s.y;
      EXPECT_TRUE(dib.FrontIntact());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PixelOpsAgainstReference, ::testing::ValuesIn(pixelref::AllLayouts()),
                         [](const auto& info) { return pixelref::LayoutName(info.param); });

// Keeps only the layouts of 1 byte per pixel, since the seed fill refuses every other depth.
std::vector<Layout> GrayLayouts() {
  std::vector<Layout> out = pixelref::AllLayouts();
  out.erase(std::remove_if(out.begin(), out.end(), [](const Layout& l) { return l.bytes != 1; }), out.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SeedFillAgainstReference, ::testing::ValuesIn(GrayLayouts()),
                         [](const auto& info) { return pixelref::LayoutName(info.param); });

}  // namespace
