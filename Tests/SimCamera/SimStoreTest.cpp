// The simulated camera's parameter store and image sensor as devices: values
// with current and saved copies, the save and reload commands, a power cycle,
// requests of a form the camera refuses, and injected faults.
#include <gtest/gtest.h>

#include <vector>

#include "SimCamera.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SimStore : public testing::Test {
 protected:
  sim::ParameterStore store;

  // The value goes in wValue and the id in wIndex. Only pieces such as ids 93 and 94 carry a data
  // stage.
  DWORD Write(uint16_t id, uint16_t value, Bytes data = {}) {
    VendorRequestBlock block = {0, 2, 0, 0, sim::ParameterStore::kRequestWrite, 0, value, id};
    DWORD returned = 0;
    return store.Request(block, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()), &returned);
  }
  // The reply bytes, or an empty list with *error set when it stalls.
  Bytes Read(uint16_t id, DWORD size = 16, DWORD* error = nullptr) {
    VendorRequestBlock block = {1, 2, 0, 0, sim::ParameterStore::kRequestRead, 0, 0, id};
    // Bytes the store does not write stay 0xEE, and the resize keeps only the returned ones.
    Bytes data(size, 0xEE);
    DWORD returned = 0;
    const DWORD result = store.Request(block, data.data(), size, &returned);
    if (error != nullptr) *error = result;
    if (result != ERROR_SUCCESS) return {};
    data.resize(returned);
    return data;
  }
};

TEST_F(SimStore, ValuesAnswerInTheirOwnWidth) {
  // Values answer little-endian in their own width. '*' is two bytes (284 is 0x011C), '+' one
  // byte, so writing 0x1234 keeps 0x34, and 0x12 four bytes. A one-byte data stage keeps only
  // '*''s low byte. Id 63 answers 14 bytes.
  EXPECT_EQ(Read('*'), Bytes({0x1C, 0x01})) << "exposure 284, 2 bytes";
  EXPECT_EQ(Read('+'), Bytes({0x01}));
  EXPECT_EQ(Read(0x12), Bytes({0x05, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Read('*', 1), Bytes({0x1C})) << "cut to the data stage";
  ASSERT_EQ(Write('+', 0x1234), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Read('+'), Bytes({0x34}));
  EXPECT_EQ(Read(63), Bytes(14, 0));
}

TEST_F(SimStore, SaveReloadAndPowerCycle) {
  ASSERT_EQ(Write('<', 9), static_cast<DWORD>(ERROR_SUCCESS));
  // Ids 93 and 94 land at offsets 8 and 12 of id 63's 14-byte reply. Id 0x40 then saves the
  // current values.
  ASSERT_EQ(Write(93, 0, {1, 2, 3, 4}), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(Write(0x40, 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(store.saved('<'), 9u);

  ASSERT_EQ(Write('<', 20), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(Write(94, 0, {5, 6}), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Read(63), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  // 'Z' reloads the saved copy. '<' goes back to 9, and the unsaved piece from id 94 goes back to
  // zeros.
  ASSERT_EQ(Write('Z', 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(store.current('<'), 9u);
  EXPECT_EQ(Read(63), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0}));

  ASSERT_EQ(Write('<', 21), static_cast<DWORD>(ERROR_SUCCESS));
  // The power cycle drops the unsaved 21, and '<' reads the saved 9 again.
  store.PowerCycle();
  EXPECT_EQ(store.current('<'), 9u);
  EXPECT_EQ(store.saves, 1);
  EXPECT_EQ(store.reloads, 1);
}

TEST_F(SimStore, RequestsOfAnotherFormStall) {
  // Each malformed write stalls with ERROR_GEN_FAILURE: an unknown id, a data stage on a plain
  // value, a two-byte piece for id 91, and a four-byte piece for id 94, which takes two. '*' keeps
  // 284 throughout.
  EXPECT_EQ(Write(0x7E, 1), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "an id it does not keep";
  EXPECT_EQ(Write('*', 1, {1}), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "a value with a data stage";
  EXPECT_EQ(Write(91, 0, {1, 2}), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "a short HDR piece";
  EXPECT_EQ(Write(94, 0, {1, 2, 3, 4}), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "a long last piece";
  DWORD error = 0;
  EXPECT_TRUE(Read(91, 16, &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(store.current('*'), 284u);

  // The read request sent OUT, the write request sent IN.
  VendorRequestBlock block = {0, 2, 0, 0, sim::ParameterStore::kRequestRead, 0, 0, '*'};
  uint8_t data[4];
  DWORD returned = 0;
  // The request code alone does not decide the action; the direction must match it too, or the
  // request stalls and nothing changes.
  EXPECT_EQ(store.Request(block, data, 4, &returned), static_cast<DWORD>(ERROR_GEN_FAILURE));
  block = {1, 2, 0, 0, sim::ParameterStore::kRequestWrite, 0, 5, '*'};
  EXPECT_EQ(store.Request(block, nullptr, 0, &returned), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(store.current('*'), 284u);
}

TEST_F(SimStore, InjectedFaultsHitTheirIdOnly) {
  // The fault hits only writes to '<', and only twice. The write to '>' in between succeeds, and
  // the third write to '<' goes through.
  store.FailRequest(sim::ParameterStore::kRequestWrite, '<', ERROR_CRC, 2);
  EXPECT_EQ(Write('<', 5), static_cast<DWORD>(ERROR_CRC));
  EXPECT_EQ(Write('>', 5), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Write('<', 5), static_cast<DWORD>(ERROR_CRC));
  EXPECT_EQ(Write('<', 5), static_cast<DWORD>(ERROR_SUCCESS));
  // The cut shortens one reply of id 63 to 3 bytes; the next read returns all 14.
  store.CutReply(63, 3);
  EXPECT_EQ(Read(63).size(), 3u);
  EXPECT_EQ(Read(63).size(), 14u);
}

TEST(SimSensor, RegisterFaultsHitOneRegisterAndOneDirection) {
  sim::I2CBus bus;
  EXPECT_EQ(bus.sensor.rowLength(), 752 + 94);
  // A one-byte write only selects 0x35, so the fault does not fire then, and neither does the read
  // that follows. The first three-byte write gets the bus error and leaves the register at 16. The
  // next one stores 0x0020 from its bytes 0x00 and 0x20.
  bus.FailRegister(0x35, sim::RegisterAccess::kWrite, sim::kI2CStatusBusError);
  const uint8_t write35[3] = {0x35, 0x00, 0x20};
  const uint8_t write36[3] = {0x36, 0x00, 0x20};
  EXPECT_EQ(bus.Write(0x48, write36, 3), sim::kI2CStatusOk);
  EXPECT_EQ(bus.Write(0x48, write35, 1), sim::kI2CStatusOk) << "selecting the register is no write to it";
  uint8_t out[2] = {};
  EXPECT_EQ(bus.Read(0x48, out, 2), sim::kI2CStatusOk);
  EXPECT_EQ(bus.Write(0x48, write35, 3), sim::kI2CStatusBusError);
  EXPECT_EQ(bus.sensor.reg[0x35], 16);
  EXPECT_EQ(bus.Write(0x48, write35, 3), sim::kI2CStatusOk);
  EXPECT_EQ(bus.sensor.reg[0x35], 0x20);

  // With a count of -1 the read fault does not run out, so all three reads after selecting 0x04
  // get a NACK.
  bus.FailRegister(0x04, sim::RegisterAccess::kRead, sim::kI2CStatusNack, -1);
  const uint8_t select04[1] = {0x04};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bus.Write(0x48, select04, 1), sim::kI2CStatusOk);
    EXPECT_EQ(bus.Read(0x48, out, 4), sim::kI2CStatusNack);
  }
}

}  // namespace
