// YUV 4:2:2 and packed 16-bit RGB kernels.
//
// The plain loops look every product up in the nine YUV tables. When the plan
// made from those tables says each table is exactly sign * ((n * k) >> shift),
// the vector loops compute the same products with multiplies instead of
// look-ups, 16 (SSE2), 32 (AVX2) or 64 (AVX-512) pixels at a time; the chroma
// terms are computed once per pair of pixels.
#include <algorithm>
#include <climits>

#include "Conversions/Kernels/ConvKernels.h"
#include "Conversions/Kernels/ConvKernelsSimd.h"

namespace conv {

namespace {

// Byte offsets of Y0 (Y1 two bytes later), U and V within a 4-byte pair.
struct Layout {
  int y, u, v;
};
constexpr Layout kLayout[4] = {{0, 1, 3}, {0, 3, 1}, {1, 0, 2}, {1, 2, 0}};

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void Put3(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, bool bgr) {
  out[0] = bgr ? b : r;
  out[1] = g;
  out[2] = bgr ? r : b;
}

// ---- Plain loops --------------------------------------------------------------

struct Chroma {
  int64_t r, g, b;
};

inline Chroma ChromaOf(const int (*t)[256], int u, int v) {
  return {int64_t{t[kRU][u]} + t[kRV][v], int64_t{t[kGU][u]} + t[kGV][v], int64_t{t[kBU][u]} + t[kBV][v]};
}

inline void PutYuvPixel(uint8_t* out, const int (*t)[256], int64_t yNormalize, int y, const Chroma& c, bool bgr) {
  const int ya = Clamp255(y + yNormalize);
  Put3(out, Clamp255(t[kRY][ya] + c.r), Clamp255(t[kGY][ya] + c.g), Clamp255(t[kBY][ya] + c.b), bgr);
}

// Chroma of the pixel that has no partner at the end of an odd row: the pair
// before it, or neutral in a row of one pixel.
inline void LoneChroma(const uint8_t* row, int x, const Layout& l, int* u, int* v) {
  *u = x >= 2 ? row[2 * (x - 2) + l.u] : 128;
  *v = x >= 2 ? row[2 * (x - 2) + l.v] : 128;
}

// Pixels [x, width) of a mode 0-3 row, x even.
void YuvRowScalar(const uint8_t* row, uint8_t* out, int x, int width, const Layout& l, bool bgr,
                  const YuvContext& ctx) {
  const int(*t)[256] = ctx.tables;
  for (; x + 1 < width; x += 2) {
    const uint8_t* g = row + 2 * x;
    const Chroma c = ChromaOf(t, g[l.u], g[l.v]);
    PutYuvPixel(out + 3 * x, t, ctx.yNormalize, g[l.y], c, bgr);
    PutYuvPixel(out + 3 * x + 3, t, ctx.yNormalize, g[l.y + 2], c, bgr);
  }
  if (x < width) {
    int u, v;
    LoneChroma(row, x, l, &u, &v);
    PutYuvPixel(out + 3 * x, t, ctx.yNormalize, row[2 * x + l.y], ChromaOf(t, u, v), bgr);
  }
}

inline void UnpackRgb(int mode, uint8_t b0, uint8_t b1, uint8_t* r, uint8_t* g, uint8_t* b) {
  switch (mode) {
    case 4:
      *r = b1 & 0xF8;
      *g = static_cast<uint8_t>(((b1 & 0x07) << 5) | ((b0 >> 3) & 0x1C));
      *b = static_cast<uint8_t>((b0 & 0x1F) << 3);
      break;
    case 5:
      *r = b0 & 0xF0;
      *g = static_cast<uint8_t>((b0 & 0x0F) << 4);
      *b = b1 & 0xF0;
      break;
    default:
      *r = b0 & 0xE0;
      *g = static_cast<uint8_t>((b0 & 0x1C) << 3);
      *b = static_cast<uint8_t>((b0 & 0x03) << 6);
      break;
  }
}

void RgbRowScalar(const uint8_t* row, uint8_t* out, int x, int width, int mode, bool bgr) {
  for (; x < width; ++x) {
    uint8_t r, g, b;
    UnpackRgb(mode, row[2 * x], row[2 * x + 1], &r, &g, &b);
    Put3(out + 3 * x, r, g, b, bgr);
  }
}

// ---- Vector loops ---------------------------------------------------------------

// One table as the vector loops evaluate it.
enum TermKind { kZero, kPlain, kProduct };  // 0; n itself (Y tables only); sign * ((n * k) >> shift)
struct Term {
  TermKind kind;
  int32_t kPair;  // k split for the multiply-add with (n << 7, n): low word k >> 7, high word k & 127
  int32_t shift;
  int16_t neg;   // all ones when negated
  int16_t word;  // the 16-bit form ((n << pre) * word) >> 16, word as the bits of an unsigned 16-bit lane
  int32_t pre;
};

struct VectorPlan {
  Term term[kYuvTableCount];
  int yAdd;    // yNormalize limited to -256..256, which clamps the same
  bool words;  // every term has its 16-bit form
};

VectorPlan MakeVectorPlan(const YuvContext& ctx) {
  VectorPlan vp{};
  for (int i = 0; i < kYuvTableCount; ++i) {
    const YuvLinearTerm& lt = ctx.plan->term[i];
    Term& t = vp.term[i];
    t.kind = lt.k == 0 ? kZero : (!IsChromaTable(i) && lt.k == 1 && lt.shift == 0 && !lt.neg) ? kPlain : kProduct;
    t.kPair = static_cast<int32_t>((lt.k >> 7) | ((lt.k & 127) << 16));
    t.shift = lt.shift;
    t.neg = static_cast<int16_t>(lt.neg ? -1 : 0);
    t.word = static_cast<int16_t>(static_cast<uint16_t>(lt.word));
    t.pre = lt.pre;
  }
  vp.yAdd = std::clamp(ctx.yNormalize, -256, 256);
  vp.words = ctx.plan->words;
  return vp;
}

// SSE2 ---------------------------------------------------------------------------

struct TermSse2 {
  TermKind kind;
  __m128i k, shift, neg;
};

// n in 16-bit lanes (0..255) as the pairs (n << 7, n) of the multiply-add.
struct PairsSse2 {
  __m128i lo, hi;
};
inline PairsSse2 MakePairs(__m128i n) {
  const __m128i n7 = _mm_slli_epi16(n, 7);
  return {_mm_unpacklo_epi16(n7, n), _mm_unpackhi_epi16(n7, n)};
}

// The table's entries for 8 lanes; sign: all ones where the table's own
// argument is negative.
inline __m128i Eval(const TermSse2& t, const PairsSse2& n, __m128i sign) {
  const __m128i lo = _mm_srl_epi32(_mm_madd_epi16(n.lo, t.k), t.shift);
  const __m128i hi = _mm_srl_epi32(_mm_madd_epi16(n.hi, t.k), t.shift);
  const __m128i m = _mm_xor_si128(sign, t.neg);
  return _mm_sub_epi16(_mm_xor_si128(_mm_packs_epi32(lo, hi), m), m);
}

// Sum of two chroma terms for 8 pairs.
inline __m128i ChromaSum(const TermSse2& tu, const TermSse2& tv, const PairsSse2& nu, __m128i su, const PairsSse2& nv,
                         __m128i sv) {
  __m128i s = _mm_setzero_si128();
  if (tu.kind != kZero) s = Eval(tu, nu, su);
  if (tv.kind != kZero) s = _mm_add_epi16(s, Eval(tv, nv, sv));
  return s;
}

inline __m128i YTerm(const TermSse2& t, __m128i y, const PairsSse2& ny) {
  if (t.kind == kPlain) return y;
  if (t.kind == kZero) return _mm_setzero_si128();
  return Eval(t, ny, _mm_setzero_si128());
}

int YuvRowSse2(const uint8_t* row, uint8_t* out, int width, const Layout& l, bool bgr, const VectorPlan& vp) {
  TermSse2 t[kYuvTableCount];
  for (int i = 0; i < kYuvTableCount; ++i)
    t[i] = {vp.term[i].kind, _mm_set1_epi32(vp.term[i].kPair), _mm_cvtsi32_si128(vp.term[i].shift),
            _mm_set1_epi16(vp.term[i].neg)};
  const bool yTermsProduct = t[kRY].kind == kProduct || t[kGY].kind == kProduct || t[kBY].kind == kProduct;
  const __m128i lowByte = _mm_set1_epi16(0x00FF), byteOfDword = _mm_set1_epi32(0xFF), c128 = _mm_set1_epi16(128);
  const __m128i uShift = _mm_cvtsi32_si128(8 * l.u), vShift = _mm_cvtsi32_si128(8 * l.v);
  const __m128i yAdd = _mm_set1_epi16(static_cast<short>(vp.yAdd)), zero = _mm_setzero_si128(),
                c255 = _mm_set1_epi16(255);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
    const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x + 16));
    __m128i y0 = l.y == 0 ? _mm_and_si128(in0, lowByte) : _mm_srli_epi16(in0, 8);
    __m128i y1 = l.y == 0 ? _mm_and_si128(in1, lowByte) : _mm_srli_epi16(in1, 8);
    if (vp.yAdd != 0) {
      y0 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(y0, yAdd), zero), c255);
      y1 = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(y1, yAdd), zero), c255);
    }
    const __m128i xu = _mm_sub_epi16(_mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(in0, uShift), byteOfDword),
                                                     _mm_and_si128(_mm_srl_epi32(in1, uShift), byteOfDword)),
                                     c128);
    const __m128i xv = _mm_sub_epi16(_mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(in0, vShift), byteOfDword),
                                                     _mm_and_si128(_mm_srl_epi32(in1, vShift), byteOfDword)),
                                     c128);
    const __m128i su = _mm_cmplt_epi16(xu, zero), sv = _mm_cmplt_epi16(xv, zero);
    const PairsSse2 nu = MakePairs(_mm_sub_epi16(_mm_xor_si128(xu, su), su));
    const PairsSse2 nv = MakePairs(_mm_sub_epi16(_mm_xor_si128(xv, sv), sv));
    const __m128i cr = ChromaSum(t[kRU], t[kRV], nu, su, nv, sv);
    const __m128i cg = ChromaSum(t[kGU], t[kGV], nu, su, nv, sv);
    const __m128i cb = ChromaSum(t[kBU], t[kBV], nu, su, nv, sv);
    PairsSse2 ny0{}, ny1{};
    if (yTermsProduct) {
      ny0 = MakePairs(y0);
      ny1 = MakePairs(y1);
    }
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(YTerm(t[kRY], y0, ny0), _mm_unpacklo_epi16(cr, cr)),
                                       _mm_add_epi16(YTerm(t[kRY], y1, ny1), _mm_unpackhi_epi16(cr, cr)));
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(YTerm(t[kGY], y0, ny0), _mm_unpacklo_epi16(cg, cg)),
                                       _mm_add_epi16(YTerm(t[kGY], y1, ny1), _mm_unpackhi_epi16(cg, cg)));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(YTerm(t[kBY], y0, ny0), _mm_unpacklo_epi16(cb, cb)),
                                       _mm_add_epi16(YTerm(t[kBY], y1, ny1), _mm_unpackhi_epi16(cb, cb)));
    if (bgr)
      simd::Store3x16Sse2(out + 3 * x, b, g, r);
    else
      simd::Store3x16Sse2(out + 3 * x, r, g, b);
  }
  return x;
}

int RgbRowSse2(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr) {
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
    const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x + 16));
    const __m128i b0 = _mm_packus_epi16(_mm_and_si128(in0, lowByte), _mm_and_si128(in1, lowByte));
    const __m128i b1 = _mm_packus_epi16(_mm_srli_epi16(in0, 8), _mm_srli_epi16(in1, 8));
    __m128i r, g, b;
    if (mode == 4) {
      r = _mm_and_si128(b1, _mm_set1_epi8(static_cast<char>(0xF8)));
      g = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b1, _mm_set1_epi8(0x07)), 5),
                       _mm_and_si128(_mm_srli_epi16(b0, 3), _mm_set1_epi8(0x1C)));
      b = _mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi8(0x1F)), 3);
    } else if (mode == 5) {
      r = _mm_and_si128(b0, _mm_set1_epi8(static_cast<char>(0xF0)));
      g = _mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi8(0x0F)), 4);
      b = _mm_and_si128(b1, _mm_set1_epi8(static_cast<char>(0xF0)));
    } else {
      r = _mm_and_si128(b0, _mm_set1_epi8(static_cast<char>(0xE0)));
      g = _mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi8(0x1C)), 3);
      b = _mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi8(0x03)), 6);
    }
    if (bgr)
      simd::Store3x16Sse2(out + 3 * x, b, g, r);
    else
      simd::Store3x16Sse2(out + 3 * x, r, g, b);
  }
  return x;
}

// AVX2 ---------------------------------------------------------------------------
// 32 pixels a step. Lane 0 works on pixels 0-7 and 16-23, lane 1 on 8-15 and
// 24-31 until the fields are split; from then on each 16-bit lane holds one
// pair (pairs 0-7 in lane 0, 8-15 in lane 1) and the even and odd pixels of the
// pairs are computed side by side, so the chroma terms need no widening to
// pixels. The store then takes each lane's 16 pixels in even/odd order.

// Per mode: from the 4 pairs of a lane, (Y0 x4, Y1 x4) and (U x4, V x4) as 16-bit lanes.
struct FieldMasks {
  alignas(32) int8_t y[4][32];
  alignas(32) int8_t uv[4][32];
  constexpr FieldMasks() : y(), uv() {
    for (int mode = 0; mode < 4; ++mode)
      for (int t = 0; t < 32; ++t) {
        const int word = (t % 16) / 2, pair = word % 4, second = word / 4;
        const Layout& l = kLayout[mode];
        y[mode][t] = static_cast<int8_t>(t & 1 ? -128 : 4 * pair + l.y + 2 * second);
        uv[mode][t] = static_cast<int8_t>(t & 1 ? -128 : 4 * pair + (second ? l.v : l.u));
      }
  }
};
inline constexpr FieldMasks kFieldMasks{};

struct PairsAvx2 {
  __m256i lo, hi;
};

CONV_AVX2 inline PairsAvx2 MakePairs(__m256i n) {
  const __m256i n7 = _mm256_slli_epi16(n, 7);
  return {_mm256_unpacklo_epi16(n7, n), _mm256_unpackhi_epi16(n7, n)};
}

// The two ways to evaluate a table for 16 lanes. Each gives a Coef per table,
// an Arg per argument (the Y values 0..255, or the signed chroma x = U - 128
// or V - 128) and Apply, the table's entries for the 16 lanes.

// sign * ((n * k) >> shift) with 32-bit multiply-adds of (n << 7, n) pairs.
struct MaddAvx2 {
  struct Coef {
    __m256i k;
    __m128i shift;
    __m256i neg;
  };
  struct Arg {
    PairsAvx2 n;
    __m256i sign;  // all ones where the argument is negative
  };
  CONV_AVX2 static Coef Make(const Term& t) {
    return {_mm256_set1_epi32(t.kPair), _mm_cvtsi32_si128(t.shift), _mm256_set1_epi16(t.neg)};
  }
  CONV_AVX2 static Arg Chroma(__m256i x) {
    return {MakePairs(_mm256_abs_epi16(x)), _mm256_cmpgt_epi16(_mm256_setzero_si256(), x)};
  }
  CONV_AVX2 static Arg Luma(__m256i y) { return {MakePairs(y), _mm256_setzero_si256()}; }
  CONV_AVX2 static __m256i Apply(const Coef& c, const Arg& a) {
    const __m256i lo = _mm256_srl_epi32(_mm256_madd_epi16(a.n.lo, c.k), c.shift);
    const __m256i hi = _mm256_srl_epi32(_mm256_madd_epi16(a.n.hi, c.k), c.shift);
    const __m256i m = _mm256_xor_si256(a.sign, c.neg);
    return _mm256_sub_epi16(_mm256_xor_si256(_mm256_packs_epi32(lo, hi), m), m);
  }
};

// sign * (((n << pre) * word) >> 16): one high-half multiply of 16-bit lanes,
// the sign taken from the argument with vpsignw.
struct WordAvx2 {
  struct Coef {
    __m256i word;
    __m128i pre;
    bool neg;
  };
  struct Arg {
    __m256i n, x, negX;  // |argument|, argument, -argument
  };
  CONV_AVX2 static Coef Make(const Term& t) {
    return {_mm256_set1_epi16(t.word), _mm_cvtsi32_si128(t.pre), t.neg != 0};
  }
  CONV_AVX2 static Arg Chroma(__m256i x) {
    return {_mm256_abs_epi16(x), x, _mm256_sub_epi16(_mm256_setzero_si256(), x)};
  }
  CONV_AVX2 static Arg Luma(__m256i y) { return {y, y, _mm256_sub_epi16(_mm256_setzero_si256(), y)}; }
  CONV_AVX2 static __m256i Apply(const Coef& c, const Arg& a) {
    // A lane whose argument is 0 has n = 0 and so the entry 0, which is what
    // vpsignw gives it.
    const __m256i m = _mm256_mulhi_epu16(_mm256_sll_epi16(a.n, c.pre), c.word);
    return _mm256_sign_epi16(m, c.neg ? a.negX : a.x);
  }
};

// Two 16-byte halves: `low` becomes lane 0, `high` lane 1.
CONV_AVX2 inline __m256i Load2x16(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// One channel's bytes of the even and the odd pixels: the Y term (Y itself
// when kYPlain) plus the pair's chroma sum c.
template <class E, bool kYPlain>
CONV_AVX2 inline __m256i ChannelAvx2(const typename E::Coef& y, __m256i ye, __m256i yo, __m256i c) {
  __m256i e = ye, o = yo;
  if (!kYPlain) {
    e = E::Apply(y, E::Luma(ye));
    o = E::Apply(y, E::Luma(yo));
  }
  return _mm256_packus_epi16(_mm256_add_epi16(e, c), _mm256_add_epi16(o, c));
}

// E: MaddAvx2 or WordAvx2. kYPlain: the three Y tables are j itself. kSparse:
// RU and BV are zero.
template <class E, bool kYPlain, bool kSparse>
CONV_AVX2 int YuvRowAvx2(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr, const VectorPlan& vp) {
  typename E::Coef t[kYuvTableCount];
  for (int i = 0; i < kYuvTableCount; ++i) t[i] = E::Make(vp.term[i]);
  const __m256i maskY = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFieldMasks.y[mode]));
  const __m256i maskUV = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFieldMasks.uv[mode]));
  const __m256i c128 = _mm256_set1_epi16(128), zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
  const __m256i yAdd = _mm256_set1_epi16(static_cast<short>(vp.yAdd));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* p = row + 2 * x;
    const __m256i in0 = Load2x16(p, p + 32), in1 = Load2x16(p + 16, p + 48);
    const __m256i a0 = _mm256_shuffle_epi8(in0, maskY), a1 = _mm256_shuffle_epi8(in1, maskY);
    __m256i ye = _mm256_unpacklo_epi64(a0, a1), yo = _mm256_unpackhi_epi64(a0, a1);
    if (vp.yAdd != 0) {
      ye = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(ye, yAdd), zero), c255);
      yo = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(yo, yAdd), zero), c255);
    }
    const __m256i b0 = _mm256_shuffle_epi8(in0, maskUV), b1 = _mm256_shuffle_epi8(in1, maskUV);
    const typename E::Arg u = E::Chroma(_mm256_sub_epi16(_mm256_unpacklo_epi64(b0, b1), c128));
    const typename E::Arg v = E::Chroma(_mm256_sub_epi16(_mm256_unpackhi_epi64(b0, b1), c128));
    __m256i cr, cb;
    if (kSparse) {
      cr = E::Apply(t[kRV], v);
      cb = E::Apply(t[kBU], u);
    } else {
      cr = _mm256_add_epi16(E::Apply(t[kRU], u), E::Apply(t[kRV], v));
      cb = _mm256_add_epi16(E::Apply(t[kBU], u), E::Apply(t[kBV], v));
    }
    const __m256i cg = _mm256_add_epi16(E::Apply(t[kGU], u), E::Apply(t[kGV], v));
    const __m256i r = ChannelAvx2<E, kYPlain>(t[kRY], ye, yo, cr);
    const __m256i g = ChannelAvx2<E, kYPlain>(t[kGY], ye, yo, cg);
    const __m256i b = ChannelAvx2<E, kYPlain>(t[kBY], ye, yo, cb);
    if (bgr)
      simd::Store3x32Avx2<simd::kEvenOdd>(out + 3 * x, b, g, r);
    else
      simd::Store3x32Avx2<simd::kEvenOdd>(out + 3 * x, r, g, b);
  }
  return x;
}

template <class E>
int YuvRowAvx2Of(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr, const VectorPlan& vp) {
  const bool yPlain = vp.term[kRY].kind == kPlain && vp.term[kGY].kind == kPlain && vp.term[kBY].kind == kPlain;
  const bool sparse = vp.term[kRU].kind == kZero && vp.term[kBV].kind == kZero;
  if (yPlain)
    return sparse ? YuvRowAvx2<E, true, true>(row, out, width, mode, bgr, vp)
                  : YuvRowAvx2<E, true, false>(row, out, width, mode, bgr, vp);
  return sparse ? YuvRowAvx2<E, false, true>(row, out, width, mode, bgr, vp)
                : YuvRowAvx2<E, false, false>(row, out, width, mode, bgr, vp);
}

int YuvRowAvx2Any(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr, const VectorPlan& vp) {
  return vp.words ? YuvRowAvx2Of<WordAvx2>(row, out, width, mode, bgr, vp)
                  : YuvRowAvx2Of<MaddAvx2>(row, out, width, mode, bgr, vp);
}

// AVX-512 ------------------------------------------------------------------------
// 64 pixels (32 pairs) a step, for plans whose terms all have their 16-bit
// form. Byte permutes across both input registers take the four fields of
// the 32 pairs into 16-bit lanes, pair k in lane k; the products are those of
// WordAvx2, negated under a mask instead of with vpsignw. Packing the even and
// the odd pixels gives each 128-bit lane the 8 even and then the 8 odd pixels
// of its 8 pairs; the store takes the pixels from there with three pairs of
// permutes.

struct Avx512Tables {
  alignas(64) uint8_t field[4][4][64];  // [mode][Y0, Y1, U, V]: byte 2k is the field's offset in pair k
  alignas(64) uint8_t firstTwo[3][64];  // output chunk j: from the first (below 64) or the second channel
  alignas(64) uint8_t third[3][64];     // output chunk j: from the third channel
  uint64_t thirdLanes[3];               // output bytes of chunk j that are third-channel bytes
  constexpr Avx512Tables() : field(), firstTwo(), third(), thirdLanes() {
    for (int mode = 0; mode < 4; ++mode) {
      const Layout& l = kLayout[mode];
      const int offsets[4] = {l.y, l.y + 2, l.u, l.v};
      for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 32; ++k) field[mode][f][2 * k] = static_cast<uint8_t>(4 * k + offsets[f]);
    }
    for (int j = 0; j < 3; ++j)
      for (int t = 0; t < 64; ++t) {
        const int byte = 64 * j + t, pixel = byte / 3, channel = byte % 3, pair = pixel / 2;
        const int at = 16 * (pair / 8) + 8 * (pixel % 2) + pair % 8;
        if (channel < 2) {
          firstTwo[j][t] = static_cast<uint8_t>(at + 64 * channel);
        } else {
          third[j][t] = static_cast<uint8_t>(at);
          thirdLanes[j] |= uint64_t{1} << t;
        }
      }
  }
};
inline constexpr Avx512Tables kAvx512Tables{};

struct TermAvx512 {
  __m512i word;
  __m128i pre;
  bool neg;
};

// The table's entries for 32 lanes of n = |argument|; `negative`: the lanes
// whose argument is below 0.
CONV_AVX512 inline __m512i Apply512(const TermAvx512& t, __m512i n, __mmask32 negative) {
  const __m512i m = _mm512_mulhi_epu16(_mm512_sll_epi16(n, t.pre), t.word);
  return _mm512_mask_sub_epi16(m, t.neg ? ~negative : negative, _mm512_setzero_si512(), m);
}

// One channel's bytes of the even and the odd pixels: the Y term (Y itself
// when kYPlain) plus the pair's chroma sum c.
template <bool kYPlain>
CONV_AVX512 inline __m512i Channel512(const TermAvx512& y, __m512i ye, __m512i yo, __m512i c) {
  const __m512i e = kYPlain ? ye : Apply512(y, ye, 0), o = kYPlain ? yo : Apply512(y, yo, 0);
  return _mm512_packus_epi16(_mm512_add_epi16(e, c), _mm512_add_epi16(o, c));
}

template <bool kYPlain, bool kSparse>
CONV_AVX512 int YuvRowAvx512(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr, const VectorPlan& vp) {
  TermAvx512 t[kYuvTableCount];
  for (int i = 0; i < kYuvTableCount; ++i)
    t[i] = {_mm512_set1_epi16(vp.term[i].word), _mm_cvtsi32_si128(vp.term[i].pre), vp.term[i].neg != 0};
  const Avx512Tables& k = kAvx512Tables;
  const __m512i fy0 = _mm512_load_si512(k.field[mode][0]), fy1 = _mm512_load_si512(k.field[mode][1]);
  const __m512i fu = _mm512_load_si512(k.field[mode][2]), fv = _mm512_load_si512(k.field[mode][3]);
  const __mmask64 lowBytes = 0x5555555555555555ull;
  const __m512i c128 = _mm512_set1_epi16(128), zero = _mm512_setzero_si512(), c255 = _mm512_set1_epi16(255);
  const __m512i yAdd = _mm512_set1_epi16(static_cast<short>(vp.yAdd));
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    const uint8_t* p = row + 2 * x;
    const __m512i in0 = _mm512_loadu_si512(p), in1 = _mm512_loadu_si512(p + 64);
    __m512i ye = _mm512_maskz_permutex2var_epi8(lowBytes, in0, fy0, in1);
    __m512i yo = _mm512_maskz_permutex2var_epi8(lowBytes, in0, fy1, in1);
    if (vp.yAdd != 0) {
      ye = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(ye, yAdd), zero), c255);
      yo = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(yo, yAdd), zero), c255);
    }
    const __m512i xu = _mm512_sub_epi16(_mm512_maskz_permutex2var_epi8(lowBytes, in0, fu, in1), c128);
    const __m512i xv = _mm512_sub_epi16(_mm512_maskz_permutex2var_epi8(lowBytes, in0, fv, in1), c128);
    const __m512i nu = _mm512_abs_epi16(xu), nv = _mm512_abs_epi16(xv);
    const __mmask32 su = _mm512_cmplt_epi16_mask(xu, zero), sv = _mm512_cmplt_epi16_mask(xv, zero);
    __m512i cr, cb;
    if (kSparse) {
      cr = Apply512(t[kRV], nv, sv);
      cb = Apply512(t[kBU], nu, su);
    } else {
      cr = _mm512_add_epi16(Apply512(t[kRU], nu, su), Apply512(t[kRV], nv, sv));
      cb = _mm512_add_epi16(Apply512(t[kBU], nu, su), Apply512(t[kBV], nv, sv));
    }
    const __m512i cg = _mm512_add_epi16(Apply512(t[kGU], nu, su), Apply512(t[kGV], nv, sv));
    const __m512i r = Channel512<kYPlain>(t[kRY], ye, yo, cr);
    const __m512i g = Channel512<kYPlain>(t[kGY], ye, yo, cg);
    const __m512i b = Channel512<kYPlain>(t[kBY], ye, yo, cb);
    const __m512i first = bgr ? b : r, last = bgr ? r : b;
    for (int j = 0; j < 3; ++j) {
      __m512i o = _mm512_permutex2var_epi8(first, _mm512_load_si512(k.firstTwo[j]), g);
      o = _mm512_mask_permutexvar_epi8(o, k.thirdLanes[j], _mm512_load_si512(k.third[j]), last);
      _mm512_storeu_si512(out + 3 * x + 64 * j, o);
    }
  }
  return x;
}

int YuvRowAvx512Any(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr, const VectorPlan& vp) {
  const bool yPlain = vp.term[kRY].kind == kPlain && vp.term[kGY].kind == kPlain && vp.term[kBY].kind == kPlain;
  const bool sparse = vp.term[kRU].kind == kZero && vp.term[kBV].kind == kZero;
  if (yPlain)
    return sparse ? YuvRowAvx512<true, true>(row, out, width, mode, bgr, vp)
                  : YuvRowAvx512<true, false>(row, out, width, mode, bgr, vp);
  return sparse ? YuvRowAvx512<false, true>(row, out, width, mode, bgr, vp)
                : YuvRowAvx512<false, false>(row, out, width, mode, bgr, vp);
}

CONV_AVX2 int RgbRowAvx2(const uint8_t* row, uint8_t* out, int width, int mode, bool bgr) {
  const __m256i lowByte = _mm256_set1_epi16(0x00FF);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* p = row + 2 * x;
    // Lane 0: pixels 0-7 and 8-15, lane 1: 16-23 and 24-31 once packed.
    const __m256i in0 = Load2x16(p, p + 32), in1 = Load2x16(p + 16, p + 48);
    const __m256i b0 = _mm256_packus_epi16(_mm256_and_si256(in0, lowByte), _mm256_and_si256(in1, lowByte));
    const __m256i b1 = _mm256_packus_epi16(_mm256_srli_epi16(in0, 8), _mm256_srli_epi16(in1, 8));
    __m256i r, g, b;
    if (mode == 4) {
      r = _mm256_and_si256(b1, _mm256_set1_epi8(static_cast<char>(0xF8)));
      g = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b1, _mm256_set1_epi8(0x07)), 5),
                          _mm256_and_si256(_mm256_srli_epi16(b0, 3), _mm256_set1_epi8(0x1C)));
      b = _mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi8(0x1F)), 3);
    } else if (mode == 5) {
      r = _mm256_and_si256(b0, _mm256_set1_epi8(static_cast<char>(0xF0)));
      g = _mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi8(0x0F)), 4);
      b = _mm256_and_si256(b1, _mm256_set1_epi8(static_cast<char>(0xF0)));
    } else {
      r = _mm256_and_si256(b0, _mm256_set1_epi8(static_cast<char>(0xE0)));
      g = _mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi8(0x1C)), 3);
      b = _mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi8(0x03)), 6);
    }
    if (bgr)
      simd::Store3x32Avx2<simd::kInOrder>(out + 3 * x, b, g, r);
    else
      simd::Store3x32Avx2<simd::kInOrder>(out + 3 * x, r, g, b);
  }
  return x;
}

}  // namespace

void YuvToRgb(const uint8_t* in, ptrdiff_t pitch, uint8_t* out, int width, int height, int mode, bool bgr,
              const YuvContext& ctx) {
  if (mode < 0 || mode > 6 || width <= 0 || height <= 0) return;
  const Isa isa = DispatchIsa();
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  if (mode <= 3) {
    const Layout& l = kLayout[mode];
    const bool vector = isa != Isa::Scalar && ctx.plan->linear;
    const VectorPlan vp = vector ? MakeVectorPlan(ctx) : VectorPlan{};
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = in + pitch * y;
      uint8_t* o = out + rowBytes * y;
      int x = 0;
      if (vector && isa == Isa::Avx512 && vp.words) x = YuvRowAvx512Any(row, o, width, mode, bgr, vp);
      // The rest of the row from the pair at x on.
      if (vector && isa >= Isa::Avx2)
        x += YuvRowAvx2Any(row + 2 * x, o + 3 * x, width - x, mode, bgr, vp);
      else if (vector)
        x = YuvRowSse2(row, o, width, l, bgr, vp);
      YuvRowScalar(row, o, x, width, l, bgr, ctx);
    }
  } else {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = in + pitch * y;
      uint8_t* o = out + rowBytes * y;
      int x = 0;
      if (isa >= Isa::Avx2)
        x = RgbRowAvx2(row, o, width, mode, bgr);
      else if (isa == Isa::Sse2)
        x = RgbRowSse2(row, o, width, mode, bgr);
      RgbRowScalar(row, o, x, width, mode, bgr);
    }
  }
}

void YuvToYuv(const uint8_t* in, ptrdiff_t pitch, uint8_t* yuvOut, uint8_t* rgbOut, int width, int height, int mode,
              const YuvContext& ctx) {
  if (mode < 0 || mode > 6 || width <= 0 || height <= 0) return;
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  const int(*t)[256] = ctx.rgbToYuv;
  const auto stretch = [&](int y) -> uint8_t {
    if (ctx.yNormalize == 0) return static_cast<uint8_t>(y);
    return static_cast<uint8_t>(std::min(ctx.yNormalizeTable[std::max(y - 16, 0)], 255));
  };
  for (int yRow = 0; yRow < height; ++yRow) {
    const uint8_t* row = in + pitch * yRow;
    uint8_t* o = yuvOut + rowBytes * yRow;
    if (mode <= 3) {
      const Layout& l = kLayout[mode];
      int x = 0;
      for (; x + 1 < width; x += 2) {
        const uint8_t* g = row + 2 * x;
        const uint8_t u = g[l.u], v = g[l.v];
        uint8_t* p = o + 3 * x;
        p[0] = stretch(g[l.y]);
        p[1] = u;
        p[2] = v;
        p[3] = stretch(g[l.y + 2]);
        p[4] = u;
        p[5] = v;
      }
      if (x < width) {
        int u, v;
        LoneChroma(row, x, l, &u, &v);
        uint8_t* p = o + 3 * x;
        p[0] = stretch(row[2 * x + l.y]);
        p[1] = static_cast<uint8_t>(u);
        p[2] = static_cast<uint8_t>(v);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        uint8_t r, g, b;
        UnpackRgb(mode, row[2 * x], row[2 * x + 1], &r, &g, &b);
        uint8_t* p = o + 3 * x;
        p[0] = Clamp255(int64_t{t[kYR][r]} + t[kYG][g] + t[kYB][b]);
        p[1] = Clamp255(int64_t{t[kUR][r]} + t[kUG][g] + t[kHalf][b] + 128);
        p[2] = Clamp255(int64_t{t[kHalf][r]} + t[kVG][g] + t[kVB][b] + 128);
      }
    }
  }
  // The RGB output is exactly what YuvToRgb gives in R, G, B order.
  if (rgbOut) YuvToRgb(in, pitch, rgbOut, width, height, mode, false, ctx);
}

}  // namespace conv
