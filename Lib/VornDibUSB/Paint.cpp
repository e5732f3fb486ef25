// Painting pictures on a device context, and the 16-bit paints that first
// reduce their samples to a temporary 8-bit gray or 24-bit colour picture.
#include <emmintrin.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>

#include "DibInternal.h"

namespace vorndib {

namespace {

// Pixel count of an inclusive span, with the subtraction done in 64 bits so that far-apart LONG
// ends cannot overflow it; 10 to 19 gives 10.
int Extent(LONG from, LONG to) { return static_cast<int>(static_cast<int64_t>(to) - from + 1); }

// Inclusive rectangle of the whole picture, so a 640 x 480 picture gives {0, 0, 639, 479}.
RECT WholePicture(DibHandle picture) {
  return RECT{0, 0, VornDib_GetXsize(picture) - 1, VornDib_GetYsize(picture) - 1};
}

// Samples are little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t Sample(const BYTE* row, size_t j) { return static_cast<uint16_t>(row[2 * j] | (row[2 * j + 1] << 8)); }

void GrayRow(BYTE* dst, const BYTE* src, size_t samples, unsigned shift) {
  // A shift of 16 or more gives 0 without shifting; otherwise the cast keeps only the low 8 bits,
  // so 0x1234 >> 4 = 0x123 becomes 0x23.
  for (size_t j = 0; j < samples; ++j) dst[j] = shift >= 16 ? 0 : static_cast<BYTE>(Sample(src, j) >> shift);
}

BYTE ColourSample(uint16_t sample, unsigned shift) {
  // Unlike the gray row, the result is limited to 255: 0x1234 >> 4 = 291 becomes 255.
  if (shift >= 16) return 0;
  unsigned v = static_cast<unsigned>(sample) >> shift;
  return static_cast<BYTE>(v > 255 ? 255 : v);
}

// Sixteen samples at a time: two loads of eight, a logical shift of every
// lane, a limit to 255 and a pack into 16 bytes; the rest one by one.
void ColourRowVector(BYTE* dst, const BYTE* src, size_t samples, unsigned shift) {
  // _mm_srl_epi16 clears every lane for any count above 15, so the clamped count gives the same 0
  // as ColourSample for shifts of 16 or more.
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift > 31 ? 31 : shift));
  const __m128i limit = _mm_set1_epi16(255);
  size_t j = 0;
  for (; j + 16 <= samples; j += 16) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j + 16));
    lo = _mm_srl_epi16(lo, count);
    hi = _mm_srl_epi16(hi, count);
    // The saturating subtraction gives max(v - 255, 0), and v minus that is min(v, 255).
    lo = _mm_sub_epi16(lo, _mm_subs_epu16(lo, limit));  // min(v, 255)
    hi = _mm_sub_epi16(hi, _mm_subs_epu16(hi, limit));
    // Every lane is now 0 to 255, so the signed saturation of the pack changes no value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(lo, hi));
  }
  for (; j < samples; ++j) dst[j] = ColourSample(Sample(src, j), shift);
}

void ColourRowScalar(BYTE* dst, const BYTE* src, size_t samples, unsigned shift) {
  for (size_t j = 0; j < samples; ++j) dst[j] = ColourSample(Sample(src, j), shift);
}

// The vector path is chosen from the first row's addresses and used for every row.
bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Paints a picture of `perPixel` unsigned 16-bit samples per pixel through a
// temporary picture of `perPixel` bytes per pixel.
int PaintSamples(HDC dc, DibHandle picture, const RECT* dst, const RECT* src, unsigned shift, int perPixel) {
  // With no device context, the call goes to VornDib_Paint2, which returns 0 for it.
  if (dc == nullptr) return VornDib_Paint2(dc, picture, dst, src);
  size_t width = 0, height = 0, stride = 0;
  const BYTE* pixels = nullptr;
  {
    DibView view(picture);
    if (!view.PixelsUsable()) return 0;
    width = static_cast<size_t>(view.Width());
    height = static_cast<size_t>(view.Height());
    stride = static_cast<size_t>(view.Stride());
    pixels = view.Pixels();  // stays valid: the picture keeps its standing lock
  }
  const size_t samples = perPixel * width;
  // For example, a width of 100 with three samples per pixel needs 600 bytes in each row.
  if (stride < 2 * samples) return 0;  // the rows do not hold the samples
  // Rows of the temporary picture are rounded up to 4 bytes, as VornDib_CreateEx expects: 300
  // samples stay 300, 101 become 104.
  const size_t tempStride = (samples + 3) / 4 * 4;
  BYTE* buffer = static_cast<BYTE*>(_aligned_malloc(tempStride * height, 16));
  // When the buffer cannot be allocated, the 16-bit picture is painted as it is.
  if (buffer == nullptr) return VornDib_Paint2(dc, picture, dst, src);
  // The handle wraps buffer without copying it, so the rows written below are what gets painted.
  DibHandle temp = VornDib_CreateEx(buffer, static_cast<int>(width), static_cast<int>(height), perPixel, kAlign);
  if (temp != nullptr) {
    const bool vector = perPixel == 3 && Aligned16(pixels) && Aligned16(buffer);
    for (size_t r = 0; r < height; ++r) {
      const BYTE* s = pixels + r * stride;
      BYTE* d = buffer + r * tempStride;
      if (perPixel == 1) {
        GrayRow(d, s, samples, shift);
      } else if (vector) {
        ColourRowVector(d, s, samples, shift);
      } else {
        ColourRowScalar(d, s, samples, shift);
      }
    }
  }
  // When temp could not be made, VornDib_Paint2 rejects the null picture and returns 0. temp is
  // destroyed before the buffer it wraps is freed.
  int result = VornDib_Paint2(dc, temp, dst, src);
  VornDib_Destroy(temp);
  _aligned_free(buffer);
  return result;
}

}  // namespace

int PaintDib(HDC dc, const RECT* dst, DibHandle picture, const RECT* src) {
  DibView view(picture);
  if (!view.HasHeader()) return 0;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(view.Header());
  const int height = view.Height();
  // When shrinking, COLORONCOLOR drops rows and columns instead of blending them.
  SetStretchBltMode(dc, COLORONCOLOR);
  const int dw = Extent(dst->left, dst->right), dh = Extent(dst->top, dst->bottom);
  const int sw = Extent(src->left, src->right), sh = Extent(src->top, src->bottom);
  // Equal sizes use an unscaled copy; any other size is stretched.
  if (dw == sw && dh == sh) {
    // SetDIBitsToDevice counts y from the bottom row. For a height of 480 and a source bottom of
    // 99, sourceY is 380. All 480 rows are passed as the scan lines.
    int sourceY = static_cast<int>(static_cast<int64_t>(height) - src->bottom - 1);
    return SetDIBitsToDevice(dc, dst->left, dst->top, static_cast<DWORD>(dw), static_cast<DWORD>(dh), src->left,
                             sourceY, 0, static_cast<UINT>(height), view.Pixels(), info, DIB_RGB_COLORS);
  }
  // StretchDIBits takes the source top directly.
  return StretchDIBits(dc, dst->left, dst->top, dw, dh, src->left, src->top, sw, sh, view.Pixels(), info,
                       DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace vorndib

using namespace vorndib;

extern "C" int VornDib_Paint(HDC dc, DibHandle dib, int dstLeft, int dstTop, int dstRight, int dstBottom, int srcLeft,
                             int srcTop, int srcRight, int srcBottom) {
  if (dc == nullptr || dib == nullptr) return 0;
  RECT dst{dstLeft, dstTop, dstRight, dstBottom};
  RECT src{srcLeft, srcTop, srcRight, srcBottom};
  return PaintDib(dc, &dst, dib, &src);
}

extern "C" int VornDib_Paint2(HDC dc, DibHandle dib, const RECT* dst, const RECT* src) {
  if (dc == nullptr) return 0;
  // A null rectangle becomes the whole picture.
  RECT d = dst != nullptr ? *dst : WholePicture(dib);
  RECT s = src != nullptr ? *src : WholePicture(dib);
  if (dib == nullptr) return 0;
  return PaintDib(dc, &d, dib, &s);
}

extern "C" int VornDib_Paint3(const PaintParams* params) {
  if (params == nullptr) return 0;
  RECT dst = params->dst;
  RECT src = params->src;
  // PaintDib gets pointers to local copies of the rectangles, never into the caller's block.
  if (params->dc == nullptr || params->dib == nullptr) return 0;
  return PaintDib(params->dc, &dst, params->dib, &src);
}

extern "C" int VornDib_Paint_for_16bitGray(HDC dc, DibHandle dib, const RECT* dst, const RECT* src,
                                           unsigned int shift) {
  // One sample per pixel, painted through an 8-bit gray picture.
  return PaintSamples(dc, dib, dst, src, shift, 1);
}

extern "C" int VornDib_Paint_for_16bitxRGB(HDC dc, DibHandle dib, const RECT* dst, const RECT* src,
                                           unsigned int shift) {
  // Three samples per pixel, painted through a 24-bit picture.
  return PaintSamples(dc, dib, dst, src, shift, 3);
}
