#include "Sensor.h"

namespace sim {

void ImageSensor::Write(const uint8_t* data, size_t size) {
  if (size == 0) return;
  pointer = data[0];
  for (size_t i = 1; i + 1 < size; i += 2) {
    reg[pointer] = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    ++pointer;
  }
}

void ImageSensor::Read(uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint16_t value = reg[pointer];
    out[i] = static_cast<uint8_t>(i % 2 == 0 ? value >> 8 : value & 0xFF);
    if (i % 2 == 1) ++pointer;
  }
}

void I2CBus::ForceStatus(uint8_t status, int times) {
  for (int i = 0; i < times; ++i) forced_.push_back(status);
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
    if (address == ImageSensor::kBusAddress) {
      sensor.Write(data, size);
    } else {
      status = kI2CStatusNack;
    }
  }
  lastStatus = status;
  return status;
}

uint8_t I2CBus::Read(uint8_t address, uint8_t* out, size_t size) {
  uint8_t status = kI2CStatusOk;
  if (!Forced(&status)) {
    if (address == ImageSensor::kBusAddress) {
      sensor.Read(out, size);
    } else {
      status = kI2CStatusNack;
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
