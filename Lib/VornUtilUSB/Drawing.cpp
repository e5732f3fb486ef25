// Immediate drawing on the caller's device context: pixels, lines, crosses,
// rectangles, polygons, circles and ellipses, and the line type of their pens.
#include "UtilInternal.h"

namespace vornutil {
namespace {

bool CanDraw(HDC dc) { return Initialised() && dc != nullptr; }

// A line between two points given in image units; the pen and background
// mode are the caller's.
void Segment(HDC dc, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  MoveToEx(dc, MapImmediateX(x1), MapImmediateY(y1), nullptr);
  LineTo(dc, MapImmediateX(x2), MapImmediateY(y2));
}

// One line with the common frame of the drawing functions.
void Line(HDC dc, int64_t x1, int64_t y1, int64_t x2, int64_t y2, COLORREF colour) {
  if (!CanDraw(dc)) return;
  BkModeScope bk(dc, TRANSPARENT);
  LineTypePen pen(dc, colour);
  Segment(dc, x1, y1, x2, y2);
}

void RectangleOutline(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  LineTypePen pen(dc, colour);
  Segment(dc, left, top, left, bottom);
  Segment(dc, left, bottom, right, bottom);
  Segment(dc, right, bottom, right, top);
  Segment(dc, right, top, left, top);
}

void RectangleFill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (brush == nullptr) return;
  RECT box;
  SetRect(&box, MapImmediateX(left), MapImmediateY(top), MapImmediateX(right), MapImmediateY(bottom));
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

// The whole ellipse in a box of display coordinates: the arc starts and ends
// at the point p on the top edge.
void FullArc(HDC dc, int left, int top, int64_t right, int64_t bottom, int64_t p) {
  const int r = ClampToInt(right), b = ClampToInt(bottom), pi = ClampToInt(p);
  Arc(dc, left, top, r, b, pi, top, pi, top);
}

}  // namespace
}  // namespace vornutil

using namespace vornutil;

extern "C" void Vpix(HDC dc, int, int x, int y, COLORREF colour) {
  if (!CanDraw(dc)) return;
  SetPixelV(dc, MapImmediateX(x), MapImmediateY(y), colour);
}

extern "C" void Vdraw(HDC dc, int, int x1, int y1, int x2, int y2, COLORREF colour) {
  Line(dc, x1, y1, x2, y2, colour);
}

extern "C" void Vdraw_h(HDC dc, int, int x1, int x2, int y, COLORREF colour) { Line(dc, x1, y, x2, y, colour); }

extern "C" void Vdraw_v(HDC dc, int, int x, int y1, int y2, COLORREF colour) { Line(dc, x, y1, x, y2, colour); }

extern "C" void Vcross(HDC dc, int mode, int x, int y, int half, COLORREF colour) {
  if (!CanDraw(dc)) return;
  BkModeScope bk(dc, TRANSPARENT);
  LineTypePen pen(dc, colour);
  const int rop = mode == 1 ? SetROP2(dc, R2_XORPEN) : 0;
  // Each arm is drawn as a line of its own, with its own pen.
  const int64_t cx = x, cy = y, h = half;
  Line(dc, cx - h, cy, cx + h, cy, colour);
  Line(dc, cx, cy - h, cx, cy + h, colour);
  if (rop != 0) SetROP2(dc, rop);
}

extern "C" void Vrectangle(HDC dc, int mode, int left, int top, int right, int bottom, COLORREF colour) {
  if (!CanDraw(dc)) return;
  BkModeScope bk(dc, TRANSPARENT);
  switch (mode) {
    case 0:
      RectangleOutline(dc, left, top, right, bottom, colour);
      break;
    case 1: {
      Rop2Scope rop(dc, R2_XORPEN);
      RectangleOutline(dc, left, top, right, bottom, colour);
      break;
    }
    case 2:
      RectangleFill(dc, left, top, right, bottom, colour);
      break;
    default:
      break;
  }
}

extern "C" void Vpolygon(HDC dc, const POINT* points, int count, COLORREF pen, COLORREF brush) {
  if (!CanDraw(dc) || points == nullptr || count <= 0) return;
  BkModeScope bk(dc, TRANSPARENT);
  LineTypePen linePen(dc, pen);
  SelectedObject fill(dc, CreateSolidBrush(brush));
  // The mapped copy leaves the caller's points as they were.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(count) * sizeof(POINT));
  if (block == nullptr) return;
  auto* copy = static_cast<POINT*>(GlobalLock(block));
  if (copy != nullptr) {
    for (int i = 0; i < count; ++i) {
      copy[i].x = MapImmediateX(points[i].x);
      copy[i].y = MapImmediateY(points[i].y);
    }
    Polygon(dc, copy, count);
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

extern "C" void Vcircle(HDC dc, int, int cx, int cy, int radius, COLORREF colour) {
  if (!CanDraw(dc)) return;
  BkModeScope bk(dc, TRANSPARENT);
  LineTypePen pen(dc, colour);
  // The box is formed in image units, right and bottom exclusive, then mapped.
  const int64_t x = cx, y = cy, r = radius;
  const int left = MapImmediateX(x - r), top = MapImmediateY(y - r);
  const int right = MapImmediateX(x + r + 1), bottom = MapImmediateY(y + r + 1);
  FullArc(dc, left, top, right, bottom, (static_cast<int64_t>(left) + right) / 2);
}

extern "C" void Vellipse(HDC dc, int, int left, int top, int right, int bottom, COLORREF colour) {
  if (!CanDraw(dc)) return;
  BkModeScope bk(dc, TRANSPARENT);
  LineTypePen pen(dc, colour);
  // Here the inclusive corner becomes exclusive after mapping.
  const int l = MapImmediateX(left), t = MapImmediateY(top);
  const int64_t r = MapImmediateX(right), b = MapImmediateY(bottom);
  FullArc(dc, l, t, r + 1, b + 1, (l + r + 1) / 2);
}

extern "C" int Vchange_line(int lineType) {
  if (!Initialised()) return -9;
  const int old = g_lineType;
  g_lineType = lineType >= 0 && lineType <= 3 ? lineType : 0;
  return old;
}
