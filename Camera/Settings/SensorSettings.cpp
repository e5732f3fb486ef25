// The sensor setting exports. A Set changes the sensor first and, only when
// that succeeded, mirrors the caller's value into the parameter store; a Get
// reads the store first and falls back to the sensor. A failing step ends the
// call with its code and leaves the steps before it applied.
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Settings/ParamStore.h"
#include "Settings/SensorRegisters.h"

namespace {

// Board above 3: 4; board not initialised: 102.
int Preamble(int board) {
  // The board number is checked before g_board is indexed.
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iInitialized == 0) return ERR_UNINITIALIZED;
  return ERR_NORMAL_END;
}

template <class... Pointers>
bool AnyNull(Pointers... pointers) {
  // The fold is true when any argument is null, e.g. AnyNull(p, nullptr) is true; with no
  // arguments it is false.
  return ((pointers == nullptr) || ...);
}

// A Get export with one store-first value.
template <class SensorSide>
int GetSetting(int board, uint16_t id, int* out, SensorSide sensorSide) {
  // The order of checks decides which code a bad call returns: the board, then initialisation,
  // then a null output, then the store-first read.
  if (int result = Preamble(board)) return result;
  if (out == nullptr) return ERR_PARAMETER;
  return StoreFirstRead(board, id, out, sensorSide);
}

// A setting held in one bit of a sensor register.
struct BitSetting {
  uint8_t reg;
  uint16_t bit;
  uint16_t id;
};
constexpr BitSetting kAutoExposure = {kSensorAutoControl, kAutoExposureBit, kParamAutoExposure};
constexpr BitSetting kAutoGain = {kSensorAutoControl, kAutoGainBit, kParamAutoGain};
constexpr BitSetting kFlip = {kSensorReadMode, kReadModeFlip, kParamFlip};
constexpr BitSetting kMirror = {kSensorReadMode, kReadModeMirror, kParamMirror};

// Shared by four Set exports, which differ only in their BitSetting.
int SetBitSetting(int board, const BitSetting& setting, int on) {
  if (int result = Preamble(board)) return result;
  // The store receives the caller's value as given, e.g. 5, while the sensor only sees set or
  // cleared.
  return MirrorAfter(board, sensor_SetBits(board, setting.reg, setting.bit, on), setting.id, on);
}

int GetBitSetting(int board, const BitSetting& setting, int* on) {
  // The sensor read runs only when the read-test flag is set or the store read fails.
  return GetSetting(board, setting.id, on, [&] { return sensor_GetBit(board, setting.reg, setting.bit, on); });
}

// Register 0x07.
constexpr uint16_t kControlFixed = 0x0280;
// Bits of register 0x07 that T61R205_SetMaster and T61R205_GetMaster map to their arguments.
constexpr uint16_t kControlMaster = 0x0008;
constexpr uint16_t kControlFlag5 = 0x0020;
constexpr uint16_t kControlFlag6 = 0x0040;

// Register 0x0D: bits 0 and 2 select size mode 1; bits 0 to 3 are cleared
// for size mode 0.
constexpr uint16_t kReadModeSizeMode1 = 0x0005;
// Size mode 0 clears all four bits, not just the two that size mode 1 sets.
constexpr uint16_t kReadModeSizeBits = 0x000F;
constexpr uint16_t kWindowHeight = 480;
constexpr uint16_t kWindowWidth = 640;

uint16_t Low16(int value) { return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu); }

}  // namespace

extern "C" {

// The board argument is ignored: the flag switches every board at once.
void T61R205_SetCamReadTest(int /*board*/, int flag) { g_camReadTest = flag; }

int T61R205_SetExposure(int board, int exposure) {
  if (int result = Preamble(board)) return result;
  // The requested exposure is stored, not one recomputed from the shutter width.
  return MirrorAfter(board, sensor_SetExposure(board, exposure), kParamExposure, exposure);
}

int T61R205_GetExposure(int board, int* exposure) {
  return GetSetting(board, kParamExposure, exposure, [&] { return sensor_GetExposure(board, exposure); });
}

int T61R205_SetExposureEx(int board, int exposure, int useRange, int rangeIndex) {
  if (int result = Preamble(board)) return result;
  // The unsigned cast rejects negative indexes as well; when useRange is 0 the index is not
  // checked but is still stored.
  if (useRange != 0 && static_cast<unsigned>(rangeIndex) >= kExposureRangeCount) return ERR_PARAMETER;
  // Example: useRange 1 with rangeIndex 4 drives the sensor with 20, yet the caller's exposure
  // argument is what gets stored.
  const int applied = useRange != 0 ? ExposureRangeTable[rangeIndex] : exposure;
  // Each MirrorAfter passes an earlier failure on, so the three store writes stop at the first
  // failure.
  int result = MirrorAfter(board, sensor_SetExposure(board, applied), kParamUseRange, useRange);
  result = MirrorAfter(board, result, kParamRangeIndex, rangeIndex);
  return MirrorAfter(board, result, kParamExposure, exposure);
}

int T61R205_GetExposureEx(int board, int* exposure, int* useRange, int* rangeIndex) {
  if (int result = Preamble(board)) return result;
  if (AnyNull(exposure, useRange, rangeIndex)) return ERR_PARAMETER;
  // useRange and rangeIndex come only from the store, and a failed read returns before the
  // exposure is read.
  if (int result = firm_GetParam(board, kParamUseRange, useRange)) return result;
  if (int result = firm_GetParam(board, kParamRangeIndex, rangeIndex)) return result;
  return StoreFirstRead(board, kParamExposure, exposure, [&] { return sensor_GetExposure(board, exposure); });
}

int T61R205_SetExposureReg(int board, int width, double* time) {
  if (int result = Preamble(board)) return result;
  if (time == nullptr) return ERR_PARAMETER;
  // Writes the raw shutter width with no store mirror, then reports its duration via
  // ShutterTimeOf, which leaves out the row offset.
  if (int result = sensor_outp(board, kSensorShutterWidth, Low16(width))) return result;
  int rowLength = 0;
  if (int result = sensor_GetRowLength(board, &rowLength)) return result;
  *time = ShutterTimeOf(width, rowLength);
  return ERR_NORMAL_END;
}

int T61R205_GetExposureReg(int board, int* width) {
  if (int result = Preamble(board)) return result;
  if (width == nullptr) return ERR_PARAMETER;
  uint16_t value = 0;
  const int result = sensor_inp(board, kSensorShutterWidth, &value);
  if (result == ERR_NORMAL_END) *width = value;
  return result;
}

int T61R205_SetAnalogGain(int board, int gain) {
  if (int result = Preamble(board)) return result;
  // Example: gain 20 writes register 38.
  const int result = sensor_outp(board, kSensorAnalogGain, Low16(AnalogGainRegister(gain)));
  return MirrorAfter(board, result, kParamAnalogGain, gain);
}

int T61R205_GetAnalogGain(int board, int* gain) {
  return GetSetting(board, kParamAnalogGain, gain, [&] {
    uint16_t value = 0;
    const int result = sensor_inp(board, kSensorAnalogGain, &value);
    if (result == ERR_NORMAL_END) *gain = AnalogGainOf(value);
    return result;
  });
}

int T61R205_SetDigitalGain(int board, int gain) {
  if (int result = Preamble(board)) return result;
  return MirrorAfter(board, sensor_SetDigitalGain(board, gain), kParamDigitalGain, gain);
}

int T61R205_GetDigitalGain(int board, int* gain) {
  return GetSetting(board, kParamDigitalGain, gain, [&] {
    uint16_t value = 0;
    const int result = sensor_inp(board, kSensorDigitalGain, &value);
    // Only the low nibble is the gain, e.g. 0xF5 reads as 5.
    if (result == ERR_NORMAL_END) *gain = value & 0x0F;
    return result;
  });
}

// Each pair shares the BitSetting helpers: store-first Gets and mirrored Sets.
int T61R205_SetAutoExposure(int board, int on) { return SetBitSetting(board, kAutoExposure, on); }
int T61R205_GetAutoExposure(int board, int* on) { return GetBitSetting(board, kAutoExposure, on); }
int T61R205_SetAnalogAutoGain(int board, int on) { return SetBitSetting(board, kAutoGain, on); }
int T61R205_GetAnalogAutoGain(int board, int* on) { return GetBitSetting(board, kAutoGain, on); }
int T61R205_SetFlip(int board, int on) { return SetBitSetting(board, kFlip, on); }
int T61R205_GetFlip(int board, int* on) { return GetBitSetting(board, kFlip, on); }
int T61R205_SetMirror(int board, int on) { return SetBitSetting(board, kMirror, on); }
int T61R205_GetMirror(int board, int* on) { return GetBitSetting(board, kMirror, on); }

int T61R205_SetStrobeCtrl(int board, int enable, int polarity) {
  if (int result = Preamble(board)) return result;
  // Example: enable 1 with polarity 1 writes 0x0002, and enable 0 with polarity 0 writes 0x0001;
  // then enable and polarity are mirrored in that order.
  int result = MirrorAfter(board, sensor_outp(board, kSensorStrobe, StrobeRegister(enable, polarity)),
                           kParamStrobeEnable, enable);
  return MirrorAfter(board, result, kParamStrobePolarity, polarity);
}

int T61R205_GetStrobeCtrl(int board, int* enable, int* polarity) {
  if (int result = Preamble(board)) return result;
  if (AnyNull(enable, polarity)) return ERR_PARAMETER;
  if (g_camReadTest == 0) {
    int storedEnable = 0;
    int storedPolarity = 0;
    // Both stored values must read before either output is written; the polarity is read only
    // after the enable read succeeds.
    if (firm_GetParam(board, kParamStrobeEnable, &storedEnable) == ERR_NORMAL_END &&
        firm_GetParam(board, kParamStrobePolarity, &storedPolarity) == ERR_NORMAL_END) {
      *enable = storedEnable;
      *polarity = storedPolarity;
      return ERR_NORMAL_END;
    }
  }
  uint16_t value = 0;
  if (int result = sensor_inp(board, kSensorStrobe, &value)) return result;
  *enable = (value & kStrobeDisabled) == 0 ? 1 : 0;
  *polarity = (value & kStrobePolarity) != 0 ? 1 : 0;
  return ERR_NORMAL_END;
}

int T61R205_SetExposureHDR(int board, const ExposureHdr* hdr) {
  if (int result = Preamble(board)) return result;
  if (hdr == nullptr) return ERR_PARAMETER;
  // The sensor is written first, and the store only when that succeeds.
  if (int result = sensor_SetExposureHDR(board, hdr)) return result;
  return firm_SetExposureHDR(board, hdr);
}

int T61R205_GetExposureHDR(int board, ExposureHdr* hdr) {
  if (int result = Preamble(board)) return result;
  if (hdr == nullptr) return ERR_PARAMETER;
  const int result = sensor_GetExposureHDR(board, hdr);
  // This order is the reverse of the other Gets: the sensor answers first, and the store is tried
  // only when the sensor read fails and the read-test flag is 0.
  if (result == ERR_NORMAL_END || g_camReadTest != 0) return result;
  return firm_GetExposureHDR(board, hdr);
}

int T61R205_SetFrameRateCtrl(int board, int sizeMode, int rate) {
  if (int result = Preamble(board)) return result;
  const int result = sensor_SetFrameRateCtrl(board, sizeMode, rate);
  // The store id is chosen by size mode: 0 gives 'S' and anything else 'T'; an invalid mode never
  // reaches the store, because its ERR_PARAMETER is passed on.
  return MirrorAfter(board, result, sizeMode == 0 ? kParamRateSizeMode0 : kParamRateSizeMode1, rate);
}

int T61R205_GetFrameRateCtrl(int board, int sizeMode, int* rate) {
  if (int result = Preamble(board)) return result;
  // Another size mode has no rate: 0, the output left alone.
  if (sizeMode != 0 && sizeMode != 1) return ERR_NORMAL_END;
  if (rate == nullptr) return ERR_PARAMETER;
  // The rate comes only from the store; the sensor is never read.
  return firm_GetParam(board, sizeMode == 0 ? kParamRateSizeMode0 : kParamRateSizeMode1, rate);
}

int T61R205_SetMaster(int board, int master, int flag5, int flag6, int trigger) {
  // The fixed bits are always set, along with exactly one trigger bit: all-zero arguments give
  // 0x0380, and master with trigger gives 0x0298.
  const uint16_t value = kControlFixed | (master != 0 ? kControlMaster : 0) | (flag5 != 0 ? kControlFlag5 : 0) |
                         (flag6 != 0 ? kControlFlag6 : 0) | (trigger != 0 ? kControlTrigger : kControlNoTrigger);
  return sensor_outp(board, kSensorControl, value);
}

int T61R205_GetMaster(int board, int* master, int* flag5, int* flag6, int* trigger) {
  // Only the board number is checked; this call needs no Init.
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (AnyNull(master, flag5, flag6, trigger)) return ERR_PARAMETER;
  uint16_t value = 0;
  if (int result = sensor_inp(board, kSensorControl, &value)) return result;
  *master = (value & kControlMaster) != 0 ? 1 : 0;
  *flag5 = (value & kControlFlag5) != 0 ? 1 : 0;
  *flag6 = (value & kControlFlag6) != 0 ? 1 : 0;
  *trigger = (value & kControlTrigger) != 0 ? 1 : 0;
  return ERR_NORMAL_END;
}

// The two store writes are sent whatever the store version.
int T61R205_SetOffset(int board, int offset1, int offset2) {
  // There is no board or initialisation check; the sensor registers are written before the store,
  // and a failure at any step ends the call.
  if (int result = sensor_outp(board, kSensorOffset1, Low16(offset1))) return result;
  if (int result = sensor_outp(board, kSensorOffset2, Low16(offset2))) return result;
  if (int result = StoreWrite(board, kParamOffset1, offset1)) return result;
  return StoreWrite(board, kParamOffset2, offset2);
}

// Both stored offsets must read before the sensor's are reported.
int T61R205_GetOffset(int board, int* offset1, int* offset2) {
  int stored = 0;
  // The stored values land in one scratch variable and are discarded; only the success of the
  // reads matters.
  if (int result = firm_GetParam(board, kParamOffset1, &stored)) return result;
  if (int result = firm_GetParam(board, kParamOffset2, &stored)) return result;
  int* outputs[2] = {offset1, offset2};
  const uint8_t regs[2] = {kSensorOffset1, kSensorOffset2};
  for (int i = 0; i < 2; ++i) {
    // A null output is skipped, so a caller can ask for one offset only.
    if (outputs[i] == nullptr) continue;
    uint16_t value = 0;
    if (int result = sensor_inp(board, regs[i], &value)) return result;
    *outputs[i] = value;
  }
  return ERR_NORMAL_END;
}

int T61R205_SetCameraSize(int board, int sizeMode) {
  // The window is set to 640 by 480 whatever the size mode, before the read mode changes.
  if (int result = sensor_outp(board, kSensorWindowHeight, kWindowHeight)) return result;
  if (int result = sensor_outp(board, kSensorWindowWidth, kWindowWidth)) return result;
  uint16_t value = 0;
  if (int result = sensor_inp(board, kSensorReadMode, &value)) return result;
  // Mode 1 sets bits 0 and 2, e.g. 0x0030 becomes 0x0035; any other mode clears bits 0 to 3, e.g.
  // 0x0035 becomes 0x0030.
  value = static_cast<uint16_t>(sizeMode == 1 ? value | kReadModeSizeMode1 : value & ~kReadModeSizeBits);
  return sensor_outp(board, kSensorReadMode, value);
}

}  // extern "C"
