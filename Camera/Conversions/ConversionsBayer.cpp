// Bayer exports: T61R205_BayerToRGB with its automatic white balance and
// T61R205_BayerToGRAY, one kernel per phase of the mosaic.
#include <algorithm>

#include "Conversions/ConversionSettings.h"
#include "QDR2719.h"

namespace {

using Tables = const uint8_t (*)[256];

// Each wrapper fixes the phase number, 0 to 3, that its name's mosaic order is passed as.
void BayerToRGB_RGGB(const uint8_t* in, uint8_t* out, int w, int h, Tables t) { conv::BayerToRgb(in, out, w, h, 0, t); }
void BayerToRGB_GRBG(const uint8_t* in, uint8_t* out, int w, int h, Tables t) { conv::BayerToRgb(in, out, w, h, 1, t); }
void BayerToRGB_BGGR(const uint8_t* in, uint8_t* out, int w, int h, Tables t) { conv::BayerToRgb(in, out, w, h, 2, t); }
void BayerToRGB_GBRG(const uint8_t* in, uint8_t* out, int w, int h, Tables t) { conv::BayerToRgb(in, out, w, h, 3, t); }

void BayerToGRAY_RGGB(const uint8_t* in, uint8_t* out, int w, int h, const uint8_t* t) {
  conv::BayerToGray(in, out, w, h, 0, t);
}
void BayerToGRAY_GRBG(const uint8_t* in, uint8_t* out, int w, int h, const uint8_t* t) {
  conv::BayerToGray(in, out, w, h, 1, t);
}
void BayerToGRAY_BGGR(const uint8_t* in, uint8_t* out, int w, int h, const uint8_t* t) {
  conv::BayerToGray(in, out, w, h, 2, t);
}
void BayerToGRAY_GBRG(const uint8_t* in, uint8_t* out, int w, int h, const uint8_t* t) {
  conv::BayerToGray(in, out, w, h, 3, t);
}

using RgbKernel = void (*)(const uint8_t*, uint8_t*, int, int, Tables);
using GrayKernel = void (*)(const uint8_t*, uint8_t*, int, int, const uint8_t*);
// Indexed by the phase from BayerPhaseOfMode, so the array order must match the phase numbers.
constexpr RgbKernel kRgbKernels[4] = {BayerToRGB_RGGB, BayerToRGB_GRBG, BayerToRGB_BGGR, BayerToRGB_GBRG};
constexpr GrayKernel kGrayKernels[4] = {BayerToGRAY_RGGB, BayerToGRAY_GRBG, BayerToGRAY_BGGR, BayerToGRAY_GBRG};

// Gains (white balance or 1.0), channel tables, then the kernel of the mode.
void BayerToRGBCore(const uint8_t* in, uint8_t* out, bool autoWhiteBalance) {
  const ConversionSettings& s = TheConversionSettings();
  const ConversionGeometry& g = g_conversionGeometry;
  // A negative phase means no kernel runs, but the channel tables below are still rebuilt with
  // gains of 1.0.
  const int phase = conv::BayerPhaseOfMode(s.InputMode);
  float gains[conv::kSiteCount] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Gains are measured on this frame inside the stored white-balance windows, using the current
  // geometry.
  if (autoWhiteBalance && phase >= 0)
    conv::ComputeWhiteBalanceGains(in, g.width, g.height, phase, g_whiteBalanceWindows, gains);
  // The tables are rebuilt on every call, so the latest gamma table and gains always apply.
  for (int site = 0; site < conv::kSiteCount; ++site)
    conv::BuildChannelTable(s.gammaTable, gains[site], g_channelTables[site]);
  if (phase >= 0) kRgbKernels[phase](in, out, g.width, g.height, g_channelTables);
}

}  // namespace

void T61R205_BayerToRGB(const unsigned char* in, unsigned char* out, int autoWhiteBalance) {
  // Null buffers return before the shared channel tables are touched.
  if (!in || !out) return;
  BayerToRGBCore(in, out, autoWhiteBalance != 0);
}

void T61R205_BayerToGRAY(const unsigned char* in, unsigned char* out) {
  const ConversionSettings& s = TheConversionSettings();
  // The shared tables lose any white-balance gains.
  for (auto& table : g_channelTables) std::copy(s.gammaTable, s.gammaTable + 256, table);
  const int phase = conv::BayerPhaseOfMode(s.InputMode);
  if (phase < 0 || !in || !out) return;
  // All four tables are identical here, so the R table alone serves every site.
  kGrayKernels[phase](in, out, g_conversionGeometry.width, g_conversionGeometry.height, g_channelTables[conv::kSiteR]);
}
