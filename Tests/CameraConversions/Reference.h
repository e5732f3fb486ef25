// Plain per-pixel transcription of the conversions, written from their
// formulas and nothing else: the library's kernels must match it byte for
// byte. No Windows headers, so the native benchmark checks against it too.
#pragma once

#include <array>
#include <cstdint>

namespace ref {

struct Window {
  int x0, y0, x1, y1;
};
using Windows = std::array<Window, 5>;

std::array<uint8_t, 256> GammaTable(double gamma);
Windows WhiteBalanceWindows(int width, int height);

// Modes 7-10. Output as the library writes it; frames narrower or lower than
// 2 samples are left untouched.
void BayerToRgb(const uint8_t* in, uint8_t* out, int width, int height, int mode, double gamma, bool whiteBalance,
                const Windows& windows);
void BayerToGray(const uint8_t* in, uint8_t* out, int width, int height, int mode, double gamma);

// Coefficients in the order RY, RU, RV, GY, GU, GV, BY, BU, BV.
void YuvToRgb(const uint8_t* in, int pitch, uint8_t* out, int width, int height, int mode, bool bgr,
              const double coefficients[9], int yNormalize);
void YuvToYuv(const uint8_t* in, int pitch, uint8_t* yuvOut, uint8_t* rgbOut, int width, int height, int mode,
              const double coefficients[9], int yNormalize);

}  // namespace ref
