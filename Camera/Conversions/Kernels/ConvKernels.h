// Pixel conversion kernels and the rules of their tables.
//
// Plain C++ with SSE2/AVX2 intrinsics and no Windows headers: the camera
// library calls these through its conversion exports, and the native benchmark
// compiles the same files for Linux.
#pragma once

#include <cstddef>
#include <cstdint>

namespace conv {

// ---- Instruction sets ------------------------------------------------------

// Kernel level: the plain per-pixel loops, SSE2 (every x86-64), AVX2 (chosen at
// run time when the processor and the system support it), AVX-512 with byte
// permutes (F, BW and VBMI: Ice Lake, Zen 4 and later), which looks up the
// Bayer channel tables and converts YUV 64 samples at a time and runs
// everything else as AVX2.
enum class Isa { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };
constexpr Isa kTopIsa = Isa::Avx512;

// Best level the processor offers.
Isa DetectedIsa();
// Level the kernels use: the detected one, lowered by LimitIsa.
Isa ActiveIsa();
// Caps the level (tests and benchmarks compare the levels); a cap above what
// the processor offers is lowered to it.
void LimitIsa(Isa cap);
const char* IsaName(Isa isa);
// ActiveIsa, for a kernel about to choose its code by it: the level is kept
// for UsedIsa.
Isa DispatchIsa();
// Level that the last kernel took from DispatchIsa, as an int, or -1 when none
// has since ForgetUsedIsa. The tests of the levels check with it that a capped
// level is the one that runs.
int UsedIsa();
void ForgetUsedIsa();

// ---- Tables ------------------------------------------------------------------

// Double to int, truncated toward zero; NaN gives 0 and values beyond the int
// range give INT_MIN or INT_MAX instead of undefined behaviour.
int TruncToInt(double v);

// entry i = pow(i / 255, gamma) * 255 truncated and limited to 0..255; NaN gives 0.
void BuildGammaTable(double gamma, uint8_t table[256]);

// Order of the nine YUV-to-RGB tables and of their coefficients.
enum YuvTableIndex { kRY, kRU, kRV, kGY, kGU, kGV, kBY, kBU, kBV, kYuvTableCount };

// Y tables: entry j = trunc(j * c); chroma tables: entry j = trunc((j - 128) * c).
void BuildYuvTable(int index, double coefficient, int table[256]);
inline bool IsChromaTable(int index) { return index != kRY && index != kGY && index != kBY; }

// entry j = trunc(j * 1.07143).
void BuildYNormalizeTable(int table[256]);

// The eight RGB-to-YUV product tables, entry j = trunc(j * factor).
// Factors 0.299, 0.587, 0.114, -0.169, -0.3316, 0.5, -0.4186, -0.0813; the 0.5 table serves U from B and V from R.
enum RgbToYuvIndex { kYR, kYG, kYB, kUR, kUG, kHalf, kVG, kVB, kRgbToYuvTableCount };
extern const double kRgbToYuvFactors[kRgbToYuvTableCount];
void BuildRgbToYuvTables(int tables[kRgbToYuvTableCount][256]);

// How the vector kernels evaluate the nine YUV tables without looking them up:
// every entry equals sign * ((n * k) >> shift), n being j for the Y tables and
// |j - 128| for the chroma tables. Made from the tables themselves and used only
// when it reproduces all 9 x 256 entries and the sums stay within 16 bits;
// otherwise the kernels look the entries up. Most tables also fit the form
// ((n << pre) * word) >> 16 with a 16-bit word, one high-half multiply of
// 16-bit lanes, which the AVX2 and AVX-512 loops use when every table fits it.
struct YuvLinearTerm {
  int32_t k;      // 0 .. 2^22 - 1
  int32_t shift;  // 0 .. 31
  int32_t neg;    // 1: the entry is negated for n taken from a non-negative j - 128 (or for every j of a Y table)
  int32_t word;   // 0 .. 65535, with pre
  int32_t pre;    // 0 .. 8
};
struct YuvPlan {
  bool linear;  // the terms below reproduce every table and the vector kernels may use them
  bool words;   // linear, and every term's word and pre reproduce its table too
  YuvLinearTerm term[kYuvTableCount];
};
YuvPlan MakeYuvPlan(const int tables[kYuvTableCount][256]);

// The tables a YUV conversion reads.
struct YuvContext {
  const int (*tables)[256];    // the nine YUV-to-RGB tables
  const YuvPlan* plan;         // made from those tables
  int yNormalize;              // offset added to Y
  const int* yNormalizeTable;  // the Y stretch of YuvToYuv
  const int (*rgbToYuv)[256];  // the eight RGB-to-YUV tables
};

// ---- White balance and Bayer channel tables ----------------------------------

struct Window {
  int x0, y0, x1, y1;  // inclusive sample coordinates
};
constexpr int kWindowCount = 5;  // centre, top-left, top-right, bottom-left, bottom-right

void ComputeWhiteBalanceWindows(int width, int height, Window windows[kWindowCount]);

// Sites of a Bayer mosaic, also the order of the channel tables.
enum Site { kSiteR, kSiteGr, kSiteGb, kSiteB, kSiteCount };

// Bayer phase of an input mode 7-10 (RGGB, GRBG, BGGR, GBRG); -1 for other modes.
int BayerPhaseOfMode(int inputMode);

// Gains of the automatic white balance: the window sums in single precision,
// the largest sum's site gets 1.0 and every other site M / its sum. Blocks that
// do not lie wholly inside the width x height frame are skipped.
void ComputeWhiteBalanceGains(const uint8_t* in, int width, int height, int phase, const Window windows[kWindowCount],
                              float gains[kSiteCount]);

// entry i = gamma[trunc(i * gain)], gamma[255] beyond 255 or for infinity, gamma[0] for NaN.
void BuildChannelTable(const uint8_t gamma[256], float gain, uint8_t table[256]);

// ---- Kernels -------------------------------------------------------------------
// Output rows are packed (3 * width or width bytes) in the frame's row order. The
// kernels read only the width x height frame (rows of `pitch` bytes for YUV).

// Three bytes B, G, R per pixel from the 2 x 2 block at each sample; the last
// column and the last row copy their neighbours. Needs width >= 2, height >= 2.
void BayerToRgb(const uint8_t* in, uint8_t* out, int width, int height, int phase,
                const uint8_t tables[kSiteCount][256]);
// One byte per pixel: the R site of each 2 x 2 block through `rTable`.
void BayerToGray(const uint8_t* in, uint8_t* out, int width, int height, int phase, const uint8_t rTable[256]);

// Modes 0-6 into R, G, B (bgr false) or B, G, R (bgr true); other modes do nothing.
void YuvToRgb(const uint8_t* in, ptrdiff_t pitch, uint8_t* out, int width, int height, int mode, bool bgr,
              const YuvContext& ctx);
// Modes 0-6 into Y, U, V per pixel, and R, G, B into rgbOut when it is not null.
void YuvToYuv(const uint8_t* in, ptrdiff_t pitch, uint8_t* yuvOut, uint8_t* rgbOut, int width, int height, int mode,
              const YuvContext& ctx);

}  // namespace conv
