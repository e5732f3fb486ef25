// I2C pass-through against the image sensor on the camera's bus.
#include "CommandFixture.h"

namespace {

using I2CTest = CommandTest;

// Length defaults to the number of listed bytes, and an explicit length lets a read ask for bytes
// it does not list: Transfer(0x91, {}, 4) gives length 4 with all data zero. Listed bytes fill
// t.data from index 0, and the value-initialised struct leaves the rest zero.
I2CTransfer Transfer(int slave, std::initializer_list<uint8_t> data, int length = -1) {
  I2CTransfer t = {};
  t.slave = slave;
  t.length = length >= 0 ? length : static_cast<int>(data.size());
  int i = 0;
  for (uint8_t b : data) t.data[i++] = b;
  return t;
}

// Writes a register of the sensor and reads back two, high byte first, with
// the sensor moving on to the next register by itself.
void SensorRoundTrip(int board) {
  // Byte 0x04 selects the register, then two 16-bit values follow high byte first: 0x02 0x80 gives
  // 640 in register 4, and 0x01 0xDE goes on to register 5 without another select.
  I2CTransfer write = Transfer(0x90, {0x04, 0x02, 0x80, 0x01, 0xDE});
  ASSERT_EQ(T61R205_I2CWrite(board, &write), 0);
  EXPECT_EQ(sim::Driver::Instance().camera(board).commands.i2c.sensor.reg[0x04], 640);
  EXPECT_EQ(sim::Driver::Instance().camera(board).commands.i2c.sensor.reg[0x05], 0x1DE);
  // The write left the sensor past register 5, so a one-byte write sets it back to 0x04 before the
  // read.
  I2CTransfer select = Transfer(0x90, {0x04});
  ASSERT_EQ(T61R205_I2CWrite(board, &select), 0);
  // 0x91 is the write address 0x90 with the I2C read bit set, and length 4 takes registers 4 and 5
  // as two bytes each.
  I2CTransfer read = Transfer(0x91, {}, 4);
  ASSERT_EQ(T61R205_I2CRead(board, &read), 0);
  EXPECT_EQ(Bytes(read.data, read.data + 4), Bytes({0x02, 0x80, 0x01, 0xDE}));
}

TEST_F(I2CTest, SensorRegistersRoundTrip) { SensorRoundTrip(0); }

// The same round trip, with the same results, must hold after ControlOnlyBoard().
TEST_F(I2CTest, ControlOnlySensorRegistersRoundTrip) {
  ControlOnlyBoard();
  SensorRoundTrip(0);
}

// No simulated device answers at 0xA0/0xA1: the write gives 70 and the read gives 71. The failed
// read leaves the transfer's data bytes 0x00, 0x01 as they were.
TEST_F(I2CTest, AbsentDeviceIsNotAcknowledged) {
  I2CTransfer t = Transfer(0xA0, {0x00, 0x01});
  EXPECT_EQ(T61R205_I2CWrite(0, &t), 70);
  t.slave = 0xA1;
  EXPECT_EQ(T61R205_I2CRead(0, &t), 71);
  EXPECT_EQ(t.data[0], 0x00);
  EXPECT_EQ(t.data[1], 0x01);
  // Control-only writes read no status back: the camera stalls the request.
  ControlOnlyBoard();
  // The same unanswered write on a control-only board gives 20 instead of 70.
  t.slave = 0xA0;
  EXPECT_EQ(T61R205_I2CWrite(0, &t), 20);
}

// A status byte forced on the simulated I2C master, with the code a write and a read are each
// expected to return under it.
struct StatusCase {
  uint8_t status;
  int write;
  int read;
};

// Several statuses share a read code (73 for 0x1A, 0x1B, 0x21 and 0x22). 0x14 and 0xFF both give
// 53 for a write and 50 for a read.
const StatusCase kStatuses[] = {
    {0x10, 70, 71}, {0x11, 86, 89}, {0x12, 87, 90}, {0x13, 88, 91}, {0x1A, 72, 73},
    {0x1B, 92, 73}, {0x21, 93, 73}, {0x22, 94, 73}, {0x14, 53, 50}, {0xFF, 53, 50},
};

class I2CStatusTest : public CommandTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(I2CStatusTest, StatusMapsToTheTransfersCode) {
  const StatusCase& c = GetParam();
  I2CTransfer t = Transfer(0x90, {0x35, 0x12, 0x34});
  // The status is forced again before each of the three transfers, so each one sees c.status
  // however long one forcing lasts.
  camera().i2c.ForceStatus(c.status);
  EXPECT_EQ(T61R205_I2CWrite(0, &t), c.write);

  camera().i2c.ForceStatus(c.status);
  t.slave = 0x91;
  EXPECT_EQ(T61R205_I2CRead(0, &t), c.read);
  EXPECT_EQ(Bytes(t.data, t.data + 3), Bytes({0x35, 0x12, 0x34})) << "data of a failed read are kept";

  // The control-only read path must map the status to the same code and keep the data as well.
  ControlOnlyBoard();
  camera().i2c.ForceStatus(c.status);
  EXPECT_EQ(T61R205_I2CRead(0, &t), c.read);
  EXPECT_EQ(Bytes(t.data, t.data + 3), Bytes({0x35, 0x12, 0x34}));
}

// Names print the status as two hex digits, e.g. 0x1A becomes "Status1A". Every status in
// kStatuses differs, so the names stay unique.
INSTANTIATE_TEST_SUITE_P(I2C, I2CStatusTest, testing::ValuesIn(kStatuses),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Status%02X", info.param.status);
                           return std::string(name);
                         });

// The count goes out as command 0x0F followed by four bytes, least significant first. For example,
// 500 gives 56258 = 0xDBC2, sent as 0x0F 0xC2 0xDB 0x00 0x00. The stored time-out starts at 500.
TEST_F(I2CTest, TimeOutIsSentAsTheCamerasCount) {
  const struct {
    unsigned timeout;
    uint32_t count;
  } cases[] = {
      {500, 56258}, {10, 1114}, {11, 1237}, {1, 111}, {0, 0}, {100000000, 0x9EA83407}, {0xFFFFFFFF, 0x84802DA5}};
  int stored = 0;
  ASSERT_EQ(T61R205_GetI2CTimeout(0, &stored), 0);
  EXPECT_EQ(stored, 500);
  for (const auto& c : cases) {
    // The log is cleared so that Commands() holds only this iteration's single command.
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetI2CTimeout(0, c.timeout), 0);
    const Bytes expected = {0x0F, static_cast<uint8_t>(c.count), static_cast<uint8_t>(c.count >> 8),
                            static_cast<uint8_t>(c.count >> 16), static_cast<uint8_t>(c.count >> 24)};
    EXPECT_EQ(Commands(), std::vector<Bytes>{expected}) << c.timeout;
    EXPECT_EQ(camera().i2c.timeoutCount, c.count);
    ASSERT_EQ(T61R205_GetI2CTimeout(0, &stored), 0);
    // Get returns the time-out exactly as set, not the count sent to the camera.
    EXPECT_EQ(static_cast<unsigned>(stored), c.timeout);
  }
}

// A failed 0x0F write returns 26 and leaves the stored time-out at its initial 500. Board 4
// returns 4 without touching the output.
TEST_F(I2CTest, FailedTimeOutKeepsTheStoredOne) {
  camera().FailWrite(0x0F);
  EXPECT_EQ(T61R205_SetI2CTimeout(0, 77), 26);
  int stored = 0;
  ASSERT_EQ(T61R205_GetI2CTimeout(0, &stored), 0);
  EXPECT_EQ(stored, 500);
  EXPECT_EQ(T61R205_GetI2CTimeout(4, &stored), 4);
}

// Any nonzero speed, negative included, sends 1, and 0 sends 0.
TEST_F(I2CTest, BulkSpeedIsOnOrOff) {
  for (int speed : {0, 1, 5, -1}) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetI2CFrequency(0, speed), 0);
    EXPECT_EQ(Commands(), std::vector<Bytes>{Bytes({0x13, static_cast<uint8_t>(speed != 0)})});
  }
}

// The unanswered write first leaves status 0x10 in the master, so byte 1 of the block reads 0x10.
TEST_F(I2CTest, StatusBlockComesBackWhole) {
  ASSERT_EQ(T61R205_SetI2CTimeout(0, 500), 0);
  I2CTransfer t = Transfer(0xA0, {0x00});
  ASSERT_EQ(T61R205_I2CWrite(0, &t), 70);
  unsigned char status[21];
  // Filling the buffer with 0xEE shows which bytes the call actually wrote.
  std::memset(status, 0xEE, sizeof status);
  ASSERT_EQ(T61R205_GetI2CStatus(0, status), 0);
  EXPECT_EQ(Bytes(status, status + 21), camera().I2CStatusBlock());
  EXPECT_EQ(status[1], 0x10);

  // A 7-byte status leaves the rest of the caller's buffer alone.
  std::memset(status, 0xEE, sizeof status);
  // The reply to 0x0E is cut to 7 bytes, so only status[0..6] may change.
  camera().EditReply(0x0E, [](Bytes& r) { r.resize(7); });
  ASSERT_EQ(T61R205_GetI2CStatus(0, status), 0);
  EXPECT_EQ(status[0], 0x0E);
  EXPECT_EQ(status[7], 0xEE);
}

// The failed write first leaves a nonzero last status, so the reset is seen to clear it and to be
// counted once.
TEST_F(I2CTest, ResetClearsTheMaster) {
  I2CTransfer t = Transfer(0xA0, {0x00});
  ASSERT_EQ(T61R205_I2CWrite(0, &t), 70);
  ASSERT_EQ(T61R205_I2CReset(0), 0);
  EXPECT_EQ(camera().i2c.resets, 1);
  EXPECT_EQ(camera().i2c.lastStatus, 0);
}

// While RS-232 is selected, the I2C write returns 72, and selecting I2C again makes the same write
// succeed.
TEST_F(I2CTest, SerialPortServesI2COnlyWhenSelected) {
  I2CTransfer t = Transfer(0x90, {0x35, 0x00, 0x10});
  ASSERT_EQ(T61R205_232Enable(0), 0);
  EXPECT_EQ(T61R205_I2CWrite(0, &t), 72);
  ASSERT_EQ(T61R205_I2CEnable(0), 0);
  EXPECT_EQ(T61R205_I2CWrite(0, &t), 0);
}

}  // namespace
