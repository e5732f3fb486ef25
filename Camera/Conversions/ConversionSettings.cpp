// Conversion settings: loading from "QDR2719.ini", the tables, the geometry and
// the exports that read and change them.
#include "Conversions/ConversionSettings.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "QDR2719.h"

// These zero-initialised globals are shared by every board and are overwritten by each size change
// or Bayer conversion.
ConversionGeometry g_conversionGeometry = {};
conv::Window g_whiteBalanceWindows[conv::kWindowCount] = {};
uint8_t g_channelTables[conv::kSiteCount][256] = {};

namespace {

constexpr char kSection[] = "T61R205";
constexpr char kFileName[] = "QDR2719.ini";

// An ini key and the text used when the key or the file is missing.
struct DecimalKey {
  const char* key;
  const char* fallback;
};
// In the order of the coefficients.
constexpr DecimalKey kCoefficientKeys[conv::kYuvTableCount] = {
    {"YUV_RY", "1.000"},  {"YUV_RU", "0.000"}, {"YUV_RV", "1.403"}, {"YUV_GY", "1.000"}, {"YUV_GU", "-0.344"},
    {"YUV_GV", "-0.714"}, {"YUV_BY", "1.000"}, {"YUV_BU", "1.773"}, {"YUV_BV", "0.000"},
};

// Full path of the settings file in the current directory; false when the
// directory's path leaves no room for the file name in MAX_PATH characters.
bool SettingsPath(char (&path)[MAX_PATH + 1]) {
  char dir[MAX_PATH];
  const DWORD n = GetFullPathNameA(".", MAX_PATH, dir, nullptr);
  // GetFullPathNameA returns the required size when the buffer is too small, so n >= MAX_PATH
  // rejects that case as well as failure.
  if (n == 0 || n >= MAX_PATH) return false;
  // The directory, a backslash and the 11 characters of the file name must fit in MAX_PATH. For
  // example, n = 249 gives 261 and is refused.
  const size_t total = n + 1 + (sizeof(kFileName) - 1);
  if (total > MAX_PATH) return false;
  std::memcpy(path, dir, n);
  path[n] = '\\';
  // sizeof(kFileName) includes the terminator, so the path ends null-terminated.
  std::memcpy(path + n + 1, kFileName, sizeof(kFileName));
  return true;
}

double ReadDecimal(const char* path, const char* key, const char* fallback) {
  char text[20];
  if (path)
    GetPrivateProfileStringA(kSection, key, fallback, text, sizeof(text), path);
  else
    lstrcpynA(text, fallback, sizeof(text));
  // With no file, the fallback text is parsed directly. Text that atof cannot read gives 0.0.
  return std::atof(text);
}

int ReadInteger(const char* path, const char* key) {
  // A missing key, or no file at all, reads as 0.
  return path ? static_cast<int>(GetPrivateProfileIntA(kSection, key, 0, path)) : 0;
}

}  // namespace

ConversionSettings::ConversionSettings() { LoadConversionSettings(); }

void ConversionSettings::LoadConversionSettings() {
  char buffer[MAX_PATH + 1];
  // A directory too long for the path gives the defaults, as a missing file does.
  const char* path = SettingsPath(buffer) ? buffer : nullptr;
  // The order matters: coefficients come before BuildYUVTables and gamma before BuildGammaTable.
  // The last two tables do not depend on the file.
  InputMode = ReadInteger(path, "INPUTMODE");
  yNormalize = ReadInteger(path, "YNORMALIZE");
  uvReverse = ReadInteger(path, "UVREVERSE");
  for (int i = 0; i < conv::kYuvTableCount; ++i)
    coefficients[i] = ReadDecimal(path, kCoefficientKeys[i].key, kCoefficientKeys[i].fallback);
  BuildYUVTables();
  gamma = ReadDecimal(path, "GAMMA", "1.000");
  BuildGammaTable();
  conv::BuildYNormalizeTable(yNormalizeTable);
  conv::BuildRgbToYuvTables(rgbToYuvTables);
}

void ConversionSettings::BuildYUVTables() {
  for (int i = 0; i < conv::kYuvTableCount; ++i) conv::BuildYuvTable(i, coefficients[i], yuvTables[i]);
  // The plan is rebuilt from the new tables every time, so it never lags behind them.
  yuvPlan = conv::MakeYuvPlan(yuvTables);
}

void ConversionSettings::BuildGammaTable() { conv::BuildGammaTable(gamma, gammaTable); }

conv::YuvContext ConversionSettings::YuvContext() const {
  // The context points into this object, so it stays valid only while the instance lives.
  return {yuvTables, &yuvPlan, yNormalize, yNormalizeTable, rgbToYuvTables};
}

void SetWhiteBalanceWindows(int width, int height) {
  conv::ComputeWhiteBalanceWindows(width, height, g_whiteBalanceWindows);
}

void ResetConversionState() {
  // Geometry goes to zero, so conversions see width and height 0 until the next successful size
  // set.
  g_conversionGeometry = {};
  std::memset(g_whiteBalanceWindows, 0, sizeof(g_whiteBalanceWindows));
  std::memset(g_channelTables, 0, sizeof(g_channelTables));
  TheConversionSettings().LoadConversionSettings();
}

// ---- Exports ---------------------------------------------------------------------

int T61R205_SetImageSize(int width, int height, int pitch) {
  int accepted = 0;
  // Only 1..2560 by 1..4999 is accepted, and pitch is not checked. Outside that range the old
  // geometry stays and 0 is returned.
  if (width >= 1 && width <= kMaxConversionWidth && height >= 1 && height <= kMaxConversionHeight) {
    g_conversionGeometry.width = width;
    g_conversionGeometry.height = height;
    g_conversionGeometry.pitch = pitch;
    // The product is formed in unsigned 32-bit arithmetic, so an oversized pitch wraps instead of
    // overflowing a signed int. For example, height 480 and pitch 1280 give 481 * 1280 = 615680.
    g_conversionGeometry.bufferSize =
        static_cast<int>(static_cast<uint32_t>(height + 1) * static_cast<uint32_t>(pitch));
    accepted = 1;
  }
  // The windows follow the size asked for, accepted or not.
  SetWhiteBalanceWindows(width, height);
  return accepted;
}

void T61R205_GetImageSize(int* width, int* height, int* pitch, int* bufferSize) {
  // Null outputs are skipped, so callers can ask for any subset.
  if (width) *width = g_conversionGeometry.width;
  if (height) *height = g_conversionGeometry.height;
  if (pitch) *pitch = g_conversionGeometry.pitch;
  if (bufferSize) *bufferSize = g_conversionGeometry.bufferSize;
}

// The Bayer conversions read the mode on each call to pick the mosaic phase.
void T61R205_SetInputMode(int mode) { TheConversionSettings().InputMode = mode; }

int T61R205_GetInputMode(void) { return TheConversionSettings().InputMode; }

void T61R205_SetYNormalize(int value) { TheConversionSettings().yNormalize = value; }

int T61R205_GetYNormalize(void) { return TheConversionSettings().yNormalize; }

void T61R205_SetGammaAdjust(double gamma) {
  ConversionSettings& s = TheConversionSettings();
  s.gamma = gamma;
  // The gamma table is rebuilt at once; the Bayer channel tables pick it up on the next
  // conversion.
  s.BuildGammaTable();
}

double T61R205_GetGammaAdjust(void) { return TheConversionSettings().gamma; }

int T61R205_GetGammaTableValue(int index) {
  // -1 lies outside the table's 0..255 values, so it marks a bad index.
  if (index < 0 || index > 255) return -1;
  return TheConversionSettings().gammaTable[index];
}

void T61R205_SetYUVTable(double ry, double ru, double rv, double gy, double gu, double gv, double by, double bu,
                         double bv) {
  ConversionSettings& s = TheConversionSettings();
  const double values[conv::kYuvTableCount] = {ry, ru, rv, gy, gu, gv, by, bu, bv};
  // Arguments are stored in kCoefficientKeys order, RY through BV, then the tables and plan are
  // rebuilt from them.
  std::memcpy(s.coefficients, values, sizeof(values));
  s.BuildYUVTables();
}

void T61R205_GetYUVTable(double* ry, double* ru, double* rv, double* gy, double* gu, double* gv, double* by, double* bu,
                         double* bv) {
  const ConversionSettings& s = TheConversionSettings();
  double* const out[conv::kYuvTableCount] = {ry, ru, rv, gy, gu, gv, by, bu, bv};
  for (int i = 0; i < conv::kYuvTableCount; ++i)
    if (out[i]) *out[i] = s.coefficients[i];
}
