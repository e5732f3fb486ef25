// Board 0 initialised for streaming over a simulated camera, with the
// camera's traffic read back as one ordered list of sensor register and
// parameter store accesses.
#pragma once

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CommandFixture.h"
#include "SimCamera.h"

// Entries of SettingsTestTraffic().
inline std::string SensorWrite(int reg, int value) {
  char text[48];
  std::snprintf(text, sizeof text, "sensor 0x%02X=%d", reg, value);
  return text;
}
inline std::string SensorRead(int reg) {
  char text[32];
  std::snprintf(text, sizeof text, "sensor 0x%02X?", reg);
  return text;
}
inline std::string IdText(int id) {
  char text[16];
  if (id > 0x20 && id < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", id);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", id);
  }
  return text;
}
// A store write of a value (the request's 16-bit value field), with its data
// stage when it has one.
inline std::string StoreWrite(int id, int value, const Bytes& data = {}) {
  std::string text = "store " + IdText(id) + "=" + std::to_string(value);
  if (!data.empty()) {
    text += " [";
    for (size_t i = 0; i < data.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", data[i]);
      text += hex;
    }
    text += "]";
  }
  return text;
}
inline std::string StoreRead(int id) { return "store " + IdText(id) + "?"; }

using Traffic = std::vector<std::string>;

// One export called with valid arguments (outputs to scratch space).
struct ExportCall {
  const char* name;
  std::function<int(int board)> call;
};

class SettingsTest : public CommandTest {
 protected:
  sim::ImageSensor& sensor(int board = 0) { return driver.camera(board).commands.i2c.sensor; }
  sim::I2CBus& bus(int board = 0) { return driver.camera(board).commands.i2c; }
  sim::ParameterStore& store(int board = 0) { return driver.camera(board).store; }

  // Board 0 initialised again on a camera that reports this store version.
  void StoreVersion(uint16_t version) {
    ASSERT_EQ(T61R205_Fini(0), 0);
    driver.camera(0).extension[30] = version;
    ASSERT_EQ(T61R205_Init(0), 0);
    ASSERT_EQ(g_board[0].wStoreVersion, version);
    driver.ClearLog();
  }

  // Row length = 0x04 + 0x05.
  void RowLength(int reg04, int reg05) {
    sensor().reg[0x04] = static_cast<uint16_t>(reg04);
    sensor().reg[0x05] = static_cast<uint16_t>(reg05);
  }

  // The sensor and store accesses of every board, in the order sent: sensor
  // writes of one register, register selections (the start of a register
  // read), store writes and store reads. Register reads themselves, and all
  // other traffic, are left out.
  Traffic Sent() const {
    Traffic out;
    for (const sim::IoctlCall& c : driver.calls()) {
      if (c.code == IOCTL_EZUSB_BULK_WRITE && c.out.size() >= 5 && c.out[0] == 0x06 && c.out[1] == 0x48) {
        AddSensorWrite(out, Bytes(c.out.begin() + 4, c.out.end()));
      } else if (c.code == IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST && c.in.size() >= sizeof(VendorRequestBlock)) {
        VendorRequestBlock b;
        std::memcpy(&b, c.in.data(), sizeof b);
        if (b.request == 0xC9 && b.direction == 0 && b.index == 7 && (b.value & 0xFF) == 0x90) {
          AddSensorWrite(out, c.out);
        } else if (b.request == 0xC2) {
          out.push_back(StoreWrite(b.index, b.value, c.out));
        } else if (b.request == 0xC3) {
          out.push_back(StoreRead(b.index));
        }
      }
    }
    return out;
  }

  // The call gives 4 for every board above 3 (negative ones too) and sends
  // nothing.
  void ExpectBoardsAbove3Refused(const ExportCall& e) {
    for (int board : {4, 5, 16, -1, INT_MAX, INT_MIN}) {
      driver.ClearLog();
      EXPECT_EQ(e.call(board), 4) << e.name << " board " << board;
      EXPECT_TRUE(driver.calls().empty()) << e.name;
    }
  }

  // The call on board 0 gives `result` and sends nothing.
  void ExpectRefusedWithoutTraffic(const ExportCall& e, int result) {
    driver.ClearLog();
    EXPECT_EQ(e.call(0), result) << e.name;
    EXPECT_TRUE(driver.calls().empty()) << e.name;
  }

  // The store requests alone.
  Traffic StoreTraffic() const {
    Traffic out;
    for (const std::string& t : Sent())
      if (t.rfind("store", 0) == 0) out.push_back(t);
    return out;
  }

 private:
  static void AddSensorWrite(Traffic& out, const Bytes& data) {
    if (data.size() == 1) out.push_back(SensorRead(data[0]));
    if (data.size() == 3) out.push_back(SensorWrite(data[0], data[1] << 8 | data[2]));
  }
};
