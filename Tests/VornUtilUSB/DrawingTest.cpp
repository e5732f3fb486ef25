// Immediate drawing, compared pixel by pixel with the same GDI calls made
// directly at the mapped coordinates; the device context keeps its state.
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using Drawing = UtilTest;

// The two drawing colours; the filled cases use green and everything else red.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);
// Where SetUnusualState leaves the current position.
constexpr POINT kStart = {7, 9};

// Four separate segments, each with its own start, running from the top left corner down the left
// side. They end back at (left, top), which is why the outline cases expect that corner as the
// final position.
void DirectSegments(HDC dc, RECT r) {
  DirectLine(dc, r.left, r.top, r.left, r.bottom);
  DirectLine(dc, r.left, r.bottom, r.right, r.bottom);
  DirectLine(dc, r.right, r.bottom, r.right, r.top);
  DirectLine(dc, r.right, r.top, r.left, r.top);
}

// FillRect leaves out the right column and bottom row of the box. The filled-rectangle cases
// therefore expect that shape.
void DirectFill(HDC dc, RECT box, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

// With the pen the caller selected.
void DirectPolygon(HDC dc, const std::vector<POINT>& points, COLORREF fill) {
  // The brush is selected only for the Polygon call, then the old brush is put back and the brush
  // is deleted. This keeps the direct side from leaving GDI objects behind.
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ old = SelectObject(dc, brush);
  Polygon(dc, points.data(), static_cast<int>(points.size()));
  SelectObject(dc, old);
  DeleteObject(brush);
}

// One immediate-drawing case: the ratio to map image coordinates by, the line type for both pens,
// the library call, and the equivalent direct GDI calls.
struct DrawCase {
  const char* name;
  double rx, ry;
  int lineType;
  std::function<void(HDC)> library;
  std::function<void(HDC)> direct;  // with the line type's pen in red selected
  POINT end;                        // current position afterwards
};

// Failures name the case.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// Ratio 1.5 x 2.5 turns image 3 into 4.5 -> 5 and 7.5 -> 8, image 9 into
// 13.5 -> 14 and image 5 into 12.5 -> 13: every half rounds up.
// clang-format off
const DrawCase kDrawCases[] = {
    {"Pixel", 1.0, 1.0, 0, [](HDC dc) { Vpix(dc, 0, 5, 6, kRed); },
     [](HDC dc) { SetPixelV(dc, 5, 6, kRed); }, kStart},
    {"PixelScaled", 1.5, 2.5, 0, [](HDC dc) { Vpix(dc, 7, 3, 3, kRed); },
     [](HDC dc) { SetPixelV(dc, 5, 8, kRed); }, kStart},
    {"Line", 1.0, 1.0, 0, [](HDC dc) { Vdraw(dc, 0, 2, 3, 30, 17, kRed); },
     [](HDC dc) { DirectLine(dc, 2, 3, 30, 17); }, {30, 17}},
    {"LineScaled", 1.5, 2.5, 0, [](HDC dc) { Vdraw(dc, 0, 3, 3, 9, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 5, 8, 14, 13); }, {14, 13}},
    {"Horizontal", 1.0, 1.0, 2, [](HDC dc) { Vdraw_h(dc, 0, 2, 30, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 2, 5, 30, 5); }, {30, 5}},
    {"HorizontalScaled", 1.5, 2.5, 0, [](HDC dc) { Vdraw_h(dc, 0, 3, 9, 3, kRed); },
     [](HDC dc) { DirectLine(dc, 5, 8, 14, 8); }, {14, 8}},
    {"Vertical", 1.0, 1.0, 1, [](HDC dc) { Vdraw_v(dc, 0, 5, 2, 30, kRed); },
     [](HDC dc) { DirectLine(dc, 5, 2, 5, 30); }, {5, 30}},
    {"VerticalScaled", 1.5, 2.5, 0, [](HDC dc) { Vdraw_v(dc, 0, 3, 3, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 5, 8, 5, 13); }, {5, 13}},
    {"Cross", 1.0, 1.0, 0, [](HDC dc) { Vcross(dc, 0, 10, 10, 3, kRed); },
     [](HDC dc) { DirectLine(dc, 7, 10, 13, 10); DirectLine(dc, 10, 7, 10, 13); }, {10, 13}},
    // The arms are formed in image units (8 to 12) and mapped afterwards.
    {"CrossScaled", 1.5, 2.5, 3, [](HDC dc) { Vcross(dc, 0, 10, 10, 2, kRed); },
     [](HDC dc) { DirectLine(dc, 12, 25, 18, 25); DirectLine(dc, 15, 20, 15, 30); }, {15, 30}},
    // Under exclusive-or the centre, drawn by both arms, comes back.
    {"CrossXor", 1.0, 1.0, 0, [](HDC dc) { Vcross(dc, 1, 10, 10, 3, kRed); },
     [](HDC dc) {
       // The direct side switches to exclusive-or itself, so the two arms cancel at the centre
       // pixel they share, as in mode 1 of Vcross.
       SetROP2(dc, R2_XORPEN);
       DirectLine(dc, 7, 10, 13, 10);
       DirectLine(dc, 10, 7, 10, 13);
     }, {10, 13}},
    // Only mode 1 draws exclusive-or: under another mode the centre stays drawn.
    {"CrossOtherModeDrawsPlain", 1.0, 1.0, 0, [](HDC dc) { Vcross(dc, 2, 10, 10, 3, kRed); },
     [](HDC dc) { DirectLine(dc, 7, 10, 13, 10); DirectLine(dc, 10, 7, 10, 13); }, {10, 13}},
    // Four segments, each begun with its own MoveToEx.
    {"RectangleOutline", 1.0, 1.0, 2, [](HDC dc) { Vrectangle(dc, 0, 2, 3, 20, 15, kRed); },
     [](HDC dc) { DirectSegments(dc, {2, 3, 20, 15}); }, {2, 3}},
    {"RectangleXorOutline", 1.5, 2.5, 1, [](HDC dc) { Vrectangle(dc, 1, 3, 3, 9, 5, kRed); },
     [](HDC dc) {
       // Exclusive-or outline at the mapped box: 3 x 1.5 = 4.5 gives 5, 3 x 2.5 = 7.5 gives 8, 9 x
       // 1.5 = 13.5 gives 14 and 5 x 2.5 = 12.5 gives 13.
       SetROP2(dc, R2_XORPEN);
       DirectSegments(dc, {5, 8, 14, 13});
     }, {5, 8}},
    {"RectangleFilled", 1.0, 1.0, 3, [](HDC dc) { Vrectangle(dc, 2, 2, 3, 20, 15, kGreen); },
     [](HDC dc) { DirectFill(dc, {2, 3, 20, 15}, kGreen); }, kStart},
    {"RectangleFilledScaled", 1.5, 2.5, 0, [](HDC dc) { Vrectangle(dc, 2, 3, 3, 9, 5, kGreen); },
     [](HDC dc) { DirectFill(dc, {5, 8, 14, 13}, kGreen); }, kStart},
    {"RectangleOtherModeDrawsNothing", 1.0, 1.0, 0, [](HDC dc) { Vrectangle(dc, 3, 2, 3, 20, 15, kRed); },
     [](HDC) {}, kStart},
    {"PolygonScaled", 2.0, 2.0, 1,
     [](HDC dc) {
       // Image points doubled by the 2.0 ratio give the direct points (2,2), (6,2) and (4,8).
       const POINT points[3] = {{1, 1}, {3, 1}, {2, 4}};
       Vpolygon(dc, points, 3, kRed, kGreen);
     },
     [](HDC dc) { DirectPolygon(dc, {{2, 2}, {6, 2}, {4, 8}}, kGreen); }, kStart},
    // x 4.5 -> 5, 13.5 -> 14, 7.5 -> 8; y 2.5 -> 3, 7.5 -> 8, 22.5 -> 23.
    {"PolygonScaledUnequally", 1.5, 2.5, 0,
     [](HDC dc) {
       const POINT points[3] = {{3, 1}, {9, 3}, {5, 9}};
       Vpolygon(dc, points, 3, kRed, kGreen);
     },
     [](HDC dc) { DirectPolygon(dc, {{5, 3}, {14, 8}, {8, 23}}, kGreen); }, kStart},
    {"Circle", 1.0, 1.0, 0, [](HDC dc) { Vcircle(dc, 0, 10, 10, 2, kRed); },
     [](HDC dc) { Arc(dc, 8, 8, 13, 13, 10, 8, 10, 8); }, kStart},
    {"CircleScaled", 2.0, 2.0, 0, [](HDC dc) { Vcircle(dc, 0, 10, 10, 2, kRed); },
     [](HDC dc) { Arc(dc, 16, 16, 26, 26, 21, 16, 21, 16); }, kStart},
    // The box 8, 8, 13, 13 maps to 12, 20, 19.5 -> 20, 32.5 -> 33.
    {"CircleScaledUnequally", 1.5, 2.5, 0, [](HDC dc) { Vcircle(dc, 0, 10, 10, 2, kRed); },
     [](HDC dc) { Arc(dc, 12, 20, 20, 33, 16, 20, 16, 20); }, kStart},
    {"Ellipse", 1.0, 1.0, 1, [](HDC dc) { Vellipse(dc, 0, 2, 3, 20, 12, kRed); },
     [](HDC dc) { Arc(dc, 2, 3, 21, 13, 11, 3, 11, 3); }, kStart},
    // Here the inclusive corner becomes exclusive after mapping.
    {"EllipseScaled", 2.0, 2.0, 0, [](HDC dc) { Vellipse(dc, 0, 8, 8, 12, 12, kRed); },
     [](HDC dc) { Arc(dc, 16, 16, 25, 25, 20, 16, 20, 16); }, kStart},
    // 3, 2, 9, 5 maps to 4.5 -> 5, 5, 13.5 -> 14, 12.5 -> 13.
    {"EllipseScaledUnequally", 1.5, 2.5, 1, [](HDC dc) { Vellipse(dc, 0, 3, 2, 9, 5, kRed); },
     [](HDC dc) { Arc(dc, 5, 5, 15, 14, 10, 5, 10, 5); }, kStart},
    // A ratio with one component 1.0 still scales the other.
    {"LineScaledInXOnly", 2.0, 1.0, 0, [](HDC dc) { Vdraw(dc, 0, 3, 3, 9, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 6, 3, 18, 5); }, {18, 5}},
    {"EllipseScaledInYOnly", 1.0, 2.0, 0, [](HDC dc) { Vellipse(dc, 0, 3, 2, 9, 5, kRed); },
     [](HDC dc) { Arc(dc, 3, 4, 10, 11, 6, 4, 6, 4); }, kStart},
};
// clang-format on

class DrawCases : public UtilTest, public testing::WithParamInterface<DrawCase> {};

// The line type is set before the ratio, and the direct side draws with a pen made for the same
// line type in red. Only the case whose direct drawing is empty may paint nothing. The final
// current position is checked against the case's end, which is kStart for calls that leave it
// untouched.
TEST_P(DrawCases, MatchesDirectDrawingAndKeepsTheDeviceContext) {
  const DrawCase& c = GetParam();
  Vchange_line(c.lineType);
  RatioScope ratio(c.rx, c.ry);
  const DrawOutcome outcome = DrawBoth(48, 40, c.library, [&](HDC dc) {
    DirectPen pen(dc, c.lineType, kRed);
    c.direct(dc);
  });
  ExpectDrawnAlike(outcome, std::string(c.name) != "RectangleOtherModeDrawsNothing");
  EXPECT_EQ(outcome.after.position.x, c.end.x);
  EXPECT_EQ(outcome.after.position.y, c.end.y);
}

// Each of line types 0 to 3 must give the same pen as the direct DirectPen for that type, checked
// on one plain line.
TEST_F(Drawing, EveryLineTypeHasItsPen) {
  for (int lineType = 0; lineType < 4; ++lineType) {
    Vchange_line(lineType);
    const DrawOutcome outcome = DrawBoth(
        48, 40, [](HDC dc) { Vdraw(dc, 0, 2, 3, 30, 17, kRed); },
        [&](HDC dc) {
          DirectPen pen(dc, lineType, kRed);
          DirectLine(dc, 2, 3, 30, 17);
        });
    ExpectDrawnAlike(outcome, true);
  }
}

// Each instantiated test is named after its case, so a failure points straight at the row in
// kDrawCases.
INSTANTIATE_TEST_SUITE_P(Drawing, DrawCases, testing::ValuesIn(kDrawCases),
                         [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

// Exclusive-or drawn twice undoes itself. After each pair of crosses and outlines the canvas must
// be back to no painted pixel, for both a solid and a non-solid line type.
TEST_F(Drawing, ExclusiveOrDrawnTwiceRestoresThePicture) {
  Canvas canvas(24, 24);
  for (int lineType : {0, 3}) {
    Vchange_line(lineType);
    Vcross(canvas.dc(), 1, 5, 5, 3, kRed);
    Vrectangle(canvas.dc(), 1, 2, 2, 20, 20, kRed);
    EXPECT_GT(canvas.Painted(), 0);
    Vcross(canvas.dc(), 1, 5, 5, 3, kRed);
    Vrectangle(canvas.dc(), 1, 2, 2, 20, 20, kRed);
    EXPECT_EQ(canvas.Painted(), 0) << lineType;
  }
}

// The points are scaled by 2.0 into a separate copy, so the caller's array keeps (3,1) and (2,4).
TEST_F(Drawing, PolygonLeavesTheCallersPointsAndRefusesBadArguments) {
  RatioScope ratio(2.0, 2.0);
  POINT points[3] = {{1, 1}, {3, 1}, {2, 4}};
  Canvas canvas(16, 16);
  Vpolygon(canvas.dc(), points, 3, kRed, kGreen);
  EXPECT_GT(canvas.Painted(), 0);
  EXPECT_EQ(points[1].x, 3);
  EXPECT_EQ(points[2].y, 4);
  canvas.Clear();
  const DcState before = CaptureState(canvas.dc());
  // A null array and counts of zero, -1 and INT_MIN each paint nothing and leave the device
  // context's state as it was.
  Vpolygon(canvas.dc(), nullptr, 3, kRed, kGreen);
  Vpolygon(canvas.dc(), points, 0, kRed, kGreen);
  Vpolygon(canvas.dc(), points, -1, kRed, kGreen);
  Vpolygon(canvas.dc(), points, INT_MIN, kRed, kGreen);
  EXPECT_EQ(canvas.Painted(), 0);
  EXPECT_TRUE(CaptureState(canvas.dc()) == before);
}

// With a null device context every function must simply return; the test passes if nothing faults.
TEST_F(Drawing, NullDeviceContextDrawsNothing) {
  DrawWithEveryFunction(nullptr);
  SUCCEED();
}

// Traced: 3 is stored after 0, so 0 is returned. 7 returns 3 but stores 0, and so does -1. Then 2
// returns 0, and 0 returns 2.
TEST_F(Drawing, ChangeLineReturnsThePreviousTypeAndStoresZeroForOthers) {
  EXPECT_EQ(Vchange_line(3), 0);
  EXPECT_EQ(Vchange_line(7), 3);
  EXPECT_EQ(Vchange_line(-1), 0);
  EXPECT_EQ(Vchange_line(2), 0);
  EXPECT_EQ(Vchange_line(0), 2);
}

TEST_F(Drawing, ExtremeCoordinatesAndRatiosDrawWithoutHarm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Canvas canvas(16, 16);
  const HDC dc = canvas.dc();
  // One ordinary ratio and two non-finite or huge ones, each drawn with coordinates at the limits
  // of int.
  for (auto [rx, ry] : {std::pair{1.0, 1.0}, std::pair{nan, inf}, std::pair{-inf, 1e300}}) {
    RatioScope ratio(rx, ry);
    Text_disp(dc, INT_MAX, INT_MIN, "x", kRed);
    const DcState before = CaptureState(dc);
    Vcross(dc, 1, INT_MAX, INT_MIN, INT_MAX, kRed);
    Vdraw(dc, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kRed);
    Vrectangle(dc, 1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kRed);
    Vrectangle(dc, 2, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kRed);
    // Polygons, circles and ellipses map their points alike; they are left
    // out because Wine's own Polygon takes seconds over such points and its
    // Arc faults on boxes of about a million units and more.
    EXPECT_TRUE(SameButPosition(CaptureState(dc), before)) << rx << " " << ry;
  }
}

// The first pass lets GDI settle whatever it keeps after first use. Then 2000 passes over all four
// line types may lose at most 16 free GDI objects. The assertion makes sure there is room for a
// leak to show.
TEST_F(Drawing, NoGdiObjectIsLeft) {
  Canvas canvas(16, 16);
  AddFigureOfEachKind(kRed);
  DrawWithEveryFunction(canvas.dc());  // whatever GDI keeps after a first use
  const int before = FreeGdiObjects();
  ASSERT_GT(before, 20000);
  for (int round = 0; round < 500; ++round) {
    for (int lineType = 0; lineType < 4; ++lineType) {
      Vchange_line(lineType);
      DrawWithEveryFunction(canvas.dc());
    }
  }
  EXPECT_GE(FreeGdiObjects(), before - 16);
}

}  // namespace
