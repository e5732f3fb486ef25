// A whole set of sensor and LED settings at once: the library's defaults
// (applied and stored), and the camera's saved values (reloaded, read back
// and applied). Both stop at their first failing step and leave the steps
// before it applied.
#include "Board/VendorControls.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Settings/ParamStore.h"
#include "Settings/SensorRegisters.h"

namespace {

// Exposure is counted in units of 100 us, so 284 gives the 28.4 ms noted; kDefaultRate lies in the
// 0-4 rate range.
constexpr int kDefaultExposure = 284;  // 28.4 ms
constexpr int kDefaultAnalogGain = 1;
constexpr int kDefaultDigitalGain = 4;
constexpr int kDefaultRate = 3;

// What the reload reads from the store, in its order.
struct StoredSettings {
  // Filled by firm_GetGains: the fifteen parameter reads first, then the HDR record, then the two
  // offsets.
  ExposureHdr hdr;
  int analogGain;
  int autoGain;
  int digitalGain;
  int exposure;
  int autoExposure;
  int useRange;
  int rangeIndex;
  int flip;
  int mirror;
  int led;
  int privacy;
  int strobeEnable;
  int strobePolarity;
  // Stored rates of size modes 0 and 1; a reload sends only the current mode's rate to the sensor.
  int rate0;
  int rate1;
  int offset1;
  int offset2;
};

// The cast through unsigned keeps negative values defined, so -1 becomes 0xFFFF.
uint16_t Low16(int value) { return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu); }

// Reads stop at the first non-zero code and return it; fields not yet read keep their earlier
// contents, which T61R205_LoadGains zeroes.
int firm_GetGains(int board, StoredSettings* s) {
  const struct {
    uint16_t id;
    int* value;
  } reads[] = {
      {kParamAnalogGain, &s->analogGain},
      {kParamAutoGain, &s->autoGain},
      {kParamDigitalGain, &s->digitalGain},
      {kParamExposure, &s->exposure},
      {kParamAutoExposure, &s->autoExposure},
      {kParamUseRange, &s->useRange},
      {kParamRangeIndex, &s->rangeIndex},
      {kParamFlip, &s->flip},
      {kParamMirror, &s->mirror},
      {kParamLed, &s->led},
      {kParamPrivacy, &s->privacy},
      {kParamStrobeEnable, &s->strobeEnable},
      {kParamStrobePolarity, &s->strobePolarity},
      {kParamRateSizeMode0, &s->rate0},
      {kParamRateSizeMode1, &s->rate1},
  };
  for (const auto& read : reads) {
    if (int result = firm_GetParam(board, read.id, read.value)) return result;
  }
  if (int result = firm_GetExposureHDR(board, &s->hdr)) return result;
  if (int result = firm_GetParam(board, kParamOffset1, &s->offset1)) return result;
  return firm_GetParam(board, kParamOffset2, &s->offset2);
}

// The exposure of a reload, applied only while automatic exposure is off.
int ApplyExposure(int board, const StoredSettings& s) {
  // With automatic exposure on nothing is written, and success lets ApplyGains go on to the later
  // settings.
  if (s.autoExposure != 0) return ERR_NORMAL_END;
  if (s.useRange == 0) return sensor_SetExposure(board, s.exposure);
  // An index at or above the table's size stops the whole reload with ERR_PARAMETER, while a
  // negative one is skipped as success and writes no exposure.
  if (s.rangeIndex >= kExposureRangeCount) return ERR_PARAMETER;
  if (s.rangeIndex < 0) return ERR_NORMAL_END;
  return sensor_SetExposure(board, ExposureRangeTable[s.rangeIndex]);
}

int ApplyGains(int board, const StoredSettings& s) {
  if (int result = sensor_SetExposureHDR(board, &s.hdr)) return result;
  // Each stored flag sets or clears its bit in the shared auto-control register.
  if (int result = sensor_SetBits(board, kSensorAutoControl, kAutoExposureBit, s.autoExposure)) return result;
  if (int result = sensor_SetBits(board, kSensorAutoControl, kAutoGainBit, s.autoGain)) return result;
  // AnalogGainRegister turns the stored gain into the register's value, then cut to 16 bits.
  if (int result = sensor_outp(board, kSensorAnalogGain, Low16(AnalogGainRegister(s.analogGain)))) return result;
  if (int result = sensor_SetDigitalGain(board, s.digitalGain)) return result;
  if (int result = ApplyExposure(board, s)) return result;
  // The read-mode register is read first so that only its flip and mirror bits change and its
  // other bits stay as the sensor holds them.
  uint16_t readMode = 0;
  if (int result = sensor_inp(board, kSensorReadMode, &readMode)) return result;
  readMode = static_cast<uint16_t>((readMode & ~(kReadModeFlip | kReadModeMirror)) | (s.flip != 0 ? kReadModeFlip : 0) |
                                   (s.mirror != 0 ? kReadModeMirror : 0));
  if (int result = sensor_outp(board, kSensorReadMode, readMode)) return result;
  if (int result = SetLedLines(board, s.led)) return result;
  // Privacy has no sensor write here: the stored flag only goes back into the parameter store.
  if (int result = StoreMirror(board, kParamPrivacy, s.privacy)) return result;
  if (int result = sensor_outp(board, kSensorStrobe, StrobeRegister(s.strobeEnable, s.strobePolarity))) return result;
  // The size mode chooses which stored rate reaches the sensor, e.g. mode 1 writes rate1.
  const int sizeMode = CurrentSizeMode(board);
  if (int result = sensor_WriteFrameRate(board, sizeMode, sizeMode == 0 ? s.rate0 : s.rate1)) return result;
  // The stored offsets go back to the sensor as well, so that the reload
  // leaves the sensor as the stored values describe it.
  if (int result = sensor_outp(board, kSensorOffset1, Low16(s.offset1))) return result;
  return sensor_outp(board, kSensorOffset2, Low16(s.offset2));
}

}  // namespace

extern "C" {

// Unlike T61R205_LoadGains, this needs an initialised board and returns ERR_UNINITIALIZED
// otherwise.
int T61R205_DefaultGains(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iInitialized == 0) return ERR_UNINITIALIZED;
  // All zero: enable 0 turns HDR off, and kneeSet 0 selects the fixed knees.
  const ExposureHdr hdrOff = {};
  if (int result = sensor_SetExposureHDR(board, &hdrOff)) return result;
  if (int result = firm_SetExposureHDR(board, &hdrOff)) return result;
  // MirrorAfter is given the sensor step's result together with the store id and default value;
  // any non-zero code it returns ends the function.
  if (int result = MirrorAfter(board, sensor_SetExposure(board, kDefaultExposure), kParamExposure, kDefaultExposure))
    return result;
  if (int result = MirrorAfter(board, sensor_SetBits(board, kSensorAutoControl, kAutoGainBit, 1), kParamAutoGain, 1))
    return result;
  const uint16_t analogGain = Low16(AnalogGainRegister(kDefaultAnalogGain));
  if (int result =
          MirrorAfter(board, sensor_outp(board, kSensorAnalogGain, analogGain), kParamAnalogGain, kDefaultAnalogGain))
    return result;
  if (int result =
          MirrorAfter(board, sensor_SetDigitalGain(board, kDefaultDigitalGain), kParamDigitalGain, kDefaultDigitalGain))
    return result;
  if (int result =
          MirrorAfter(board, sensor_SetBits(board, kSensorAutoControl, kAutoExposureBit, 1), kParamAutoExposure, 1))
    return result;
  // One sensor write clears both the flip and mirror bits; the mirror's stored value is written
  // separately on the next line.
  if (int result =
          MirrorAfter(board, sensor_SetBits(board, kSensorReadMode, kReadModeFlip | kReadModeMirror, 0), kParamFlip, 0))
    return result;
  if (int result = StoreMirror(board, kParamMirror, 0)) return result;
  if (int result = MirrorAfter(board, SetLedLines(board, 0), kParamLed, 0)) return result;
  if (int result = StoreMirror(board, kParamPrivacy, 0)) return result;
  // The rate of each size mode goes to the sensor only for the current one.
  const int mode0 = CurrentSizeMode(board) == 0 ? sensor_WriteFrameRate(board, 0, kDefaultRate) : ERR_NORMAL_END;
  if (int result = MirrorAfter(board, mode0, kParamRateSizeMode0, kDefaultRate)) return result;
  const int mode1 = CurrentSizeMode(board) == 1 ? sensor_WriteFrameRate(board, 1, kDefaultRate) : ERR_NORMAL_END;
  return MirrorAfter(board, mode1, kParamRateSizeMode1, kDefaultRate);
}

int T61R205_LoadGains(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  // Asks the camera to reload its saved values before they are read back.
  if (int result = StoreMirror(board, kParamReloadCommand, 0)) return result;
  StoredSettings settings = {};
  // A failed read returns here, before ApplyGains, so nothing reaches the sensor or the LED.
  if (int result = firm_GetGains(board, &settings)) return result;
  return ApplyGains(board, settings);
}

}  // extern "C"
