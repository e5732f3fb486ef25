// The overlay figure lists: six arrays of one capacity, filled by the
// VornUtil_Draw functions and drawn by VornUtil_Paint through the display
// ratio.
#include <cstdlib>
#include <cstring>

#include "UtilInternal.h"

namespace vornutil {
namespace {

struct LineFigure {
  int32_t x1, y1, x2, y2, penStyle, penWidth;
  COLORREF colour;
};

struct RectangleFigure {
  int32_t left, top, right, bottom, penStyle, penWidth;
  COLORREF colour;
};

// The box of the ellipse, right and bottom inclusive.
struct CircleFigure {
  int32_t left, top, right, bottom, penStyle, penWidth;
  COLORREF colour;
};

struct CrossFigure {
  int32_t x, y, size, penStyle, penWidth;
  COLORREF colour;
};

// Style and width are kept but a point is drawn as one pixel.
struct PointFigure {
  int32_t x, y, penStyle, penWidth;
  COLORREF colour;
};

constexpr size_t kTextRoom = 256;

struct TextFigure {
  int32_t x, y;
  char text[kTextRoom];
  COLORREF colour;
};

template <class Figure>
struct FigureList {
  Figure* items = nullptr;
  int count = 0;

  // Freeing a null pointer does nothing, so releasing a list twice, or one that was never made, is
  // harmless.
  void Release() {
    std::free(items);
    items = nullptr;
    count = 0;
  }
  // The count is reset before calloc, so a failed Make leaves an empty list with null items.
  bool Make(int capacity) {
    count = 0;
    items = static_cast<Figure*>(std::calloc(static_cast<size_t>(capacity), sizeof(Figure)));
    return items != nullptr;
  }
  // A full or absent list drops the figure.
  void Add(const Figure& figure, int capacity) {
    if (items == nullptr || count >= capacity) return;
    items[count++] = figure;
  }
};

// The default number of figures of each kind; VornUtil_SetDrawNumMax changes it and reallocates
// every list.
int g_capacity = 5000;
FigureList<LineFigure> g_lines;
FigureList<RectangleFigure> g_rectangles;
FigureList<CrossFigure> g_crosses;
FigureList<CircleFigure> g_circles;
FigureList<PointFigure> g_points;
FigureList<TextFigure> g_texts;

void ReleaseFigureLists() {
  g_circles.Release();
  g_rectangles.Release();
  g_crosses.Release();
  g_lines.Release();
  g_points.Release();
  g_texts.Release();
}

void PaintLines(HDC dc) {
  BkModeScope bk(dc, TRANSPARENT);
  for (int i = 0; i < g_lines.count; ++i) {
    const LineFigure& f = g_lines.items[i];
    // Each figure gets a pen of its own, built from the style and width captured when it was
    // added, so later Vchange_line calls do not change figures already listed.
    SelectedObject pen(dc, CreatePen(f.penStyle, f.penWidth, f.colour));
    MoveToEx(dc, MapX(f.x1), MapY(f.y1), nullptr);
    LineTo(dc, MapX(f.x2), MapY(f.y2));
  }
}

void PaintRectangles(HDC dc) {
  BkModeScope bk(dc, TRANSPARENT);
  for (int i = 0; i < g_rectangles.count; ++i) {
    const RectangleFigure& f = g_rectangles.items[i];
    SelectedObject pen(dc, CreatePen(f.penStyle, f.penWidth, f.colour));
    // The corners are mapped once and the outline runs from the top-left corner down, across, up
    // and back; the inside is not filled.
    const int l = MapX(f.left), t = MapY(f.top), r = MapX(f.right), b = MapY(f.bottom);
    MoveToEx(dc, l, t, nullptr);
    LineTo(dc, l, b);
    LineTo(dc, r, b);
    LineTo(dc, r, t);
    LineTo(dc, l, t);
  }
}

void PaintCrosses(HDC dc) {
  BkModeScope bk(dc, TRANSPARENT);
  for (int i = 0; i < g_crosses.count; ++i) {
    const CrossFigure& f = g_crosses.items[i];
    SelectedObject pen(dc, CreatePen(f.penStyle, f.penWidth, f.colour));
    // Integer halving, e.g. size 7 gives half 3, so both arms span 6 units before mapping.
    const int half = f.size / 2;
    // The centre and half-lengths are held in 64 bits so x ± hx cannot overflow before ClampToInt
    // narrows the ends.
    const int64_t hx = MapX(half), hy = MapY(half);
    const int64_t x = MapX(f.x), y = MapY(f.y);
    MoveToEx(dc, ClampToInt(x - hx), static_cast<int>(y), nullptr);
    LineTo(dc, ClampToInt(x + hx), static_cast<int>(y));
    MoveToEx(dc, static_cast<int>(x), ClampToInt(y - hy), nullptr);
    LineTo(dc, static_cast<int>(x), ClampToInt(y + hy));
  }
}

void PaintCircles(HDC dc) {
  BkModeScope bk(dc, TRANSPARENT);
  for (int i = 0; i < g_circles.count; ++i) {
    const CircleFigure& f = g_circles.items[i];
    SelectedObject pen(dc, CreatePen(f.penStyle, f.penWidth, f.colour));
    // The inclusive corner becomes exclusive before it is mapped.
    const int l = MapX(f.left), t = MapY(f.top);
    // The +1.0 is added in floating point, so a right or bottom edge at the int limit does not
    // overflow.
    const int r = MapX(f.right + 1.0), b = MapY(f.bottom + 1.0);
    // The top-edge midpoint, summed in 64 bits: l 10 and r 31 give p 20. Arc starting and ending
    // at the same point (p, t) draws the whole ellipse.
    const int p = static_cast<int>((static_cast<int64_t>(l) + r) / 2);
    Arc(dc, l, t, r, b, p, t, p, t);
  }
}

void PaintPoints(HDC dc) {
  // No pen or background mode is needed; the stored style and width are not used here.
  for (int i = 0; i < g_points.count; ++i) {
    const PointFigure& f = g_points.items[i];
    SetPixelV(dc, MapX(f.x), MapY(f.y), f.colour);
  }
}

void PaintTexts(HDC dc) {
  // Put back last, after the modes below.
  TextMappingScope mapping(dc);
  // Each old state is restored below only if its query succeeded: 0, GDI_ERROR and CLR_INVALID
  // mark a failed call.
  const int oldBkMode = SetBkMode(dc, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT);
  const COLORREF oldColour = GetTextColor(dc);
  for (int i = 0; i < g_texts.count; ++i) {
    const TextFigure& f = g_texts.items[i];
    char text[kTextRoom];
    // The copy is cut at its last byte so strlen always stops inside the record.
    std::memcpy(text, f.text, sizeof text);
    text[kTextRoom - 1] = '\0';
    SetTextColor(dc, f.colour);
    TextOutA(dc, MapX(f.x), MapY(f.y), text, static_cast<int>(std::strlen(text)));
  }
  if (oldColour != CLR_INVALID) SetTextColor(dc, oldColour);
  if (oldAlign != GDI_ERROR) SetTextAlign(dc, oldAlign);
  if (oldBkMode != 0) SetBkMode(dc, oldBkMode);
}

}  // namespace

int AllocFigureLists() {
  // Releasing first means every list is emptied, whatever the outcome.
  ReleaseFigureLists();
  // The && chain stops at the first failed allocation; the release below then frees the lists
  // already made, so all six exist or none do.
  const bool made = g_circles.Make(g_capacity) && g_rectangles.Make(g_capacity) && g_crosses.Make(g_capacity) &&
                    g_lines.Make(g_capacity) && g_points.Make(g_capacity) && g_texts.Make(g_capacity);
  if (made) return 1;
  ReleaseFigureLists();
  return 0;
}

}  // namespace vornutil

using namespace vornutil;

// Afterwards every Add drops its figure until the lists are allocated again.
extern "C" void VornUtil_Fini(void) { ReleaseFigureLists(); }

extern "C" int VornUtil_SetDrawNumMax(int capacity) {
  // Returns -1 for a non-positive capacity, 0 on success and -2 when the new size could not be
  // allocated; on success and on -2 all figures are lost.
  if (capacity <= 0) return -1;
  const int old = g_capacity;
  g_capacity = capacity;
  if (AllocFigureLists()) return 0;
  g_capacity = old;
  // The retry at the old capacity can fail too, which leaves every list absent so all Draw calls
  // drop their figures.
  AllocFigureLists();
  return -2;
}

// The capacity is reported even if its lists could not be allocated.
extern "C" int VornUtil_GetDrawNumMax(void) { return g_capacity; }

extern "C" void VornUtil_DrawLine(int x1, int y1, int x2, int y2, COLORREF colour) {
  if (!Initialised()) return;
  // The current line type is captured now, not when the list is painted.
  g_lines.Add({x1, y1, x2, y2, LineTypePenStyle(), LineTypePenWidth(), colour}, g_capacity);
}

extern "C" void VornUtil_DrawRectangle(const RECT* rect, COLORREF colour) {
  if (!Initialised() || rect == nullptr) return;
  g_rectangles.Add({rect->left, rect->top, rect->right, rect->bottom, LineTypePenStyle(), LineTypePenWidth(), colour},
                   g_capacity);
}

extern "C" void VornUtil_DrawCircle(const RECT* rect, COLORREF colour) {
  if (!Initialised() || rect == nullptr) return;
  g_circles.Add({rect->left, rect->top, rect->right, rect->bottom, LineTypePenStyle(), LineTypePenWidth(), colour},
                g_capacity);
}

extern "C" void VornUtil_DrawCross(int x, int y, int size, COLORREF colour) {
  if (!Initialised()) return;
  g_crosses.Add({x, y, size, LineTypePenStyle(), LineTypePenWidth(), colour}, g_capacity);
}

extern "C" void VornUtil_DrawPoint(int x, int y, COLORREF colour) {
  if (!Initialised()) return;
  g_points.Add({x, y, LineTypePenStyle(), LineTypePenWidth(), colour}, g_capacity);
}

extern "C" void VornUtil_DrawText(int x, int y, const char* text, COLORREF colour) {
  if (!Initialised() || text == nullptr) return;
  // The empty braces zero the text field, so whatever n turns out to be, the copied bytes are
  // followed by a terminator.
  TextFigure figure = {x, y, {}, colour};
  // Longer texts are cut to the 255 bytes the record holds, before a
  // character of the ANSI code page that would not fit whole. A lead byte
  // just before the terminator is a character of its own.
  size_t n = 0;
  while (text[n] != '\0') {
    // Example: 254 single-byte characters followed by a lead and trail byte give next 256, which
    // is over 255, so n stays 254 and the two-byte character is dropped whole.
    const size_t next = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] != '\0' ? n + 2 : n + 1;
    if (next > kTextRoom - 1) break;
    n = next;
  }
  std::memcpy(figure.text, text, n);
  g_texts.Add(figure, g_capacity);
}

extern "C" void VornUtil_DrawClear(void) {
  if (!Initialised()) return;
  // Only the counts are reset; the memory and the capacity stay as they were.
  g_lines.count = 0;
  g_rectangles.count = 0;
  g_crosses.count = 0;
  g_circles.count = 0;
  g_points.count = 0;
  g_texts.count = 0;
}

extern "C" void VornUtil_Paint(HDC dc) {
  if (!Initialised() || dc == nullptr) return;
  // Later kinds are drawn over earlier ones, so texts end up on top of all shapes.
  PaintLines(dc);
  PaintRectangles(dc);
  PaintCrosses(dc);
  PaintCircles(dc);
  PaintPoints(dc);
  PaintTexts(dc);
}
