// The quadrilateral crop: the bounding box of four points cut out of a
// picture, with every pixel outside the quadrilateral set to 0 through a mask
// on which the outline is drawn and the inside filled from a seed.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PixelOps.h"

namespace vorndib {

namespace {

// True when (x, y) lies inside the quadrilateral and not on its edges
// (crossing count, exact in 64-bit integers).
bool StrictlyInside(const POINT (&quad)[4], int64_t x, int64_t y) {
  bool inside = false;
  for (int i = 0; i < 4; ++i) {
    const int64_t ax = quad[i].x, ay = quad[i].y, bx = quad[(i + 1) % 4].x, by = quad[(i + 1) % 4].y;
    const int64_t cross = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
    if (cross == 0 && x >= std::min(ax, bx) && x <= std::max(ax, bx) && y >= std::min(ay, by) &&
        y <= std::max(ay, by)) {
      return false;  // on an edge
    }
    if ((ay > y) != (by > y) && (by > ay ? cross > 0 : cross < 0)) inside = !inside;
  }
  return inside;
}

// The seed of the mask's fill: the first pixel with byte 0 that lies inside
// the quadrilateral on the walk from p1, one step at a time along the major
// axis, toward the middle of p2 and p4 (or toward p3 when that middle is p1
// itself). False when the walk leaves the mask without finding one.
bool FindQuadSeed(const DibView& mask, const POINT (&quad)[4], int64_t& seedX, int64_t& seedY) {
  const POINT& p1 = quad[0];
  // Integer halves truncate toward zero.
  const int64_t mx = (int64_t{quad[1].x} + quad[3].x) / 2, my = (int64_t{quad[1].y} + quad[3].y) / 2;
  double dx = static_cast<double>(mx - p1.x), dy = static_cast<double>(my - p1.y);
  if (dx == 0 && dy == 0) {
    dx = static_cast<double>(int64_t{quad[2].x} - p1.x);
    dy = static_cast<double>(int64_t{quad[2].y} - p1.y);
  }
  const double m = std::max(std::fabs(dx), std::fabs(dy));
  if (m == 0) return false;
  const double qx = dx / m, qy = dy / m;
  const int64_t width = mask.Width(), height = mask.Height();
  // Each step moves one pixel along the major axis, so the walk leaves the
  // mask within width + height steps.
  for (int64_t o = 1; o <= width + height + 1; ++o) {
    const double fx = (static_cast<double>(o) * qx + p1.x) + 0.5;
    const double fy = (static_cast<double>(o) * qy + p1.y) + 0.5;
    // Truncation toward zero lands inside exactly when -1 < f < size.
    if (!(fx > -1.0 && fx < static_cast<double>(width) && fy > -1.0 && fy < static_cast<double>(height))) return false;
    const int64_t x = static_cast<int64_t>(fx), y = static_cast<int64_t>(fy);
    if (mask.Pixels()[static_cast<size_t>(y * mask.Stride() + x)] == 0 && StrictlyInside(quad, x, y)) {
      seedX = x;
      seedY = y;
      return true;
    }
  }
  return false;
}

}  // namespace

void FillQuadMask(DibHandle mask, POINT p1, POINT p2, POINT p3, POINT p4) {
  DibView view(mask);
  if (!Addressable(view) || view.BytesPerPixel() != 1) return;
  const POINT quad[4] = {p1, p2, p3, p4};
  int64_t x = 0, y = 0;
  if (!FindQuadSeed(view, quad, x, y)) return;  // the outline alone
  SeedFill(view.Pixels(), static_cast<size_t>(view.Stride()), static_cast<size_t>(view.Width()),
           static_cast<size_t>(view.Height()), static_cast<size_t>(x), static_cast<size_t>(y), 255, true);
}

}  // namespace vorndib

using namespace vorndib;

extern "C" DibHandle VornDib_CropEx(DibHandle source, POINT* p1, POINT* p2, POINT* p3, POINT* p4) {
  if (source == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr || p4 == nullptr) return nullptr;
  POINT* const points[4] = {p1, p2, p3, p4};
  POINT quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = *points[i];
  LONG left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
  for (const POINT& p : quad) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  {
    DibView view(source);
    if (!Addressable(view)) return nullptr;
    if (left < 0 || top < 0 || right >= view.Width() || bottom >= view.Height()) return nullptr;
  }
  DibHandle crop = CropDib(source, RECT{left, top, right, bottom}, g_cropInfo.load(std::memory_order_relaxed));
  if (crop == nullptr) return nullptr;

  // Relative to the crop; computed before any point is written, so a point
  // passed twice is moved once.
  for (POINT& p : quad) {
    p.x -= left;
    p.y -= top;
  }
  for (int i = 0; i < 4; ++i) *points[i] = quad[i];

  // The mask has one byte per pixel whatever the crop's depth, and a pixel
  // outside the quadrilateral is cleared in all its bytes.
  const int width = right - left + 1, height = bottom - top + 1;
  DibHandle mask = VornDib_Create(width, height, 1, kAlign);
  if (mask == nullptr) {
    VornDib_Destroy(crop);
    return nullptr;
  }
  FillBytes(mask, 0);
  for (int i = 0; i < 4; ++i) {
    const POINT& a = quad[i];
    const POINT& b = quad[(i + 1) % 4];
    VornDib_LineWrite(mask, a.x, a.y, b.x, b.y, 0xFFFFFF);
  }
  FillQuadMask(mask, quad[0], quad[1], quad[2], quad[3]);
  {
    DibView to(crop), inside(mask);
    const size_t bytes = static_cast<size_t>(to.BytesPerPixel());
    for (int y = 0; y < height; ++y) {
      BYTE* row = to.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(to.Stride());
      const BYTE* keep = inside.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(inside.Stride());
      for (int x = 0; x < width; ++x) {
        if (keep[x] == 0) std::fill_n(row + static_cast<size_t>(x) * bytes, bytes, BYTE{0});
      }
    }
  }
  VornDib_Destroy(mask);
  return crop;
}
