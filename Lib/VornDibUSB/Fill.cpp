// Fills: every byte, every pixel with one colour, and the 4-connected seed
// fill that the quadrilateral mask shares.
#include <cstring>
#include <new>
#include <vector>

#include "Kernels/PixelKernels.h"
#include "PixelOps.h"

namespace vorndib {

namespace {

struct FillPoint {
  int32_t x, y;
};

// Which bytes the fill takes over, and the searches along a row that find
// where a run of them ends and where the next one starts.
struct FillRule {
  BYTE value;
  bool zeroOnly;
  bool Takes(BYTE b) const { return zeroOnly ? b == 0 : b != value; }
  size_t RunEnd(const BYTE* row, size_t from, size_t to) const {
    return zeroOnly ? kernels::FindOtherByte(row, from, to, 0) : kernels::FindByte(row, from, to, value);
  }
  size_t NextRun(const BYTE* row, size_t from, size_t to) const {
    return zeroOnly ? kernels::FindByte(row, from, to, 0) : kernels::FindOtherByte(row, from, to, value);
  }
};

}  // namespace

int FillBytes(DibHandle picture, int value) {
  DibView view(picture);
  if (!view.PixelsUsable()) return 0;
  std::memset(view.Pixels(), value & 0xFF, static_cast<size_t>(view.Stride()) * static_cast<size_t>(view.Height()));
  return 1;
}

bool SeedFill(BYTE* pixels, size_t stride, size_t width, size_t height, size_t x, size_t y, BYTE value, bool zeroOnly) {
  // The region is filled run by run: a run is set whole, and the runs of the
  // rows above and below that touch it go on the work list. The pixels set are
  // those of the pixel-by-pixel walk, the 4-connected region around the seed.
  //
  // The seed itself is always set, and the walk goes on from every neighbour
  // that the fill takes over; a seed that already holds the value thus starts
  // the fill of the regions around it.
  const FillRule rule{value, zeroOnly};
  std::vector<FillPoint> work;
  try {
    work.reserve(1024);
    pixels[y * stride + x] = value;
    const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
    if (x > 0) work.push_back(FillPoint{sx - 1, sy});
    if (y > 0) work.push_back(FillPoint{sx, sy - 1});
    if (x + 1 < width) work.push_back(FillPoint{sx + 1, sy});
    if (y + 1 < height) work.push_back(FillPoint{sx, sy + 1});
    while (!work.empty()) {
      const FillPoint p = work.back();
      work.pop_back();
      BYTE* row = pixels + static_cast<size_t>(p.y) * stride;
      size_t left = static_cast<size_t>(p.x);
      if (!rule.Takes(row[left])) continue;  // set since it was listed
      while (left > 0 && rule.Takes(row[left - 1])) --left;
      const size_t end = rule.RunEnd(row, static_cast<size_t>(p.x), width);
      std::memset(row + left, value, end - left);
      for (int dy = -1; dy <= 1; dy += 2) {
        const int64_t ny = int64_t{p.y} + dy;
        if (ny < 0 || ny >= static_cast<int64_t>(height)) continue;
        const BYTE* next = pixels + static_cast<size_t>(ny) * stride;
        for (size_t i = rule.NextRun(next, left, end); i < end; i = rule.NextRun(next, i, end)) {
          work.push_back(FillPoint{static_cast<int32_t>(i), static_cast<int32_t>(ny)});
          i = rule.RunEnd(next, i, end);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace vorndib

using namespace vorndib;

extern "C" int VornDib_FillColor(DibHandle dib, int value) { return FillBytes(dib, value); }

extern "C" int VornDib_FillColor2(DibHandle dib, COLORREF colour) {
  DibView view(dib);
  if (!view.PixelsUsable()) return 0;
  if (view.BitCount() == 8) return FillBytes(dib, static_cast<int>(colour));
  if (view.BitCount() != 24) return 0;
  // One row of pixels, then the same bytes into every other row; the row ends
  // are not written.
  const BYTE bgr[3] = {static_cast<BYTE>((colour >> 16) & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
                       static_cast<BYTE>(colour & 0xFF)};
  const size_t rowBytes = static_cast<size_t>(view.Width()) * 3, stride = static_cast<size_t>(view.Stride());
  BYTE* first = view.Pixels();
  for (size_t i = 0; i < rowBytes; ++i) first[i] = bgr[i % 3];
  for (int y = 1; y < view.Height(); ++y) std::memcpy(first + static_cast<size_t>(y) * stride, first, rowBytes);
  return 1;
}

extern "C" int VornDib_FillColor3(DibHandle dib, const POINT* seed, int value) {
  if (dib == nullptr || seed == nullptr) return 0;
  DibView view(dib);
  if (!Addressable(view) || view.BitCount() != 8) return 0;
  if (seed->x < 0 || seed->x >= view.Width() || seed->y < 0 || seed->y >= view.Height()) return 0;
  const bool complete = SeedFill(view.Pixels(), static_cast<size_t>(view.Stride()), static_cast<size_t>(view.Width()),
                                 static_cast<size_t>(view.Height()), static_cast<size_t>(seed->x),
                                 static_cast<size_t>(seed->y), value == 0 ? 0 : 255, false);
  return complete ? 1 : 0;
}
