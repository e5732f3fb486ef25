// What the plain and the AVX2 kernels share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorndib::kernels {

// The luminance as an integer quotient: with N = 587 green + 299 red +
// 114 blue, the double formula gives N / 1000 rounded down, except where N is
// a multiple of 1000 and the double sum falls just below it. For a given green
// and red at most one blue makes N such a multiple, so one correction bit per
// (green, red) pair is enough: Luminance = (N - Correction(green, red)) / 1000.
// The table has 3 spare bytes so that 32-bit loads at any index stay inside.
const uint8_t* LuminanceCorrections();
inline unsigned LuminanceByTable(const uint8_t* corrections, unsigned blue, unsigned green, unsigned red) {
  return (587 * green + 299 * red + 114 * blue - corrections[(green << 8) | red]) / 1000;
}

void LuminanceRowAvx2(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t n);
void GrayToColorRowAvx2(const uint8_t* src, uint8_t* dst, size_t dstStep, size_t n);
// Same steps of 1, 3 or 4 bytes on both sides, min(step, 3) channels.
void HalveRowAvx2(const uint8_t* a, const uint8_t* b, size_t step, uint8_t* dst, size_t n);
// First index in [from, to) whose byte equals v (equal) or differs from it (!equal).
size_t FindByteAvx2(const uint8_t* row, size_t from, size_t to, uint8_t v, bool equal);

}  // namespace vorndib::kernels
