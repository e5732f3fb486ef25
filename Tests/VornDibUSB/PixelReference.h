// Plain transcriptions of the pixel operations' rules, pixel by pixel, on a
// simple copy of a picture's memory rows; and the pictures the comparisons
// run on: pictures that own their pixels and pictures wrapped over a guarded
// caller buffer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DibTestSupport.h"

namespace pixelref {

// A picture's pixel rows in memory order, rows `stride` bytes apart (the
// library's 4-byte rule), padding included.
struct Pic {
  int width = 0, height = 0, bytes = 0;
  size_t stride = 0;
  std::vector<uint8_t> data;
  uint8_t* Row(int y) { return data.data() + static_cast<size_t>(y) * stride; }
  const uint8_t* Row(int y) const { return data.data() + static_cast<size_t>(y) * stride; }
  uint8_t& At(int x, int y, int j = 0) { return Row(y)[static_cast<size_t>(x) * bytes + j]; }
  uint8_t At(int x, int y, int j = 0) const { return Row(y)[static_cast<size_t>(x) * bytes + j]; }
  const uint8_t* Pixel(int x, int y) const { return Row(y) + static_cast<size_t>(x) * bytes; }
};

size_t StrideFor(int width, int bytes);
Pic Blank(int width, int height, int bytes);
// The pixel area of a picture (width, height and depth from its header).
Pic Snapshot(DibHandle dib);
// First difference, or an empty string. Without `padding` only the pixel
// bytes of each row are compared.
std::string Diff(const Pic& expected, const Pic& actual, bool padding = true);

// gray = (green x 0.587 + red x 0.299) + blue x 0.114, truncated.
uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red);

// VornDib_Compose: common rows and pixels, by the table of depths.
void ConvertCopy(Pic& dst, const Pic& src);
// VornDib_ComposeEx: normalised rectangles (whole picture for null), rows
// d = min of the four heights, pixels e = min of the four widths; pixel i of
// row i is copied only where both places lie inside their pictures.
void ComposeRects(Pic& dst, const Pic& src, const RECT* dstRect, const RECT* srcRect, bool flip);
// VornDib_Crop with a crop info.
Pic Crop(const Pic& src, RECT rect, int cropInfo);
// Block averages of 2^n x 2^n, bytes 0 .. min(3, both depths) - 1 of every
// destination pixel; other destination bytes as they were.
void ShrinkInto(Pic& dst, const Pic& src, int n);
// The 4-connected region around (x, y) of bytes other than value (or bytes
// equal to 0 with zeroOnly) becomes value; a breadth-first walk.
void FloodFill(Pic& pic, int x, int y, uint8_t value, bool zeroOnly);
// Pixels of a line by the drawing rule (trunc of x k + c along the major axis).
std::vector<POINT> LinePixels(int x1, int y1, int x2, int y2);

// ---- Pictures to compare on ------------------------------------------------------

enum class Kind { Owned, Wrapped };
const char* KindName(Kind kind);

// A picture whose pixel bytes, padding included, are random. A wrapped one
// lies in a caller buffer behind 64 marker bytes and ends where an
// inaccessible page begins, so reading or writing past its rows faults.
class Subject {
 public:
  Subject(Kind kind, int width, int height, int bytes, bool topDown, unsigned seed);
  DibHandle get() const { return dib_.get(); }
  // The marker bytes in front of a wrapped picture's rows are unchanged.
  bool FrontIntact() const;

 private:
  dibtest::Dib dib_;
  std::unique_ptr<dibtest::GuardedBuffer> memory_;
};

void FillRandom(DibHandle dib, unsigned seed);

// The layouts the comparisons run on: owned and wrapped, top-down and
// bottom-up, 8, 24 and 32 bits.
struct Layout {
  Kind kind;
  bool topDown;
  int bytes;
};
std::vector<Layout> AllLayouts();
std::string LayoutName(const Layout& layout);

// A picture of 1 or 4 bits per pixel, read from a BMP file written into dir.
dibtest::Dib OpenPackedBmp(const testsupport::TempDir& dir, int bitCount, int width, int height);

}  // namespace pixelref
