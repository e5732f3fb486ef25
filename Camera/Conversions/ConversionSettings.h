// The conversion settings shared by all boards: values read from "QDR2719.ini"
// when the library is loaded, the tables made from them, the frame geometry,
// the white-balance windows and the Bayer channel tables.
#pragma once

#include <cstdint>

#include "Conversions/Kernels/ConvKernels.h"

class ConversionSettings {
 public:
  // Reads the settings file of the current directory (LoadConversionSettings).
  ConversionSettings();
  ~ConversionSettings() = default;
  ConversionSettings(const ConversionSettings&) = delete;
  ConversionSettings& operator=(const ConversionSettings&) = delete;

  // Sets every field from the settings file (or its defaults) and builds the tables.
  void LoadConversionSettings();
  void BuildYUVTables();  // yuvTables and their plan from the coefficients
  void BuildGammaTable();

  conv::YuvContext YuvContext() const;

  int yNormalize = 0;
  int uvReverse = 0;  // kept, not used by any conversion
  int InputMode = 0;
  double gamma = 0.0;
  uint8_t gammaTable[256] = {};
  int yNormalizeTable[256] = {};
  int yuvTables[conv::kYuvTableCount][256] = {};
  int rgbToYuvTables[conv::kRgbToYuvTableCount][256] = {};
  double coefficients[conv::kYuvTableCount] = {};
  conv::YuvPlan yuvPlan = {};
};

// The library's one instance, a static object constructed after the
// application object (LibraryObjects.cpp).
ConversionSettings& TheConversionSettings();

struct ConversionGeometry {
  int width;
  int height;
  int pitch;       // bytes between input rows of the YUV and packed-RGB conversions
  int bufferSize;  // (height + 1) * pitch as a 32-bit product
};

extern ConversionGeometry g_conversionGeometry;
extern conv::Window g_whiteBalanceWindows[conv::kWindowCount];
extern uint8_t g_channelTables[conv::kSiteCount][256];  // R, Gr, Gb, B

void SetWhiteBalanceWindows(int width, int height);

// Geometry, windows and channel tables back to zero and the settings file read
// again, as when the library is loaded.
void ResetConversionState();

// Largest frame the conversions accept.
constexpr int kMaxConversionWidth = 2560;
constexpr int kMaxConversionHeight = 4999;
