// The simulated camera board's serial ROM, GPIO port, trigger output, sensor
// clock request and privacy output as devices: what each request form does,
// the forms they refuse, and what a power cycle keeps.
#include <gtest/gtest.h>

#include <vector>

#include "Driver/ControlCodes.h"
#include "SimCamera.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SimPeripherals : public testing::Test {
 protected:
  // Members are initialised in declaration order, so registers must come before board, which is
  // built over this array. Tests read it directly, as with registers[14].
  uint8_t registers[0x10000] = {};
  sim::Peripherals board{registers};

  // Out sends an OUT request (first field 0) with value in wValue and index in wIndex. It first
  // checks that Peripherals claim the form. An empty data list is passed as a null pointer with
  // length 0.
  DWORD Out(uint8_t request, uint16_t value, uint16_t index, Bytes data = {}) {
    const VendorRequestBlock block = {0, 2, 0, 0, request, 0, value, index};
    EXPECT_TRUE(sim::Peripherals::Serves(block));
    DWORD returned = 0;
    return board.Request(block, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()), &returned);
  }
  // The reply, or an empty list with *error set when the request stalls.
  Bytes In(uint8_t request, uint16_t value, uint16_t index, DWORD size, DWORD* error = nullptr,
           DWORD* returned = nullptr) {
    const VendorRequestBlock block = {1, 2, 0, 0, request, 0, value, index};
    // The 0xEE fill makes unwritten bytes visible. The reply is cut to the smaller of the reported
    // count and size.
    Bytes data(size, 0xEE);
    DWORD count = 0;
    const DWORD result = board.Request(block, data.data(), size, &count);
    if (error != nullptr) *error = result;
    if (returned != nullptr) *returned = count;
    if (result != ERROR_SUCCESS) return {};
    data.resize(count < size ? count : size);
    return data;
  }
};

constexpr DWORD kOk = ERROR_SUCCESS;
constexpr DWORD kStall = ERROR_GEN_FAILURE;

TEST_F(SimPeripherals, SerialRomReadsUpToItsEndAndTakesOnlyWritesThatFit) {
  // wIndex 0 writes and 1 reads here. Writing {1, 2} at kLast - 1 fills the ROM's last two bytes.
  // Reading 8 bytes from kLast - 2 then returns only 3: the 0xFF before them, then 1 and 2,
  // because reads stop at the ROM's end.
  constexpr uint16_t kLast = sim::SerialRom::kBytes - 1;
  EXPECT_EQ(Out(0xC6, kLast - 1, 0, {1, 2}), kOk);
  EXPECT_EQ(In(0xC6, kLast - 2, 1, 8), (Bytes{0xFF, 1, 2}));
  DWORD error = 0;
  // A read that starts at kBytes, one past the end, stalls. So does a two-byte write at kLast, and
  // it leaves both the last byte and the writes count unchanged.
  In(0xC6, sim::SerialRom::kBytes, 1, 1, &error);
  EXPECT_EQ(error, kStall);
  EXPECT_EQ(Out(0xC6, kLast, 0, {7, 8}), kStall);
  EXPECT_EQ(board.rom.bytes[kLast], 2) << "a write that does not fit changes nothing";
  EXPECT_EQ(board.rom.writes, 1);
  // A read request on the write index (and the other way round) stalls.
  EXPECT_EQ(Out(0xC6, 0, 1, {1}), kStall);
  In(0xC6, 0, 0, 1, &error);
  EXPECT_EQ(error, kStall);
}

TEST_F(SimPeripherals, RomIdTakesOneByteOnItsOwnIndexes) {
  // The ROM id is read on wIndex 5 and written on wIndex 4. A write takes exactly one data byte,
  // so two bytes stall.
  EXPECT_EQ(In(0xCC, 0, 5, 1), Bytes{sim::SerialRom::kFactoryId});
  EXPECT_EQ(Out(0xCC, 0x33, 4, {0x33}), kOk);
  EXPECT_EQ(board.rom.id, 0x33);
  EXPECT_EQ(Out(0xCC, 0x33, 4, {0x33, 0x00}), kStall);
  // The device number requests (wIndex 0 and 1) are not the ROM id's.
  for (uint16_t index : {0, 1}) {
    const VendorRequestBlock block = {0, 2, 0, 0, 0xCC, 0, 4, index};
    EXPECT_FALSE(sim::Peripherals::Serves(block)) << index;
  }
}

TEST_F(SimPeripherals, GpioReportsLines8To23) {
  EXPECT_EQ(Out(0xD2, 0, 3, {20, 1}), kOk);
  EXPECT_EQ(Out(0xD2, 0, 3, {9, 5}), kOk);
  EXPECT_EQ(Out(0xD2, 0, 3, {2, 1}), kOk);
  EXPECT_EQ(In(0xD2, 0, 2, 2), (Bytes{0x02, 0x10}));
  EXPECT_EQ(board.gpio.lines, 1u << 20 | 1u << 9 | 1u << 2);
  EXPECT_EQ(Out(0xD2, 0, 3, {20, 0}), kOk);
  EXPECT_FALSE(board.gpio.high(20));
  EXPECT_EQ(Out(0xD2, 0, 3, {32, 1}), kStall);
  EXPECT_EQ(Out(0xD2, 0, 3, {22}), kStall);

  board.FailGpioLine(22, ERROR_SEM_TIMEOUT);
  EXPECT_EQ(Out(0xD2, 0, 3, {22, 1}), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  EXPECT_FALSE(board.gpio.high(22));
  EXPECT_EQ(Out(0xD2, 0, 3, {22, 1}), kOk);
  EXPECT_TRUE(board.gpio.high(22));
}

TEST_F(SimPeripherals, TriggerOutputFormsAndTheirSizes) {
  // wIndex 0 takes the polarity from wValue with no data. wIndex 1 takes a two-byte little-endian
  // width (0x10, 0x27 gives 10000). wIndex 2 takes an index byte and a three-byte little-endian
  // count (03 02 01 gives 0x010203). Other lengths, and wIndex 3, stall.
  EXPECT_EQ(Out(0xD7, 1, 0), kOk);
  EXPECT_EQ(Out(0xD7, 0, 1, {0x10, 0x27}), kOk);
  EXPECT_EQ(Out(0xD7, 0, 2, {4, 0x03, 0x02, 0x01}), kOk);
  EXPECT_EQ(board.trigger.polarity, 1);
  EXPECT_EQ(board.trigger.width, 10000);
  EXPECT_EQ(board.trigger.cancelCount[4], 0x010203u);
  EXPECT_EQ(Out(0xD7, 0, 1, {1}), kStall);
  EXPECT_EQ(Out(0xD7, 0, 2, {4, 1, 2}), kStall);
  EXPECT_EQ(Out(0xD7, 0, 3), kStall);
}

TEST_F(SimPeripherals, SensorClockRequestProgramsRegister14) {
  // The clock reads 52 at first. {1, 20} on wIndex 1 writes 0xA8 to register 14 and gives 40, and
  // {0, 20} goes back to 52. A first byte of 2, or wIndex 0, stalls.
  EXPECT_EQ(board.sensorClock(), 52);
  EXPECT_EQ(Out(0xCA, 0, 1, {1, 20}), kOk);
  EXPECT_EQ(registers[14], 0xA8);
  EXPECT_EQ(board.sensorClock(), 40);
  EXPECT_EQ(Out(0xCA, 0, 1, {0, 20}), kOk);
  EXPECT_EQ(board.sensorClock(), 52);
  EXPECT_EQ(Out(0xCA, 0, 1, {2, 20}), kStall);
  EXPECT_EQ(Out(0xCA, 0, 0, {1, 20}), kStall);
}

TEST_F(SimPeripherals, PowerOnClearsLinesAndTriggerButKeepsTheRom) {
  Out(0xD2, 0, 3, {20, 1});
  Out(0xD7, 1, 0);
  Out(0xC6, 0, 0, {0x42});
  Out(0xCC, 9, 4, {9});
  // A power-on clears the GPIO lines and the trigger polarity, but the ROM bytes and id written
  // before it stay.
  board.PowerOn();
  EXPECT_EQ(board.gpio.lines, 0u);
  EXPECT_EQ(board.trigger.polarity, 0);
  EXPECT_EQ(board.rom.bytes[0], 0x42);
  EXPECT_EQ(board.rom.id, 9);
}

TEST(SimCameraPrivacy, OutputFollowsTheStoredFlag) {
  sim::Camera camera(0);
  auto storeWrite = [&](uint16_t id, uint16_t value) {
    const VendorRequestBlock block = {0, 2, 0, 0, 0xC2, 0, value, id};
    DWORD returned = 0;
    return camera.Control(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, reinterpret_cast<const uint8_t*>(&block), sizeof block,
                          nullptr, 0, &returned);
  };
  // output refers into the camera's registers, so it shows each change without a read request.
  uint8_t& output = camera.commands.registers[sim::Camera::kRegisterPrivacy];
  ASSERT_EQ(storeWrite('2', 1), kOk);
  EXPECT_EQ(output & 1, 1);
  ASSERT_EQ(storeWrite('2', 0), kOk);
  EXPECT_EQ(output & 1, 0);
  // Id 0x40 saves the flag while it is 1. The power cycle then brings back that saved 1 over the
  // later unsaved 0.
  ASSERT_EQ(storeWrite('2', 1), kOk);
  ASSERT_EQ(storeWrite(0x40, 0), kOk);  // saved
  ASSERT_EQ(storeWrite('2', 0), kOk);
  camera.PowerCycle();
  EXPECT_EQ(output & 1, 1) << "the saved flag at power-on";
}

}  // namespace
