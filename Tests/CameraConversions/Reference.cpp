/*
 * Slow per-pixel versions of the Bayer and YUV conversions, which the kernel tests compare
 * against. Bayer modes 7-10 take from kSites where R, Gr, Gb and B sit in each 2 x 2 block. Every
 * output pixel reads the block that starts at its own position, clamped so that the last row and
 * column reuse the block before them. BayerToRgb first builds per-site lookup tables that fold
 * white-balance gains into the gamma table. The YUV conversions read modes 0-3 through a byte
 * layout per mode and 2-byte modes 4-6 through Unpack; YuvToYuv finishes by calling YuvToRgb when
 * an RGB output is given.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>

namespace ref {

namespace {

enum { R, Gr, Gb, B };

// (row parity, column parity) of R, Gr, Gb, B for modes 7-10.
const int kSites[4][4][2] = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
};

// Finds the site at (y, x) by row and column parity. For mode 8 at (0, 0) that is Gr. mode must be
// 7-10, or kSites is indexed out of range.
int SiteAt(int mode, int y, int x) {
  for (int s = 0; s < 4; ++s)
    if (kSites[mode - 7][s][0] == (y & 1) && kSites[mode - 7][s][1] == (x & 1)) return s;
  return -1;
}

// The sample of site s in the 2 x 2 block with rows y, y + 1 and columns x, x + 1.
int BlockSample(const uint8_t* in, int width, int mode, int y, int x, int s) {
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx)
      if (SiteAt(mode, y + dy, x + dx) == s) return in[(y + dy) * width + x + dx];
  return -1;
}

// Takes a long long so that a sum of three int terms is clamped before it can overflow.
int Clamp(long long v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }
// Truncates toward zero: T(-2.7) is -2, not -3.
int T(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

std::array<uint8_t, 256> GammaTable(double gamma) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // For gamma 0.5 and i = 128: (128 / 255)^0.5 * 255 = 180.67, truncated to 180.
    double v = std::pow(i / 255.0, gamma) * 255.0;
    // A NaN gamma makes every entry NaN, which maps to 0. pow(0, negative) is infinite, so it
    // clamps to 255.
    if (std::isnan(v)) v = 0;
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    t[i] = static_cast<uint8_t>(static_cast<int>(v));
  }
  return t;
}

// Five windows, each a fifth of the frame: one centred and four set 50 samples in from the
// corners. For 640 x 480 the centre window covers x 256-383 and y 192-287.
Windows WhiteBalanceWindows(int w, int h) {
  Windows win = {{
      {w / 2 - w / 10, h / 2 - h / 10, w / 2 + w / 10 - 1, h / 2 + h / 10 - 1},
      {50, 50, w / 5 + 49, h / 5 + 49},
      {w - w / 5 - 50, 50, w - 51, h / 5 + 49},
      {50, h - h / 5 - 50, w / 5 + 49, h - 51},
      {w - w / 5 - 50, h - h / 5 - 50, w - 51, h - 51},
  }};
  // Starts move up to even, and ends extend so that widths and heights are even, keeping the
  // windows on whole 2 x 2 blocks. For w = 7 the centre window's x0 goes from 3 to 4.
  for (Window& k : win) {
    if (k.x0 % 2 != 0) k.x0 += 1;
    if (k.y0 % 2 != 0) k.y0 += 1;
    if ((k.x1 - k.x0 + 1) % 2 != 0) k.x1 += 1;
    if ((k.y1 - k.y0 + 1) % 2 != 0) k.y1 += 1;
  }
  return win;
}

void BayerToRgb(const uint8_t* in, uint8_t* out, int width, int height, int mode, double gamma, bool whiteBalance,
                const Windows& windows) {
  const std::array<uint8_t, 256> g = GammaTable(gamma);
  float gain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (whiteBalance) {
    float sum[4] = {0, 0, 0, 0};
    for (const Window& k : windows) {
      // Empty or inverted windows, which tiny frames produce, add nothing.
      if (!(k.y0 < k.y1 && k.x0 < k.x1)) continue;
      // For x 256-383 and y 192-287 this gives 48 row pairs and 128 columns. Rows step by two but
      // columns by one, so neighbouring blocks overlap.
      const int pairs = (k.y1 - k.y0 - 1) / 2 + 1;
      const int cols = 2 * ((k.x1 - k.x0 - 1) / 2 + 1);
      for (int p = 0; p < pairs; ++p)
        for (int i = 0; i < cols; ++i) {
          const int y = k.y0 + 2 * p, c = k.x0 + i;
          if (y < 0 || y + 1 >= height || c < 0 || c + 1 >= width) continue;  // blocks outside the frame add nothing
          for (int s = 0; s < 4; ++s) sum[s] += static_cast<float>(BlockSample(in, width, mode, y, c, s));
        }
    }
    // The largest sum gets gain 1 and the others are scaled up to it. On ties R beats the greens
    // and B beats R.
    int top = sum[Gr] > sum[Gb] ? Gr : Gb;
    if (!(sum[top] > sum[R])) top = R;
    if (!(sum[top] > sum[B])) top = B;
    for (int s = 0; s < 4; ++s) gain[s] = s == top ? 1.0f : sum[top] / sum[s];
  }
  // Entry i of a site is g[trunc(i * gain)], or g[255] past 255. A NaN gain gives g[0]; that
  // happens when all sums are 0, since 0 / 0 is NaN.
  uint8_t tab[4][256];
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 256; ++i) {
      const float p = static_cast<float>(i) * gain[s];
      if (std::isnan(p))
        tab[s][i] = g[0];
      else if (static_cast<double>(p) > 255.0)
        tab[s][i] = g[255];
      else
        tab[s][i] = g[static_cast<int>(p)];
    }
  // The check comes after the tables, but returns before any write, so out stays untouched.
  if (mode < 7 || mode > 10 || width < 2 || height < 2) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The last row and column reuse the block one step back, which keeps every block read inside
      // the frame.
      const int by = std::min(y, height - 2), bx = std::min(x, width - 2);
      uint8_t* o = out + 3 * (y * width + x);
      // The output order is B, G, R.
      o[0] = tab[B][BlockSample(in, width, mode, by, bx, B)];
      // Green is the mean of the two looked-up greens, rounded down.
      o[1] = static_cast<uint8_t>(
          (tab[Gr][BlockSample(in, width, mode, by, bx, Gr)] + tab[Gb][BlockSample(in, width, mode, by, bx, Gb)]) >> 1);
      o[2] = tab[R][BlockSample(in, width, mode, by, bx, R)];
    }
}

void BayerToGray(const uint8_t* in, uint8_t* out, int width, int height, int mode, double gamma) {
  const std::array<uint8_t, 256> g = GammaTable(gamma);
  // Gray reads only the R site of each block through gamma, with no white balance.
  if (mode < 7 || mode > 10 || width < 2 || height < 2) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[y * width + x] = g[BlockSample(in, width, mode, std::min(y, height - 2), std::min(x, width - 2), R)];
}

namespace {

// Y, U, V byte offsets in a 4-byte pair of modes 0-3.
const int kYuvLayout[4][3] = {{0, 1, 3}, {0, 3, 1}, {1, 0, 2}, {1, 2, 0}};

// Y is offset by yNormalize and clamped first, then each channel sums three truncated products.
// With the defaults and y = 100, u = 128, v = 200, red is 100 + 0 + trunc(72 * 1.403) = 201.
void YuvPixel(int y, int u, int v, const double* c, int yNormalize, uint8_t rgb[3]) {
  const int ya = Clamp(static_cast<long long>(y) + yNormalize);
  rgb[0] =
      static_cast<uint8_t>(Clamp(T(ya * c[0]) + static_cast<long long>(T((u - 128) * c[1])) + T((v - 128) * c[2])));
  rgb[1] =
      static_cast<uint8_t>(Clamp(T(ya * c[3]) + static_cast<long long>(T((u - 128) * c[4])) + T((v - 128) * c[5])));
  rgb[2] =
      static_cast<uint8_t>(Clamp(T(ya * c[6]) + static_cast<long long>(T((u - 128) * c[7])) + T((v - 128) * c[8])));
}

// Splits one 2-byte pixel, shifting each field to the top of its byte. Mode 4 takes 5-6-5 bits
// with b1 as the high byte, and mode 5 takes 4-bit fields. Any other mode takes the 3-3-2 bits of
// b0 alone.
void Unpack(int mode, const uint8_t* p, uint8_t rgb[3]) {
  const int b0 = p[0], b1 = p[1];
  if (mode == 4) {
    rgb[0] = static_cast<uint8_t>(b1 & 0xF8);
    rgb[1] = static_cast<uint8_t>(((b1 & 0x07) << 5) | ((b0 >> 3) & 0x1C));
    rgb[2] = static_cast<uint8_t>((b0 & 0x1F) << 3);
  } else if (mode == 5) {
    rgb[0] = static_cast<uint8_t>(b0 & 0xF0);
    rgb[1] = static_cast<uint8_t>((b0 & 0x0F) << 4);
    rgb[2] = static_cast<uint8_t>(b1 & 0xF0);
  } else {
    rgb[0] = static_cast<uint8_t>(b0 & 0xE0);
    rgb[1] = static_cast<uint8_t>((b0 & 0x1C) << 3);
    rgb[2] = static_cast<uint8_t>((b0 & 0x03) << 6);
  }
}

// Y, U, V of pixel x of a mode 0-3 row; the unpaired last pixel of an odd row
// takes the chroma of the pair before it (128, 128 when there is none).
void YuvOfPixel(const uint8_t* row, int mode, int x, int width, int* y, int* u, int* v) {
  // Pixel x lies in 4-byte pair x / 2, and an odd pixel's Y sits 2 bytes later. For width 5, pixel
  // 4 has no partner, so its U and V come from the pair before it at offset - 4.
  const int* l = kYuvLayout[mode];
  const int pair = x / 2;
  const uint8_t* g = row + 4 * pair;
  *y = g[l[0] + 2 * (x & 1)];
  if (2 * pair + 1 < width) {
    *u = g[l[1]];
    *v = g[l[2]];
  } else if (pair > 0) {
    *u = g[l[1] - 4];
    *v = g[l[2] - 4];
  } else {
    *u = *v = 128;
  }
}

}  // namespace

void YuvToRgb(const uint8_t* in, int pitch, uint8_t* out, int width, int height, int mode, bool bgr,
              const double coefficients[9], int yNormalize) {
  if (mode < 0 || mode > 6) return;
  for (int r = 0; r < height; ++r) {
    // long long keeps r * pitch from overflowing int. A negative pitch steps each row to lower
    // addresses, while the output stays packed at 3 * width.
    const uint8_t* row = in + static_cast<long long>(r) * pitch;
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      if (mode <= 3) {
        int y, u, v;
        YuvOfPixel(row, mode, x, width, &y, &u, &v);
        YuvPixel(y, u, v, coefficients, yNormalize, rgb);
      } else {
        // Modes 4-6 read 2 bytes per pixel.
        Unpack(mode, row + 2 * x, rgb);
      }
      uint8_t* o = out + 3 * (static_cast<long long>(r) * width + x);
      // bgr swaps the first and third output bytes.
      o[0] = bgr ? rgb[2] : rgb[0];
      o[1] = rgb[1];
      o[2] = bgr ? rgb[0] : rgb[2];
    }
  }
}

void YuvToYuv(const uint8_t* in, int pitch, uint8_t* yuvOut, uint8_t* rgbOut, int width, int height, int mode,
              const double coefficients[9], int yNormalize) {
  if (mode < 0 || mode > 6) return;
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = in + static_cast<long long>(r) * pitch;
    for (int x = 0; x < width; ++x) {
      uint8_t* o = yuvOut + 3 * (static_cast<long long>(r) * width + x);
      if (mode <= 3) {
        int y, u, v;
        YuvOfPixel(row, mode, x, width, &y, &u, &v);
        // With yNormalize set, Y is stretched from 16 up: y = 235 gives trunc(219 * 1.07143) =
        // 234, and anything below 16 gives 0.
        o[0] = static_cast<uint8_t>(yNormalize == 0 ? y : std::min(T(std::max(y - 16, 0) * 1.07143), 255));
        o[1] = static_cast<uint8_t>(u);
        o[2] = static_cast<uint8_t>(v);
      } else {
        uint8_t c[3];
        Unpack(mode, row + 2 * x, c);
        // Each product is truncated before the sum; U and V then add 128.
        o[0] = static_cast<uint8_t>(Clamp(T(c[0] * 0.299) + T(c[1] * 0.587) + T(c[2] * 0.114)));
        o[1] = static_cast<uint8_t>(Clamp(T(c[0] * -0.169) + T(c[1] * -0.3316) + T(c[2] * 0.5) + 128));
        o[2] = static_cast<uint8_t>(Clamp(T(c[0] * 0.5) + T(c[1] * -0.4186) + T(c[2] * -0.0813) + 128));
      }
    }
  }
  // An RGB output, when given, is filled from the same input with bgr off.
  if (rgbOut) YuvToRgb(in, pitch, rgbOut, width, height, mode, false, coefficients, yNormalize);
}

}  // namespace ref
