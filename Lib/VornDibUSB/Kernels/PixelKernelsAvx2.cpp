// The AVX2 level of the row kernels. Every function carries its own target
// attribute and runs only after the run-time check of PixelKernels.cpp. Each
// one works in blocks and leaves the last pixels to the plain loop, so that
// no load reaches past the pixels it was given.
#include <immintrin.h>

#include "KernelsInternal.h"
#include "PixelKernels.h"

#define KERNEL_AVX2 __attribute__((target("avx2")))

namespace vorndib::kernels {

namespace {

// Byte shuffles that pick, in each 128-bit lane of four pixels, green and red
// as the 16-bit pair (green, red) of a 32-bit lane, and blue alone.
struct LuminanceShuffles {
  alignas(32) int8_t greenRed[2][32];  // [step 3 or 4][byte]
  alignas(32) int8_t blue[2][32];
  constexpr LuminanceShuffles() : greenRed(), blue() {
    for (int s = 0; s < 2; ++s) {
      const int step = 3 + s;
      for (int t = 0; t < 32; ++t) {
        const int pixel = t % 16 / 4, part = t % 4;
        greenRed[s][t] = static_cast<int8_t>(part == 0 ? step * pixel + 1 : part == 2 ? step * pixel + 2 : -128);
        blue[s][t] = static_cast<int8_t>(part == 0 ? step * pixel : -128);
      }
    }
  }
};
constexpr LuminanceShuffles kLuminanceShuffles{};

// 16 pixels: lane 0 of v0 holds pixels 0-3, lane 1 pixels 4-7, v1 pixels
// 8-15 likewise. Returns the 16 gray bytes in pixel order.
KERNEL_AVX2 inline __m128i Luminance16(__m256i v0, __m256i v1, __m256i greenRed, __m256i blue,
                                       const uint8_t* corrections) {
  const __m256i weightsGreenRed = _mm256_set1_epi32((299 << 16) | 587);
  const __m256i weightBlue = _mm256_set1_epi32(114);
  const __m256i gr0 = _mm256_shuffle_epi8(v0, greenRed), gr1 = _mm256_shuffle_epi8(v1, greenRed);
  // N = 587 green + 299 red + 114 blue, at most 255000, one per 32-bit lane.
  const __m256i n0 = _mm256_add_epi32(_mm256_madd_epi16(gr0, weightsGreenRed),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v0, blue), weightBlue));
  const __m256i n1 = _mm256_add_epi32(_mm256_madd_epi16(gr1, weightsGreenRed),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v1, blue), weightBlue));
  // N / 1000 = (N / 8) / 125 with N / 8 below 2^15; x / 125 = (x * 33555) >> 22
  // for every x below 2^15. 16-bit lanes in the order 0-3, 8-11 | 4-7, 12-15.
  const __m256i eighths = _mm256_packus_epi32(_mm256_srli_epi32(n0, 3), _mm256_srli_epi32(n1, 3));
  __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(eighths, _mm256_set1_epi16(33555)), 6);
  // Where N is a multiple of 1000 the double formula may give one less.
  const __m256i seven = _mm256_set1_epi32(7), zero = _mm256_setzero_si256();
  const __m256i lowZero = _mm256_packs_epi32(_mm256_cmpeq_epi32(_mm256_and_si256(n0, seven), zero),
                                             _mm256_cmpeq_epi32(_mm256_and_si256(n1, seven), zero));
  const __m256i rest = _mm256_sub_epi16(eighths, _mm256_mullo_epi16(q, _mm256_set1_epi16(125)));
  const __m256i exact = _mm256_and_si256(lowZero, _mm256_cmpeq_epi16(rest, zero));
  if (!_mm256_testz_si256(exact, exact)) {
    // Index green << 8 | red from the (green, red) pairs.
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), low8 = _mm256_set1_epi32(0xFF);
    const __m256i i0 = _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(gr0, 8), _mm256_srli_epi32(gr0, 16)), low16);
    const __m256i i1 = _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(gr1, 8), _mm256_srli_epi32(gr1, 16)), low16);
    const int* table = reinterpret_cast<const int*>(corrections);
    const __m256i c0 = _mm256_and_si256(_mm256_i32gather_epi32(table, i0, 1), low8);
    const __m256i c1 = _mm256_and_si256(_mm256_i32gather_epi32(table, i1, 1), low8);
    q = _mm256_sub_epi16(q, _mm256_and_si256(exact, _mm256_packus_epi32(c0, c1)));
  }
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
  return _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0));
}

KERNEL_AVX2 inline __m256i LoadLanes(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Gray to 3-byte pixels: output byte k of a block of 48 takes gray byte k / 3.
struct SpreadShuffles {
  alignas(16) int8_t m[3][16];
  constexpr SpreadShuffles() : m() {
    for (int j = 0; j < 3; ++j)
      for (int t = 0; t < 16; ++t) m[j][t] = static_cast<int8_t>((16 * j + t) / 3);
  }
};
constexpr SpreadShuffles kSpreadShuffles{};

// The 2 x 2 reduction makes 24 output bytes from 48 source bytes of each row:
// output byte m is the average at source byte (m / step) * 2 step + m % step.
// Chunk o (16 bytes) of the output takes from average vector v the bytes that
// lie there.
struct HalveShuffles {
  alignas(16) int8_t m[3][2][3][16];  // [step 1, 3, 4][output chunk][average vector][byte]
  constexpr HalveShuffles() : m() {
    const int steps[3] = {1, 3, 4};
    for (int s = 0; s < 3; ++s)
      for (int o = 0; o < 2; ++o)
        for (int v = 0; v < 3; ++v)
          for (int t = 0; t < 16; ++t) {
            const int out = 16 * o + t, step = steps[s];
            const int from = out / step * 2 * step + out % step;
            m[s][o][v][t] = static_cast<int8_t>(out < 24 && from / 16 == v ? from % 16 : -128);
          }
  }
};
constexpr HalveShuffles kHalveShuffles{};

// (a[i] + a[i + step] + b[i] + b[i + step]) >> 2 for 16 bytes i.
KERNEL_AVX2 inline __m128i Average4(const uint8_t* a, const uint8_t* b, size_t step) {
  const __m256i a0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
  const __m256i a1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + step)));
  const __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  const __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + step)));
  const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a0, a1), _mm256_add_epi16(b0, b1)), 2);
  return _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

}  // namespace

KERNEL_AVX2 void LuminanceRowAvx2(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t n) {
  const uint8_t* corrections = LuminanceCorrections();
  const int s = srcStep == 3 ? 0 : 1;
  const __m256i greenRed = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLuminanceShuffles.greenRed[s]));
  const __m256i blue = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLuminanceShuffles.blue[s]));
  // A block of 16 pixels loads 16 bytes at every fourth pixel: for 3-byte
  // pixels the last load ends 4 bytes behind the block.
  const size_t reach = srcStep == 3 ? 18 : 16;
  size_t x = 0;
  for (; x + reach <= n; x += 16) {
    const uint8_t* p = src + x * srcStep;
    const size_t lane = 4 * srcStep;
    const __m256i v0 = LoadLanes(p, p + lane), v1 = LoadLanes(p + 2 * lane, p + 3 * lane);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Luminance16(v0, v1, greenRed, blue, corrections));
  }
  for (; x < n; ++x) {
    const uint8_t* p = src + x * srcStep;
    dst[x] = static_cast<uint8_t>(LuminanceByTable(corrections, p[0], p[1], p[2]));
  }
}

KERNEL_AVX2 void GrayToColorRowAvx2(const uint8_t* src, uint8_t* dst, size_t dstStep, size_t n) {
  size_t x = 0;
  if (dstStep == 3) {
    for (; x + 16 <= n; x += 16) {
      const __m128i gray = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      for (int j = 0; j < 3; ++j) {
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadShuffles.m[j]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x + 16 * j), _mm_shuffle_epi8(gray, mask));
      }
    }
  } else {
    // Bytes 0 to 2 from the gray byte, byte 3 from the destination.
    const __m256i spread = _mm256_set1_epi32(0x010101), fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 8 <= n; x += 8) {
      const __m256i gray = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
      __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * x);
      const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(out), fourth);
      _mm256_storeu_si256(out, _mm256_or_si256(kept, _mm256_mullo_epi32(gray, spread)));
    }
  }
  for (; x < n; ++x) {
    uint8_t* d = dst + x * dstStep;
    d[0] = d[1] = d[2] = src[x];
  }
}

KERNEL_AVX2 void HalveRowAvx2(const uint8_t* a, const uint8_t* b, size_t step, uint8_t* dst, size_t n) {
  const int s = step == 1 ? 0 : step == 3 ? 1 : 2;
  const size_t channels = step < 3 ? step : 3;
  // Each block reads 48 + step bytes of both rows and writes 24 bytes, that
  // is 24 / step destination pixels.
  const size_t perBlock = 24 / step;
  const size_t rowBytes = 2 * n * step;
  size_t x = 0;
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; 2 * x * step + 48 + step <= rowBytes; x += perBlock) {
    const size_t i = 2 * x * step;
    const __m128i avg[3] = {Average4(a + i, b + i, step), Average4(a + i + 16, b + i + 16, step),
                            Average4(a + i + 32, b + i + 32, step)};
    __m128i out[2];
    for (int o = 0; o < 2; ++o) {
      const auto* m = kHalveShuffles.m[s][o];
      out[o] =
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(avg[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                                    _mm_shuffle_epi8(avg[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
                       _mm_shuffle_epi8(avg[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
    }
    uint8_t* d = dst + x * step;
    if (step == 4) {
      // The fourth byte of each destination pixel stays as it was.
      const __m128i old0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      const __m128i old1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
      out[0] = _mm_or_si128(_mm_andnot_si128(fourth, out[0]), _mm_and_si128(fourth, old0));
      out[1] = _mm_or_si128(_mm_andnot_si128(fourth, out[1]), _mm_and_si128(fourth, old1));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out[0]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), out[1]);
  }
  for (; x < n; ++x) {
    const size_t s0 = 2 * x * step, s1 = s0 + step;
    for (size_t j = 0; j < channels; ++j)
      dst[x * step + j] = static_cast<uint8_t>((a[s0 + j] + a[s1 + j] + b[s0 + j] + b[s1 + j]) >> 2);
  }
}

KERNEL_AVX2 size_t FindByteAvx2(const uint8_t* row, size_t from, size_t to, uint8_t v, bool equal) {
  const __m256i key = _mm256_set1_epi8(static_cast<char>(v));
  const unsigned flip = equal ? 0u : 0xFFFFFFFFu;
  size_t i = from;
  for (; i + 32 <= to; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, key))) ^ flip;
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(hits));
  }
  for (; i < to; ++i)
    if ((row[i] == v) == equal) return i;
  return to;
}

}  // namespace vorndib::kernels
