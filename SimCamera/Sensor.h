// The camera board's I2C master and the image sensor on its bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace sim {

// I2C status codes that the board reports for a transfer.
constexpr uint8_t kI2CStatusOk = 0x00;
constexpr uint8_t kI2CStatusNack = 0x10;      // no device answered the address
constexpr uint8_t kI2CStatusBusError = 0x1A;  // the bus is not available

// The image sensor: 256 registers of 16 bits at bus address 0x48 (0x90 to
// write, 0x91 to read in the 8-bit form). The first byte of a write sets the
// register pointer; each following pair of bytes, high byte first, goes to
// the pointed register and moves the pointer on. A read returns registers
// from the pointer on, high byte first, moving the pointer on after each pair.
class ImageSensor {
 public:
  static constexpr uint8_t kBusAddress = 0x48;

  uint16_t reg[256] = {};
  uint8_t pointer = 0;

  void Write(const uint8_t* data, size_t size);
  void Read(uint8_t* out, size_t size);
};

class I2CBus {
 public:
  ImageSensor sensor;

  uint8_t lastStatus = kI2CStatusOk;  // status of the last transfer
  uint32_t timeoutCount = 0;          // as the host last set it
  int speed = 0;                      // 0 or 1 from the bulk command, any value from the control request
  int resets = 0;

  // The next `times` transfers report `status` without reaching the bus.
  void ForceStatus(uint8_t status, int times = 1);

  // One transfer with a 7-bit address; returns its status. A read that does
  // not succeed leaves out as it was.
  uint8_t Write(uint8_t address, const uint8_t* data, size_t size);
  uint8_t Read(uint8_t address, uint8_t* out, size_t size);
  void Reset();

 private:
  bool Forced(uint8_t* status);

  std::deque<uint8_t> forced_;
};

}  // namespace sim
