/*
 * Models the image sensor's 256 sixteen-bit registers and the I2C master in front of it. The
 * sensor keeps one register pointer that Write sets and both Write and Read move on. For each
 * transfer, I2CBus first uses a queued forced status, then answers NACK for any other address,
 * then a matching register fault, and only otherwise passes the bytes to the sensor. Every
 * transfer leaves its status in lastStatus.
 */
#include "Sensor.h"

#include <algorithm>
#include <iterator>

namespace sim {

void ImageSensor::PowerOn() {
  // Registers missing from the table read 0 after power-on, so 0x1B is 0 and strobeEnabled() is
  // true.
  std::fill(std::begin(reg), std::end(reg), 0);
  struct Default {
    uint8_t reg;
    uint16_t value;
  };
  constexpr Default kPowerOn[] = {
      {0x01, 1},      {0x02, 4},                           // column and row start
      {0x03, 480},    {0x04, 752},                         // window height and width
      {0x05, 94},     {0x06, 45},                          // horizontal and vertical blanking
      {0x07, 0x0388},                                      // master mode, no trigger
      {0x08, 443},    {0x09, 473},                         // HDR shutter widths
      {0x0A, 0x0164},                                      // HDR control
      {0x0B, 480},                                         // shutter width
      {0x0D, 0x0300},                                      // read mode: no flip, no mirror, no binning
      {0x0F, 0x0011},                                      // HDR off
      {0x31, 29},     {0x32, 24},  {0x33, 21}, {0x34, 4},  // knees
      {0x35, 16},                                          // analog gain x1
      {0x80, 0x00F4},                                      // digital gain
      {0x9A, 752},    {0xA0, 480},                         // automatic control window
      {0xAF, 0x0003},                                      // automatic exposure and gain on
  };
  for (const Default& d : kPowerOn) reg[d.reg] = d.value;
  pointer = 0;
}

void ImageSensor::Write(const uint8_t* data, size_t size) {
  if (size == 0) return;
  pointer = data[0];
  // Data bytes go in pairs, high byte first, and an odd last byte is dropped; for example {0x0B,
  // 0x01, 0xE0} sets register 0x0B to 0x01E0 and leaves the pointer at 0x0C.
  for (size_t i = 1; i + 1 < size; i += 2) {
    reg[pointer] = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    ++pointer;
  }
}

void ImageSensor::Read(uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint16_t value = reg[pointer];
    // An odd size ends on a high byte and does not move past that register: 3 bytes from 0x05 give
    // the high and low bytes of 0x05, then the high byte of 0x06.
    out[i] = static_cast<uint8_t>(i % 2 == 0 ? value >> 8 : value & 0xFF);
    if (i % 2 == 1) ++pointer;
  }
}

void I2CBus::ForceStatus(uint8_t status, int times) {
  for (int i = 0; i < times; ++i) forced_.push_back(status);
}

void I2CBus::FailRegister(uint8_t reg, RegisterAccess access, uint8_t status, int times) {
  registerFaults_.push_back({reg, access, status, times});
}

bool I2CBus::RegisterFailed(uint8_t reg, RegisterAccess access, uint8_t* status) {
  for (auto it = registerFaults_.begin(); it != registerFaults_.end(); ++it) {
    if (it->reg != reg || it->access != access) continue;
    *status = it->status;
    // A count of -1 never reaches 0, so that fault stays for every later match.
    if (it->remaining > 0 && --it->remaining == 0) registerFaults_.erase(it);
    return true;
  }
  return false;
}

bool I2CBus::Forced(uint8_t* status) {
  if (forced_.empty()) return false;
  *status = forced_.front();
  forced_.pop_front();
  return true;
}

uint8_t I2CBus::Write(uint8_t address, const uint8_t* data, size_t size) {
  uint8_t status = kI2CStatusOk;
  if (!Forced(&status)) {
    if (address != ImageSensor::kBusAddress) {
      status = kI2CStatusNack;
    } else if (size < 3 || !RegisterFailed(data[0], RegisterAccess::kWrite, &status)) {
      sensor.Write(data, size);
    }
  }
  lastStatus = status;
  return status;
}

uint8_t I2CBus::Read(uint8_t address, uint8_t* out, size_t size) {
  uint8_t status = kI2CStatusOk;
  if (!Forced(&status)) {
    if (address != ImageSensor::kBusAddress) {
      status = kI2CStatusNack;
    } else if (!RegisterFailed(sensor.pointer, RegisterAccess::kRead, &status)) {
      sensor.Read(out, size);
    }
  }
  lastStatus = status;
  return status;
}

void I2CBus::Reset() {
  lastStatus = kI2CStatusOk;
  resets += 1;
}

}  // namespace sim
