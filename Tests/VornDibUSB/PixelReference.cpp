/*
 * Plain per-pixel versions of the pixel operations (depth conversion, rectangle composition, crop,
 * halving, flood fill, line drawing) over Pic buffers whose rows are padded to four bytes, plus
 * helpers that build and name test pictures. Snapshot copies a picture's memory into a Pic, and
 * Diff compares two Pics, so a library result can be checked against these versions. Subject
 * builds either an owned picture or one wrapped around a guarded buffer whose front bytes are
 * marked.
 */
#include "PixelReference.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <random>
#include <sstream>

namespace pixelref {

namespace {

// Inclusive corners, held in 64 bits so that sums and differences of extreme RECT values cannot
// overflow.
struct Span {
  int64_t x0, y0, x1, y1;
};

// A null rectangle means the whole picture; otherwise the corners are swapped into order, so
// RECT{9, 5, 2, 1} becomes x 2..9, y 1..5.
Span Normalised(const RECT* r, const Pic& whole) {
  if (r == nullptr) return Span{0, 0, whole.width - 1, whole.height - 1};
  return Span{std::min<int64_t>(r->left, r->right), std::min<int64_t>(r->top, r->bottom),
              std::max<int64_t>(r->left, r->right), std::max<int64_t>(r->top, r->bottom)};
}

bool Inside(const Pic& p, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < p.width && y < p.height; }

// Bytes placed before a wrapped picture's pixels and filled with kFrontByte; FrontIntact reports
// any write that landed in front of the first pixel.
constexpr size_t kFront = 64;
constexpr uint8_t kFrontByte = 0xA5;

}  // namespace

// Rounds each row up to a multiple of four bytes: width 13 at 3 bytes is 39 bytes, (39 + 3) / 4 *
// 4 = 40.
size_t StrideFor(int width, int bytes) { return (static_cast<size_t>(width) * bytes + 3) / 4 * 4; }

Pic Blank(int width, int height, int bytes) {
  Pic p;
  p.width = width;
  p.height = height;
  p.bytes = bytes;
  p.stride = StrideFor(width, bytes);
  p.data.assign(p.stride * height, 0);
  return p;
}

// Copies stride × height bytes, padding included; if the picture has no pixel address, the Pic
// stays zero.
Pic Snapshot(DibHandle dib) {
  Pic p = Blank(VornDib_GetXsize(dib), VornDib_GetYsize(dib), VornDib_BitCount(dib) / 8);
  const uint8_t* pixels = VornDib_SeekBmpAddress(dib);
  if (pixels != nullptr) std::memcpy(p.data.data(), pixels, p.data.size());
  return p;
}

// Returns "" on a match, else a description of the size mismatch or of the first differing byte;
// with padding false, only width × bytes of each row are compared.
std::string Diff(const Pic& expected, const Pic& actual, bool padding) {
  std::ostringstream out;
  if (expected.width != actual.width || expected.height != actual.height || expected.bytes != actual.bytes) {
    out << "size " << actual.width << "x" << actual.height << "x" << actual.bytes << ", expected " << expected.width
        << "x" << expected.height << "x" << expected.bytes;
    return out.str();
  }
  const size_t bytes = padding ? expected.stride : static_cast<size_t>(expected.width) * expected.bytes;
  for (int y = 0; y < expected.height; ++y) {
    for (size_t i = 0; i < bytes; ++i) {
      if (expected.Row(y)[i] != actual.Row(y)[i]) {
        // The max keeps the division defined when a Pic has zero bytes per pixel.
        out << "row " << y << " byte " << i << " (pixel " << i / std::max(expected.bytes, 1)
            << "): " << int(actual.Row(y)[i]) << ", expected " << int(expected.Row(y)[i]);
        return out.str();
      }
    }
  }
  return "";
}

// The weighted sum is truncated, not rounded: blue 0, green 0, red 100 gives 29.9, so 29. The
// kernel tests expect exactly this value for every triple, so the order of the additions is part
// of the result.
uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red) {
  double gray = (green * 0.587 + red * 0.299) + blue * 0.114;
  return static_cast<uint8_t>(static_cast<int>(gray));
}

// Converts only the overlap of the two pictures from the top-left. Gray goes into the first three
// bytes, colour to gray uses Luminance, and 3 to 4 bytes or back copies the shorter pixel, leaving
// any fourth destination byte as it was.
void ConvertCopy(Pic& dst, const Pic& src) {
  const int rows = std::min(src.height, dst.height), n = std::min(src.width, dst.width);
  const int bs = src.bytes, bd = dst.bytes;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < n; ++x) {
      const uint8_t* s = src.Pixel(x, y);
      uint8_t* d = &dst.At(x, y);
      if (bs == 1 && bd == 1) {
        d[0] = s[0];
      } else if (bs == 1 && (bd == 3 || bd == 4)) {
        d[0] = d[1] = d[2] = s[0];
      } else if (bs == bd) {
        std::memcpy(d, s, bs);
      } else if ((bs == 3 || bs == 4) && bd == 1) {
        d[0] = Luminance(s[0], s[1], s[2]);
      } else {
        std::memcpy(d, s, std::min(bs, bd));
      }
    }
  }
}

// Copies as many rows and columns as the smaller picture and the smaller rectangle allow, skipping
// points outside either picture. With flip, source rows are taken from the rectangle's bottom up:
// source rows 1..3 give d = 3, and i = 0 reads row 3.
void ComposeRects(Pic& dst, const Pic& src, const RECT* dstRect, const RECT* srcRect, bool flip) {
  const Span dr = Normalised(dstRect, dst), sr = Normalised(srcRect, src);
  const int64_t d = std::min({int64_t{src.height}, int64_t{dst.height}, sr.y1 - sr.y0 + 1, dr.y1 - dr.y0 + 1});
  const int64_t e = std::min({int64_t{src.width}, int64_t{dst.width}, sr.x1 - sr.x0 + 1, dr.x1 - dr.x0 + 1});
  const int bs = src.bytes, bd = dst.bytes;
  for (int64_t i = 0; i < d; ++i) {
    const int64_t dy = dr.y0 + i, sy = flip ? sr.y0 + d - 1 - i : sr.y0 + i;
    for (int64_t x = 0; x < e; ++x) {
      const int64_t dx = dr.x0 + x, sx = sr.x0 + x;
      if (!Inside(dst, dx, dy) || !Inside(src, sx, sy)) continue;
      const uint8_t* s = src.Pixel(static_cast<int>(sx), static_cast<int>(sy));
      uint8_t* t = &dst.At(static_cast<int>(dx), static_cast<int>(dy));
      if (bs == bd) {
        std::memcpy(t, s, bs);
      } else if (bs == 1 && bd == 2) {
        t[0] = s[0];
        t[1] = 0;
      } else if (bs == 1 && (bd == 3 || bd == 4)) {
        t[0] = t[1] = t[2] = s[0];
      } else {
        std::memcpy(t, s, std::min(bs, bd));
      }
    }
  }
}

// The output takes the rectangle's size, and points outside the source stay zero. cropInfo 0 keeps
// whole pixels; otherwise each pixel becomes the single byte 3 − cropInfo of a colour pixel, so 1
// takes byte 2 and 3 takes byte 0. Gray sources are copied as they are.
Pic Crop(const Pic& src, RECT rect, int cropInfo) {
  const Span r = Normalised(&rect, src);
  Pic out = Blank(static_cast<int>(r.x1 - r.x0 + 1), static_cast<int>(r.y1 - r.y0 + 1), cropInfo == 0 ? src.bytes : 1);
  for (int64_t y = r.y0; y <= r.y1; ++y) {
    for (int64_t x = r.x0; x <= r.x1; ++x) {
      if (!Inside(src, x, y)) continue;
      const uint8_t* s = src.Pixel(static_cast<int>(x), static_cast<int>(y));
      uint8_t* d = &out.At(static_cast<int>(x - r.x0), static_cast<int>(y - r.y0));
      if (src.bytes == 1) {
        d[0] = s[0];
      } else if (cropInfo == 0) {
        std::memcpy(d, s, src.bytes);
      } else if (src.bytes == 3 || src.bytes == 4) {
        d[0] = s[3 - cropInfo];
      }
    }
  }
  return out;
}

// Each destination pixel is the truncated mean of a 2^n square: with n = 1 four bytes are summed
// and shifted right by 2. At most three channels are written, and the source must cover dst size ×
// 2^n.
void ShrinkInto(Pic& dst, const Pic& src, int n) {
  const int k = 1 << n;
  const int channels = std::min({3, src.bytes, dst.bytes});
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      for (int j = 0; j < channels; ++j) {
        uint64_t sum = 0;
        for (int by = 0; by < k; ++by)
          for (int bx = 0; bx < k; ++bx) sum += src.At(x * k + bx, y * k + by, j);
        dst.At(x, y, j) = static_cast<uint8_t>(sum >> (2 * n));
      }
    }
  }
}

// Breadth-first over the four neighbours. The start pixel is set unconditionally, and each
// neighbour is set when it is queued. Without zeroOnly the fill enters any pixel that does not yet
// hold value; with zeroOnly, only pixels that hold zero.
void FloodFill(Pic& pic, int x, int y, uint8_t value, bool zeroOnly) {
  auto takes = [&](int px, int py) {
    if (!Inside(pic, px, py)) return false;
    const uint8_t b = pic.At(px, py);
    return zeroOnly ? b == 0 : b != value;
  };
  std::queue<POINT> open;
  pic.At(x, y) = value;
  open.push(POINT{x, y});
  while (!open.empty()) {
    const POINT p = open.front();
    open.pop();
    const POINT next[4] = {{p.x - 1, p.y}, {p.x, p.y - 1}, {p.x + 1, p.y}, {p.x, p.y + 1}};
    for (const POINT& q : next) {
      if (takes(q.x, q.y)) {
        pic.At(q.x, q.y) = value;
        open.push(q);
      }
    }
  }
}

// Vertical and horizontal lines list every point inclusive. Otherwise the line steps along its
// longer axis and truncates the other coordinate: (0,0) to (4,2) gives k 0.5, c 0 and y 0, 0, 1,
// 1, 2.
std::vector<POINT> LinePixels(int x1, int y1, int x2, int y2) {
  std::vector<POINT> out;
  if (x1 == x2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) out.push_back(POINT{x1, y});
  } else if (y1 == y2) {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.push_back(POINT{x, y1});
  } else {
    double k = double(y1 - y2) / double(x1 - x2);
    double c = y2 - x2 * k;
    if (std::abs(x1 - x2) >= std::abs(y1 - y2)) {
      for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.push_back(POINT{x, int(x * k + c)});
    } else {
      for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) out.push_back(POINT{int((y - c) / k), y});
    }
  }
  return out;
}

// ---- Pictures ------------------------------------------------------------------

const char* KindName(Kind kind) { return kind == Kind::Owned ? "owned" : "wrapped"; }

// Fills stride × height bytes, padding included, reproducibly from the seed.
void FillRandom(DibHandle dib, unsigned seed) {
  std::mt19937 rng(seed);
  uint8_t* p = VornDib_SeekBmpAddress(dib);
  const size_t n = static_cast<size_t>(VornDib_GetXsizeAlign(dib)) * VornDib_GetYsize(dib);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// The orientation scope holds only while the picture is created. A wrapped picture starts kFront
// bytes into a guarded buffer, so a write past its last row faults and one before its first byte
// shows in FrontIntact.
Subject::Subject(Kind kind, int width, int height, int bytes, bool topDown, unsigned seed) {
  dibtest::VerticalDisp flag(topDown ? 1 : 0);
  if (kind == Kind::Owned) {
    dib_ = dibtest::Dib(VornDib_Create(width, height, bytes, 4));
  } else {
    const size_t rows = StrideFor(width, bytes) * height;
    memory_ = std::make_unique<dibtest::GuardedBuffer>(kFront + rows);
    std::memset(memory_->data(), kFrontByte, kFront);
    dib_ = dibtest::Dib(VornDib_CreateEx(memory_->data() + kFront, width, height, bytes, 4));
  }
  if (dib_) FillRandom(dib_.get(), seed);
}

bool Subject::FrontIntact() const {
  if (!memory_) return true;
  for (size_t i = 0; i < kFront; ++i)
    if (memory_->data()[i] != kFrontByte) return false;
  return true;
}

// Two kinds, two orientations and three depths: twelve layouts.
std::vector<Layout> AllLayouts() {
  std::vector<Layout> out;
  for (Kind kind : {Kind::Owned, Kind::Wrapped})
    for (bool topDown : {true, false})
      for (int bytes : {1, 3, 4}) out.push_back(Layout{kind, topDown, bytes});
  return out;
}

std::string LayoutName(const Layout& l) {
  return std::string(KindName(l.kind)) + (l.topDown ? "TopDown" : "BottomUp") + std::to_string(8 * l.bytes);
}

// Writes a BMP with a full palette of 2^bitCount entries to the same file name on every call and
// opens it through the library; an empty Dib means the write failed.
dibtest::Dib OpenPackedBmp(const testsupport::TempDir& dir, int bitCount, int width, int height) {
  dibtest::BmpSpec bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bitCount = static_cast<uint16_t>(bitCount);
  bmp.paletteEntries = 1u << bitCount;
  const std::string path = dir.File("packed.bmp");
  if (!dibtest::WriteFileBytes(path, dibtest::BuildBmp(bmp))) return dibtest::Dib();
  return dibtest::Dib(VornDib_Open(path.c_str()));
}

}  // namespace pixelref
