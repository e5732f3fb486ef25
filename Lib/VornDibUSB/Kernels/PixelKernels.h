// Row kernels of the image library's hot pixel loops: luminance, gray to
// colour, 2 x 2 block averages and the run search of the seed fills.
//
// Plain C++ with no Windows headers. Each kernel has a plain per-pixel level,
// which is the definition, and an AVX2 level chosen at run time; the tests
// compare the levels with each other and with a reference transcription.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorndib::kernels {

enum class Isa { Plain = 0, Avx2 = 1 };

// Best level the processor and the system offer.
Isa DetectedIsa();
// Level the kernels use: the detected one, lowered by LimitIsa.
Isa ActiveIsa();
// Caps the level (tests and benchmarks compare the levels).
void LimitIsa(Isa cap);
// Level that the last kernel call chose its code by, as an int, or -1 when
// none has since ForgetUsedIsa. The tests of the levels check with it that a
// capped level is the one that runs.
int UsedIsa();
void ForgetUsedIsa();

// Gray value of a blue, green, red pixel: (green x 0.587 + red x 0.299) +
// blue x 0.114 in double precision, in that order, truncated toward zero.
uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red);

// dst[x] = Luminance of the pixel at src + x * srcStep (byte 0 blue, 1 green,
// 2 red), for srcStep 3 or 4. Reads only the n pixels.
void LuminanceRow(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t n);

// Bytes 0 to 2 of the pixel at dst + x * dstStep become src[x], for dstStep 3
// or 4; a fourth byte is left as it is.
void GrayToColorRow(const uint8_t* src, uint8_t* dst, size_t dstStep, size_t n);

// One row of a 2 x 2 reduction. Destination pixel x (dstStep bytes apart)
// byte j, for j below `channels`, becomes the sum of byte j of source pixels
// 2x and 2x + 1 of rows a and b (srcStep bytes apart), shifted right by 2.
// Other destination bytes are left as they are. Reads source pixels 0 to
// 2n - 1 of each row only.
void HalveRow(const uint8_t* a, const uint8_t* b, size_t srcStep, uint8_t* dst, size_t dstStep, size_t channels,
              size_t n);

// Index of the first byte in [from, to) equal to (FindByte) or different from
// (FindOtherByte) v; `to` when there is none.
size_t FindByte(const uint8_t* row, size_t from, size_t to, uint8_t v);
size_t FindOtherByte(const uint8_t* row, size_t from, size_t to, uint8_t v);

}  // namespace vorndib::kernels
