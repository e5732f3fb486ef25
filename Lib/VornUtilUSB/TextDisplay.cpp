// Texts and numbers drawn at once on the caller's device context.
#include <climits>
#include <cstdio>
#include <cstring>

#include "UtilInternal.h"

namespace vornutil {
namespace {

// The longest field Disp_real draws; what the rule below puts beyond it is cut.
constexpr int kRealFieldMax = 23;

// Disp_real's field: the "%lf" text of the value placed so that its point
// stands at column width - decimals - 1, cut at the field width, and filled
// with '0' where more than six decimals are asked for.
void FormatRealField(double value, int width, int decimals, char (&field)[kRealFieldMax + 1]) {
  if (value > 0) value += 1e-9;
  if (value < 0) value -= 1e-9;
  char number[512];  // the "%lf" text of any double fits
  const int64_t len = std::snprintf(number, sizeof number, "%lf", value);
  const char* point = std::strchr(number, '.');
  const int64_t e = point != nullptr ? point - number : len - 1;
  const int64_t pad = static_cast<int64_t>(width) - e - decimals - 1;
  int out = 0;
  auto put = [&](char c) {
    if (out < kRealFieldMax) field[out++] = c;
  };
  int64_t j = 0;
  if (pad > 0) {
    for (int64_t i = 0; i < pad && out < kRealFieldMax; ++i) put(' ');
    j = pad;
  }
  for (int64_t i = 0; i < len && j < width; ++i, ++j) put(number[i]);
  for (int64_t zeros = width - pad - len; zeros > 0 && out < kRealFieldMax; --zeros) put('0');
  field[out] = '\0';
}

}  // namespace
}  // namespace vornutil

using namespace vornutil;

extern "C" void Text_disp(HDC dc, int x, int y, const char* text, COLORREF colour) {
  if (!Initialised() || dc == nullptr || text == nullptr) return;
  TextMappingScope mapping(dc);
  BkModeScope bk(dc, TRANSPARENT);
  // Alignment, character extra and colour stay as set here.
  SetTextAlign(dc, TA_LEFT);
  SetTextCharacterExtra(dc, 0);
  SetTextColor(dc, colour);
  const size_t length = std::strlen(text);
  TextOutA(dc, MapImmediateX(x), MapImmediateY(y), text, length > INT_MAX ? INT_MAX : static_cast<int>(length));
}

extern "C" void Disp_int(HDC dc, int x, int y, int value, int, COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Text_disp(dc, x, y, text, colour);
}

extern "C" void Disp_real(HDC dc, int x, int y, double value, int width, int decimals, COLORREF colour) {
  char field[kRealFieldMax + 1];
  FormatRealField(value, width, decimals, field);
  Text_disp(dc, x, y, field, colour);
}
