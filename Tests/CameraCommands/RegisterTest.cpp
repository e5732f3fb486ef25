// I/O registers, FIFO clear, hardware image size and V-maker settings
// against the camera's register file.
#include "CommandFixture.h"

namespace {

using RegisterTest = CommandTest;

// One outpM writes all three registers, including the top address 0xFFFF.
TEST_F(RegisterTest, WrittenRegistersReadBack) {
  const int addresses[] = {0x0023, 0x1234, 0xFFFF};
  const unsigned char values[] = {0x12, 0x56, 0xA5};
  ASSERT_EQ(T61R205_reg_outpM(0, addresses, values, 3), 0);
  EXPECT_EQ(camera().registers[0x1234], 0x56);
  ASSERT_EQ(T61R205_reg_outp(0, 0x0100, 0x77), 0);

  unsigned char back[3] = {};
  ASSERT_EQ(T61R205_reg_inpM(0, addresses, back, 3), 0);
  EXPECT_EQ(Bytes(back, back + 3), Bytes(values, values + 3));
  unsigned char one = 0;
  ASSERT_EQ(T61R205_reg_inp(0, 0x0100, &one), 0);
  EXPECT_EQ(one, 0x77);
  // Only the low 16 bits of an address count.
  ASSERT_EQ(T61R205_reg_inp(0, 0x51234, &one), 0);
  EXPECT_EQ(one, 0x56);
}

// On a control-only board, single writes and multi-register reads still reach the register file,
// including a value preset in it.
TEST_F(RegisterTest, ControlOnlyRegistersReadBack) {
  ControlOnlyBoard();
  camera().registers[0x000E] = 0x85;
  ASSERT_EQ(T61R205_reg_outp(0, 0x1234, 0x56), 0);
  EXPECT_EQ(camera().registers[0x1234], 0x56);
  const int addresses[] = {0x1234, 0x000E};
  unsigned char back[2] = {};
  ASSERT_EQ(T61R205_reg_inpM(0, addresses, back, 2), 0);
  EXPECT_EQ(back[0], 0x56);
  EXPECT_EQ(back[1], 0x85);
}

// Failing vendor request 0xC7 ends the read after one request with 20. All three values keep 0xEE,
// so the caller gets no partial result.
TEST_F(RegisterTest, FailedControlOnlyReadStopsAtOnce) {
  ControlOnlyBoard();
  driver.camera(0).FailVendorRequest(0xC7, ERROR_GEN_FAILURE);
  const int addresses[] = {1, 2, 3};
  unsigned char values[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(T61R205_reg_inpM(0, addresses, values, 3), 20);
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Bytes(values, values + 3), Bytes(3, 0xEE));
}

TEST_F(RegisterTest, MalformedReadReplyLeavesTheValues) {
  // With the second byte of every 0x05 reply overwritten, reg_inpM returns 55 and writes neither
  // value.
  camera().EditReply(0x05, [](Bytes& r) { r[1] = 1; });
  const int addresses[] = {1, 2};
  unsigned char values[2] = {0xEE, 0xEE};
  EXPECT_EQ(T61R205_reg_inpM(0, addresses, values, 2), 55);
  EXPECT_EQ(values[0], 0xEE);
  EXPECT_EQ(values[1], 0xEE);
}

// A zero-count read still sends 0x05 with count 0 and reads a 2-byte reply.
TEST_F(RegisterTest, ReadOfNoRegistersIsAnEmptyCommand) {
  EXPECT_EQ(T61R205_reg_inpM(0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Commands(), std::vector<Bytes>{Bytes({0x05, 0x00})});
  EXPECT_EQ(ReadSizes(), std::vector<DWORD>{2});
}

// reg_inp logs under the reg_inpM name with one PORT entry. A write lists its addresses in one
// PORT(...), while a read gives each address its own PORT(...). An empty read logs
// "T61R205_reg_inpM :".
TEST_F(RegisterTest, DumpLinesNameRegistersAndValues) {
  DumpAt(1);
  camera().registers[0x000E] = 0x85;
  const int writeAddresses[] = {0x23, 0x24};
  const unsigned char writeValues[] = {0x12, 0x00};
  ASSERT_EQ(T61R205_reg_outpM(0, writeAddresses, writeValues, 2), 0);
  unsigned char value = 0;
  ASSERT_EQ(T61R205_reg_inp(0, 0x0E, &value), 0);
  ASSERT_EQ(T61R205_reg_inpM(0, nullptr, nullptr, 0), 0);
  // A refused write logs nothing; a malformed read reply still logs the
  // caller's bytes.
  std::vector<int> many(21, 0x30);
  std::vector<unsigned char> manyValues(21, 0);
  // Writing 21 registers at once is refused with 78 and adds no dump line.
  EXPECT_EQ(T61R205_reg_outpM(0, many.data(), manyValues.data(), 21), 78);
  camera().EditReply(0x05, [](Bytes& r) { r.pop_back(); });
  const int readAddresses[] = {0x1234, 0x0001};
  unsigned char old[] = {0xAB, 0xCD};
  // The reply lost its last byte, so the call returns 55, and the line shows the caller's
  // unchanged AB,CD.
  EXPECT_EQ(T61R205_reg_inpM(0, readAddresses, old, 2), 55);

  EXPECT_EQ(DumpBody(0),
            "T61R205_reg_outpM PORT(0023,0024):12,00\r\n"
            "T61R205_reg_inpM PORT(000E):85\r\n"
            "T61R205_reg_inpM :\r\n"
            "T61R205_reg_inpM PORT(1234),PORT(0001):AB,CD\r\n");
}

// The mask clears, then the value sets: 0x85 & ~0x80 = 0x05, then 0x05 | 0x02 = 0x07.
TEST_F(RegisterTest, MaskedWriteClearsThenSets) {
  camera().registers[0x0E] = 0x85;
  ASSERT_EQ(T61R205_reg_outp_mask(0, 0x0E, 0x80, 0x02), 0);
  EXPECT_EQ(camera().registers[0x0E], 0x07);
}

TEST_F(RegisterTest, FifoClearReachesTheCamera) {
  ASSERT_EQ(T61R205_FifoClr(0), 0);
  EXPECT_EQ(camera().fifoClears, 1);
}

TEST_F(RegisterTest, HardwareImageSizeAndVMakerRoundTrip) {
  ASSERT_EQ(T61R205_SetHWImageSize(0, 640, 480), 0);
  int width = 0, height = 0;
  ASSERT_EQ(T61R205_GetHWImageSize(0, &width, &height), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // Only the low 16 bits of each size are kept: 0x12345 reads back as 0x2345, and 0xFFFF is
  // unchanged.
  ASSERT_EQ(T61R205_SetHWImageSize(0, 0x12345, 0xFFFF), 0);
  ASSERT_EQ(T61R205_GetHWImageSize(0, &width, &height), 0);
  EXPECT_EQ(width, 0x2345);
  EXPECT_EQ(height, 0xFFFF);

  ASSERT_EQ(T61R205_SetVMaker(0, 2, 1000), 0);
  int mode = 0, value = 0;
  ASSERT_EQ(T61R205_GetVMaker(0, &mode, &value), 0);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(value, 1000);
}

TEST_F(RegisterTest, FailedGetLeavesItsOutputs) {
  // Command 0x23 serves GetHWImageSize and 0x25 serves GetVMaker. A failed read of either returns
  // 23 and leaves both outputs at -7.
  for (int command : {0x23, 0x25}) {
    camera().FailRead(command);
    int a = -7, b = -7;
    EXPECT_EQ(command == 0x23 ? T61R205_GetHWImageSize(0, &a, &b) : T61R205_GetVMaker(0, &a, &b), 23);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, -7);
  }
}

}  // namespace
