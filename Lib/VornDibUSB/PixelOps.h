// Internal interface of the pixel operations: crops, copies between
// rectangles, fills, the quadrilateral mask and shrinking.
#pragma once

#include <windows.h>

#include <cstddef>

#include "DibInternal.h"

namespace vorndib {

// A picture whose pixels the pixel operations address: pixels that lie
// within the picture's memory, whole bytes per pixel (8 bits or more). Pictures
// of 1 or 4 bits per pixel hold packed rows and are left alone.
inline bool Addressable(const DibView& view) {
  return view.PixelsUsable() && view.BitCount() >= 8 && view.BitCount() % 8 == 0;
}

// A new picture of the rectangle's size (normalised, inclusive) holding the
// part of source that it covers, by cropInfo: the source's depth (0) or an
// 8-bit picture of the red (1), green (2) or blue (3) byte. Callers read the
// process-wide crop info once and pass it, or pass a channel of their own.
// Null for a source that is null or not addressable, or when the picture
// cannot be made.
DibHandle CropDib(DibHandle source, const RECT& rect, int cropInfo);

// Every byte of the pixel area, row ends included, becomes the low byte of
// value. 1, or 0 when the picture has no usable pixels.
int FillBytes(DibHandle picture, int value);

// Sets (x, y) and the 4-connected regions next to it of the 8-bit rows to
// `value`: pixels whose byte differs from value, or, with zeroOnly, pixels
// whose byte is 0. The seed lies inside the picture. False when the work
// list could not grow; the region is then only partly set.
bool SeedFill(BYTE* pixels, size_t stride, size_t width, size_t height, size_t x, size_t y, BYTE value, bool zeroOnly);

// Sets the inside of the quadrilateral whose outline an 8-bit mask holds (255
// on 0) to 255, from a seed found on the way from p1 toward the middle of p2
// and p4.
void FillQuadMask(DibHandle mask, POINT p1, POINT p2, POINT p3, POINT p4);

// Codes of the shrinking operations.
enum ShrinkCode { kShrinkDone = 0, kShrinkNoPicture = 1, kShrinkSizeMismatch = 2, kShrinkNoMemory = 4 };
int ShrinkInPlace(DibHandle picture, int n);
int ShrinkInto(DibHandle destination, DibHandle source, int n);

}  // namespace vorndib
