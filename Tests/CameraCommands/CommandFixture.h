// Board 0 initialised for streaming over a simulated camera, with helpers to
// read back the commands and vendor requests the library sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Driver/BoardTable.h"
#include "CameraFixture.h"
#include "CommandInterpreter.h"
#include "Driver/ControlCodes.h"
#include "Diagnostics/IoDump.h"

using Bytes = std::vector<uint8_t>;

// One vendor request as the camera received it.
struct Request {
  uint8_t direction;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  Bytes data;  // data stage: bytes sent, or the buffer handed in for an IN request
  bool operator==(const Request&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Request& r) {
  os << "{dir " << int(r.direction) << ", req 0x" << std::hex << int(r.request) << ", value 0x" << r.value << ", index "
     << std::dec << r.index << ", " << r.data.size() << " bytes}";
  return os;
}

// The dump level stays at kLevel (with the dump off) unless a test chooses
// another one: every test checks that the commands left it as they found it.
class CommandTest : public CameraTest {
 protected:
  static constexpr int kLevel = 2;

  void SetUp() override {
    CameraTest::SetUp();
    driver.Plug(0);
    ASSERT_EQ(T61R205_Init(0), 0);
    ASSERT_EQ(g_board[0].iControlOnly, 0);
    iodump::g_state.level = kLevel;
    driver.ClearLog();
  }

  void TearDown() override {
    EXPECT_EQ(iodump::g_state.level, expectedLevel) << "a command left another dump level";
    for (const Bytes& c : camera().rejected)
      ADD_FAILURE() << "the camera rejected a command of " << c.size() << " bytes";
    CameraTest::TearDown();
  }

  // Board 0 in control-only mode (initialised for DirectShow).
  void ControlOnlyBoard() {
    ASSERT_EQ(T61R205_Fini(0), 0);
    ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
    ASSERT_EQ(g_board[0].iControlOnly, 1);
    iodump::g_state.level = kLevel;
    driver.ClearLog();
  }

  // The dump on, to its file, at a level the test keeps.
  void DumpAt(int level) {
    DumpToFile(level);
    expectedLevel = level;
  }

  sim::CommandInterpreter& camera(int board = 0) { return driver.camera(board).commands; }

  // Bytes of every bulk write, in order.
  std::vector<Bytes> Commands() const {
    std::vector<Bytes> result;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_EZUSB_BULK_WRITE)) result.push_back(c.out);
    return result;
  }
  // Pipe numbers of every call with this code, in order.
  std::vector<uint32_t> Pipes(DWORD code) const {
    std::vector<uint32_t> result;
    for (const sim::IoctlCall& c : driver.callsOf(code)) {
      uint32_t pipe = 0;
      if (c.in.size() >= sizeof pipe) std::memcpy(&pipe, c.in.data(), sizeof pipe);
      result.push_back(pipe);
    }
    return result;
  }
  // Buffer sizes of every bulk read, in order.
  std::vector<DWORD> ReadSizes() const {
    std::vector<DWORD> result;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_EZUSB_BULK_READ)) result.push_back(c.outSize);
    return result;
  }
  std::vector<Request> Requests() const {
    std::vector<Request> result;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST)) {
      VendorRequestBlock b = {};
      std::memcpy(&b, c.in.data(), c.in.size() < sizeof b ? c.in.size() : sizeof b);
      EXPECT_EQ(b.requestType, 2);
      EXPECT_EQ(b.recepient, 0);
      EXPECT_EQ(b.requestTypeReservedBits, 0);
      EXPECT_EQ(b.padding, 0);
      Bytes data = b.direction == 0 ? c.out : Bytes(c.outSize, 0);
      result.push_back({b.direction, b.request, b.value, b.index, data});
    }
    return result;
  }

  int expectedLevel = kLevel;
};
