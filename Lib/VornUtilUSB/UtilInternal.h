// State and helpers shared inside the utility library. The state is one set
// per process, unguarded: the library is used from one thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "VornUtilUSB.h"

namespace vornutil {

// Set by VornUtil_Init; nothing clears it.
extern int g_initialised;
inline bool Initialised() { return g_initialised != 0; }

// ---- Line type -------------------------------------------------------------

// 0 solid, 1 solid width 2, 2 dotted, 3 dotted width 2.
extern int g_lineType;
int LineTypePenStyle();
int LineTypePenWidth();

// ---- Display ratio ---------------------------------------------------------

struct DisplayRatio {
  double x;
  double y;
};
extern DisplayRatio g_ratio;
// 1 while the ratio is exactly 1.0 x 1.0 as last set; 0 before VornUtil_Init.
extern int g_ratioOneToOne;
void ResetDisplayRatio();

// The int nearest to v within the int range (for sums of coordinates).
int ClampToInt(int64_t v);

// Image to display coordinates as the figure painter maps them: always.
inline int MapX(double v) { return Dtoi45(v * g_ratio.x); }
inline int MapY(double v) { return Dtoi45(v * g_ratio.y); }

// Image to display coordinates as the immediate drawing maps them: unchanged
// while the ratio is 1:1.
int MapImmediateX(int64_t v);
int MapImmediateY(int64_t v);

// ---- Device context scopes ---------------------------------------------------

// Sets one mode of a device context for a scope and puts the previous one
// back (unless setting it failed).
template <int(WINAPI* Set)(HDC, int)>
class ModeScope {
 public:
  ModeScope(HDC dc, int mode) : dc_(dc), old_(Set(dc, mode)) {}
  ~ModeScope() {
    if (old_ != 0) Set(dc_, old_);
  }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  HDC dc_;
  int old_;
};

using BkModeScope = ModeScope<SetBkMode>;
using Rop2Scope = ModeScope<SetROP2>;

// Maps a device context with MM_TEXT for a scope and then puts the caller's
// whole mapping back. Setting a mode resets the window and viewport extents,
// so setting the old mode again does not bring them back: the mode comes
// first, then the extents, the window's before the viewport's (an isotropic
// mode fits the viewport to the window), then the origins.
class TextMappingScope {
 public:
  explicit TextMappingScope(HDC dc) : dc_(dc) {
    const int mode = GetMapMode(dc);
    if (mode == 0 || mode == MM_TEXT) return;
    placesKept_ = GetWindowExtEx(dc, &windowExt_) && GetViewportExtEx(dc, &viewportExt_) &&
                  GetWindowOrgEx(dc, &windowOrg_) && GetViewportOrgEx(dc, &viewportOrg_);
    if (SetMapMode(dc, MM_TEXT) != 0) mode_ = mode;
  }
  ~TextMappingScope() {
    if (mode_ == 0) return;
    SetMapMode(dc_, mode_);
    if (!placesKept_) return;
    SetWindowExtEx(dc_, windowExt_.cx, windowExt_.cy, nullptr);
    SetViewportExtEx(dc_, viewportExt_.cx, viewportExt_.cy, nullptr);
    SetWindowOrgEx(dc_, windowOrg_.x, windowOrg_.y, nullptr);
    SetViewportOrgEx(dc_, viewportOrg_.x, viewportOrg_.y, nullptr);
  }
  TextMappingScope(const TextMappingScope&) = delete;
  TextMappingScope& operator=(const TextMappingScope&) = delete;

 private:
  HDC dc_;
  int mode_ = 0;  // the mode to put back, or 0 when nothing was changed
  bool placesKept_ = false;
  SIZE windowExt_ = {}, viewportExt_ = {};
  POINT windowOrg_ = {}, viewportOrg_ = {};
};

// Selects a GDI object made for one drawing, and deletes it afterwards.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), object_(object) {
    if (object_ != nullptr) old_ = SelectObject(dc_, object_);
  }
  ~SelectedObject() {
    if (object_ == nullptr) return;
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ old_ = nullptr;
};

// A pen of the current line type in the given colour, selected for a scope.
class LineTypePen : public SelectedObject {
 public:
  LineTypePen(HDC dc, COLORREF colour)
      : SelectedObject(dc, CreatePen(LineTypePenStyle(), LineTypePenWidth(), colour)) {}
};

// ---- Internal operations of the library's parts ----------------------------

void EnsureDefaultIniFile();
void CalibrateTsc();
int AllocFigureLists();

// The module handle of this library.
HINSTANCE LibraryInstance();

}  // namespace vornutil
