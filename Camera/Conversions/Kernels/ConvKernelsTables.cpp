// Table rules, white-balance windows and gains, and the instruction-set choice.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>

#include "Conversions/Kernels/ConvKernels.h"

namespace conv {

namespace {

Isa g_isaCap = kTopIsa;
// The level of the last DispatchIsa, -1 for none. Conversions may run on several
// threads at once, hence the atomic.
std::atomic<int> g_usedIsa{-1};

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

namespace {

Isa DetectIsa() {
  __builtin_cpu_init();
  // The checks cover the system's saving of the AVX and AVX-512 registers
  // (XGETBV) too.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
    return Isa::Avx512;
  return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Sse2;
}

// Detected once as the library is loaded: a function-local static would take
// the runtime's thread support, and with it a TLS slot, on every load.
const Isa g_detectedIsa = DetectIsa();

}  // namespace

Isa DetectedIsa() { return g_detectedIsa; }

Isa ActiveIsa() { return std::min(g_isaCap, DetectedIsa()); }

void LimitIsa(Isa cap) { g_isaCap = cap; }

Isa DispatchIsa() {
  const Isa isa = ActiveIsa();
  // Written only when it changes, so that conversions on several threads do not
  // share a cache line that each of them writes.
  if (g_usedIsa.load(std::memory_order_relaxed) != static_cast<int>(isa))
    g_usedIsa.store(static_cast<int>(isa), std::memory_order_relaxed);
  return isa;
}

int UsedIsa() { return g_usedIsa.load(std::memory_order_relaxed); }

void ForgetUsedIsa() { g_usedIsa.store(-1, std::memory_order_relaxed); }

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::Scalar:
      return "scalar";
    case Isa::Sse2:
      return "sse2";
    case Isa::Avx2:
      return "avx2";
    case Isa::Avx512:
      return "avx512";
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

// The smallest k up to kMax with (n * k) >> shift == mag[n] for every n in
// 1..nMax, or -1.
int64_t FitFactor(const int mag[256], int nMax, int shift, int64_t kMax) {
  int64_t lo = 0, hi = kMax;
  for (int n = 1; n <= nMax && lo <= hi; ++n) {
    const int64_t a = static_cast<int64_t>(mag[n]) << shift;
    const int64_t b = (static_cast<int64_t>(mag[n] + 1) << shift) - 1;
    lo = std::max(lo, (a + n - 1) / n);
    hi = std::min(hi, b / n);
  }
  return lo <= hi ? lo : -1;
}

// Finds k and shift with (n * k) >> shift == mag[n] for every n in 0..nMax.
bool FitMagnitudes(const int mag[256], int nMax, YuvLinearTerm* term) {
  if (mag[0] != 0) return false;
  for (int shift = 0; shift <= 24; ++shift) {
    const int64_t k = FitFactor(mag, nMax, shift, (int64_t{1} << 22) - 1);
    if (k >= 0) {
      term->k = static_cast<int32_t>(k);
      term->shift = shift;
      return true;
    }
  }
  return false;
}

// Finds word and pre with ((n << pre) * word) >> 16 == mag[n] for every n in
// 0..nMax (n << pre stays within 16 bits): the most precise pre first.
bool FitWord(const int mag[256], int nMax, YuvLinearTerm* term) {
  if (mag[0] != 0) return false;
  for (int pre = 0; pre <= 8; ++pre) {
    const int64_t word = FitFactor(mag, nMax, 16 - pre, 0xFFFF);
    if (word >= 0) {
      term->word = static_cast<int32_t>(word);
      term->pre = pre;
      return true;
    }
  }
  return false;
}

int SignedEntry(int mag, const YuvLinearTerm& term, bool chroma, int x) {
  const bool negate = chroma ? ((x < 0) != (term.neg != 0)) : term.neg != 0;
  return negate ? -mag : mag;
}

int LinearEntry(const YuvLinearTerm& term, bool chroma, int j) {
  const int x = chroma ? j - 128 : j;
  const int64_t n = std::abs(x);
  return SignedEntry(static_cast<int>((n * term.k) >> term.shift), term, chroma, x);
}

int WordEntry(const YuvLinearTerm& term, bool chroma, int j) {
  const int x = chroma ? j - 128 : j;
  const int64_t n = std::abs(x);
  return SignedEntry(static_cast<int>(((n << term.pre) * term.word) >> 16), term, chroma, x);
}

// Fits both forms; returns whether the first reproduces the table and sets
// *word to whether the second does too.
bool FitTable(const int table[256], bool chroma, YuvLinearTerm* term, bool* word) {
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
  *word = FitWord(mag, chroma ? 128 : 255, term);
  for (int j = 0; j < 256 && *word; ++j) *word = WordEntry(*term, chroma, j) == table[j];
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
  plan.words = true;
  for (int t = 0; t < kYuvTableCount && plan.linear; ++t) {
    bool word = false;
    plan.linear = FitTable(tables[t], IsChromaTable(t), &plan.term[t], &word);
    plan.words = plan.words && word;
  }
  // Each channel's three terms are summed in 16-bit lanes.
  for (int c = 0; c < 3 && plan.linear; ++c) {
    const int64_t bound = int64_t{MaxAbs(tables[3 * c])} + MaxAbs(tables[3 * c + 1]) + MaxAbs(tables[3 * c + 2]);
    if (bound > 32767) plan.linear = false;
  }
  plan.words = plan.words && plan.linear;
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

namespace {

// Single-precision sums of whole numbers are exact up to 2^24.
constexpr uint32_t kExactFloatSum = 1u << 24;

// Sums of the samples at even and at odd columns among row[lo .. hi].
void ParitySums(const uint8_t* row, int64_t lo, int64_t hi, uint32_t sums[2]) {
  sums[0] = sums[1] = 0;
  int64_t q = lo;
  if (q <= hi && (q & 1) != 0) sums[1] += row[q++];
  const __m128i lowBytes = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
  __m128i even = zero, odd = zero;
  for (; q + 16 <= hi + 1; q += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + q));
    even = _mm_add_epi64(even, _mm_sad_epu8(_mm_and_si128(v, lowBytes), zero));
    odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_srli_epi16(v, 8), zero));
  }
  sums[0] += static_cast<uint32_t>(_mm_cvtsi128_si32(even) + _mm_cvtsi128_si32(_mm_srli_si128(even, 8)));
  sums[1] += static_cast<uint32_t>(_mm_cvtsi128_si32(odd) + _mm_cvtsi128_si32(_mm_srli_si128(odd, 8)));
  for (; q <= hi; ++q) sums[q & 1] += row[q];
}

}  // namespace

// Each site's sum is the single-precision sum of its samples added one at a
// time in the order of the windows, row pairs and blocks. While it stays at or
// below 2^24 every step is exact, so the samples of a row pair are added as one
// whole number when the total stays there; from the first row pair that would
// pass it on, the site's samples are added one at a time, as the order asks.
void ComputeWhiteBalanceGains(const uint8_t* in, int width, int height, int phase, const Window windows[kWindowCount],
                              float gains[kSiteCount]) {
  uint32_t exact[kSiteCount] = {0, 0, 0, 0};
  float sum[kSiteCount] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool oneByOne[kSiteCount] = {false, false, false, false};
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
    if (cFirst >= cEnd) continue;
    // Blocks at columns first .. last; block c reads columns c and c + 1.
    const int64_t first = win.x0 + cFirst, last = win.x0 + cEnd - 1;
    for (int64_t p = pFirst; p < pEnd; ++p) {
      const int y = static_cast<int>(win.y0 + 2 * p);
      const uint8_t* rows[2] = {in + static_cast<ptrdiff_t>(y) * width, in + static_cast<ptrdiff_t>(y + 1) * width};
      // A sample between the first and the last block's right column is read
      // by two blocks, the two end columns by one.
      uint32_t inner[2][2];
      ParitySums(rows[0], first + 1, last, inner[0]);
      ParitySums(rows[1], first + 1, last, inner[1]);
      bool anyOneByOne = false;
      for (int s = 0; s < kSiteCount; ++s) {
        if (!oneByOne[s]) {
          const int dy = (pos[s].y - y) & 1, px = pos[s].x;
          const uint8_t* row = rows[dy];
          const uint32_t total =
              2 * inner[dy][px] + ((first & 1) == px ? row[first] : 0u) + (((last + 1) & 1) == px ? row[last + 1] : 0u);
          if (exact[s] + total <= kExactFloatSum) {
            exact[s] += total;
            continue;
          }
          oneByOne[s] = true;
          sum[s] = static_cast<float>(exact[s]);
        }
        anyOneByOne = true;
      }
      if (!anyOneByOne) continue;
      // The four sums side by side; those still exact keep their whole numbers.
      float f[kSiteCount] = {sum[0], sum[1], sum[2], sum[3]};
      const uint8_t* siteRow[kSiteCount];
      for (int s = 0; s < kSiteCount; ++s) siteRow[s] = rows[(pos[s].y - y) & 1];
      const auto add = [&](int64_t c) {
        for (int s = 0; s < kSiteCount; ++s) f[s] += static_cast<float>(siteRow[s][c + ((pos[s].x - c) & 1)]);
      };
      int64_t c = first;
      if ((c & 1) != 0) add(c++);
      // Blocks in pairs from an even column: a site at even columns reads
      // columns c and c + 2, one at odd columns reads c + 1 twice.
      for (; c + 1 <= last; c += 2)
        for (int s = 0; s < kSiteCount; ++s) {
          f[s] += static_cast<float>(siteRow[s][c + pos[s].x]);
          f[s] += static_cast<float>(siteRow[s][c + 2 - pos[s].x]);
        }
      if (c <= last) add(c);
      for (int s = 0; s < kSiteCount; ++s)
        if (oneByOne[s]) sum[s] = f[s];
    }
  }
  for (int s = 0; s < kSiteCount; ++s)
    if (!oneByOne[s]) sum[s] = static_cast<float>(exact[s]);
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
