// The camera board's I2C master and the image sensor on its bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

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

  ImageSensor() { PowerOn(); }
  // Every register back to its value after power-on.
  void PowerOn();

  void Write(const uint8_t* data, size_t size);
  void Read(uint8_t* out, size_t size);

  // ---- What the registers make the sensor do ----
  // Clocks per row: window width (0x04) plus horizontal blanking (0x05).
  int rowLength() const { return reg[0x04] + reg[0x05]; }
  int shutterRows() const { return reg[0x0B]; }
  bool master() const { return (reg[0x07] & 0x0008) != 0; }
  bool triggered() const { return (reg[0x07] & 0x0010) != 0; }
  bool flipped() const { return (reg[0x0D] & 0x0010) != 0; }
  bool mirrored() const { return (reg[0x0D] & 0x0020) != 0; }
  // Rows and columns binned by two (the small size mode).
  bool binned() const { return (reg[0x0D] & 0x0005) == 0x0005; }
  bool hdr() const { return (reg[0x0F] & 0x0040) != 0; }
  bool strobeEnabled() const { return (reg[0x1B] & 0x0001) == 0; }
  bool strobeActiveHigh() const { return (reg[0x1B] & 0x0002) != 0; }
  bool autoExposure() const { return (reg[0xAF] & 0x0001) != 0; }
  bool autoGain() const { return (reg[0xAF] & 0x0002) != 0; }
  // The window that automatic exposure and gain measure.
  int gainWindowWidth() const { return reg[0x9A]; }
  int gainWindowHeight() const { return reg[0xA0]; }
};

// Which transfers a register fault hits: writes that carry data for the
// register, or reads that start at it.
enum class RegisterAccess { kWrite, kRead };

class I2CBus {
 public:
  ImageSensor sensor;

  uint8_t lastStatus = kI2CStatusOk;  // status of the last transfer
  uint32_t timeoutCount = 0;          // as the host last set it
  int speed = 0;                      // 0 or 1 from the bulk command, any value from the control request
  int resets = 0;

  // The next `times` transfers report `status` without reaching the bus.
  void ForceStatus(uint8_t status, int times = 1);
  // The next `times` sensor transfers of this kind on register `reg` report
  // `status` without reaching the sensor (times -1: every one).
  void FailRegister(uint8_t reg, RegisterAccess access, uint8_t status = kI2CStatusNack, int times = 1);

  // One transfer with a 7-bit address; returns its status. A read that does
  // not succeed leaves out as it was.
  uint8_t Write(uint8_t address, const uint8_t* data, size_t size);
  uint8_t Read(uint8_t address, uint8_t* out, size_t size);
  void Reset();

 private:
  struct RegisterFault {
    uint8_t reg;
    RegisterAccess access;
    uint8_t status;
    int remaining;
  };

  bool Forced(uint8_t* status);
  bool RegisterFailed(uint8_t reg, RegisterAccess access, uint8_t* status);

  std::deque<uint8_t> forced_;
  std::vector<RegisterFault> registerFaults_;
};

}  // namespace sim
