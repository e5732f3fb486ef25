// Table rules, white-balance windows and gains, and the instruction-set choice.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Conversions/Kernels/ConvKernels.h"

namespace conv {

namespace {

Isa g_isaCap = Isa::Avx2;

// Positions (row parity, column parity) of the four sites for each phase.
struct SitePos {
  int y, x;
};
constexpr SitePos kSitePos[4][kSiteCount] = {
    // R       Gr      Gb      B
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},  // 7 RGGB
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},  // 8 GRBG
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}},  // 9 BGGR
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},  // 10 GBRG
};

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// ---- Instruction sets ------------------------------------------------------

Isa DetectedIsa() {
  static const Isa detected = [] {
    __builtin_cpu_init();
    // The check covers the system's saving of the AVX registers (XGETBV) too.
    return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Sse2;
  }();
  return detected;
}

Isa ActiveIsa() { return std::min(g_isaCap, DetectedIsa()); }

void LimitIsa(Isa cap) { g_isaCap = cap; }

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::Scalar:
      return "scalar";
    case Isa::Sse2:
      return "sse2";
    case Isa::Avx2:
      return "avx2";
  }
  return "?";
}

// ---- Tables ------------------------------------------------------------------

int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT_MAX;
  if (v <= -2147483649.0) return INT_MIN;
  return static_cast<int>(v);
}

void BuildGammaTable(double gamma, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    double v = std::pow(i / 255.0, gamma) * 255.0;
    int entry;
    if (std::isnan(v) || v < 0.0)
      entry = 0;
    else if (v > 255.0)
      entry = 255;
    else
      entry = static_cast<int>(v);
    table[i] = static_cast<uint8_t>(entry);
  }
}

void BuildYuvTable(int index, double coefficient, int table[256]) {
  const int offset = IsChromaTable(index) ? 128 : 0;
  for (int j = 0; j < 256; ++j) table[j] = TruncToInt((j - offset) * coefficient);
}

void BuildYNormalizeTable(int table[256]) {
  for (int j = 0; j < 256; ++j) table[j] = TruncToInt(j * 1.07143);
}

const double kRgbToYuvFactors[kRgbToYuvTableCount] = {0.299, 0.587, 0.114, -0.169, -0.3316, 0.5, -0.4186, -0.0813};

void BuildRgbToYuvTables(int tables[kRgbToYuvTableCount][256]) {
  for (int t = 0; t < kRgbToYuvTableCount; ++t)
    for (int j = 0; j < 256; ++j) tables[t][j] = TruncToInt(j * kRgbToYuvFactors[t]);
}

namespace {

// Finds k and shift with (n * k) >> shift == mag[n] for every n in 0..nMax.
bool FitMagnitudes(const int mag[256], int nMax, YuvLinearTerm* term) {
  if (mag[0] != 0) return false;
  for (int shift = 0; shift <= 24; ++shift) {
    int64_t lo = 0, hi = (int64_t{1} << 22) - 1;
    for (int n = 1; n <= nMax && lo <= hi; ++n) {
      const int64_t a = static_cast<int64_t>(mag[n]) << shift;
      const int64_t b = (static_cast<int64_t>(mag[n] + 1) << shift) - 1;
      lo = std::max(lo, (a + n - 1) / n);
      hi = std::min(hi, b / n);
    }
    if (lo <= hi) {
      term->k = static_cast<int32_t>(lo);
      term->shift = shift;
      return true;
    }
  }
  return false;
}

int LinearEntry(const YuvLinearTerm& term, bool chroma, int j) {
  const int x = chroma ? j - 128 : j;
  const int n = std::abs(x);
  const int mag = static_cast<int>((static_cast<int64_t>(n) * term.k) >> term.shift);
  const bool negate = chroma ? ((x < 0) != (term.neg != 0)) : term.neg != 0;
  return negate ? -mag : mag;
}

bool FitTable(const int table[256], bool chroma, YuvLinearTerm* term) {
  int mag[256] = {};
  bool neg = false;
  for (int j = 0; j < 256; ++j) {
    if (table[j] < -32767 || table[j] > 32767) return false;
    const int x = chroma ? j - 128 : j;
    if (table[j] != 0 && ((table[j] < 0) != (x < 0))) neg = true;
  }
  for (int j = 0; j < 256; ++j) mag[std::abs(chroma ? j - 128 : j)] = std::abs(table[j]);
  term->neg = neg ? 1 : 0;
  if (!FitMagnitudes(mag, chroma ? 128 : 255, term)) return false;
  for (int j = 0; j < 256; ++j)
    if (LinearEntry(*term, chroma, j) != table[j]) return false;
  return true;
}

int MaxAbs(const int table[256]) {
  int64_t m = 0;
  for (int j = 0; j < 256; ++j) m = std::max<int64_t>(m, std::llabs(table[j]));
  return static_cast<int>(std::min<int64_t>(m, INT_MAX));
}

}  // namespace

YuvPlan MakeYuvPlan(const int tables[kYuvTableCount][256]) {
  YuvPlan plan{};
  plan.linear = true;
  for (int t = 0; t < kYuvTableCount && plan.linear; ++t)
    plan.linear = FitTable(tables[t], IsChromaTable(t), &plan.term[t]);
  // Each channel's three terms are summed in 16-bit lanes.
  for (int c = 0; c < 3 && plan.linear; ++c) {
    const int64_t bound = int64_t{MaxAbs(tables[3 * c])} + MaxAbs(tables[3 * c + 1]) + MaxAbs(tables[3 * c + 2]);
    if (bound > 32767) plan.linear = false;
  }
  return plan;
}

// ---- White balance -------------------------------------------------------------

void ComputeWhiteBalanceWindows(int width, int height, Window windows[kWindowCount]) {
  const int64_t w = width, h = height;
  const int64_t w10 = w / 10, h10 = h / 10, w5 = w / 5, h5 = h / 5;
  const int64_t raw[kWindowCount][4] = {
      {w / 2 - w10, h / 2 - h10, w / 2 + w10 - 1, h / 2 + h10 - 1},
      {50, 50, w5 + 49, h5 + 49},
      {w - w5 - 50, 50, w - 51, h5 + 49},
      {50, h - h5 - 50, w5 + 49, h - 51},
      {w - w5 - 50, h - h5 - 50, w - 51, h - 51},
  };
  for (int i = 0; i < kWindowCount; ++i) {
    int64_t x0 = raw[i][0], y0 = raw[i][1], x1 = raw[i][2], y1 = raw[i][3];
    if (x0 % 2 != 0) ++x0;
    if (y0 % 2 != 0) ++y0;
    if ((x1 - x0 + 1) % 2 != 0) ++x1;
    if ((y1 - y0 + 1) % 2 != 0) ++y1;
    windows[i] = {ClampToInt(x0), ClampToInt(y0), ClampToInt(x1), ClampToInt(y1)};
  }
}

int BayerPhaseOfMode(int inputMode) { return inputMode >= 7 && inputMode <= 10 ? inputMode - 7 : -1; }

void ComputeWhiteBalanceGains(const uint8_t* in, int width, int height, int phase, const Window windows[kWindowCount],
                              float gains[kSiteCount]) {
  float sum[kSiteCount] = {0.0f, 0.0f, 0.0f, 0.0f};
  const SitePos* pos = kSitePos[phase];
  for (int wi = 0; wi < kWindowCount; ++wi) {
    const Window& win = windows[wi];
    if (!(win.y0 < win.y1 && win.x0 < win.x1)) continue;
    const int64_t pairs = (int64_t{win.y1} - win.y0 - 1) / 2 + 1;
    const int64_t cols = 2 * ((int64_t{win.x1} - win.x0 - 1) / 2 + 1);
    // Only blocks wholly inside the frame count; clipping the loops keeps the
    // order in which the remaining blocks are added.
    const int64_t pFirst = win.y0 >= 0 ? 0 : (-int64_t{win.y0} + 1) / 2;
    const int64_t pEnd = std::min(pairs, height - 1 - int64_t{win.y0} > 0 ? (height - 2 - int64_t{win.y0}) / 2 + 1 : 0);
    const int64_t cFirst = std::max<int64_t>(0, -int64_t{win.x0});
    const int64_t cEnd = std::min(cols, int64_t{width} - 1 - win.x0);
    for (int64_t p = pFirst; p < pEnd; ++p) {
      const int y = static_cast<int>(win.y0 + 2 * p);
      const uint8_t* rows[2] = {in + static_cast<ptrdiff_t>(y) * width, in + static_cast<ptrdiff_t>(y + 1) * width};
      for (int64_t i = cFirst; i < cEnd; ++i) {
        const int c = static_cast<int>(win.x0 + i);
        for (int s = 0; s < kSiteCount; ++s) {
          const int dy = (pos[s].y - y) & 1, dx = (pos[s].x - c) & 1;
          sum[s] += static_cast<float>(rows[dy][c + dx]);
        }
      }
    }
  }
  int top = sum[kSiteGr] > sum[kSiteGb] ? kSiteGr : kSiteGb;
  if (!(sum[top] > sum[kSiteR])) top = kSiteR;
  if (!(sum[top] > sum[kSiteB])) top = kSiteB;
  const float m = sum[top];
  for (int s = 0; s < kSiteCount; ++s) gains[s] = s == top ? 1.0f : m / sum[s];
}

void BuildChannelTable(const uint8_t gamma[256], float gain, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    const float p = static_cast<float>(i) * gain;
    if (std::isnan(p) || p < 0.0f)
      table[i] = gamma[0];
    else if (static_cast<double>(p) > 255.0)
      table[i] = gamma[255];
    else
      table[i] = gamma[static_cast<int>(p)];
  }
}

}  // namespace conv
