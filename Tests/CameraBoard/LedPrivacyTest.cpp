// The LED over GPIO lines 20 and 22 with its stored mode, and the privacy
// flag with the camera's privacy output.
#include "BoardFixture.h"

namespace {

using LedAndPrivacy = BoardTest;

// The same GPIO vendor request shape as kLedOff: the line and value each as one byte.
Request GpioWrite(int line, int value) {
  return {0, 0xD2, 0, 3, {static_cast<uint8_t>(line), static_cast<uint8_t>(value)}};
}
// A store write (request 0xC2) with the value in the third field, the id in the fourth and no data
// bytes.
Request StoreValueWrite(int id, int value) {
  return {0, 0xC2, static_cast<uint16_t>(value), static_cast<uint16_t>(id), {}};
}

struct LedCase {
  int mode;
  bool line20;
  bool line22;
};

TEST_F(LedAndPrivacy, LedModesDriveTheTwoLinesAndAreStoredAsPassed) {
  const LedCase cases[] = {{1, true, true},   {2, true, false},  {3, false, true},
                           {0, false, false}, {7, false, false}, {-1, false, false}};
  for (const LedCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // All lines start high, so a line driven low shows, and the check below can prove every other
    // line stayed high.
    device().gpio.lines = 0xFFFFFFFF;
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetLed(0, c.mode), 0);
    EXPECT_EQ(Requests(),
              (std::vector<Request>{GpioWrite(20, c.line20), GpioWrite(22, c.line22), StoreValueWrite('P', c.mode)}));
    EXPECT_EQ(device().gpio.high(20), c.line20);
    EXPECT_EQ(device().gpio.high(22), c.line22);
    EXPECT_EQ(device().gpio.lines & ~(1u << 20 | 1u << 22), ~(1u << 20 | 1u << 22)) << "other lines untouched";
    EXPECT_EQ(store().current('P'), static_cast<uint32_t>(c.mode & 0xFF));
    int mode = -5;
    ASSERT_EQ(T61R205_GetLed(0, &mode), 0);
    EXPECT_EQ(mode, static_cast<int>(c.mode & 0xFF)) << "the store's one-byte value";
  }
}

TEST_F(LedAndPrivacy, LedWithoutStoreSetsTheLinesAndReadsThemBack) {
  StoreVersion(0x100);
  ASSERT_EQ(T61R205_SetLed(0, 2), 0);
  // Without a store only the two lines are written, and the 'P' slot keeps 0.
  EXPECT_EQ(Requests(), (std::vector<Request>{GpioWrite(20, 1), GpioWrite(22, 0)}));
  EXPECT_EQ(store().current('P'), 0u);

  // The store read fails: the mode comes from the lines.
  store().FailRequest(0xC3, 'P', ERROR_GEN_FAILURE, -1);
  const LedCase cases[] = {{1, true, true}, {2, true, false}, {3, false, true}, {0, false, false}};
  for (const LedCase& c : cases) {
    // 0x00AF00FF sets other lines but leaves bits 20 and 22 clear, so the mode depends on those
    // two lines alone.
    device().gpio.lines = (c.line20 ? 1u << 20 : 0) | (c.line22 ? 1u << 22 : 0) | 0x00AF00FF;
    int mode = -1;
    ASSERT_EQ(T61R205_GetLed(0, &mode), 0);
    EXPECT_EQ(mode, c.mode);
  }
  // When the GPIO read fails as well, GetLed returns 20 and leaves the caller's value untouched.
  driver.camera(0).FailVendorRequest(0xD2, ERROR_GEN_FAILURE);
  int mode = -1;
  EXPECT_EQ(T61R205_GetLed(0, &mode), 20);
  EXPECT_EQ(mode, -1);
}

TEST_F(LedAndPrivacy, LedIsStoredBeforeTheFirstInit) {
  driver.Plug(1);
  ASSERT_EQ(T61R205_SetLed(1, 3), 0);
  EXPECT_EQ(store(1).current('P'), 3u);
  EXPECT_TRUE(device(1).gpio.high(22));
}

TEST_F(LedAndPrivacy, GetLedReadsTheStoreWhateverTheReadTestFlag) {
  store().SetCurrent('P', 2);
  device().gpio.lines = 0;
  // Both lines are low, but the mode 2 read comes from the store even with the read-test flag set.
  // The flag is set back to 0 at the end.
  T61R205_SetCamReadTest(0, 1);
  int mode = 0;
  ASSERT_EQ(T61R205_GetLed(0, &mode), 0);
  EXPECT_EQ(mode, 2);
  T61R205_SetCamReadTest(0, 0);
}

TEST_F(LedAndPrivacy, FailedLineEndsSetLed) {
  device().FailGpioLine(22);
  EXPECT_EQ(T61R205_SetLed(0, 1), 20);
  EXPECT_TRUE(device().gpio.high(20));
  EXPECT_FALSE(device().gpio.high(22));
  EXPECT_TRUE(StoreTraffic().empty());

  device().FailGpioLine(20);
  driver.ClearLog();
  EXPECT_EQ(T61R205_SetLed(0, 0), 20);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(LedAndPrivacy, GpioLinesAboveThe31stAreRefusedWithoutARequest) {
  const int opensBefore = driver.opens(0);
  EXPECT_EQ(SetGpio(0, 32, 1), 1);
  EXPECT_EQ(SetGpio(0, 0xE0, 1), 1);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(driver.opens(0), opensBefore + 2) << "the driver is opened and closed all the same";
  EXPECT_EQ(driver.openHandles(0), 0);
  // Only the low byte of the line travels.
  ASSERT_EQ(SetGpio(0, 0x100 + 21, 0x101), 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{GpioWrite(21, 1)}));
  EXPECT_TRUE(device().gpio.high(21));
}

// ---- Privacy ------------------------------------------------------------------------

TEST_F(LedAndPrivacy, PrivacyIsStoredAndReadFromTheCamerasOutput) {
  // SetPrivacy stores '2' and sets bit 0 of register 227.
  ASSERT_EQ(T61R205_SetPrivacy(0, 1), 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{StoreValueWrite('2', 1)}));
  EXPECT_EQ(reg(227) & 1, 1);
  int privacy = -1;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetPrivacy(0, &privacy), 0);
  EXPECT_EQ(privacy, 1);
  EXPECT_EQ(StoreTraffic(), (Traffic{StoreRead('2')}));
  // GetPrivacy reads the stored flag and then register 227 with a register-read command.
  EXPECT_EQ(Commands(), (std::vector<Bytes>{RegRead(227)}));

  // The output, not the stored flag, is the answer.
  store().SetCurrent('2', 1);
  // Only bit 0 of register 227 counts: 0xFE reads as 0 and 0x03 as 1, whatever the store holds.
  reg(227) = 0xFE;
  ASSERT_EQ(T61R205_GetPrivacy(0, &privacy), 0);
  EXPECT_EQ(privacy, 0);
  store().SetCurrent('2', 0);
  reg(227) = 0x03;
  ASSERT_EQ(T61R205_GetPrivacy(0, &privacy), 0);
  EXPECT_EQ(privacy, 1);
}

TEST_F(LedAndPrivacy, PrivacyOutputIsReadByRequestInControlOnlyMode) {
  ControlOnlyBoard();
  ASSERT_EQ(T61R205_SetPrivacy(0, 1), 0);
  driver.ClearLog();
  int privacy = 0;
  ASSERT_EQ(T61R205_GetPrivacy(0, &privacy), 0);
  EXPECT_EQ(privacy, 1);
  EXPECT_TRUE(Commands().empty());
  // In control-only mode register 227 is read by vendor request 0xC7 with a one-byte answer
  // instead of a bulk command.
  EXPECT_EQ(Requests().back(), (Request{1, 0xC7, 227, 2, Bytes(1, 0)}));
}

TEST_F(LedAndPrivacy, PrivacyNeedsTheStoredFlagToReadTheOutput) {
  store().FailRequest(0xC3, '2');
  int privacy = -1;
  // A failing store read returns 20 before any command is sent, and privacy keeps -1.
  EXPECT_EQ(T61R205_GetPrivacy(0, &privacy), 20);
  EXPECT_EQ(privacy, -1);
  EXPECT_TRUE(Commands().empty());

  // The output cannot be read: the stored flag stays in the output.
  store().SetCurrent('2', 7);
  camera().FailWrite(0x05);
  // Failing the 0x05 command that RegRead builds returns 26, and privacy holds the stored 7.
  EXPECT_EQ(T61R205_GetPrivacy(0, &privacy), 26);
  EXPECT_EQ(privacy, 7);
}

TEST_F(LedAndPrivacy, PrivacyWithoutStoreSendsNothing) {
  StoreVersion(0x100);
  EXPECT_EQ(T61R205_SetPrivacy(0, 1), 0);
  // Without a store SetPrivacy returns 0 and makes no driver call at all, so register 227 is not
  // written either.
  EXPECT_TRUE(driver.calls().empty());
}

TEST_F(LedAndPrivacy, PrivacyNeedsAnInitialisedBoard) {
  driver.Plug(1);
  int privacy = -1;
  EXPECT_EQ(T61R205_SetPrivacy(1, 1), 102);
  // On a board that is not initialised, both calls return 102 without any driver call, and privacy
  // keeps -1.
  EXPECT_EQ(T61R205_GetPrivacy(1, &privacy), 102);
  EXPECT_EQ(privacy, -1);
  EXPECT_TRUE(driver.calls().empty());
}

}  // namespace
