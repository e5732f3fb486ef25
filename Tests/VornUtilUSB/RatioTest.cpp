// The rounding rule Dtoi45 and the conversions between image and display
// coordinates through the display ratio.
#include <climits>
#include <cmath>
#include <limits>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using Ratio = UtilTest;

// Used both as values to round and as ratio components in NonFiniteRatiosGiveDefinedPositions.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct RoundCase {
  double value;
  int expected;
};

// The table fits adding 0.5 and taking the floor: ties go towards positive infinity, not away from
// zero. So -0.5 + 0.5 = 0 gives 0, -2.5 gives -2, and -0.50001 gives floor(-0.00001) = -1. The two
// cases at the int limits land exactly on INT_MAX and INT_MIN.
TEST(Dtoi45, HalvesGoUpEverythingElseToTheNearest) {
  const RoundCase cases[] = {
      {2.5, 3},
      {2.4999, 2},
      {0.5, 1},
      {0.49999, 0},
      {1.5, 2},
      {7.0, 7},
      {0.0, 0},
      {-0.0, 0},
      {-0.5, 0},
      {-0.50001, -1},
      {-1.5, -1},
      {-2.5, -2},
      {-2.6, -3},
      {-3.5, -3},
      {2147483646.5, INT_MAX},
      {-2147483648.5, INT_MIN},
      // Beyond the int range the result saturates; not-a-number gives 0.
      {2147483647.5, INT_MAX},
      {-2147483648.6, INT_MIN},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {kInf, INT_MAX},
      {-kInf, INT_MIN},
      {kNan, 0},
  };
  // Streaming the input names the failing case, since EXPECT_EQ alone shows only the two ints.
  for (const RoundCase& c : cases) EXPECT_EQ(Dtoi45(c.value), c.expected) << c.value;
}

// SetUp leaves the ratio at 1:1, so the first call reports (1, 1). Each out-pointer receives the
// component in force before the call, and a null pointer is skipped. So the second call reports 2
// from (2, 0.5) and the third reports 4 from (3, 4).
TEST_F(Ratio, SetReturnsThePreviousRatio) {
  double a = 0, b = 0;
  Vset_disp_ratio(2.0, 0.5, &a, &b);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 1.0);
  Vset_disp_ratio(3.0, 4.0, &a, nullptr);
  EXPECT_EQ(a, 2.0);
  Vset_disp_ratio(1.0, 1.0, nullptr, &b);
  EXPECT_EQ(b, 4.0);
}

// Display positions multiply by the ratio (3 * 2 = 6, 3 * 0.5 = 1.5 rounds to 2). Image positions
// divide by it (3 / 2 = 1.5 rounds to 2, 3 / 0.5 = 6).
TEST_F(Ratio, IntPositionsBothWays) {
  RatioScope ratio(2.0, 0.5);
  int x = 3, y = 3;
  Vget_disp_pos_int(&x, &y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 2) << "1.5 rounds up";
  x = 3, y = 3;
  Vget_img_pos_int(&x, &y);
  EXPECT_EQ(x, 2) << "1.5 rounds up";
  EXPECT_EQ(y, 6);
  // A null pointer of the pair is skipped.
  x = 5;
  Vget_disp_pos_int(&x, nullptr);
  EXPECT_EQ(x, 10);
  y = 5;
  Vget_img_pos_int(nullptr, &y);
  EXPECT_EQ(y, 10);
}

// Doubles are not rounded, so 3 * 0.5 = 1.5 converts back to exactly 3.0, and 1.25 / 2 gives
// 0.625.
TEST_F(Ratio, DoublePositionsBothWays) {
  RatioScope ratio(2.0, 0.5);
  double x = 3.0, y = 3.0;
  Vget_disp_pos_double(&x, &y);
  EXPECT_EQ(x, 6.0);
  EXPECT_EQ(y, 1.5);
  Vget_img_pos_double(&x, &y);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 3.0);
  x = 1.25;
  Vget_img_pos_double(&x, nullptr);
  EXPECT_EQ(x, 0.625);
}

// With rx = -1, left 1 becomes -1 and right 3 becomes -3, leaving right < left: the corners are
// not swapped. Converting back restores x, while y goes 2 / 0.5 = 4 and 3 / 0.5 = 6, not the
// original 3 and 5. The calls with a null rectangle pass as long as they return.
TEST_F(Ratio, RectanglesConvertCornerByCornerWithoutReordering) {
  RatioScope ratio(-1.0, 0.5);
  RECT rect = {1, 3, 3, 5};
  Vget_disp_pos_rect(&rect);
  EXPECT_EQ(rect.left, -1);
  EXPECT_EQ(rect.top, 2) << "1.5 rounds up";
  EXPECT_EQ(rect.right, -3);
  EXPECT_EQ(rect.bottom, 3) << "2.5 rounds up";
  Vget_img_pos_rect(&rect);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, 4);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(rect.bottom, 6);
  Vget_disp_pos_rect(nullptr);
  Vget_img_pos_rect(nullptr);
}

// Each conversion of the point (3, 5) and the rectangle (3, 5, 7, 9) under
// ratios whose components differ, one of them 1.0 in the first two.
struct ConversionCase {
  // The expected results of every conversion for one ratio pair (rx, ry).
  double rx, ry;
  POINT displayInt, imageInt;
  double displayX, displayY, imageX, imageY;
  RECT displayRect, imageRect;
};

TEST_F(Ratio, EachAxisConvertsWithItsOwnComponent) {
  // clang-format off
  const ConversionCase cases[] = {
      // 3 / 2 = 1.5 and 7 / 2 = 3.5 round up.
      {2.0, 1.0, {6, 5}, {2, 5}, 6.0, 5.0, 1.5, 5.0, {6, 5, 14, 9}, {2, 5, 4, 9}},
      // 5 / 2 = 2.5 and 9 / 2 = 4.5 round up.
      {1.0, 2.0, {3, 10}, {3, 3}, 3.0, 10.0, 3.0, 2.5, {3, 10, 7, 18}, {3, 3, 7, 5}},
      // 4.5, 12.5, 10.5 and 22.5 round up; 7 / 1.5 = 4.67 and 9 / 2.5 = 3.6.
      {1.5, 2.5, {5, 13}, {2, 2}, 4.5, 12.5, 2.0, 2.0, {5, 13, 11, 23}, {2, 2, 5, 4}},
  };
  // clang-format on
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry);
    // Restores 1:1 at the end of each iteration, so the next case starts from the fixture's ratio.
    RatioScope ratio(c.rx, c.ry);
    int x = 3, y = 5;
    Vget_disp_pos_int(&x, &y);
    EXPECT_EQ(x, c.displayInt.x);
    EXPECT_EQ(y, c.displayInt.y);
    x = 3, y = 5;
    Vget_img_pos_int(&x, &y);
    EXPECT_EQ(x, c.imageInt.x);
    EXPECT_EQ(y, c.imageInt.y);
    double dx = 3.0, dy = 5.0;
    Vget_disp_pos_double(&dx, &dy);
    EXPECT_EQ(dx, c.displayX);
    EXPECT_EQ(dy, c.displayY);
    dx = 3.0, dy = 5.0;
    Vget_img_pos_double(&dx, &dy);
    EXPECT_EQ(dx, c.imageX);
    EXPECT_EQ(dy, c.imageY);
    RECT rect = {3, 5, 7, 9};
    Vget_disp_pos_rect(&rect);
    EXPECT_TRUE(EqualRect(&rect, &c.displayRect))
        << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    rect = {3, 5, 7, 9};
    Vget_img_pos_rect(&rect);
    EXPECT_TRUE(EqualRect(&rect, &c.imageRect))
        << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
  }
}

// Setting 2:2 first shows that going back to 1:1 restores the identity mapping. INT_MAX and
// INT_MIN come back unchanged after both int conversions.
TEST_F(Ratio, OneToOneLeavesEverythingAsItIs) {
  Vset_disp_ratio(2.0, 2.0, nullptr, nullptr);
  Vset_disp_ratio(1.0, 1.0, nullptr, nullptr);
  double dx = 2.75, dy = -0.5;
  Vget_disp_pos_double(&dx, &dy);
  Vget_img_pos_double(&dx, &dy);
  int ix = INT_MAX, iy = INT_MIN;
  Vget_disp_pos_int(&ix, &iy);
  Vget_img_pos_int(&ix, &iy);
  EXPECT_EQ(dx, 2.75);
  EXPECT_EQ(dy, -0.5);
  EXPECT_EQ(ix, INT_MAX);
  EXPECT_EQ(iy, INT_MIN);
}

// Image conversions divide, and they leave x and y untouched when either component is zero, even
// though ry is 2. Display conversions still multiply: 5 * 0 = 0 and 5 * 2 = 10.
TEST_F(Ratio, ZeroRatioNeverDivides) {
  RatioScope ratio(0.0, 2.0);
  double dx = 5.0, dy = 5.0;
  Vget_img_pos_double(&dx, &dy);
  EXPECT_EQ(dx, 5.0);
  EXPECT_EQ(dy, 5.0) << "a zero in either ratio stops both";
  int x = 5, y = 5;
  Vget_img_pos_int(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  RECT rect = {1, 2, 3, 4};
  Vget_img_pos_rect(&rect);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
  Vget_disp_pos_int(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);
}

// 3 * NaN is NaN, which Dtoi45 turns into 0, and 3 * inf saturates to INT_MAX. Dividing, 3 / NaN
// gives 0 and -3 / inf is -0.0, which gives 0. Finite huge ratios saturate too: 3 * 1e300 gives
// INT_MAX and 3 * -1e300 gives INT_MIN.
TEST_F(Ratio, NonFiniteRatiosGiveDefinedPositions) {
  RatioScope ratio(kNan, kInf);
  int x = 3, y = 3;
  Vget_disp_pos_int(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, INT_MAX);
  x = 3, y = -3;
  Vget_img_pos_int(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Vset_disp_ratio(1e300, -1e300, nullptr, nullptr);
  x = 3, y = 3;
  Vget_disp_pos_int(&x, &y);
  EXPECT_EQ(x, INT_MAX);
  EXPECT_EQ(y, INT_MIN);
}

}  // namespace
