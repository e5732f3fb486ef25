// The display ratio, the rounding rule of every mapped coordinate, and the
// conversions between image and display coordinates.
#include <climits>
#include <cmath>

#include "UtilInternal.h"

namespace vornutil {

// The ratio starts at 1.0 x 1.0, but the flag below stays 0 until ResetDisplayRatio runs from
// VornUtil_Init.
DisplayRatio g_ratio = {1.0, 1.0};
// While 0, the immediate mapping goes through Dtoi45 even at the 1.0 ratio. For any sum that a
// double holds exactly, this gives the same int as clamping.
int g_ratioOneToOne = 0;

void ResetDisplayRatio() {
  g_ratio = {1.0, 1.0};
  // Set directly because the ratio just stored is exactly 1.0 x 1.0, the same test Vset_disp_ratio
  // makes.
  g_ratioOneToOne = 1;
}

// Saturates instead of wrapping: 3000000000 gives INT_MAX and -3000000000 gives INT_MIN.
int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// At 1:1 the 64-bit sum is only clamped. Otherwise, 7 at ratio 0.5 is 3.5, which Dtoi45 rounds to
// 4.
int MapImmediateX(int64_t v) { return g_ratioOneToOne ? ClampToInt(v) : Dtoi45(static_cast<double>(v) * g_ratio.x); }
int MapImmediateY(int64_t v) { return g_ratioOneToOne ? ClampToInt(v) : Dtoi45(static_cast<double>(v) * g_ratio.y); }

namespace {

// At 1:1 every conversion would give back its input, so the public conversions skip the work then,
// and also before VornUtil_Init.
bool Converting() { return Initialised() && !g_ratioOneToOne; }

// Guards the divisions of display-to-image conversion; image-to-display multiplies and needs no
// guard.
bool ZeroRatio() { return g_ratio.x == 0.0 || g_ratio.y == 0.0; }

void ToDisplay(int* x, int* y) {
  if (x != nullptr) *x = MapX(*x);
  if (y != nullptr) *y = MapY(*y);
}

// Display to image; a zero ratio writes every value back unchanged.
void ToImage(int* x, int* y) {
  if (ZeroRatio()) return;
  // Rounds as the painter does: 5 at ratio 2.0 is 2.5, giving 3, and -5 gives -2.5, giving -2.
  if (x != nullptr) *x = Dtoi45(*x / g_ratio.x);
  if (y != nullptr) *y = Dtoi45(*y / g_ratio.y);
}

}  // namespace
}  // namespace vornutil

using namespace vornutil;

extern "C" int Dtoi45(double value) {
  double whole = 0.0;
  // modf gives a whole part and a fraction of the same sign as value, so -2.5 splits into -2 and
  // -0.5.
  const double fraction = std::modf(value, &whole);
  double rounded = whole;
  if (fraction >= 0.5) {
    rounded = whole + 1.0;
  } else if (fraction < -0.5) {
    rounded = whole - 1.0;
  }
  // Outside the int range (infinities included) the result saturates;
  // not-a-number gives 0.
  if (std::isnan(value)) return 0;
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

extern "C" void Vset_disp_ratio(double rx, double ry, double* oldRx, double* oldRy) {
  if (!Initialised()) return;
  if (oldRx != nullptr) *oldRx = g_ratio.x;
  if (oldRy != nullptr) *oldRy = g_ratio.y;
  g_ratio = {rx, ry};
  // Only exact equality sets the flag; a ratio of 1.0000001 keeps every conversion running.
  g_ratioOneToOne = rx == 1.0 && ry == 1.0 ? 1 : 0;
}

extern "C" void Vget_img_pos_double(double* x, double* y) {
  if (!Converting() || ZeroRatio()) return;
  if (x != nullptr) *x /= g_ratio.x;
  if (y != nullptr) *y /= g_ratio.y;
}

extern "C" void Vget_disp_pos_double(double* x, double* y) {
  if (!Converting()) return;
  if (x != nullptr) *x *= g_ratio.x;
  if (y != nullptr) *y *= g_ratio.y;
}

extern "C" void Vget_img_pos_int(int* x, int* y) {
  if (Converting()) ToImage(x, y);
}

extern "C" void Vget_disp_pos_int(int* x, int* y) {
  if (Converting()) ToDisplay(x, y);
}

extern "C" void Vget_img_pos_rect(RECT* rect) {
  if (!Converting() || rect == nullptr) return;
  // RECT members are LONG, not int, so the corners are copied into ints for ToImage. Corners are
  // not reordered, so a negative ratio can leave left above right.
  int corners[4] = {rect->left, rect->top, rect->right, rect->bottom};
  ToImage(&corners[0], &corners[1]);
  ToImage(&corners[2], &corners[3]);
  *rect = {corners[0], corners[1], corners[2], corners[3]};
}

extern "C" void Vget_disp_pos_rect(RECT* rect) {
  if (!Converting() || rect == nullptr) return;
  int corners[4] = {rect->left, rect->top, rect->right, rect->bottom};
  ToDisplay(&corners[0], &corners[1]);
  ToDisplay(&corners[2], &corners[3]);
  *rect = {corners[0], corners[1], corners[2], corners[3]};
}
