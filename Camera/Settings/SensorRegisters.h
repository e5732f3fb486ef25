// The image sensor on the camera's I2C bus: 16-bit registers, high byte first
// on the wire, slave address 0x90 to write and 0x91 to read. Each routine
// here opens the board's driver for every register access and closes it
// again; none checks that the board is initialised (the exports do).
#pragma once

#include <cstdint>

#include "QDR2719.h"

// Sensor registers that the library touches.
enum SensorRegister : uint8_t {
  kSensorOffset1 = 0x01,
  kSensorOffset2 = 0x02,
  kSensorWindowHeight = 0x03,
  kSensorWindowWidth = 0x04,     // first term of the row length
  kSensorRowLengthExtra = 0x05,  // second term of the row length; frame-rate table
  kSensorFrameRate = 0x06,
  kSensorControl = 0x07,  // master and trigger bits
  kSensorHdr08 = 0x08,
  kSensorHdr09 = 0x09,
  kSensorHdrFields = 0x0A,
  kSensorShutterWidth = 0x0B,
  kSensorReadMode = 0x0D,  // flip, mirror, size mode
  kSensorHdrSwitch = 0x0F,
  kSensorStrobe = 0x1B,
  kSensorKnee1 = 0x31,  // knees 2 to 4 follow
  kSensorAnalogGain = 0x35,
  kSensorDigitalGain = 0x80,
  kSensorGainWindowWidth = 0x9A,   // written once per Init
  kSensorGainWindowHeight = 0xA0,  // written once per Init
  kSensorAutoControl = 0xAF,
};

// Bits of the read mode and automatic control registers.
constexpr uint16_t kReadModeFlip = 0x0010;
constexpr uint16_t kReadModeMirror = 0x0020;
constexpr uint16_t kAutoExposureBit = 0x0001;
constexpr uint16_t kAutoGainBit = 0x0002;
// Trigger bits of the control register 0x07: one of the two is set.
constexpr uint16_t kControlTrigger = 0x0010;
constexpr uint16_t kControlNoTrigger = 0x0100;

// Register 0x1B: bit 0 set while the strobe is disabled, bit 1 the polarity.
constexpr uint16_t kStrobeDisabled = 0x0001;
constexpr uint16_t kStrobePolarity = 0x0002;
inline uint16_t StrobeRegister(int enable, int polarity) {
  return static_cast<uint16_t>((enable == 0 ? kStrobeDisabled : 0) | (polarity != 0 ? kStrobePolarity : 0));
}

// Exposure values of ExposureRangeTable, in units of 100 us.
constexpr int kExposureRangeCount = 10;
extern const int ExposureRangeTable[kExposureRangeCount];

// One register write; 0, 4, 3 or the I2C write's error.
int sensor_outp(int board, uint8_t reg, uint16_t value);
// One register read; *value is written only on success.
int sensor_inp(int board, uint8_t reg, uint16_t* value);
// Registers 0x04 + 0x05 in one read of 4 bytes, in sensor clocks.
int sensor_GetRowLength(int board, int* rowLength);

// Read-modify-write of bits of one register: set for a non-zero `on`, else
// cleared; a failed read writes nothing.
int sensor_SetBits(int board, uint8_t reg, uint16_t bits, int on);
// 1 when any of the bits is set, else 0; *on is written only on success.
int sensor_GetBit(int board, uint8_t reg, uint16_t bits, int* on);

// The shutter width of an exposure (units of 100 us) for a row length, and
// the exposure of a shutter width. The row length must not be 0.
int64_t ShutterWidthOf(int exposure, int rowLength);
int ExposureOf(unsigned shutterWidth, int rowLength);
// The time of a shutter width (0 counts as 1) without the row offset, in
// units of 100 us.
double ShutterTimeOf(int shutterWidth, int rowLength);

// Exposure into register 0x0B from the row length. A row length of 0 writes
// nothing and gives 0; so does a board that is not initialised.
int sensor_SetExposure(int board, int exposure);
int sensor_GetExposure(int board, int* exposure);

// Gain g to register 0x35, and the register back to a gain.
int AnalogGainRegister(int gain);
int AnalogGainOf(unsigned reg);
// Registers 0x9A and 0xA0 once per Init (the flag is set before the first
// write), then register 0x80 := 0xF0 + gain clamped to 1..15.
int sensor_SetDigitalGain(int board, int gain);

// The HDR settings into registers 0x0F, 0x08, 0x09, 0x0A and 0x31-0x34, and
// back (the record is zeroed first; kneeSet reads as 0).
int sensor_SetExposureHDR(int board, const ExposureHdr* hdr);
int sensor_GetExposureHDR(int board, ExposureHdr* hdr);

// The current size mode: 1 when the store's 'W' reads and is not 640, else 0.
int CurrentSizeMode(int board);
// Registers 0x05 and 0x06 from the frame-rate table for a size mode (0 or 1)
// and a rate index (any value past the table takes its last row).
int sensor_WriteFrameRate(int board, int sizeMode, int rate);
// The rate of a size mode into the sensor when that size mode is current:
// 1 for a size mode other than 0 and 1, 0 with nothing written for the size
// mode that is not current.
int sensor_SetFrameRateCtrl(int board, int sizeMode, int rate);
