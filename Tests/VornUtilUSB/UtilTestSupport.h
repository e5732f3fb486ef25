// Helpers of the utility library's tests: the library initialised once per
// test process, drawing surfaces read back pixel by pixel, device-context
// state, GDI and memory use, and settings files.
//
// The library's state lives for the whole process and VornUtil_Init spends
// a second calibrating the time-stamp counter, so the test program runs in a
// few processes (see CMakeLists.txt): one never initialises the library, the
// others initialise it once and every fixture puts the shared state back to
// its start values.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VornUtilUSB.h"

#include "TestSupport.h"

namespace utiltest {

// Runs VornUtil_Init the first time it is called in this process.
void InitOnce();
// Whether any test of this process has initialised the library.
bool EverInitialised();

// Initialised library with ratio 1:1, line type 0, capacity 5000 and empty
// figure lists.
class UtilTest : public testing::Test {
 protected:
  void SetUp() override;
};

// The library as loaded: these tests need a process in which nothing has
// called VornUtil_Init.
class FreshLibrary : public testing::Test {
 protected:
  void SetUp() override;
};

// Sets the display ratio for a scope and puts 1:1 back.
class RatioScope {
 public:
  RatioScope(double rx, double ry) { Vset_disp_ratio(rx, ry, nullptr, nullptr); }
  ~RatioScope() { Vset_disp_ratio(1.0, 1.0, nullptr, nullptr); }
  RatioScope(const RatioScope&) = delete;
  RatioScope& operator=(const RatioScope&) = delete;
};

// A 32-bit top-down DIB section selected into a memory device context,
// filled with a background colour and an opaque white background mode so
// that a drawing that forgets TRANSPARENT shows.
class Canvas {
 public:
  static constexpr COLORREF kBackground = RGB(10, 20, 30);

  Canvas(int width, int height);

  HDC dc() const { return surface_.dc(); }
  int width() const { return width_; }
  int height() const { return height_; }
  void Clear();
  COLORREF At(int x, int y) const;
  // Pixels that differ from the background.
  int Painted() const;
  // First differing pixel, or an empty string.
  std::string Diff(const Canvas& other) const;

 private:
  uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(surface_.Row(y)); }
  int width_, height_;
  testsupport::DibSectionDc surface_;
};

// The parts of a device context's state that the drawing functions touch.
struct DcState {
  int bkMode, rop2, mapMode, charExtra, polyFillMode;
  UINT textAlign;
  COLORREF textColour, bkColour;
  HGDIOBJ pen, brush, font;
  POINT position;
  // The mapping besides its mode: switching modes resets the extents.
  SIZE windowExt, viewportExt;
  POINT windowOrg, viewportOrg;
  bool operator==(const DcState&) const;
};
DcState CaptureState(HDC dc);
std::string Describe(const DcState& s);
// Only the mapping: mode, window and viewport extents and origins.
std::string DescribeMapping(const DcState& s);
// Sets values that differ from every value the library sets.
void SetUnusualState(HDC dc);

// One drawing made by the library on one canvas and the same drawing made
// with direct GDI calls on another; both canvases start in the unusual state.
struct DrawOutcome {
  std::string diff;       // first differing pixel, or empty
  int painted;            // pixels the library changed
  DcState before, after;  // the library's canvas around its call
};
DrawOutcome DrawBoth(int width, int height, const std::function<void(HDC)>& library,
                     const std::function<void(HDC)>& direct);
// The states match but for the current position.
bool SameButPosition(const DcState& a, const DcState& b);
// Same pixels as the direct drawing, something painted or not, and the
// state kept but for the current position.
void ExpectDrawnAlike(const DrawOutcome& outcome, bool paints);

// MoveToEx and LineTo.
void DirectLine(HDC dc, int x1, int y1, int x2, int y2);

// Stores one figure of each of the six kinds, inside a 10 x 10 box.
void AddFigureOfEachKind(COLORREF colour);

// Calls every immediate drawing and text function once on dc, each mode of
// Vrectangle included, and VornUtil_Paint.
void DrawWithEveryFunction(HDC dc);

// The pen a line type stands for (0 solid, 1 solid width 2, 2 dotted,
// 3 dotted width 2).
HPEN LineTypePen(int lineType, COLORREF colour);

// Selects a pen and TRANSPARENT for a direct drawing, as the library draws.
class DirectPen {
 public:
  DirectPen(HDC dc, int lineType, COLORREF colour);
  ~DirectPen();
  DirectPen(const DirectPen&) = delete;
  DirectPen& operator=(const DirectPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
  int oldBk_;
};

// How many more pens this process can make: it falls when GDI objects leak.
int FreeGdiObjects();
// Bytes of committed private memory of this process.
uint64_t CommittedBytes();

// ---- Settings files ------------------------------------------------------------

std::string FileText(const std::string& path);
// Rewrites a file behind the library's back and moves its write time ahead,
// so that the profile functions cannot mistake it for the file they read.
void RewriteFile(const std::string& path, const std::string& text);

// The Shift-JIS names of the numbered-parameter sections.
extern const char kRealSectionSjis[];
extern const char kIntegerSectionSjis[];

}  // namespace utiltest
