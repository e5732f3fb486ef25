// What the camera board answers on its control pipe besides the register,
// I2C and parameter-store requests: the serial ROM and its id byte (0xC6,
// 0xCC), the GPIO port with the LED lines (0xD2), the trigger output (0xD7)
// and the sensor clock set by control request (0xCA, which reaches I/O
// register 14 of the board).
//
// State is public so that a test can set it up and check it between
// requests. A request of a form the board does not know stalls
// (ERROR_GEN_FAILURE) and changes nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "QDR2719.h"

namespace sim {

// The serial EEPROM: kBytes bytes, erased to 0xFF, and the id byte kept
// beside them. Both outlive a power cycle.
struct SerialRom {
  static constexpr uint32_t kBytes = 0x2000;
  static constexpr uint8_t kFactoryId = 0xC2;

  SerialRom() : bytes(kBytes, 0xFF) {}

  std::vector<uint8_t> bytes;
  uint8_t id = kFactoryId;
  int writes = 0;  // write requests carried out
};

// 32 GPIO lines, all low at power-on. The state report carries lines 8 to 15
// in its first byte and lines 16 to 23 in its second (bit n - 16 for line
// n), so line 20 is 0x10 and line 22 is 0x40 of the second byte.
struct GpioPort {
  static constexpr int kLines = 32;
  static constexpr int kLedLineA = 20;
  static constexpr int kLedLineB = 22;

  uint32_t lines = 0;
  bool high(int line) const { return (lines >> line & 1u) != 0; }
};

// The trigger output: its polarity, pulse width, and a cancel count for each
// selector.
struct TriggerOutput {
  uint16_t polarity = 0;
  uint16_t width = 0;
  uint32_t cancelCount[256] = {};
};

class Peripherals {
 public:
  static constexpr uint8_t kRequestSrom = 0xC6;
  static constexpr uint8_t kRequestSensorClock = 0xCA;
  static constexpr uint8_t kRequestSromId = 0xCC;
  static constexpr uint8_t kRequestGpio = 0xD2;
  static constexpr uint8_t kRequestTriggerOut = 0xD7;
  // I/O register 14: the sensor clock (bit 7 set: the programmed value in
  // bits 0-6 is in use; clear: the default clock 52).
  static constexpr uint16_t kRegisterSensorClock = 14;
  static constexpr int kDefaultSensorClock = 52;

  // registers: the board's I/O register file (64 K bytes).
  explicit Peripherals(uint8_t* registers) : registers_(registers) {}

  SerialRom rom;
  GpioPort gpio;
  TriggerOutput trigger;

  // Power off and on: GPIO lines low, trigger output cleared. The ROM keeps
  // its bytes and id.
  void PowerOn();

  // The sensor clock the board runs the sensor with.
  int sensorClock() const;

  // ---- Fault hooks: each hits the next `times` matching requests (-1: all) ----
  // A GPIO write of this line stalls with `error`; the line keeps its level.
  void FailGpioLine(int line, DWORD error = ERROR_GEN_FAILURE, int times = 1);
  // A ROM read reports `extra` bytes more than its data stage received.
  void OverstateRomRead(DWORD extra, int times = 1);
  void ClearFaults();

  // True for the requests answered here. 0xCC is served for its id fields
  // only (wIndex 4 and 5).
  static bool Serves(const VendorRequestBlock& block);
  DWORD Request(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);

 private:
  struct Fault {
    int key;
    DWORD value;
    int remaining;
  };
  static bool Take(std::vector<Fault>& faults, int key, DWORD* value);

  DWORD Rom(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);
  DWORD RomId(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);
  DWORD Gpio(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);
  DWORD Trigger(const VendorRequestBlock& block, const uint8_t* data, DWORD size, DWORD* returned);
  DWORD SensorClock(const VendorRequestBlock& block, const uint8_t* data, DWORD size, DWORD* returned);

  uint8_t* registers_;
  std::vector<Fault> gpioFaults_;
  std::vector<Fault> overstatedReads_;
};

}  // namespace sim
