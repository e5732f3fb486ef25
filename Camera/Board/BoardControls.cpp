// Board controls over the camera board's own I/O registers: sensor clock,
// regulators, image reset, capture mode, transfer bit width and sync
// polarities; and the trigger sensor mode, which the image sensor holds.
// Each export but the trigger sensor mode runs on one handle opened for the
// whole call (the pauses included) and stops at its first failing step,
// leaving the steps before it applied.
#include <windows.h>

#include <cstdint>

#include "Commands/BulkCommand.h"
#include "Commands/IoRegisters.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Driver/DriverHandle.h"
#include "Settings/ParamStore.h"
#include "Settings/SensorRegisters.h"

namespace {

// I/O registers.
constexpr int kRegRegulatorEnable = 8;  // bit 0 output 1, bit 1 output 2
constexpr int kRegRegulator1Select = 9;
constexpr int kRegRegulator1Level = 10;
constexpr int kRegRegulator2Select = 11;
constexpr int kRegRegulator2Level = 12;
constexpr int kRegSensorClock = 14;
constexpr int kRegXferBitWidth = 33;
constexpr int kRegSyncAndReset = 34;  // bits 0-2 sync polarities, bit 4 image reset
constexpr int kRegCaptureMode = 35;
constexpr int kRegCaptureValues = 36;  // 36 to 43
constexpr int kCaptureValueRegisters = 8;

constexpr uint8_t kClockInUse = 0x80;  // clear: the default clock runs
constexpr uint8_t kClockReported = 0x3F;
constexpr int kDefaultClock = 52;
constexpr uint8_t VR_SENSOR_CLOCK = 0xCA;
constexpr uint16_t kSensorClockIndex = 1;

constexpr uint8_t kRegulatorOutputs = 0x03;
constexpr int kSelect1Max = 7;
constexpr int kSelect2Max = 6;
constexpr int kLevelMax = 6;
constexpr uint8_t kLevelOther = 0x08;  // the code of level 3
constexpr int kNoSelect1 = 8;
constexpr int kNoSelect2 = 7;
constexpr int kLevelUnknown = 3;

constexpr uint8_t kImageResetLine = 0x10;
constexpr uint8_t kSyncBits = 0x07;

constexpr DWORD kClockSettleMs = 100;
constexpr DWORD kRegulatorOffMs = 100;
constexpr DWORD kResetPulseMs = 10;

// Register 35.
constexpr uint8_t kCaptureValuesOn = 0x02;
constexpr uint8_t kCaptureWord2 = 0x04;
constexpr uint8_t kCaptureNeither = 0x01;
constexpr uint8_t kCaptureContinuous = 0x10;
constexpr uint8_t kCaptureWord1 = 0x40;
constexpr uint8_t kCaptureNotContinuous = 0x20;

// Register 33.
constexpr uint8_t kXferWide = 0x02;
constexpr uint8_t kXferWidthSet = 0x08;
constexpr uint8_t kXferNoWidth = 0x01;

uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

// 1 << value for a value from 0 to max, else 0 (no code).
uint8_t OneHot(int value, int max) {
  return static_cast<unsigned>(value) <= static_cast<unsigned>(max) ? static_cast<uint8_t>(1u << value) : 0;
}

// The bit number of a one-hot value among its low `bits` bits, else otherwise.
int BitNumber(uint8_t value, int bits, int otherwise) {
  for (int i = 0; i < bits; ++i)
    if (value == 1u << i) return i;
  return otherwise;
}

int ReadRegister(BoardHandle* handle, int address, uint8_t* value) { return L_reg_inpM(handle, &address, value, 1); }

}  // namespace

extern "C" {

int T61R205_SetSensorClock(int board, int clock) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (ControlOnly(h)) {
      uint8_t data[2] = {1, static_cast<uint8_t>(Low8(clock) >> 1)};
      return CommandVendorRequest(h, kDirectionOut, VR_SENSOR_CLOCK, 0, kSensorClockIndex, data, sizeof data);
    }
    if (int result = L_reg_outp_mask(h, kRegSensorClock, kClockInUse, 0)) return result;
    if (clock == kDefaultClock) return ERR_NORMAL_END;
    Sleep(kClockSettleMs);
    if (int result = L_reg_outp(h, kRegSensorClock, Low8(clock))) return result;
    Sleep(kClockSettleMs);
    return L_reg_outp_mask(h, kRegSensorClock, 0, kClockInUse);
  });
}

int T61R205_GetSensorClock(int board, int* clock) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (clock == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) {
    uint8_t value = 0;
    if (int result = ReadRegister(h, kRegSensorClock, &value)) return result;
    *clock = (value & kClockInUse) != 0 ? value & kClockReported : kDefaultClock;
    return ERR_NORMAL_END;
  });
}

int T61R205_SetRegulator(int board, int select1, int level1, int select2, int level2) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (int result = L_reg_outp_mask(h, kRegRegulatorEnable, kRegulatorOutputs, 0)) return result;
    Sleep(kRegulatorOffMs);
    const struct {
      uint8_t select;
      uint8_t level;
      int selectRegister;
      int levelRegister;
    } outputs[2] = {
        {OneHot(select1, kSelect1Max), OneHot(level1, kLevelMax), kRegRegulator1Select, kRegRegulator1Level},
        {OneHot(select2, kSelect2Max), OneHot(level2, kLevelMax), kRegRegulator2Select, kRegRegulator2Level},
    };
    uint8_t enable = 0;
    for (int i = 0; i < 2; ++i) {
      if (outputs[i].select == 0) continue;
      if (int result = L_reg_outp(h, outputs[i].selectRegister, outputs[i].select)) return result;
      const uint8_t level = outputs[i].level != 0 ? outputs[i].level : kLevelOther;
      if (int result = L_reg_outp(h, outputs[i].levelRegister, level)) return result;
      enable |= static_cast<uint8_t>(1u << i);
    }
    if (enable == 0) return ERR_NORMAL_END;
    return L_reg_outp_mask(h, kRegRegulatorEnable, 0, enable);
  });
}

int T61R205_GetRegulator(int board, int* select1, int* level1, int* select2, int* level2) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (select1 == nullptr || level1 == nullptr || select2 == nullptr || level2 == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) {
    uint8_t enables = 0;
    uint8_t value = 0;
    if (int result = ReadRegister(h, kRegRegulatorEnable, &enables)) return result;
    // A selection is written only once it is known: a failed read of its
    // register leaves the caller's value as it was.
    if ((enables & 0x01) != 0) {
      if (int result = ReadRegister(h, kRegRegulator1Select, &value)) return result;
      *select1 = BitNumber(value, kSelect1Max + 1, kNoSelect1);
    } else {
      *select1 = kNoSelect1;
    }
    if (int result = ReadRegister(h, kRegRegulator1Level, &value)) return result;
    *level1 = BitNumber(value, kLevelMax + 1, kLevelUnknown);
    if ((enables & 0x02) != 0) {
      if (int result = ReadRegister(h, kRegRegulator2Select, &value)) return result;
      *select2 = BitNumber(value, kSelect2Max + 1, kNoSelect2);
    } else {
      *select2 = kNoSelect2;
    }
    if (int result = ReadRegister(h, kRegRegulator2Level, &value)) return result;
    *level2 = BitNumber(value, kLevelMax + 1, kLevelUnknown);
    return ERR_NORMAL_END;
  });
}

// A pulse of the image reset line: to its active level, 10 ms, back.
int T61R205_ImageReset(int board, int activeLow) {
  const uint8_t toActive[2] = {activeLow != 0 ? kImageResetLine : uint8_t{0},
                               activeLow != 0 ? uint8_t{0} : kImageResetLine};
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (int result = L_reg_outp_mask(h, kRegSyncAndReset, toActive[0], toActive[1])) return result;
    Sleep(kResetPulseMs);
    return L_reg_outp_mask(h, kRegSyncAndReset, toActive[1], toActive[0]);
  });
}

int T61R205_SetCaptureMode(int board, const CaptureMode* mode) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (mode == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) {
    int* kept = g_board[board].captureMode;
    for (int i = 0; i < 9; ++i) kept[i] = mode->word[i];
    if (ControlOnly(h)) return ERR_NORMAL_END;
    const int* w = mode->word;
    const uint8_t a = w[4] != 0 ? kCaptureValuesOn : (w[2] != 0 ? kCaptureWord2 : kCaptureNeither);
    const uint8_t b = w[0] != 0 ? kCaptureContinuous : (w[1] != 0 ? kCaptureWord1 : kCaptureNotContinuous);
    if (int result = L_reg_outp(h, kRegCaptureMode, static_cast<uint8_t>(a | b))) return result;
    int addresses[kCaptureValueRegisters];
    unsigned char values[kCaptureValueRegisters] = {};
    // Registers 36 to 43 take words 5, 7, 6 and 8, low byte first.
    const int order[4] = {5, 7, 6, 8};
    for (int i = 0; i < kCaptureValueRegisters; ++i) {
      addresses[i] = kRegCaptureValues + i;
      if (w[4] != 0) values[i] = Low8(w[order[i / 2]] >> (8 * (i % 2)));
    }
    return L_reg_outpM(h, addresses, values, kCaptureValueRegisters);
  });
}

// Kept for acquisition first, whatever the sensor and the store then say.
int T61R205_SetTrigSensorMode(int board, int trigger) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  g_board[board].triggerSensorMode = trigger;
  uint16_t value = 0;
  if (int result = sensor_inp(board, kSensorControl, &value)) return result;
  value = static_cast<uint16_t>((value & ~(kControlTrigger | kControlNoTrigger)) |
                                (trigger != 0 ? kControlTrigger : kControlNoTrigger));
  if (int result = sensor_outp(board, kSensorControl, value)) return result;
  return StoreMirror(board, kParamSnapshot, trigger);
}

int T61R205_SetXferBitWidth(int board, int wide, int width) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (ControlOnly(h)) return ERR_NORMAL_END;
    const uint8_t w = Low8(width);
    uint8_t value = kXferNoWidth;
    if (wide != 0) {
      value = kXferWide;
    } else if (w != 0) {
      value = static_cast<uint8_t>((w & 7) << 4 | kXferWidthSet);
    }
    return L_reg_outp(h, kRegXferBitWidth, value);
  });
}

// Bits 0, 1 and 2 cleared for a non-zero pola0, pola1 and pola2, set for a
// zero one; the image reset line keeps its level.
int T61R205_SetSyncPola(int board, int pola1, int pola0, int pola2) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (ControlOnly(h)) return ERR_NORMAL_END;
    const uint8_t clear =
        static_cast<uint8_t>((pola0 != 0 ? 0x01 : 0) | (pola1 != 0 ? 0x02 : 0) | (pola2 != 0 ? 0x04 : 0));
    return L_reg_outp_mask(h, kRegSyncAndReset, clear, static_cast<uint8_t>(~clear & kSyncBits));
  });
}

}  // extern "C"
