// Board 0 initialised for streaming over a simulated camera, with the
// camera board's peripherals and I/O registers at hand and the driver calls
// read back as vendor requests, bulk commands and their times.
#pragma once

#include <vector>

#include "Board/VendorControls.h"
#include "SettingsFixture.h"

class BoardTest : public SettingsTest {
 protected:
  sim::Peripherals& device(int board = 0) { return driver.camera(board).peripherals; }
  uint8_t& reg(int address, int board = 0) { return camera(board).registers[address]; }

  // When the driver received each bulk write, in order (milliseconds).
  std::vector<double> BulkWriteTimes() const {
    std::vector<double> times;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_EZUSB_BULK_WRITE)) times.push_back(c.ms);
    return times;
  }

  // The pauses between one bulk write and the next, in milliseconds.
  std::vector<double> PausesBetweenCommands() const {
    const std::vector<double> times = BulkWriteTimes();
    std::vector<double> pauses;
    for (size_t i = 1; i < times.size(); ++i) pauses.push_back(times[i] - times[i - 1]);
    return pauses;
  }

  // The GPIO requests among the vendor requests.
  std::vector<Request> GpioRequests() const {
    std::vector<Request> gpio;
    for (const Request& r : Requests())
      if (r.request == 0xD2) gpio.push_back(r);
    return gpio;
  }

  // A camera present on board 1 that refuses every open.
  void RefusingBoard1() { driver.camera(1).presence = sim::Presence::RefuseOpen; }
};

// Commands of the board's register protocol.
inline Bytes RegWrite(int address, int value) {
  return {0x04, 0x01, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(value)};
}
inline Bytes RegMask(int address, int clearBits, int setBits) {
  return {0x10, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(clearBits),
          static_cast<uint8_t>(setBits)};
}
inline Bytes RegRead(int address) {
  return {0x05, 0x01, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
}

// A pause the library makes is at least this share of its length; the
// bound leaves room for timers that fire a little early and says nothing of
// how much longer a pause may last.
constexpr double kPauseShare = 0.8;
