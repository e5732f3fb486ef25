// Vector helpers shared by the conversion kernels: storing three byte planes
// as packed 3-byte pixels. SSE2 is the x86-64 baseline; the AVX2 and AVX-512
// code carries its own target attribute and runs only after the run-time check.
#pragma once

#include <immintrin.h>

#include <cstdint>

#define CONV_AVX2 __attribute__((target("avx2")))
#define CONV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace conv::simd {

// 16 pixels: a, b, c become bytes 0, 1, 2 of each pixel; 48 bytes at out.
static inline void Store3x16Sse2(uint8_t* out, __m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
  const __m128i c0 = _mm_unpacklo_epi8(c, zero), c1 = _mm_unpackhi_epi8(c, zero);
  // Four pixels per register as a, b, c, 0.
  __m128i px[4] = {_mm_unpacklo_epi16(ab0, c0), _mm_unpackhi_epi16(ab0, c0), _mm_unpacklo_epi16(ab1, c1),
                   _mm_unpackhi_epi16(ab1, c1)};
  const __m128i lowDword = _mm_set_epi32(0, -1, 0, -1);
  const __m128i lowQword = _mm_set_epi32(0, 0, -1, -1);
  for (__m128i& p : px) {
    // Within each 64-bit half: pixel 0 in bytes 0-2, pixel 1 in bytes 3-5.
    const __m128i q = _mm_or_si128(_mm_and_si128(p, lowDword), _mm_srli_epi64(_mm_andnot_si128(lowDword, p), 8));
    // The upper half's 6 bytes follow the lower half's: 12 bytes, then zeros.
    p = _mm_or_si128(_mm_and_si128(q, lowQword), _mm_srli_si128(_mm_andnot_si128(lowQword, q), 2));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(px[0], _mm_slli_si128(px[1], 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm_or_si128(_mm_srli_si128(px[1], 4), _mm_slli_si128(px[2], 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                   _mm_or_si128(_mm_srli_si128(px[2], 8), _mm_slli_si128(px[3], 4)));
}

// Shuffle masks for the AVX2 store: 16 pixels of one 128-bit lane -> 48 bytes.
// Chunk j (16 bytes) takes from channel ch the pixel of each byte position
// that holds that channel; the pixels of a lane lie either in order or as the
// 8 even pixels followed by the 8 odd ones. Both lanes use the same mask.
enum PixelOrder { kInOrder, kEvenOdd };
struct Store3Masks {
  alignas(32) int8_t m[2][3][3][32];  // [order][chunk][channel][byte]
  constexpr Store3Masks() : m() {
    for (int order = 0; order < 2; ++order)
      for (int j = 0; j < 3; ++j)
        for (int ch = 0; ch < 3; ++ch)
          for (int t = 0; t < 32; ++t) {
            const int byte = 16 * j + t % 16, pixel = byte / 3;
            const int index = order == kInOrder ? pixel : (pixel & 1) * 8 + pixel / 2;
            m[order][j][ch][t] = static_cast<int8_t>(byte % 3 == ch ? index : -128);
          }
  }
};
inline constexpr Store3Masks kStore3Masks{};

// 32 pixels, lane 0 holding pixels 0-15 and lane 1 pixels 16-31 in the given
// order: a, b, c become bytes 0, 1, 2 of each pixel; 96 bytes at out.
template <PixelOrder kOrder>
CONV_AVX2 static inline void Store3x32Avx2(uint8_t* out, __m256i a, __m256i b, __m256i c) {
  for (int j = 0; j < 3; ++j) {
    const __m256i* mask = reinterpret_cast<const __m256i*>(kStore3Masks.m[kOrder][j]);
    const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, _mm256_load_si256(mask)),
                                                      _mm256_shuffle_epi8(b, _mm256_load_si256(mask + 1))),
                                      _mm256_shuffle_epi8(c, _mm256_load_si256(mask + 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), _mm256_castsi256_si128(o));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * j), _mm256_extracti128_si256(o, 1));
  }
}

// Byte lanes: a where the mask byte is all ones, b elsewhere.
static inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
CONV_AVX2 static inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// (a + b) >> 1 per byte, rounded down.
static inline __m128i AvgFloor(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
CONV_AVX2 static inline __m256i AvgFloor(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

}  // namespace conv::simd
