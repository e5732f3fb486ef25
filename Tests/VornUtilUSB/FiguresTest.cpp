// Stored figures painted by VornUtil_Paint, compared pixel by pixel with the
// same GDI calls made directly at the display coordinates the figures map to.
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using Figures = UtilTest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);

void DirectText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT);
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// A stored rectangle's outline: one MoveToEx and four LineTo from the top
// left corner down the left side, unlike the rectangles drawn at once.
void DirectRectanglePath(HDC dc, int left, int top, int right, int bottom) {
  MoveToEx(dc, left, top, nullptr);
  LineTo(dc, left, bottom);
  LineTo(dc, right, bottom);
  LineTo(dc, right, top);
  LineTo(dc, left, top);
}

struct FigureCase {
  const char* name;
  double rx, ry;
  int lineType;
  std::function<void()> add;
  std::function<void(HDC)> direct;  // with the line type's pen selected
  int originY = 0;                  // moves the viewport origin of both canvases down
};

// Failures name the case.
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FigureCase kFigureCases[] = {
    {"Line", 1.0, 1.0, 0, [] { VornUtil_DrawLine(2, 3, 30, 17, kRed); },
     [](HDC dc) { DirectLine(dc, 2, 3, 30, 17); }},
    // 4.5, 13.5, 7.5 and 12.5 all round up.
    {"LineScaled", 1.5, 2.5, 2, [] { VornUtil_DrawLine(3, 3, 9, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 5, 8, 14, 13); }},
    {"RectangleScaled", 2.0, 2.0, 3, [] { const RECT box = {1, 1, 3, 3}; VornUtil_DrawRectangle(&box, kRed); },
     [](HDC dc) { DirectRectanglePath(dc, 2, 2, 6, 6); }},
    {"RectangleScaledUnequally", 1.5, 2.5, 0, [] { const RECT box = {3, 3, 9, 5}; VornUtil_DrawRectangle(&box, kRed); },
     [](HDC dc) { DirectRectanglePath(dc, 5, 8, 14, 13); }},
    // A ratio with one component 1.0 still scales the other.
    {"RectangleScaledInXOnly", 2.0, 1.0, 1, [] { const RECT box = {1, 1, 3, 3}; VornUtil_DrawRectangle(&box, kRed); },
     [](HDC dc) { DirectRectanglePath(dc, 2, 1, 6, 3); }},
    {"CircleScaled", 2.0, 2.0, 0, [] { const RECT box = {1, 1, 3, 3}; VornUtil_DrawCircle(&box, kRed); },
     [](HDC dc) { Arc(dc, 2, 2, 8, 8, 5, 2, 5, 2); }},
    {"Circle", 1.0, 1.0, 1, [] { const RECT box = {2, 2, 12, 8}; VornUtil_DrawCircle(&box, kRed); },
     [](HDC dc) { Arc(dc, 2, 2, 13, 9, 7, 2, 7, 2); }},
    // Left 4.5 -> 5, top 5, right (10 + 1) x 1.5 = 16.5 -> 17, bottom
    // (5 + 1) x 2.5 = 15.
    {"CircleScaledUnequally", 1.5, 2.5, 0, [] { const RECT box = {3, 2, 10, 5}; VornUtil_DrawCircle(&box, kRed); },
     [](HDC dc) { Arc(dc, 5, 5, 17, 15, 11, 5, 11, 5); }},
    {"CircleScaledInYOnly", 1.0, 2.0, 2, [] { const RECT box = {2, 2, 12, 8}; VornUtil_DrawCircle(&box, kRed); },
     [](HDC dc) { Arc(dc, 2, 4, 13, 18, 7, 4, 7, 4); }},
    {"Cross", 1.0, 1.0, 0, [] { VornUtil_DrawCross(10, 10, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 8, 10, 12, 10); DirectLine(dc, 10, 8, 10, 12); }},
    // Half of 5 is 2, mapped to 3 and 5.
    {"CrossScaled", 1.5, 2.5, 1, [] { VornUtil_DrawCross(10, 10, 5, kRed); },
     [](HDC dc) { DirectLine(dc, 12, 25, 18, 25); DirectLine(dc, 15, 20, 15, 30); }},
    {"CrossOfSizeOneHasNoArms", 1.0, 1.0, 0, [] { VornUtil_DrawCross(10, 10, 1, kRed); }, [](HDC) {}},
    // 1.5 rounds up to 2 and -1.5 to -1; the origin shows row -1.
    {"PointScaled", 0.5, 0.5, 3, [] { VornUtil_DrawPoint(3, -3, kRed); },
     [](HDC dc) { SetPixelV(dc, 2, -1, kRed); }, 10},
    {"PointScaledUnequally", 1.5, 2.5, 0, [] { VornUtil_DrawPoint(3, 5, kRed); },
     [](HDC dc) { SetPixelV(dc, 5, 13, kRed); }},
    {"Text", 1.0, 1.0, 0, [] { VornUtil_DrawText(3, 4, "Abc 123", kRed); },
     [](HDC dc) { DirectText(dc, 3, 4, "Abc 123", kRed); }},
    {"TextScaled", 2.0, 2.0, 0, [] { VornUtil_DrawText(3, 4, "Abc", kGreen); },
     [](HDC dc) { DirectText(dc, 6, 8, "Abc", kGreen); }},
    {"TextScaledUnequally", 1.5, 2.5, 0, [] { VornUtil_DrawText(3, 4, "Abc", kGreen); },
     [](HDC dc) { DirectText(dc, 5, 10, "Abc", kGreen); }},
};
// clang-format on

class FigureCases : public UtilTest, public testing::WithParamInterface<FigureCase> {};

TEST_P(FigureCases, PaintMatchesDirectDrawing) {
  const FigureCase& c = GetParam();
  Vchange_line(c.lineType);
  RatioScope ratio(c.rx, c.ry);
  c.add();
  const DrawOutcome outcome = DrawBoth(
      64, 48,
      [&](HDC dc) {
        OffsetViewportOrgEx(dc, 0, c.originY, nullptr);
        VornUtil_Paint(dc);
        OffsetViewportOrgEx(dc, 0, -c.originY, nullptr);
      },
      [&](HDC dc) {
        OffsetViewportOrgEx(dc, 0, c.originY, nullptr);
        DirectPen pen(dc, c.lineType, kRed);
        c.direct(dc);
      });
  ExpectDrawnAlike(outcome, std::string(c.name) != "CrossOfSizeOneHasNoArms");
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureCases, testing::ValuesIn(kFigureCases),
                         [](const testing::TestParamInfo<FigureCase>& info) { return info.param.name; });

TEST_F(Figures, KindsArePaintedInTheirOrderWhateverTheOrderOfAdding) {
  // Points come after lines, texts after everything.
  VornUtil_DrawPoint(5, 5, kGreen);
  VornUtil_DrawLine(0, 5, 10, 5, kRed);
  Canvas canvas(12, 12);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.At(5, 5), kGreen);
  EXPECT_EQ(canvas.At(4, 5), kRed);
}

TEST_F(Figures, PenIsTheLineTypeWhenAddedNotWhenPainted) {
  Vchange_line(3);
  VornUtil_DrawLine(2, 3, 30, 17, kRed);
  Vchange_line(0);
  const DrawOutcome outcome = DrawBoth(
      40, 24, [](HDC dc) { VornUtil_Paint(dc); },
      [](HDC dc) {
        DirectPen pen(dc, 3, kRed);
        DirectLine(dc, 2, 3, 30, 17);
      });
  EXPECT_EQ(outcome.diff, "");
}

TEST_F(Figures, FullListDropsFurtherFiguresOfItsKindOnly) {
  // 5000 one-pixel lines cover rows 0 to 49 of a 100-pixel-wide canvas; the
  // 5001st would start row 50.
  for (int i = 0; i <= 5000; ++i) VornUtil_DrawLine(i % 100, i / 100, i % 100 + 1, i / 100, kRed);
  for (int i = 0; i < 5000; ++i) VornUtil_DrawPoint(i % 100, 51 + i / 100, kGreen);
  Canvas canvas(100, 102);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.At(99, 49), kRed);
  EXPECT_EQ(canvas.At(0, 50), Canvas::kBackground);
  EXPECT_EQ(canvas.At(99, 100), kGreen);
  EXPECT_EQ(canvas.Painted(), 10000);
}

TEST_F(Figures, ClearEmptiesEveryList) {
  AddFigureOfEachKind(kRed);
  VornUtil_DrawClear();
  Canvas canvas(12, 12);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 0);
}

// A text placed at the very end of readable memory: reading past its
// terminator faults.
class TextAtPageEnd {
 public:
  explicit TextAtPageEnd(const std::string& text) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || text.size() >= page || !VirtualProtect(base_ + page, page, PAGE_NOACCESS, &old)) {
      ADD_FAILURE() << "no guarded page";
      return;
    }
    text_ = base_ + page - text.size() - 1;
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~TextAtPageEnd() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  TextAtPageEnd(const TextAtPageEnd&) = delete;
  TextAtPageEnd& operator=(const TextAtPageEnd&) = delete;
  const char* c_str() const { return text_; }

 private:
  char* base_ = nullptr;
  char* text_ = nullptr;
};

std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

struct StoredTextCase {
  const char* name;
  UINT codePage;  // the ANSI code page the case needs, or 0
  std::string text;
  size_t kept;  // bytes stored and painted
};

void PrintTo(const StoredTextCase& c, std::ostream* os) { *os << c.name; }

std::string Alphabet(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

const StoredTextCase kAnsiTextCases[] = {
    {"Long", 0, Alphabet(300), 255},
    {"Short", 0, "Abc", 3},
};

// Shift-JIS: 82 A0 and 81 81 are double-byte characters (81 also begins
// one), B1 is a half-width one-byte character.
const StoredTextCase kShiftJisTextCases[] = {
    {"CutBeforeALeadByte", 932, "ab" + Repeat("\x82\xA0", 130), 254},
    {"DoubleByteCharacterEndsAt255", 932, "a" + Repeat("\x82\xA0", 127) + "xyz", 255},
    {"TrailBytesThatCouldLeadAChar", 932, "a" + Repeat("\x81\x81", 130), 255},
    {"TrailBytesThatCouldLeadACharCut", 932, "ab" + Repeat("\x81\x81", 130), 254},
    {"HalfWidthCharacters", 932, Repeat("\xB1", 300), 255},
    // The caller's own text ends in a lead byte: stored as it is.
    {"ShortTextEndingInALeadByte", 932, "ab\x82", 3},
};

class StoredTextCases : public UtilTest, public testing::WithParamInterface<StoredTextCase> {};

TEST_P(StoredTextCases, AreCutTo255BytesAtACharacterBoundary) {
  const StoredTextCase& c = GetParam();
  if (c.codePage != 0 && GetACP() != c.codePage) {
    GTEST_SKIP() << "needs ANSI code page " << c.codePage << ", this process has " << GetACP()
                 << " (under Wine: LC_ALL=ja_JP.UTF-8)";
  }
  {
    const TextAtPageEnd text(c.text);
    VornUtil_DrawText(0, 0, text.c_str(), kRed);
  }
  VornUtil_DrawText(0, 0, nullptr, kRed);
  const DrawOutcome outcome = DrawBoth(
      3200, 20, [](HDC dc) { VornUtil_Paint(dc); },
      [&](HDC dc) { DirectText(dc, 0, 0, c.text.substr(0, c.kept), kRed); });
  EXPECT_EQ(outcome.diff, "");
  EXPECT_GT(outcome.painted, 0);
}

INSTANTIATE_TEST_SUITE_P(Figures, StoredTextCases, testing::ValuesIn(kAnsiTextCases),
                         [](const testing::TestParamInfo<StoredTextCase>& info) { return info.param.name; });
// Run in a process of their own with that code page (see CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(CodePage932, StoredTextCases, testing::ValuesIn(kShiftJisTextCases),
                         [](const testing::TestParamInfo<StoredTextCase>& info) { return info.param.name; });

TEST_F(Figures, NullRectanglesAndNullDeviceContextAreIgnored) {
  VornUtil_DrawRectangle(nullptr, kRed);
  VornUtil_DrawCircle(nullptr, kRed);
  VornUtil_DrawLine(0, 0, 5, 5, kRed);
  VornUtil_Paint(nullptr);
  VornUtil_DrawLine(0, 0, 0, 0, kRed);  // a line to its own start paints nothing
  Canvas canvas(12, 12);
  VornUtil_Paint(canvas.dc());
  EXPECT_EQ(canvas.Painted(), 5) << "only the first line, without its end point";
}

TEST_F(Figures, RatiosThatAreNotFiniteOrHugePaintWithoutHarm) {
  AddFigureOfEachKind(kRed);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [rx, ry] : {std::pair{nan, nan}, std::pair{inf, -inf}, std::pair{1e300, 1e-300}}) {
    RatioScope ratio(rx, ry);
    Canvas canvas(12, 12);
    const DcState before = CaptureState(canvas.dc());
    VornUtil_Paint(canvas.dc());
    EXPECT_TRUE(SameButPosition(CaptureState(canvas.dc()), before)) << rx << " " << ry;
  }
}

}  // namespace
