// Register access to the image sensor and the sensor side of its settings:
// exposure arithmetic, gains, HDR and frame rate.
#include "Settings/SensorRegisters.h"

#include <cmath>
#include <cstring>

#include "Commands/I2C.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Driver/DriverHandle.h"
#include "Settings/ParamStore.h"

// Each entry is an exposure in units of 100 us, e.g. index 3 gives 10, which is 1 ms.
const int ExposureRangeTable[kExposureRangeCount] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

namespace {

constexpr int kSensorWrite = 0x90;
constexpr int kSensorRead = 0x91;

// Sensor clocks run at 30 per microsecond; exposures count 100 us.
constexpr double kMicrosecondsPerClock = 0.03333333333333333;
// This offset is subtracted from the row length in both conversion directions, so ShutterWidthOf
// and ExposureOf round-trip.
constexpr int kRowOffsetClocks = 255;

// Registers 0x05 and 0x06 for each size mode and rate index; indexes past
// the table take its last row.
struct FrameRatePair {
  uint16_t rowLengthExtra;
  uint16_t frameRate;
};
constexpr int kRateRows = 5;
// The first index is the size mode and the second the rate; sensor_WriteFrameRate clamps only the
// rate.
constexpr FrameRatePair kFrameRateTable[2][kRateRows] = {
    {{320, 41}, {512, 41}, {478, 395}, {478, 593}, {478, 1310}},
    {{397, 41}, {605, 41}, {1023, 361}, {1023, 481}, {1023, 962}},
};

constexpr uint16_t kHdrOn = 0x51;
constexpr uint16_t kHdrOff = 0x11;
constexpr uint16_t kHdrEnableBit = 0x40;
// These knees are written when the caller's kneeSet is 0.
constexpr uint16_t kFixedKnees[4] = {29, 24, 21, 4};

constexpr uint16_t kGainWindowWidth = 752;
constexpr uint16_t kGainWindowHeight = 480;
// The digital gain register holds this base plus the gain, and the Get export reads back only the
// low nibble.
constexpr uint16_t kDigitalGainBase = 0xF0;

// Selects a register, then reads length bytes from it on (the sensor moves
// on to the next register after each pair). out is written only on success.
int ReadRegisters(int board, uint8_t reg, uint8_t* out, int length) {
  // Both the register select and the read happen under one open of the board, so the read
  // continues from the register just selected.
  return OnOpenBoard(board, [&](BoardHandle* h) {
    I2CTransfer select = {};
    select.slave = kSensorWrite;
    select.length = 1;
    select.data[0] = reg;
    if (int result = L_I2CWrite(h, &select, 0)) return result;
    I2CTransfer read = {};
    read.slave = kSensorRead;
    read.length = length;
    if (int result = L_I2CRead(h, &read)) return result;
    // out is filled only after both I2C steps succeed.
    std::memcpy(out, read.data, static_cast<size_t>(length));
    return ERR_NORMAL_END;
  });
}

// High byte first: {0x01, 0xE0} gives 0x01E0.
uint16_t Word(const uint8_t* highFirst) { return static_cast<uint16_t>(highFirst[0] << 8 | highFirst[1]); }
uint16_t Low16(int value) { return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu); }

}  // namespace

int sensor_outp(int board, uint8_t reg, uint16_t value) {
  // On the wire this is the register index, then the high and low bytes, e.g. 0x01E0 is sent as
  // reg, 0x01, 0xE0.
  return OnOpenBoard(board, [&](BoardHandle* h) {
    I2CTransfer write = {};
    write.slave = kSensorWrite;
    write.length = 3;
    write.data[0] = reg;
    write.data[1] = static_cast<uint8_t>(value >> 8);
    write.data[2] = static_cast<uint8_t>(value & 0xFF);
    return L_I2CWrite(h, &write, 0);
  });
}

int sensor_inp(int board, uint8_t reg, uint16_t* value) {
  uint8_t bytes[2];
  const int result = ReadRegisters(board, reg, bytes, sizeof bytes);
  if (result == ERR_NORMAL_END) *value = Word(bytes);
  return result;
}

int sensor_GetRowLength(int board, int* rowLength) {
  uint8_t bytes[4];
  const int result = ReadRegisters(board, kSensorWindowWidth, bytes, sizeof bytes);
  // The four bytes are registers 0x04 and 0x05 in order, and their sum is the row length.
  if (result == ERR_NORMAL_END) *rowLength = Word(bytes) + Word(bytes + 2);
  return result;
}

int sensor_SetBits(int board, uint8_t reg, uint16_t bits, int on) {
  uint16_t value = 0;
  if (int result = sensor_inp(board, reg, &value)) return result;
  // Only the given bits change; the rest of the register is written back as it was read.
  value = static_cast<uint16_t>(on != 0 ? value | bits : value & ~bits);
  return sensor_outp(board, reg, value);
}

int sensor_GetBit(int board, uint8_t reg, uint16_t bits, int* on) {
  uint16_t value = 0;
  if (int result = sensor_inp(board, reg, &value)) return result;
  *on = (value & bits) != 0 ? 1 : 0;
  return ERR_NORMAL_END;
}

// A row length is at most 2 * 65535 clocks and an exposure an int, so the
// quotient stays far inside 64 bits.
int64_t ShutterWidthOf(int exposure, int rowLength) {
  // Worked example: exposure 10 with row length 1000 gives a row time of 33.33 us and an offset of
  // 24.83 us; (1000 - 24.83) / 33.33 = 29.26, truncated to 29, plus 1 gives 30.
  const double rowTime = static_cast<double>(rowLength) * kMicrosecondsPerClock;
  const double offsetTime = static_cast<double>(rowLength - kRowOffsetClocks) * kMicrosecondsPerClock;
  // Truncation is toward zero, so exposure 0 with row length 1000 gives trunc(-0.745) + 1 = 1.
  return static_cast<int64_t>(std::trunc((exposure * 100.0 - offsetTime) / rowTime)) + 1;
}

int ExposureOf(unsigned shutterWidth, int rowLength) {
  const double rowTime = static_cast<double>(rowLength) * kMicrosecondsPerClock;
  const double offsetTime = static_cast<double>(rowLength - kRowOffsetClocks) * kMicrosecondsPerClock;
  const int rows = static_cast<int>(shutterWidth) - 1;
  // The inverse of the example above: width 30 gives 29 rows, (966.67 - 24.83) / 100 = 9.42,
  // truncated to 9, plus 1 gives 10.
  return 1 + static_cast<int>(std::trunc((rows * rowTime - offsetTime) / 100.0));
}

double ShutterTimeOf(int shutterWidth, int rowLength) {
  // The clock count in 64 bits: a wide shutter times a long row overflows an int.
  const int64_t clocks = static_cast<int64_t>(rowLength) * (shutterWidth != 0 ? shutterWidth : 1);
  // Example: width 480 with row length 1000 is 480000 clocks, which is 16000 us, or 160.
  return static_cast<double>(clocks) * kMicrosecondsPerClock / 100.0;
}

int sensor_SetExposure(int board, int exposure) {
  int rowLength = 0;
  if (int result = sensor_GetRowLength(board, &rowLength)) return result;
  // A row length of 0 returns success before ShutterWidthOf can divide by it.
  if (rowLength == 0) return ERR_NORMAL_END;
  const int64_t width = ShutterWidthOf(exposure, rowLength);
  // The row length is read even for an uninitialised board, but in that case nothing is written.
  if (g_board[board].iInitialized == 0) return ERR_NORMAL_END;
  // Only the low 16 bits reach the register, e.g. a width of 70000 writes 4464.
  return sensor_outp(board, kSensorShutterWidth, static_cast<uint16_t>(width & 0xFFFF));
}

int sensor_GetExposure(int board, int* exposure) {
  int rowLength = 0;
  if (int result = sensor_GetRowLength(board, &rowLength)) return result;
  uint16_t width = 0;
  if (int result = sensor_inp(board, kSensorShutterWidth, &width)) return result;
  *exposure = ExposureOf(width, rowLength);
  return ERR_NORMAL_END;
}

int AnalogGainRegister(int gain) {
  // Examples: gain 10 gives 25, gain 20 gives 38, and any gain of 34 or more gives 64.
  if (gain >= 34) return 64;
  if (gain >= 17) return 2 * gain - 2;
  return gain + 15;
}

int AnalogGainOf(unsigned reg) {
  // The inverse of AnalogGainRegister: 25 gives 10, 38 gives 20, and 64 gives 33; any register
  // above 64 also reads as 33.
  if (reg > 64) return 33;
  if (reg >= 32) return static_cast<int>(reg / 2 + 1);
  return static_cast<int>(reg) - 15;
}

int sensor_SetDigitalGain(int board, int gain) {
  // The flag is set before the two window writes, so if one of them fails it is not tried again
  // until the flag is reset.
  int& oncePerInit = g_board[board].oncePerInit;
  if (oncePerInit == 0) {
    oncePerInit = 1;
    if (int result = sensor_outp(board, kSensorGainWindowWidth, kGainWindowWidth)) return result;
    if (int result = sensor_outp(board, kSensorGainWindowHeight, kGainWindowHeight)) return result;
  }
  // Example: gain 0 is clamped to 1 and writes 0xF1; gain 20 is clamped to 15 and writes 0xFF.
  const int clamped = gain < 1 ? 1 : (gain > 15 ? 15 : gain);
  return sensor_outp(board, kSensorDigitalGain, static_cast<uint16_t>(kDigitalGainBase + clamped));
}

int sensor_SetExposureHDR(int board, const ExposureHdr* hdr) {
  // The switch register is written even when HDR is off; in that case it is the only write.
  if (int result = sensor_outp(board, kSensorHdrSwitch, hdr->enable != 0 ? kHdrOn : kHdrOff)) return result;
  if (hdr->enable == 0) return ERR_NORMAL_END;
  // Example: flag9 = 1, flag8 = 0, nibble4 = 3 and nibble0 = 5 pack to 0x235; higher bits of each
  // field are dropped.
  const uint16_t fields = static_cast<uint16_t>((hdr->flag9 & 1u) << 9 | (hdr->flag8 & 1u) << 8 |
                                                (hdr->nibble4 & 0xFu) << 4 | (hdr->nibble0 & 0xFu));
  const uint16_t knees[4] = {hdr->knee1, hdr->knee2, hdr->knee3, hdr->knee4};
  const struct {
    uint8_t reg;
    uint16_t value;
  } writes[] = {
      {kSensorHdr08, hdr->value08},
      {kSensorHdr09, hdr->value09},
      {kSensorHdrFields, fields},
      {kSensorKnee1, hdr->kneeSet != 0 ? knees[0] : kFixedKnees[0]},
      {kSensorKnee1 + 1, hdr->kneeSet != 0 ? knees[1] : kFixedKnees[1]},
      {kSensorKnee1 + 2, hdr->kneeSet != 0 ? knees[2] : kFixedKnees[2]},
      {kSensorKnee1 + 3, hdr->kneeSet != 0 ? knees[3] : kFixedKnees[3]},
  };
  // The writes go in table order and stop at the first failure, leaving the earlier registers
  // changed.
  for (const auto& w : writes) {
    if (int result = sensor_outp(board, w.reg, w.value)) return result;
  }
  return ERR_NORMAL_END;
}

int sensor_GetExposureHDR(int board, ExposureHdr* hdr) {
  *hdr = ExposureHdr{};
  uint16_t value = 0;
  if (int result = sensor_inp(board, kSensorHdrSwitch, &value)) return result;
  // Only bit 0x40 of the switch register sets enable.
  hdr->enable = (value & kHdrEnableBit) != 0 ? 1 : 0;
  if (int result = sensor_inp(board, kSensorHdr08, &hdr->value08)) return result;
  if (int result = sensor_inp(board, kSensorHdr09, &hdr->value09)) return result;
  if (int result = sensor_inp(board, kSensorHdrFields, &value)) return result;
  hdr->nibble0 = value & 0xF;
  hdr->nibble4 = (value >> 4) & 0xF;
  hdr->flag8 = (value >> 8) & 1;
  hdr->flag9 = (value >> 9) & 1;
  unsigned short* knees[4] = {&hdr->knee1, &hdr->knee2, &hdr->knee3, &hdr->knee4};
  for (int i = 0; i < 4; ++i) {
    if (int result = sensor_inp(board, static_cast<uint8_t>(kSensorKnee1 + i), knees[i])) return result;
  }
  return ERR_NORMAL_END;
}

int CurrentSizeMode(int board) {
  int width = 0;
  // A failed store read is taken as size mode 0; a stored width of 640 also gives 0, and any other
  // width gives 1.
  if (firm_GetParam(board, kParamWidth, &width) != ERR_NORMAL_END) return 0;
  return Low16(width) != 640 ? 1 : 0;
}

int sensor_WriteFrameRate(int board, int sizeMode, int rate) {
  // A rate below 0 or above 4 takes the last row; sizeMode must already be 0 or 1, since it
  // indexes the table unchecked.
  const FrameRatePair& pair = kFrameRateTable[sizeMode][rate >= 0 && rate < kRateRows ? rate : kRateRows - 1];
  if (int result = sensor_outp(board, kSensorRowLengthExtra, pair.rowLengthExtra)) return result;
  return sensor_outp(board, kSensorFrameRate, pair.frameRate);
}

int sensor_SetFrameRateCtrl(int board, int sizeMode, int rate) {
  // The store's width is read before sizeMode is validated, so even a rejected call makes this
  // read.
  const int current = CurrentSizeMode(board);
  // The unsigned cast rejects negative modes too, e.g. -1 becomes a large value greater than 1.
  if (static_cast<unsigned>(sizeMode) > 1) return ERR_PARAMETER;
  // A valid but inactive size mode returns 0 with nothing written, so the export still mirrors the
  // rate into the store.
  if (sizeMode != current) return ERR_NORMAL_END;
  return sensor_WriteFrameRate(board, sizeMode, rate);
}
