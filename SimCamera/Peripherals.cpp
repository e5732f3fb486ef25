/*
 * Carries out the board's serial ROM, ROM id, GPIO, trigger output and sensor clock requests.
 * Request dispatches on the request code to one handler each. Each handler checks the direction,
 * wIndex and data stage size of the forms it knows and stalls with ERROR_GEN_FAILURE on any other
 * form. The handlers change the public rom, gpio and trigger state, or the sensor clock byte in
 * the register file given to the constructor. Two fault lists, used up by Take, make a GPIO write
 * fail or a ROM read overstate its byte count.
 */
#include "Peripherals.h"

#include <cstring>

namespace sim {

namespace {

// Trigger and sensor clock requests accept only OUT; ROM, id and GPIO requests use IN for reads
// and OUT for writes.
constexpr uint8_t kDirectionOut = 0;
constexpr uint8_t kDirectionIn = 1;

// wIndex of each request's forms.
constexpr uint16_t kRomWrite = 0;
constexpr uint16_t kRomRead = 1;
constexpr uint16_t kIdWrite = 4;
constexpr uint16_t kIdRead = 5;
constexpr uint16_t kGpioRead = 2;
constexpr uint16_t kGpioWrite = 3;
constexpr uint16_t kTriggerPolarity = 0;
constexpr uint16_t kTriggerWidth = 1;
constexpr uint16_t kTriggerCancelCount = 2;
constexpr uint16_t kSensorClockSet = 1;

constexpr uint8_t kClockInUse = 0x80;

// Tests only direction and wIndex; the request code was already chosen by the switch in Request.
bool Is(const VendorRequestBlock& block, uint8_t direction, uint16_t index) {
  return block.direction == direction && block.index == index;
}

}  // namespace

// Both are replaced by default-constructed values, so all lines go low and every cancel count goes
// back to 0. rom is not touched.
void Peripherals::PowerOn() {
  gpio = GpioPort{};
  trigger = TriggerOutput{};
}

int Peripherals::sensorClock() const {
  const uint8_t reg = registers_[kRegisterSensorClock];
  // Register 0xB4 has bit 7 set and answers 0x34 = 52. Register 0x1A has bit 7 clear and answers
  // the default 52 whatever its low bits hold.
  return (reg & kClockInUse) != 0 ? reg & 0x7F : kDefaultSensorClock;
}

void Peripherals::FailGpioLine(int line, DWORD error, int times) { gpioFaults_.push_back({line, error, times}); }

void Peripherals::OverstateRomRead(DWORD extra, int times) { overstatedReads_.push_back({0, extra, times}); }

void Peripherals::ClearFaults() {
  gpioFaults_.clear();
  overstatedReads_.clear();
}

// The key is the GPIO line for GPIO faults and always 0 for ROM reads. The first match wins, and a
// positive count is erased when it reaches zero.
bool Peripherals::Take(std::vector<Fault>& faults, int key, DWORD* value) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->key != key) continue;
    *value = it->value;
    if (it->remaining > 0 && --it->remaining == 0) faults.erase(it);
    return true;
  }
  return false;
}

bool Peripherals::Serves(const VendorRequestBlock& block) {
  switch (block.request) {
    case kRequestSrom:
    case kRequestSensorClock:
    case kRequestGpio:
    case kRequestTriggerOut:
      return true;
    case kRequestSromId:
      // Other wIndex values of 0xCC are not served here.
      return block.index == kIdWrite || block.index == kIdRead;
    default:
      return false;
  }
}

DWORD Peripherals::Request(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  *returned = 0;
  // A nonzero data stage must come with a buffer. Each handler then checks size before it touches
  // data.
  if (size > 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
  switch (block.request) {
    case kRequestSrom:
      return Rom(block, data, size, returned);
    case kRequestSromId:
      return RomId(block, data, size, returned);
    case kRequestGpio:
      return Gpio(block, data, size, returned);
    case kRequestTriggerOut:
      return Trigger(block, data, size, returned);
    case kRequestSensorClock:
      return SensorClock(block, data, size, returned);
    default:
      return ERROR_GEN_FAILURE;
  }
}

// A read answers the bytes from the address up to the end of the ROM; a
// write must fit in the ROM as a whole.
DWORD Peripherals::Rom(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  const uint32_t address = block.value;
  if (address >= SerialRom::kBytes) return ERROR_GEN_FAILURE;
  const DWORD room = SerialRom::kBytes - address;
  if (Is(block, kDirectionIn, kRomRead)) {
    // A read near the end is cut to what is left. Address 0x1FF0 with size 32 copies 16 bytes.
    const DWORD count = size < room ? size : room;
    if (count > 0) std::memcpy(data, rom.bytes.data() + address, count);
    DWORD extra = 0;
    *returned = Take(overstatedReads_, 0, &extra) ? count + extra : count;
    return ERROR_SUCCESS;
  }
  if (Is(block, kDirectionOut, kRomWrite)) {
    // A write that would run past the end is refused whole, with nothing copied.
    if (size > room) return ERROR_GEN_FAILURE;
    if (size > 0) std::memcpy(rom.bytes.data() + address, data, size);
    rom.writes += 1;
    *returned = size;
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

DWORD Peripherals::RomId(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  if (size != 1) return ERROR_GEN_FAILURE;
  if (Is(block, kDirectionIn, kIdRead)) {
    data[0] = rom.id;
    *returned = 1;
    return ERROR_SUCCESS;
  }
  if (Is(block, kDirectionOut, kIdWrite)) {
    rom.id = data[0];
    *returned = 1;
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

DWORD Peripherals::Gpio(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  if (size != 2) return ERROR_GEN_FAILURE;
  if (Is(block, kDirectionIn, kGpioRead)) {
    data[0] = static_cast<uint8_t>(gpio.lines >> 8);
    data[1] = static_cast<uint8_t>(gpio.lines >> 16);
    *returned = 2;
    return ERROR_SUCCESS;
  }
  if (Is(block, kDirectionOut, kGpioWrite)) {
    const int line = data[0];
    if (line >= GpioPort::kLines) return ERROR_GEN_FAILURE;
    DWORD error = 0;
    // Checked after the range test and before the line changes. A failing write leaves gpio.lines
    // as it was, and an out-of-range line never uses up a fault.
    if (Take(gpioFaults_, line, &error)) return error;
    const uint32_t bit = 1u << line;
    // Any nonzero second byte drives the line high; zero drives it low.
    gpio.lines = data[1] != 0 ? gpio.lines | bit : gpio.lines & ~bit;
    *returned = 2;
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

DWORD Peripherals::Trigger(const VendorRequestBlock& block, const uint8_t* data, DWORD size, DWORD* returned) {
  if (block.direction != kDirectionOut) return ERROR_GEN_FAILURE;
  switch (block.index) {
    case kTriggerPolarity:
      if (size != 0) return ERROR_GEN_FAILURE;
      // The polarity comes from wValue with no data stage, so returned stays 0.
      trigger.polarity = block.value;
      return ERROR_SUCCESS;
    case kTriggerWidth:
      if (size != 2) return ERROR_GEN_FAILURE;
      // Little-endian: data {0x10, 0x02} gives width 0x0210.
      trigger.width = static_cast<uint16_t>(data[0] | data[1] << 8);
      break;
    case kTriggerCancelCount:
      if (size != 4) return ERROR_GEN_FAILURE;
      // data[0] picks the selector (0-255). The count is three little-endian bytes, so it never
      // exceeds 0xFFFFFF.
      trigger.cancelCount[data[0]] = static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16);
      break;
    default:
      return ERROR_GEN_FAILURE;
  }
  *returned = size;
  return ERROR_SUCCESS;
}

// {1, clock / 2} programs the clock; {0, any} goes back to the default one.
DWORD Peripherals::SensorClock(const VendorRequestBlock& block, const uint8_t* data, DWORD size, DWORD* returned) {
  if (!Is(block, kDirectionOut, kSensorClockSet) || size != 2 || data[0] > 1) return ERROR_GEN_FAILURE;
  uint8_t& reg = registers_[kRegisterSensorClock];
  if (data[0] == 1) {
    // Data {1, 26} stores 0x80 | 52 = 0xB4, and sensorClock then answers 52. Only the low seven
    // bits of the doubled byte are kept.
    reg = static_cast<uint8_t>(kClockInUse | ((data[1] * 2) & 0x7F));
  } else {
    // Clearing bit 7 keeps the programmed bits in the register, but sensorClock falls back to the
    // default 52.
    reg = static_cast<uint8_t>(reg & ~kClockInUse);
  }
  *returned = size;
  return ERROR_SUCCESS;
}

}  // namespace sim
