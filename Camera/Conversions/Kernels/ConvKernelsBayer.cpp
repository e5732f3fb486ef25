// Bayer kernels: 2 x 2 block to B, G, R (or gray) at every sample.
//
// Every input row holds two sites only (R and Gr, or Gb and B). Each row is
// mapped through its two channel tables once and then serves the two output
// rows that use it; the pixels are then plain selections and one average, done
// 16 (SSE2) or 32 (AVX2) at a time. The look-ups take a sample at a time, or
// 64 at a time with AVX-512 byte permutes, which hold a whole 256-entry table
// in four registers.
#include <cstring>
#include <vector>

#include "Conversions/Kernels/ConvKernels.h"
#include "Conversions/Kernels/ConvKernelsSimd.h"

namespace conv {

namespace {

// Row parity of R and column parity of R; B sits at the other column parity,
// Gr beside R, Gb below or above R.
struct Phase {
  int ry, rx;
};
constexpr Phase kPhase[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

bool IsIdentity(const uint8_t table[256]) {
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

// dst[x] = even[src[x]] for x even, odd[src[x]] for x odd.
void MapRow(const uint8_t* src, uint8_t* dst, int width, const uint8_t* even, const uint8_t* odd) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const uint8_t s0 = src[x], s1 = src[x + 1], s2 = src[x + 2], s3 = src[x + 3];
    dst[x] = even[s0];
    dst[x + 1] = odd[s1];
    dst[x + 2] = even[s2];
    dst[x + 3] = odd[s3];
  }
  for (; x < width; ++x) dst[x] = (x & 1) ? odd[src[x]] : even[src[x]];
}

// MapRow 64 samples at a time: each table lies in four registers, and two
// two-register byte permutes look up the low and the high half of its range.
// The last piece is loaded and stored under a mask, so nothing beyond the row
// is touched.
CONV_AVX512 void MapRowAvx512(const uint8_t* src, uint8_t* dst, int width, const uint8_t* even, const uint8_t* odd) {
  const __m512i e0 = _mm512_loadu_si512(even), e1 = _mm512_loadu_si512(even + 64);
  const __m512i e2 = _mm512_loadu_si512(even + 128), e3 = _mm512_loadu_si512(even + 192);
  const __m512i o0 = _mm512_loadu_si512(odd), o1 = _mm512_loadu_si512(odd + 64);
  const __m512i o2 = _mm512_loadu_si512(odd + 128), o3 = _mm512_loadu_si512(odd + 192);
  const __mmask64 oddLanes = 0xAAAAAAAAAAAAAAAAull;
  for (int x = 0; x < width; x += 64) {
    const int n = width - x;
    const __mmask64 lanes = n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    const __m512i i = _mm512_maskz_loadu_epi8(lanes, src + x);
    const __mmask64 high = _mm512_movepi8_mask(i);  // samples 128..255
    const __m512i ev =
        _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(e0, i, e1), _mm512_permutex2var_epi8(e2, i, e3));
    const __m512i od =
        _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(o0, i, o1), _mm512_permutex2var_epi8(o2, i, o3));
    _mm512_mask_storeu_epi8(dst + x, lanes, _mm512_mask_blend_epi8(oddLanes, ev, od));
  }
}

void MapRowAt(Isa isa, const uint8_t* src, uint8_t* dst, int width, const uint8_t* even, const uint8_t* odd) {
  if (isa == Isa::Avx512)
    MapRowAvx512(src, dst, width, even, odd);
  else
    MapRow(src, dst, width, even, odd);
}

// Pixels [x, end) of one output row. p: the mapped row of R and Gr, q: the
// mapped row of Gb and B, rx: the column parity of R (and of Gb).
void RgbRowScalar(const uint8_t* p, const uint8_t* q, uint8_t* out, int x, int end, int rx) {
  for (; x < end; ++x) {
    const int o = (x ^ rx) & 1;  // 0 when column x holds R
    const int r = p[x + o], gr = p[x + (o ^ 1)], gb = q[x + o], b = q[x + (o ^ 1)];
    out[3 * x] = static_cast<uint8_t>(b);
    out[3 * x + 1] = static_cast<uint8_t>((gr + gb) >> 1);
    out[3 * x + 2] = static_cast<uint8_t>(r);
  }
}

// Returns the first pixel left for the scalar loop. Pixel x reads columns x
// and x + 1, so a block of n pixels from x needs x + n <= last column.
int RgbRowSse2(const uint8_t* p, const uint8_t* q, uint8_t* out, int end, int rx) {
  using namespace simd;
  // Byte lanes whose column has the parity of R (x starts even).
  const __m128i atR = rx == 0 ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(static_cast<short>(0xFF00));
  int x = 0;
  for (; x + 16 <= end; x += 16) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 1));
    const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + x));
    const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + x + 1));
    const __m128i r = Select(atR, p0, p1), gr = Select(atR, p1, p0);
    const __m128i gb = Select(atR, q0, q1), b = Select(atR, q1, q0);
    Store3x16Sse2(out + 3 * x, b, AvgFloor(gr, gb), r);
  }
  return x;
}

CONV_AVX2 int RgbRowAvx2(const uint8_t* p, const uint8_t* q, uint8_t* out, int end, int rx) {
  using namespace simd;
  const __m256i atR = rx == 0 ? _mm256_set1_epi16(0x00FF) : _mm256_set1_epi16(static_cast<short>(0xFF00));
  int x = 0;
  for (; x + 32 <= end; x += 32) {
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 1));
    const __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + x));
    const __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + x + 1));
    const __m256i r = Select(atR, p0, p1), gr = Select(atR, p1, p0);
    const __m256i gb = Select(atR, q0, q1), b = Select(atR, q1, q0);
    Store3x32Avx2<kInOrder>(out + 3 * x, b, AvgFloor(gr, gb), r);
  }
  return x;
}

// Gray: out[x] = t[p[column of R for pixel x]].
void GrayRowScalar(const uint8_t* p, uint8_t* out, int x, int end, int rx, const uint8_t* t) {
  for (; x < end; ++x) out[x] = t[p[x + ((x ^ rx) & 1)]];
}

// Gray through a table: each R sample is looked up once and written to the
// one or two pixels that take it.
void GrayRowLookup(const uint8_t* p, uint8_t* out, int end, int rx, const uint8_t* t) {
  int c = rx;  // column of an R sample; pixels c - 1 and c take it
  if (c == 0) {
    out[0] = t[p[0]];
    c = 2;
  }
  for (; c <= end - 1; c += 2) {
    const uint8_t v = t[p[c]];
    out[c - 1] = v;
    out[c] = v;
  }
  if (c - 1 < end) out[c - 1] = t[p[c]];
}

int GrayRowSse2(const uint8_t* p, uint8_t* out, int end, int rx) {
  const __m128i atR = rx == 0 ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(static_cast<short>(0xFF00));
  int x = 0;
  for (; x + 16 <= end; x += 16) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), simd::Select(atR, p0, p1));
  }
  return x;
}

CONV_AVX2 int GrayRowAvx2(const uint8_t* p, uint8_t* out, int end, int rx) {
  const __m256i atR = rx == 0 ? _mm256_set1_epi16(0x00FF) : _mm256_set1_epi16(static_cast<short>(0xFF00));
  int x = 0;
  for (; x + 32 <= end; x += 32) {
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), simd::Select(atR, p0, p1));
  }
  return x;
}

}  // namespace

void BayerToRgb(const uint8_t* in, uint8_t* out, int width, int height, int phase,
                const uint8_t tables[kSiteCount][256]) {
  if (phase < 0 || phase > 3 || width < 2 || height < 2) return;
  const Phase ph = kPhase[phase];
  const Isa isa = DispatchIsa();
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  const int end = width - 1;  // pixels 0 .. width - 2 come from blocks; the last one copies

  // Tables of even and odd columns of the R rows and of the B rows.
  const uint8_t* rEven = ph.rx == 0 ? tables[kSiteR] : tables[kSiteGr];
  const uint8_t* rOdd = ph.rx == 0 ? tables[kSiteGr] : tables[kSiteR];
  const uint8_t* bEven = ph.rx == 0 ? tables[kSiteGb] : tables[kSiteB];
  const uint8_t* bOdd = ph.rx == 0 ? tables[kSiteB] : tables[kSiteGb];
  const bool mapR = !(IsIdentity(tables[kSiteR]) && IsIdentity(tables[kSiteGr]));
  const bool mapB = !(IsIdentity(tables[kSiteGb]) && IsIdentity(tables[kSiteB]));
  std::vector<uint8_t> mapped((mapR ? width : 0) + (mapB ? width : 0));
  uint8_t* mappedR = mapped.data();
  uint8_t* mappedB = mapped.data() + (mapR ? width : 0);
  int lastR = -1, lastB = -1;

  for (int y = 0; y + 1 < height; ++y) {
    const int rowR = (y & 1) == ph.ry ? y : y + 1;
    const int rowB = rowR == y ? y + 1 : y;
    const uint8_t* p = in + static_cast<ptrdiff_t>(rowR) * width;
    const uint8_t* q = in + static_cast<ptrdiff_t>(rowB) * width;
    if (mapR) {
      if (rowR != lastR) MapRowAt(isa, p, mappedR, width, rEven, rOdd);
      lastR = rowR;
      p = mappedR;
    }
    if (mapB) {
      if (rowB != lastB) MapRowAt(isa, q, mappedB, width, bEven, bOdd);
      lastB = rowB;
      q = mappedB;
    }
    uint8_t* o = out + rowBytes * y;
    int x = 0;
    if (isa >= Isa::Avx2)
      x = RgbRowAvx2(p, q, o, end, ph.rx);
    else if (isa == Isa::Sse2)
      x = RgbRowSse2(p, q, o, end, ph.rx);
    RgbRowScalar(p, q, o, x, end, ph.rx);
    std::memcpy(o + 3 * end, o + 3 * (end - 1), 3);
  }
  std::memcpy(out + rowBytes * (height - 1), out + rowBytes * (height - 2), rowBytes);
}

void BayerToGray(const uint8_t* in, uint8_t* out, int width, int height, int phase, const uint8_t rTable[256]) {
  if (phase < 0 || phase > 3 || width < 2 || height < 2) return;
  const Phase ph = kPhase[phase];
  const Isa isa = DispatchIsa();
  const bool identity = IsIdentity(rTable);
  // With AVX-512 a row goes through the table whole and is then selected from.
  const bool mapFirst = !identity && isa == Isa::Avx512;
  std::vector<uint8_t> mapped(mapFirst ? width : 0);
  const int end = width - 1;
  int lastR = -1;
  for (int y = 0; y + 1 < height; ++y) {
    const int rowR = (y & 1) == ph.ry ? y : y + 1;
    uint8_t* o = out + static_cast<ptrdiff_t>(width) * y;
    if (rowR == lastR) {
      // Same R row as the output row before.
      std::memcpy(o, o - width, width);
      continue;
    }
    lastR = rowR;
    const uint8_t* p = in + static_cast<ptrdiff_t>(rowR) * width;
    if (isa == Isa::Scalar) {
      GrayRowScalar(p, o, 0, end, ph.rx, rTable);
    } else if (mapFirst) {
      MapRowAvx512(p, mapped.data(), width, rTable, rTable);
      const int x = GrayRowAvx2(mapped.data(), o, end, ph.rx);
      GrayRowScalar(p, o, x, end, ph.rx, rTable);
    } else if (!identity) {
      GrayRowLookup(p, o, end, ph.rx, rTable);
    } else {
      const int x = isa >= Isa::Avx2 ? GrayRowAvx2(p, o, end, ph.rx) : GrayRowSse2(p, o, end, ph.rx);
      GrayRowScalar(p, o, x, end, ph.rx, rTable);
    }
    o[end] = o[end - 1];
  }
  std::memcpy(out + static_cast<ptrdiff_t>(width) * (height - 1), out + static_cast<ptrdiff_t>(width) * (height - 2),
              width);
}

}  // namespace conv
