// Pictures made from other pictures without scaling: the duplicate, a canvas
// of another size, the vertical flip in place, crops steered by the crop info,
// copies from a rectangle into a rectangle and one channel into a picture.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Kernels/PixelKernels.h"
#include "PixelOps.h"

namespace vorndib {

namespace {

// An inclusive rectangle in 64 bits, so that sizes of any int rectangle fit.
struct Span {
  int64_t x0, y0, x1, y1;
  int64_t Width() const { return x1 - x0 + 1; }
  int64_t Height() const { return y1 - y0 + 1; }
};

Span Normalised(const RECT& r) {
  return Span{std::min<int64_t>(r.left, r.right), std::min<int64_t>(r.top, r.bottom),
              std::max<int64_t>(r.left, r.right), std::max<int64_t>(r.top, r.bottom)};
}

// The rectangle, or the whole picture for a null one.
Span RectOrWhole(const RECT* rect, const DibView& view) {
  if (rect != nullptr) return Normalised(*rect);
  return Span{0, 0, int64_t{view.Width()} - 1, int64_t{view.Height()} - 1};
}

BYTE* RowAt(const DibView& view, int64_t row) { return view.Pixels() + static_cast<size_t>(row * view.Stride()); }

DibHandle DuplicateDib(DibHandle source) {
  DibView from(source);
  if (!Addressable(from)) return nullptr;
  DibHandle copy = VornDib_Create(from.Width(), from.Height(), from.BytesPerPixel(), kAlign);
  if (copy == nullptr) return nullptr;
  DibView to(copy);
  std::memcpy(to.Pixels(), from.Pixels(), static_cast<size_t>(from.Stride()) * static_cast<size_t>(from.Height()));
  return copy;
}

// Byte of a 3- or 4-byte pixel that a crop info of 1, 2 or 3 selects.
size_t ChannelByte(int cropInfo) { return static_cast<size_t>(3 - cropInfo); }

// The copy of ComposeRects: destination row dy0 + i from source row sy0 + i
// (flip: sy0 + d - 1 - i), pixels from dx0 and sx0 on. Pixel i of a row is
// copied only where it lies inside both pictures, so rectangles reaching
// outside a picture are clipped while the pixels that lie inside keep their
// places.
void CopyRects(const DibView& to, const DibView& from, const Span& dr, const Span& sr, bool flip) {
  const int64_t rows = std::min({int64_t{from.Height()}, int64_t{to.Height()}, sr.Height(), dr.Height()});
  const int64_t count = std::min({int64_t{from.Width()}, int64_t{to.Width()}, sr.Width(), dr.Width()});
  const int64_t first = std::max({int64_t{0}, -dr.x0, -sr.x0});
  const int64_t end = std::min({count, int64_t{to.Width()} - dr.x0, int64_t{from.Width()} - sr.x0});
  if (first >= end) return;
  const size_t bs = static_cast<size_t>(from.BytesPerPixel()), bd = static_cast<size_t>(to.BytesPerPixel());
  const size_t n = static_cast<size_t>(end - first);
  for (int64_t i = 0; i < rows; ++i) {
    const int64_t dy = dr.y0 + i, sy = flip ? sr.y0 + rows - 1 - i : sr.y0 + i;
    if (dy < 0 || dy >= to.Height() || sy < 0 || sy >= from.Height()) continue;
    BYTE* d = RowAt(to, dy) + static_cast<size_t>(dr.x0 + first) * bd;
    const BYTE* s = RowAt(from, sy) + static_cast<size_t>(sr.x0 + first) * bs;
    if (bs == bd) {
      std::memmove(d, s, n * bs);
    } else if (bs == 1 && bd == 2) {
      for (size_t x = 0; x < n; ++x) {
        d[2 * x] = s[x];
        d[2 * x + 1] = 0;
      }
    } else if (bs == 1 && (bd == 3 || bd == 4)) {
      kernels::GrayToColorRow(s, d, bd, n);
    } else {
      const size_t keep = std::min(bs, bd);
      for (size_t x = 0; x < n; ++x) std::memmove(d + x * bd, s + x * bs, keep);
    }
  }
}

// 0 when the copy ran, 1 when a picture is missing or has no addressable pixels.
int ComposeRects(DibHandle destination, DibHandle source, const RECT* dstRect, const RECT* srcRect, int flip) {
  if (destination == nullptr || source == nullptr) return 1;
  DibView to(destination), from(source);
  if (!Addressable(to) || !Addressable(from)) return 1;
  CopyRects(to, from, RectOrWhole(dstRect, to), RectOrWhole(srcRect, from), flip != 0);
  return 0;
}

}  // namespace

DibHandle CropDib(DibHandle source, const RECT& rect, int cropInfo) {
  const Span r = Normalised(rect);
  if (source == nullptr) return nullptr;
  DibView from(source);
  if (!Addressable(from)) return nullptr;
  // The new picture has the whole rectangle's size, also where the rectangle
  // reaches outside the source.
  if (r.Width() > INT32_MAX || r.Height() > INT32_MAX) return nullptr;
  const int bs = from.BytesPerPixel();
  DibHandle made =
      VornDib_Create(static_cast<int>(r.Width()), static_cast<int>(r.Height()), cropInfo == 0 ? bs : 1, kAlign);
  if (made == nullptr) return nullptr;
  DibView to(made);

  const int64_t x0 = std::max<int64_t>(r.x0, 0), x1 = std::min<int64_t>(r.x1, int64_t{from.Width()} - 1);
  const int64_t y0 = std::max<int64_t>(r.y0, 0), y1 = std::min<int64_t>(r.y1, int64_t{from.Height()} - 1);
  if (x0 > x1 || y0 > y1) return made;
  const bool channel = cropInfo != 0 && bs != 1;
  if (channel && bs != 3 && bs != 4) return made;  // no red, green or blue byte: the picture stays 0
  const size_t n = static_cast<size_t>(x1 - x0 + 1), step = static_cast<size_t>(bs);
  const size_t bd = static_cast<size_t>(to.BytesPerPixel());
  for (int64_t y = y0; y <= y1; ++y) {
    const BYTE* s = RowAt(from, y) + static_cast<size_t>(x0) * step;
    BYTE* d = RowAt(to, y - r.y0) + static_cast<size_t>(x0 - r.x0) * bd;
    if (!channel) {
      std::memcpy(d, s, n * step);
    } else {
      const size_t pick = ChannelByte(cropInfo);
      for (size_t x = 0; x < n; ++x) d[x] = s[x * step + pick];
    }
  }
  return made;
}

}  // namespace vorndib

using namespace vorndib;

extern "C" DibHandle VornDib_Replice(DibHandle source) { return DuplicateDib(source); }

extern "C" DibHandle VornDib_Resize(DibHandle source, int width, int height) {
  if (source == nullptr || width == 0 || height == 0) return nullptr;
  int bits = 0;
  {
    DibView from(source);
    if (!Addressable(from)) return nullptr;
    bits = from.BitCount();
  }
  DibHandle made = VornDib_Create(width, height, (bits + 7) / 8, kAlign);
  if (made != nullptr) ConvertCopy(made, source);
  return made;
}

extern "C" int VornDib_Reverse(DibHandle dib) {
  {
    DibView view(dib);
    if (!Addressable(view)) return 0;
  }
  // Without memory for the flipped copy the picture stays as it is.
  DibHandle flip = FlipCopyDib(dib);
  if (flip != nullptr) {
    ConvertCopy(dib, flip);
    VornDib_Destroy(flip);
  }
  return 1;
}

extern "C" DibHandle VornDib_Crop(DibHandle source, const RECT* rect) {
  if (source == nullptr) return nullptr;
  RECT r;
  if (rect != nullptr) {
    r = *rect;
  } else {
    DibView view(source);
    r = RECT{0, 0, view.Width() - 1, view.Height() - 1};
  }
  return CropDib(source, r, g_cropInfo.load(std::memory_order_relaxed));
}

extern "C" int VornDib_SetCropInfo(unsigned int value) {
  if (value <= 3) g_cropInfo.store(static_cast<int>(value), std::memory_order_relaxed);
  return g_cropInfo.load(std::memory_order_relaxed);
}

extern "C" int VornDib_GetCropInfo(void) { return g_cropInfo.load(std::memory_order_relaxed); }

extern "C" int VornDib_ComposeEx(DibHandle dst, DibHandle src, const RECT* dstRect, const RECT* srcRect, int flip) {
  return ComposeRects(dst, src, dstRect, srcRect, flip) == 0 ? 1 : 0;
}

extern "C" int VornDib_GrayFromColor(DibHandle dst, DibHandle src, int channel) {
  // The channel goes to the crop as its own crop info: the process-wide one is
  // the application's, and other threads may be cropping with it meanwhile.
  const int cropInfo = channel >= 0 && channel <= 2 ? channel + 1 : 0;
  DibHandle copy = nullptr;
  if (src != nullptr) {
    DibView view(src);
    copy = CropDib(src, RECT{0, 0, view.Width() - 1, view.Height() - 1}, cropInfo);
  }
  if (copy == nullptr) return -1;
  ConvertCopy(dst, copy);
  VornDib_Destroy(copy);
  return 0;
}
