// Shrinking by 2^n in each direction with block averages, in place or into a
// second picture of the reduced size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Kernels/PixelKernels.h"
#include "PixelOps.h"

namespace vorndib {

namespace {

// Largest n whose reduced size can be non-zero for an int size.
constexpr int kMaxShift = 30;

struct Reduction {
  const BYTE* src;
  size_t srcStride, srcStep;
  BYTE* dst;
  size_t dstStride, dstStep;
  size_t width, height;  // reduced size
  unsigned n;
  size_t channels;  // bytes 0 .. channels - 1 of each pixel
};

// Block sums in `Sum`, wide enough for k x k bytes.
template <class Sum>
bool ReduceBlocks(const Reduction& r) {
  const size_t k = size_t{1} << r.n;
  std::vector<Sum> sums;
  try {
    sums.resize(r.width * r.channels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t y = 0; y < r.height; ++y) {
    std::fill(sums.begin(), sums.end(), Sum{0});
    for (size_t i = 0; i < k; ++i) {
      const BYTE* row = r.src + (y * k + i) * r.srcStride;
      for (size_t x = 0; x < r.width; ++x) {
        Sum* s = sums.data() + x * r.channels;
        const BYTE* p = row + x * k * r.srcStep;
        for (size_t j = 0; j < k; ++j, p += r.srcStep) {
          for (size_t c = 0; c < r.channels; ++c) s[c] += p[c];
        }
      }
    }
    BYTE* out = r.dst + y * r.dstStride;
    for (size_t x = 0; x < r.width; ++x) {
      for (size_t c = 0; c < r.channels; ++c) {
        out[x * r.dstStep + c] = static_cast<BYTE>(sums[x * r.channels + c] >> (2 * r.n));
      }
    }
  }
  return true;
}

bool Reduce(const Reduction& r) {
  if (r.n == 1) {
    for (size_t y = 0; y < r.height; ++y) {
      const BYTE* a = r.src + 2 * y * r.srcStride;
      kernels::HalveRow(a, a + r.srcStride, r.srcStep, r.dst + y * r.dstStride, r.dstStep, r.channels, r.width);
    }
    return true;
  }
  // 4^n x 255 stays within 32 bits up to n = 12.
  return r.n <= 12 ? ReduceBlocks<uint32_t>(r) : ReduceBlocks<uint64_t>(r);
}

// Bytes 0 to 2 of a pixel are averaged, as far as the pixels of both pictures
// hold them.
size_t ChannelsOf(size_t srcStep, size_t dstStep) { return std::min({srcStep, dstStep, size_t{3}}); }

Reduction ReductionOf(const DibView& from, const DibView& to, int n) {
  const size_t bs = static_cast<size_t>(from.BytesPerPixel()), bd = static_cast<size_t>(to.BytesPerPixel());
  return Reduction{from.Pixels(),
                   static_cast<size_t>(from.Stride()),
                   bs,
                   to.Pixels(),
                   static_cast<size_t>(to.Stride()),
                   bd,
                   static_cast<size_t>(to.Width()),
                   static_cast<size_t>(to.Height()),
                   static_cast<unsigned>(n),
                   ChannelsOf(bs, bd)};
}

// Reduced size, or false when n is negative or a side becomes 0. The shift is
// a true shift: n of 31 or more leaves nothing of an int size.
bool ReducedSize(int width, int height, int n, int& w, int& h) {
  if (n < 0 || n > kMaxShift) return false;
  w = width >> n;
  h = height >> n;
  return w != 0 && h != 0;
}

}  // namespace

int ShrinkInPlace(DibHandle picture, int n) {
  if (n == 0) return kShrinkDone;
  if (picture == nullptr) return kShrinkNoPicture;
  int w = 0, h = 0;
  bool isDibEx = false;
  SIZE_T total = 0;
  size_t pixelOffset = 0, rowBytes = 0;
  {
    DibView view(picture);
    if (!Addressable(view)) return kShrinkNoPicture;
    if (view.Header()->biSize != kInfoHeaderBytes) return kShrinkSizeMismatch;  // a header it cannot rewrite
    const int width = view.Width(), height = view.Height(), bits = view.BitCount();
    if (!ReducedSize(width, height, n, w, h)) return kShrinkSizeMismatch;

    // The reduced rows are written from the start of the pixels at their new
    // stride while the rows are read: reduced row y ends before source row
    // y * 2^n + 1 begins, and within a row every byte is read before the
    // reduced bytes reach it. The bytes of a pixel beyond the averaged ones
    // become 0.
    const size_t bytes = static_cast<size_t>(view.BytesPerPixel());
    const size_t newStride = static_cast<size_t>(StrideOf(w, bits));
    const size_t channels = ChannelsOf(bytes, bytes);
    const Reduction r{view.Pixels(),
                      static_cast<size_t>(view.Stride()),
                      bytes,
                      view.Pixels(),
                      newStride,
                      bytes,
                      static_cast<size_t>(w),
                      static_cast<size_t>(h),
                      static_cast<unsigned>(n),
                      channels};
    if (!Reduce(r)) return kShrinkNoMemory;
    if (channels < bytes) {
      for (size_t y = 0; y < r.height; ++y) {
        BYTE* row = view.Pixels() + y * newStride;
        for (size_t x = 0; x < r.width; ++x) std::fill(row + x * bytes + channels, row + (x + 1) * bytes, BYTE{0});
      }
    }

    // The header: the reduced size, top-down; biSizeImage changes by the
    // rows' difference, and always covers the reduced rows.
    BITMAPINFOHEADER* header = view.Header();
    const int64_t oldRows = view.Stride() * height;
    const int64_t newRows = static_cast<int64_t>(newStride) * h;
    const int64_t sizeImage = std::max<int64_t>(int64_t{header->biSizeImage} + newRows - oldRows, newRows);
    header->biWidth = w;
    header->biHeight = -h;
    header->biSizeImage = static_cast<DWORD>(sizeImage);
    isDibEx = view.IsDibEx();
    if (!isDibEx) {
      total = kInfoHeaderBytes + PaletteBytes(view.Block()) + static_cast<SIZE_T>(sizeImage) + kSpareBytes;
      pixelOffset = static_cast<size_t>(view.Pixels() - view.Block());
    }
    rowBytes = static_cast<size_t>(newRows);
  }
  if (!isDibEx) {
    // The block shrinks to the size of the reduced picture and keeps one
    // standing lock. A block that cannot be re-sized stays as large as it was,
    // which holds the reduced rows as well.
    for (unsigned locks = LockCount(picture); locks > 0; --locks) GlobalUnlock(picture);
    GlobalReAlloc(picture, total, GMEM_MOVEABLE | GMEM_ZEROINIT);
    BYTE* block = static_cast<BYTE*>(GlobalLock(picture));
    // Pixels start at a 16-byte address: a block that moved to another
    // alignment has its rows moved to the new pixel address.
    if (block != nullptr && PixelAddress(block) != block + pixelOffset) {
      std::memmove(PixelAddress(block), block + pixelOffset, rowBytes);
    }
  }
  return kShrinkDone;
}

int ShrinkInto(DibHandle destination, DibHandle source, int n) {
  if (n == 0) return kShrinkDone;
  if (destination == nullptr || source == nullptr) return kShrinkNoPicture;
  DibView to(destination), from(source);
  if (!Addressable(to) || !Addressable(from)) return kShrinkNoPicture;
  int w = 0, h = 0;
  if (!ReducedSize(from.Width(), from.Height(), n, w, h)) return kShrinkSizeMismatch;
  if (to.Width() != w || to.Height() != h) return kShrinkSizeMismatch;
  return Reduce(ReductionOf(from, to, n)) ? kShrinkDone : kShrinkNoMemory;
}

}  // namespace vorndib

using namespace vorndib;

extern "C" int VornDib_Shrink(DibHandle dib, int n) { return ShrinkInPlace(dib, n) == kShrinkDone ? 1 : 0; }

extern "C" int VornDib_ShrinkEx(DibHandle dst, DibHandle src, int n) {
  return ShrinkInto(dst, src, n) == kShrinkDone ? 1 : 0;
}
