// The plain level of the row kernels, the luminance correction table and the
// choice of level.
#include "PixelKernels.h"

#include <atomic>

#include "KernelsInternal.h"

namespace vorndib::kernels {

namespace {

std::atomic<int> g_isaCap{static_cast<int>(Isa::Avx2)};
// The level of the last UseAvx2, -1 for none.
std::atomic<int> g_usedIsa{-1};

// Runs at every row and run search, and so is kept inline: a call costs more
// than the kernel of a short run.
__attribute__((always_inline)) inline bool UseAvx2() {
  const Isa isa = ActiveIsa();
  // Written only when it changes, so that kernels on several threads do not
  // share a cache line that each of them writes.
  if (g_usedIsa.load(std::memory_order_relaxed) != static_cast<int>(isa))
    g_usedIsa.store(static_cast<int>(isa), std::memory_order_relaxed);
  return isa == Isa::Avx2;
}

struct CorrectionTable {
  uint8_t entries[65536 + 3] = {};
  CorrectionTable() {
    // The blue that makes 587 green + 299 red + 114 blue a multiple of 1000,
    // by the residue that 114 blue must have; 114 blue mod 1000 differs for
    // every blue below 500.
    int blueForResidue[1000];
    for (int& b : blueForResidue) b = -1;
    for (int b = 0; b < 256; ++b) blueForResidue[114 * b % 1000] = b;
    for (unsigned g = 0; g < 256; ++g) {
      for (unsigned r = 0; r < 256; ++r) {
        const unsigned base = 587 * g + 299 * r;
        const int b = blueForResidue[(1000 - base % 1000) % 1000];
        if (b < 0) continue;
        const unsigned exact = (base + 114 * static_cast<unsigned>(b)) / 1000;
        entries[(g << 8) | r] = static_cast<uint8_t>(exact - Luminance(static_cast<uint8_t>(b), g, r));
      }
    }
  }
};

// The level and the table are made once as the library is loaded: a
// function-local static would take the runtime's thread support, and with it
// a TLS slot, on every load.
const Isa g_detectedIsa = DetectedIsa();
const CorrectionTable g_corrections;

}  // namespace

Isa DetectedIsa() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Plain;
}

Isa ActiveIsa() {
  const int cap = g_isaCap.load(std::memory_order_relaxed);
  return static_cast<int>(g_detectedIsa) < cap ? g_detectedIsa : static_cast<Isa>(cap);
}

void LimitIsa(Isa cap) { g_isaCap.store(static_cast<int>(cap), std::memory_order_relaxed); }

int UsedIsa() { return g_usedIsa.load(std::memory_order_relaxed); }

void ForgetUsedIsa() { g_usedIsa.store(-1, std::memory_order_relaxed); }

uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint8_t>(static_cast<int>((green * 0.587 + red * 0.299) + blue * 0.114));
}

const uint8_t* LuminanceCorrections() { return g_corrections.entries; }

void LuminanceRow(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t n) {
  if (UseAvx2() && (srcStep == 3 || srcStep == 4)) return LuminanceRowAvx2(src, srcStep, dst, n);
  for (size_t x = 0; x < n; ++x, src += srcStep) dst[x] = Luminance(src[0], src[1], src[2]);
}

void GrayToColorRow(const uint8_t* src, uint8_t* dst, size_t dstStep, size_t n) {
  if (UseAvx2() && (dstStep == 3 || dstStep == 4)) return GrayToColorRowAvx2(src, dst, dstStep, n);
  for (size_t x = 0; x < n; ++x, dst += dstStep) dst[0] = dst[1] = dst[2] = src[x];
}

void HalveRow(const uint8_t* a, const uint8_t* b, size_t srcStep, uint8_t* dst, size_t dstStep, size_t channels,
              size_t n) {
  const bool vectorShape =
      srcStep == dstStep && (srcStep == 1 || srcStep == 3 || srcStep == 4) && channels == (srcStep < 3 ? srcStep : 3);
  if (UseAvx2() && vectorShape) return HalveRowAvx2(a, b, srcStep, dst, n);
  for (size_t x = 0; x < n; ++x) {
    const size_t s0 = 2 * x * srcStep, s1 = s0 + srcStep;
    for (size_t j = 0; j < channels; ++j) {
      dst[x * dstStep + j] = static_cast<uint8_t>((a[s0 + j] + a[s1 + j] + b[s0 + j] + b[s1 + j]) >> 2);
    }
  }
}

size_t FindByte(const uint8_t* row, size_t from, size_t to, uint8_t v) {
  if (UseAvx2()) return FindByteAvx2(row, from, to, v, true);
  for (size_t i = from; i < to; ++i)
    if (row[i] == v) return i;
  return to;
}

size_t FindOtherByte(const uint8_t* row, size_t from, size_t to, uint8_t v) {
  if (UseAvx2()) return FindByteAvx2(row, from, to, v, false);
  for (size_t i = from; i < to; ++i)
    if (row[i] != v) return i;
  return to;
}

}  // namespace vorndib::kernels
