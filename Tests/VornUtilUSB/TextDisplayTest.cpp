// Texts and numbers drawn at once: the text each call draws, compared pixel
// by pixel with TextOutA of the expected text at the mapped position, and the
// device-context state each call leaves.
#include <climits>
#include <ostream>
#include <string>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

using TextDisplay = UtilTest;

constexpr COLORREF kRed = RGB(255, 0, 0);

struct TextCase {
  const char* name;
  double ratio;
  std::function<void(HDC)> library;
  int x, y;              // display position
  const char* expected;  // the text drawn there
};

// Failures name the case.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

const TextCase kTextCases[] = {
    {"Text", 1.0, [](HDC dc) { Text_disp(dc, 3, 4, "Hello, 123", kRed); }, 3, 4, "Hello, 123"},
    {"TextScaled", 2.0, [](HDC dc) { Text_disp(dc, 3, 4, "Hello", kRed); }, 6, 8, "Hello"},
    {"TextLong", 1.0, [](HDC dc) { Text_disp(dc, 0, 0, std::string(400, 'W').c_str(), kRed); }, 0, 0, nullptr},
    {"IntNegative", 1.0, [](HDC dc) { Disp_int(dc, 2, 2, -42, 99, kRed); }, 2, 2, "-42"},
    {"IntLowest", 1.5, [](HDC dc) { Disp_int(dc, 3, 3, INT_MIN, 0, kRed); }, 5, 5, "-2147483648"},
    {"RealCutNotRounded", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 3.14159, 8, 2, kRed); }, 0, 0, "    3.14"},
    {"RealMoreDecimalsThanSix", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 3.14159, 8, 8, kRed); }, 0, 0, "3.14159000"},
    {"RealNegative", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, -0.5, 6, 1, kRed); }, 0, 0, "  -0.5"},
    {"RealTooWide", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 1234.5, 5, 2, kRed); }, 0, 0, "1234."},
    {"RealZero", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 0.0, 5, 2, kRed); }, 0, 0, " 0.00"},
    {"RealScaled", 2.0, [](HDC dc) { Disp_real(dc, 1, 2, 2.0, 6, 3, kRed); }, 2, 4, " 2.000"},
    // A field never grows beyond 23 characters.
    {"RealFieldOfManyDecimals", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 3.14159, 8, 30, kRed); }, 0, 0,
     "3.141590000000000000000"},
    {"RealHuge", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, -1e300, 10, 2, kRed); }, 0, 0, "-100000000"},
    {"RealWideField", 1.0, [](HDC dc) { Disp_real(dc, 0, 0, 1e20, 25, 2, kRed); }, 0, 0, " 100000000000000000000."},
};

class TextCases : public UtilTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextCases, DrawsTheTextAndLeavesAlignmentExtraAndColour) {
  const TextCase& c = GetParam();
  const std::string expected = c.expected != nullptr ? c.expected : std::string(400, 'W');
  RatioScope ratio(c.ratio, c.ratio);
  const DrawOutcome outcome = DrawBoth(3400, 40, c.library, [&](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT);
    SetTextCharacterExtra(dc, 0);
    SetTextColor(dc, kRed);
    TextOutA(dc, c.x, c.y, expected.c_str(), static_cast<int>(expected.size()));
  });
  EXPECT_EQ(outcome.diff, "");
  EXPECT_GT(outcome.painted, 0);
  // Background and map mode come back; alignment, extra and colour stay.
  DcState left = outcome.before;
  left.textAlign = TA_LEFT;
  left.charExtra = 0;
  left.textColour = kRed;
  EXPECT_TRUE(outcome.after == left) << Describe(left) << "\n" << Describe(outcome.after);
}

INSTANTIATE_TEST_SUITE_P(TextDisplay, TextCases, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// A mapping an application may have set before it draws texts.
struct MappingCase {
  const char* name;
  int mode;
  SIZE windowExt, viewportExt;  // not set for a mode of fixed extents
  POINT windowOrg, viewportOrg;
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

const MappingCase kMappingCases[] = {
    // 100 units are 300 pixels wide and 200 high.
    {"Anisotropic", MM_ANISOTROPIC, {100, 100}, {300, 200}, {10, 20}, {3, 4}},
    // y grows downwards, unlike in the extents the mode starts with.
    {"Isotropic", MM_ISOTROPIC, {100, 100}, {300, 200}, {-10, 0}, {50, 60}},
    {"IsotropicUpwards", MM_ISOTROPIC, {200, 100}, {300, -400}, {0, 0}, {0, 47}},
    {"LowMetric", MM_LOMETRIC, {}, {}, {1, 2}, {30, 40}},
};

// The caller's mapping, and where the logical point (100, 100) lands on the
// device.
std::string MappingOf(HDC dc) {
  POINT corner = {100, 100};
  LPtoDP(dc, &corner, 1);
  return DescribeMapping(CaptureState(dc)) + ", (100, 100) at " + std::to_string(corner.x) + "," +
         std::to_string(corner.y);
}

class MappingCases : public UtilTest, public testing::WithParamInterface<MappingCase> {};

// Texts are drawn in MM_TEXT; switching modes resets the extents, so the
// caller's mapping must come back whole, not only its mode, or the
// application's next drawing lands elsewhere.
TEST_P(MappingCases, TextsLeaveTheCallersMappingWhole) {
  const MappingCase& c = GetParam();
  const struct {
    const char* name;
    std::function<void(HDC)> call;
  } calls[] = {
      {"Text_disp", [](HDC dc) { Text_disp(dc, 3, 4, "Text", kRed); }},
      {"Disp_int", [](HDC dc) { Disp_int(dc, 3, 4, -42, 0, kRed); }},
      {"Disp_real", [](HDC dc) { Disp_real(dc, 3, 4, 2.5, 6, 2, kRed); }},
      {"VornUtil_Paint of nothing", [](HDC dc) { VornUtil_Paint(dc); }},
      {"VornUtil_Paint of each kind",
       [](HDC dc) {
         AddFigureOfEachKind(kRed);
         VornUtil_Paint(dc);
         VornUtil_DrawClear();
       }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    Canvas canvas(64, 48);
    const HDC dc = canvas.dc();
    SetMapMode(dc, c.mode);
    if (c.mode == MM_ANISOTROPIC || c.mode == MM_ISOTROPIC) {
      SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
      SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
    }
    SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
    SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
    const std::string before = MappingOf(dc);
    call.call(dc);
    EXPECT_EQ(MappingOf(dc), before);
  }
}

INSTANTIATE_TEST_SUITE_P(TextDisplay, MappingCases, testing::ValuesIn(kMappingCases),
                         [](const testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

TEST_F(TextDisplay, NullTextDrawsNothing) {
  Canvas canvas(20, 20);
  const DcState before = CaptureState(canvas.dc());
  Text_disp(canvas.dc(), 0, 0, nullptr, kRed);
  EXPECT_EQ(canvas.Painted(), 0);
  EXPECT_TRUE(CaptureState(canvas.dc()) == before);
}

}  // namespace
