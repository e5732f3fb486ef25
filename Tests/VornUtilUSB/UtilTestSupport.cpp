/*
 * Implements the shared test helpers. The fixture's SetUp initialises the library once per process
 * and then resets the ratio, line type, figure capacity and figure lists that earlier tests may
 * have changed. Canvases are backed by a 32-bit DIB whose pixels are read straight from memory,
 * with GdiFlush first so that queued GDI drawing has landed. DrawBoth runs a library drawing and a
 * direct GDI drawing on twin canvases from the same unusual device-context state, then reports the
 * first differing pixel and the state the library left. Further helpers probe free GDI objects,
 * committed memory and settings-file rewrites.
 */
#include "UtilTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace utiltest {

namespace {
// Set before VornUtil_Init runs, so a failing initialisation is reported once and never retried,
// and EverInitialised still reports true afterwards.
bool g_initialised = false;
}  // namespace

void InitOnce() {
  if (g_initialised) return;
  g_initialised = true;
  ASSERT_EQ(VornUtil_Init(), 0);
}

bool EverInitialised() { return g_initialised; }

// InitOnce comes first. Each later call puts back one piece of process-wide library state that a
// previous test may have changed.
void UtilTest::SetUp() {
  InitOnce();
  Vset_disp_ratio(1.0, 1.0, nullptr, nullptr);
  Vchange_line(0);
  // The capacity is set only when it differs from 5000, so a test that already runs at 5000 makes
  // no call here.
  if (VornUtil_GetDrawNumMax() != 5000) {
    ASSERT_EQ(VornUtil_SetDrawNumMax(5000), 0);
  }
  VornUtil_DrawClear();
}

void FreshLibrary::SetUp() {
  // GTEST_SKIP in SetUp skips the test body, so these tests run only in a process where no earlier
  // test reached InitOnce.
  if (EverInitialised()) GTEST_SKIP() << "run these tests in a process of their own (--gtest_filter)";
}

// ---- Canvas ------------------------------------------------------------------------

Canvas::Canvas(int width, int height) : width_(width), height_(height), surface_(width, height, 32) {
  SetBkMode(dc(), OPAQUE);
  SetBkColor(dc(), RGB(255, 255, 255));
  Clear();
}

void Canvas::Clear() {
  GdiFlush();
  // The DIB stores pixels as 0x00RRGGBB, the reverse of COLORREF's 0x00BBGGRR. For RGB(10, 20, 30)
  // this packs 10 << 16 | 20 << 8 | 30 = 0x0A141E.
  const uint32_t pixel = GetRValue(kBackground) << 16 | GetGValue(kBackground) << 8 | GetBValue(kBackground);
  for (int y = 0; y < height_; ++y) std::fill_n(Row(y), width_, pixel);
}

COLORREF Canvas::At(int x, int y) const {
  GdiFlush();
  const uint32_t p = Row(y)[x];
  // Unpacks the 0x00RRGGBB pixel back into a COLORREF, so that comparisons with RGB() values work
  // directly.
  return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

// Goes through At, which flushes GDI for every pixel, so the count includes drawing still queued
// when this is called.
int Canvas::Painted() const {
  int n = 0;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) n += At(x, y) != kBackground ? 1 : 0;
  }
  return n;
}

// Scans row by row and stops at the first mismatch. The hex values printed are COLORREFs, so pure
// red shows as 0000FF.
std::string Canvas::Diff(const Canvas& other) const {
  GdiFlush();
  if (width_ != other.width_ || height_ != other.height_) return "sizes differ";
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (At(x, y) != other.At(x, y)) {
        char text[128];
        std::snprintf(text, sizeof text, "(%d, %d): %06lX, expected %06lX", x, y, At(x, y), other.At(x, y));
        return text;
      }
    }
  }
  return "";
}

// ---- Device-context state ------------------------------------------------------------

bool DcState::operator==(const DcState& o) const {
  // Pens, brushes and fonts compare by handle, so selecting another object of identical look still
  // counts as a change.
  return bkMode == o.bkMode && rop2 == o.rop2 && mapMode == o.mapMode && charExtra == o.charExtra &&
         polyFillMode == o.polyFillMode && textAlign == o.textAlign && textColour == o.textColour &&
         bkColour == o.bkColour && pen == o.pen && brush == o.brush && font == o.font && position.x == o.position.x &&
         position.y == o.position.y && windowExt.cx == o.windowExt.cx && windowExt.cy == o.windowExt.cy &&
         viewportExt.cx == o.viewportExt.cx && viewportExt.cy == o.viewportExt.cy && windowOrg.x == o.windowOrg.x &&
         windowOrg.y == o.windowOrg.y && viewportOrg.x == o.viewportOrg.x && viewportOrg.y == o.viewportOrg.y;
}

// Zero-initialised so that any field a Get call leaves unwritten is the same in both captures and
// compares equal.
DcState CaptureState(HDC dc) {
  DcState s = {};
  s.bkMode = GetBkMode(dc);
  s.rop2 = GetROP2(dc);
  s.mapMode = GetMapMode(dc);
  s.charExtra = GetTextCharacterExtra(dc);
  s.polyFillMode = GetPolyFillMode(dc);
  s.textAlign = GetTextAlign(dc);
  s.textColour = GetTextColor(dc);
  s.bkColour = GetBkColor(dc);
  s.pen = GetCurrentObject(dc, OBJ_PEN);
  s.brush = GetCurrentObject(dc, OBJ_BRUSH);
  s.font = GetCurrentObject(dc, OBJ_FONT);
  GetCurrentPositionEx(dc, &s.position);
  GetWindowExtEx(dc, &s.windowExt);
  GetViewportExtEx(dc, &s.viewportExt);
  GetWindowOrgEx(dc, &s.windowOrg);
  GetViewportOrgEx(dc, &s.viewportOrg);
  return s;
}

std::string DescribeMapping(const DcState& s) {
  std::ostringstream text;
  text << "map " << s.mapMode << " window " << s.windowExt.cx << "x" << s.windowExt.cy << " at " << s.windowOrg.x
       << "," << s.windowOrg.y << " viewport " << s.viewportExt.cx << "x" << s.viewportExt.cy << " at "
       << s.viewportOrg.x << "," << s.viewportOrg.y;
  return text.str();
}

std::string Describe(const DcState& s) {
  std::ostringstream text;
  text << "bk " << s.bkMode << " rop " << s.rop2 << " extra " << s.charExtra << " fill " << s.polyFillMode
       << " align " << s.textAlign << " text " << std::hex << s.textColour << " bkcolour " << s.bkColour << " pen "
       << s.pen << " brush " << s.brush << " font " << s.font << std::dec << " at " << s.position.x << ","
       << s.position.y << " " << DescribeMapping(s);
  return text.str();
}

// Each value differs from what a fresh memory DC holds. That way, a library call that resets a
// setting to its default instead of restoring it shows up in DcState.
void SetUnusualState(HDC dc) {
  SetBkMode(dc, OPAQUE);
  SetROP2(dc, R2_COPYPEN);
  // Extents and origins of their own, yet mapping each point to itself, so
  // that drawings compare with MM_TEXT drawings pixel by pixel.
  SetMapMode(dc, MM_ANISOTROPIC);
  // Window and viewport have equal extents and equal origins. A logical x then maps to (x - 5) *
  // 40 / 40 + 5 = x, so pixels match an MM_TEXT drawing.
  SetWindowExtEx(dc, 40, 30, nullptr);
  SetViewportExtEx(dc, 40, 30, nullptr);
  SetWindowOrgEx(dc, 5, 7, nullptr);
  SetViewportOrgEx(dc, 5, 7, nullptr);
  SetTextCharacterExtra(dc, 3);
  SetPolyFillMode(dc, WINDING);
  SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
  SetTextColor(dc, RGB(1, 2, 3));
  SelectObject(dc, GetStockObject(WHITE_PEN));
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
  MoveToEx(dc, 7, 9, nullptr);
}

// The library drawing runs between the two captures, so before and after describe only its effect.
// The direct drawing runs afterwards on a separate canvas. Painted counts only the library's
// canvas.
DrawOutcome DrawBoth(int width, int height, const std::function<void(HDC)>& library,
                     const std::function<void(HDC)>& direct) {
  Canvas mine(width, height), theirs(width, height);
  SetUnusualState(mine.dc());
  SetUnusualState(theirs.dc());
  DrawOutcome outcome;
  outcome.before = CaptureState(mine.dc());
  library(mine.dc());
  outcome.after = CaptureState(mine.dc());
  direct(theirs.dc());
  outcome.diff = mine.Diff(theirs);
  outcome.painted = mine.Painted();
  return outcome;
}

// Copies a's position into a copy of b, so every field but the current position must match. Line
// drawing legitimately moves the position.
bool SameButPosition(const DcState& a, const DcState& b) {
  DcState c = b;
  c.position = a.position;
  return a == c;
}

// With paints false, the drawing is expected to leave every pixel at the background colour.
void ExpectDrawnAlike(const DrawOutcome& outcome, bool paints) {
  EXPECT_EQ(outcome.diff, "");
  EXPECT_EQ(outcome.painted > 0, paints);
  EXPECT_TRUE(SameButPosition(outcome.after, outcome.before)) << Describe(outcome.before) << "\n"
                                                              << Describe(outcome.after);
}

void DirectLine(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void AddFigureOfEachKind(COLORREF colour) {
  const RECT box = {1, 1, 5, 5};
  VornUtil_DrawLine(1, 1, 9, 9, colour);
  VornUtil_DrawRectangle(&box, colour);
  VornUtil_DrawCircle(&box, colour);
  VornUtil_DrawCross(5, 5, 4, colour);
  VornUtil_DrawPoint(2, 2, colour);
  VornUtil_DrawText(1, 1, "T", colour);
}

void DrawWithEveryFunction(HDC dc) {
  const POINT triangle[3] = {{1, 1}, {12, 1}, {6, 12}};
  const COLORREF c = RGB(255, 0, 0);
  Vpix(dc, 0, 1, 1, c);
  Vcross(dc, 0, 5, 5, 2, c);
  Vcross(dc, 1, 6, 6, 3, c);
  Vdraw(dc, 0, 1, 1, 9, 9, c);
  Vdraw_h(dc, 0, 1, 9, 1, c);
  Vdraw_v(dc, 0, 1, 1, 9, c);
  for (int mode = 0; mode < 4; ++mode) Vrectangle(dc, mode, 1, 1, 9, 9, c);
  Vpolygon(dc, triangle, 3, c, RGB(0, 200, 0));
  Vcircle(dc, 0, 5, 5, 3, c);
  Vellipse(dc, 0, 1, 1, 9, 9, c);
  Text_disp(dc, 0, 0, "x", c);
  Disp_int(dc, 0, 0, 5, 0, c);
  Disp_real(dc, 0, 0, 5.0, 6, 2, c);
  VornUtil_Paint(dc);
}

// The table is indexed directly by lineType, so only 0 to 3 are meaningful.
HPEN LineTypePen(int lineType, COLORREF colour) {
  static const struct { int style, width; } kPens[4] = {{PS_SOLID, 1}, {PS_SOLID, 2}, {PS_DOT, 1}, {PS_DOT, 2}};
  return CreatePen(kPens[lineType].style, kPens[lineType].width, colour);
}

// Members initialise in their declaration order (dc_, pen_, old_, oldBk_), so the pen exists
// before SelectObject runs and the old pen and background mode are kept for the destructor.
DirectPen::DirectPen(HDC dc, int lineType, COLORREF colour)
    : dc_(dc), pen_(LineTypePen(lineType, colour)), old_(SelectObject(dc, pen_)), oldBk_(SetBkMode(dc, TRANSPARENT)) {}

// The old pen is reselected before DeleteObject because GDI does not delete a pen that is still
// selected into a DC.
DirectPen::~DirectPen() {
  SetBkMode(dc_, oldBk_);
  SelectObject(dc_, old_);
  DeleteObject(pen_);
}

// Creates pens until CreatePen fails, then deletes them all. The count is the number of pen
// objects left under the process's GDI quota at that moment.
int FreeGdiObjects() {
  std::vector<HPEN> pens;
  for (;;) {
    HPEN pen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(pens.size() & 0xFFFFFF));
    if (pen == nullptr) break;
    pens.push_back(pen);
  }
  for (HPEN pen : pens) DeleteObject(pen);
  return static_cast<int>(pens.size());
}

// Walks the address space region by region from address zero, adding up committed private regions.
// It ends when VirtualQuery fails past the top or when the next address would wrap around.
uint64_t CommittedBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* address = nullptr;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    // If BaseAddress + RegionSize wraps to an address not past the current one, the loop stops
    // instead of restarting from low addresses.
    if (next <= address) break;
    address = next;
  }
  return total;
}

// ---- Settings files ------------------------------------------------------------

std::string FileText(const std::string& path) { return testsupport::ReadText(path); }

// CREATE_ALWAYS truncates any old content, and a share mode of 0 keeps others from opening the
// file while it is written.
void RewriteFile(const std::string& path, const std::string& text) {
  FILETIME before = {};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  GetFileTime(file, nullptr, nullptr, &before);
  ULARGE_INTEGER t;
  t.LowPart = before.dwLowDateTime;
  t.HighPart = before.dwHighDateTime;
  // The offset is static and grows by 10 s on every call (FILETIME counts 100 ns units, so 10 *
  // 10^7). The nth rewrite therefore lands n * 10 s past the time just read, and successive
  // rewrites never share a write time.
  static ULONGLONG ahead = 0;
  ahead += 10ull * 10000000;  // ten more seconds on every rewrite
  t.QuadPart += ahead;
  FILETIME later = {t.LowPart, t.HighPart};
  SetFileTime(file, nullptr, nullptr, &later);
  CloseHandle(file);
  // Checked after CloseHandle, so a short write still leaves the handle closed when the assertion
  // returns early.
  ASSERT_EQ(written, text.size());
}

// Shift-JIS of the Japanese for "real parameters" and "integer parameters".
const char kRealSectionSjis[] = "\x8e\xc0\x90\x94\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e";
const char kIntegerSectionSjis[] = "\x90\xae\x90\x94\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e";

}  // namespace utiltest
