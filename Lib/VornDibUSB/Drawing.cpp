// Lines, discs, rectangles and dots drawn straight into the pixels of 8- and
// 24-bit pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PixelOps.h"

namespace vorndib {

namespace {

// Result codes of the drawing exports.
enum DrawCode { kDrawn = 0, kNoPicture = 1, kWrongDepth = 2, kOutside = 3 };

// The pixels of a picture and the bytes of the colour it receives.
class Canvas {
 public:
  Canvas(const DibView& view, COLORREF colour)
      : pixels_(view.Pixels()),
        stride_(static_cast<size_t>(view.Stride())),
        width_(view.Width()),
        height_(view.Height()),
        bytes_(static_cast<size_t>(view.BitCount() / 8)) {
    // An 8-bit picture takes the low byte (red); 24 bits take blue, green, red.
    colour_[0] = bytes_ == 1 ? static_cast<BYTE>(colour & 0xFF) : static_cast<BYTE>((colour >> 16) & 0xFF);
    colour_[1] = static_cast<BYTE>((colour >> 8) & 0xFF);
    colour_[2] = static_cast<BYTE>(colour & 0xFF);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
  void Set(int64_t x, int64_t y) {
    if (!Inside(x, y)) return;
    std::memcpy(pixels_ + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * bytes_, colour_, bytes_);
  }
  // Pixels x0 .. x1 of row y, all inside.
  void SetRun(int64_t x0, int64_t x1, int64_t y) {
    for (int64_t x = x0; x <= x1; ++x) Set(x, y);
  }

 private:
  BYTE* pixels_;
  size_t stride_;
  int width_, height_;
  size_t bytes_;
  BYTE colour_[3] = {};
};

// The checks every drawing export begins with: 1 for no picture (also one
// without usable pixels), 2 for a depth it does not draw into; 0 otherwise.
// The line takes 1 or 3 bytes per pixel, the other shapes 8 or 24 bits.
int CheckPicture(const DibView& view, bool byBytes) {
  if (!view.PixelsUsable()) return kNoPicture;
  const int bits = view.BitCount();
  const bool drawable = byBytes ? (bits / 8 == 1 || bits / 8 == 3) : (bits == 8 || bits == 24);
  return drawable ? kDrawn : kWrongDepth;
}

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

}  // namespace vorndib

using namespace vorndib;

extern "C" int VornDib_LineWrite(DibHandle dib, int x1, int y1, int x2, int y2, COLORREF colour) {
  DibView view(dib);
  if (int code = CheckPicture(view, true); code != kDrawn) return code;
  Canvas canvas(view, colour);
  if (!canvas.Inside(x1, y1) || !canvas.Inside(x2, y2)) return kOutside;
  if (x1 == x2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) canvas.Set(x1, y);
  } else if (y1 == y2) {
    canvas.SetRun(std::min(x1, x2), std::max(x1, x2), y1);
  } else {
    // One pixel per step along the major axis, the other coordinate truncated.
    const double k = static_cast<double>(y1 - y2) / static_cast<double>(x1 - x2);
    const double c = y2 - x2 * k;
    if (std::abs(x1 - x2) >= std::abs(y1 - y2)) {
      for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) canvas.Set(x, Trunc(x * k + c));
    } else {
      for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) canvas.Set(Trunc((y - c) / k), y);
    }
  }
  return kDrawn;
}

extern "C" int VornDib_CircleWrite(DibHandle dib, int cx, int cy, int r, COLORREF colour) {
  DibView view(dib);
  if (int code = CheckPicture(view, false); code != kDrawn) return code;
  Canvas canvas(view, colour);
  const int64_t x0 = int64_t{cx} - r, x1 = int64_t{cx} + r, y0 = int64_t{cy} - r, y1 = int64_t{cy} + r;
  if (x0 < 0 || x1 >= canvas.Width() || y0 < 0 || y1 >= canvas.Height()) return kOutside;
  const double r2 = static_cast<double>(r) * r;
  for (int64_t y = y0; y <= y1; ++y) {
    const double dy = static_cast<double>(y - cy);
    for (int64_t x = x0; x <= x1; ++x) {
      const double dx = static_cast<double>(x - cx);
      if (r2 >= dx * dx + dy * dy) canvas.Set(x, y);
    }
  }
  return kDrawn;
}

extern "C" int VornDib_RectangleWrite(DibHandle dib, const RECT* rect, COLORREF colour) {
  DibView view(dib);
  if (int code = CheckPicture(view, false); code != kDrawn) return code;
  Canvas canvas(view, colour);
  if (rect == nullptr) return kOutside;  // no shape to draw
  if (rect->left < 0 || rect->right >= canvas.Width() || rect->top < 0 || rect->bottom >= canvas.Height()) {
    return kOutside;
  }
  // Not normalised: left > right or top > bottom sets nothing.
  for (int64_t y = rect->top; y <= rect->bottom; ++y) canvas.SetRun(rect->left, rect->right, y);
  return kDrawn;
}

extern "C" int VornDib_DotWrite(DibHandle dib, int x, int y, COLORREF colour) {
  DibView view(dib);
  if (int code = CheckPicture(view, false); code != kDrawn) return code;
  Canvas canvas(view, colour);
  if (!canvas.Inside(x, y)) return kOutside;
  canvas.Set(x, y);
  return kDrawn;
}
