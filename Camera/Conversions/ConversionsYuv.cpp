// YUV 4:2:2 and packed-RGB exports.
#include <cstdint>

#include "Conversions/ConversionSettings.h"
#include "QDR2719.h"

// Converts one frame of the shared geometry in the settings' input mode; a nonzero bgrOrder writes
// B, G, R and zero writes R, G, B. A null buffer makes it return without writing.
void T61R205_YUVtoRGB(const unsigned char* in, unsigned char* out, int bgrOrder) {
  if (!in || !out) return;
  const ConversionSettings& s = TheConversionSettings();
  const ConversionGeometry& g = g_conversionGeometry;
  conv::YuvToRgb(in, g.pitch, out, g.width, g.height, s.InputMode, bgrOrder != 0, s.YuvContext());
}

int T61R205_YUVtoYUV(const unsigned char* in, unsigned char* yuvOut, unsigned char* rgbOut, unsigned int* width,
                     unsigned int* height) {
  if (!width || !height) return 0;
  const ConversionSettings& s = TheConversionSettings();
  const ConversionGeometry& g = g_conversionGeometry;
  // Pixels needed against pixels offered, without 32-bit wrap-around.
  const uint64_t needed = uint64_t{static_cast<uint32_t>(g.width)} * static_cast<uint32_t>(g.height);
  // Returns 0 when the caller offers fewer pixels than the frame needs: a 640 x 480 frame needs
  // 307200 pixels, so an offer of 320 x 240 fails and leaves width and height unchanged.
  if (needed > uint64_t{*width} * *height) return 0;
  // Null buffers are accepted only for an empty frame; rgbOut may be null either way.
  if (needed > 0 && (!in || !yuvOut)) return 0;
  conv::YuvToYuv(in, g.pitch, yuvOut, rgbOut, g.width, g.height, s.InputMode, s.YuvContext());
  *width = static_cast<unsigned int>(g.width);
  *height = static_cast<unsigned int>(g.height);
  // On success width and height now hold the frame size.
  return 1;
}
