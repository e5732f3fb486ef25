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

TEST_F(TextDisplay, NullTextDrawsNothing) {
  Canvas canvas(20, 20);
  const DcState before = CaptureState(canvas.dc());
  Text_disp(canvas.dc(), 0, 0, nullptr, kRed);
  EXPECT_EQ(canvas.Painted(), 0);
  EXPECT_TRUE(CaptureState(canvas.dc()) == before);
}

}  // namespace
