// Exposure in its three forms against the sensor's row length and shutter
// width registers, with the value mirrored into the parameter store.
#include "SettingsFixture.h"
#include "Settings/SensorRegisters.h"

namespace {

using ExposureTest = SettingsTest;

struct ExposureCase {
  int exposure;
  int shutterWidth;  // register 0x0B written, row length 640 + 478
  int readBack;      // the exposure of that shutter width
};

// Worked by hand from the row time 1118 / 30 us and the row offset
// (1118 - 255) / 30 us; the last two are the low 16 bits of a width far out
// of the register's range.
const ExposureCase kExposures[] = {
    {284, 762, 284},
    {1, 2, 1},
    {0, 1, 1},
    {10, 27, 10},
    {50, 134, 50},
    {-5, 65523, 24418},
    {INT_MAX, 29072, 10834},
    {INT_MIN, 36462, 13588},
};

TEST_F(ExposureTest, ShutterWidthFromTheRowLengthAndBack) {
  RowLength(640, 478);
  for (const ExposureCase& c : kExposures) {
    SCOPED_TRACE(c.exposure);
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetExposure(0, c.exposure), 0);
    EXPECT_EQ(sensor().shutterRows(), c.shutterWidth);
    EXPECT_EQ(Sent(), (Traffic{SensorRead(0x04), SensorWrite(0x0B, c.shutterWidth),
                               StoreWrite('*', static_cast<uint16_t>(c.exposure))}));

    int exposure = -1;
    ASSERT_EQ(T61R205_GetExposure(0, &exposure), 0);
    EXPECT_EQ(exposure, static_cast<uint16_t>(c.exposure)) << "the store answers first";

    T61R205_SetCamReadTest(0, 1);
    driver.ClearLog();
    ASSERT_EQ(T61R205_GetExposure(0, &exposure), 0);
    EXPECT_EQ(exposure, c.readBack);
    EXPECT_EQ(Sent(), (Traffic{SensorRead(0x04), SensorRead(0x0B)}));
    T61R205_SetCamReadTest(0, 0);
  }
}

TEST_F(ExposureTest, EveryExposureOfEveryRowLengthReadsBackAsWritten) {
  for (int rowLength = 256; rowLength <= 1170; ++rowLength) {
    for (int exposure = 1; exposure <= 3000; ++exposure) {
      const int64_t width = ShutterWidthOf(exposure, rowLength);
      ASSERT_GE(width, 1);
      ASSERT_LE(width, 0xFFFF);
      ASSERT_EQ(ExposureOf(static_cast<unsigned>(width), rowLength), exposure) << "row length " << rowLength;
    }
  }
  // And through the sensor, for a spread of row lengths and exposures.
  T61R205_SetCamReadTest(0, 1);
  for (int rowLength = 256; rowLength <= 1170; rowLength += 101) {
    RowLength(rowLength / 2, rowLength - rowLength / 2);
    for (int exposure = 1; exposure <= 3000; exposure += 333) {
      ASSERT_EQ(T61R205_SetExposure(0, exposure), 0);
      int back = 0;
      ASSERT_EQ(T61R205_GetExposure(0, &back), 0);
      ASSERT_EQ(back, exposure) << "row length " << rowLength;
    }
  }
}

TEST_F(ExposureTest, RowLengthZeroWritesNoShutterWidthButStores) {
  RowLength(0, 0);
  ASSERT_EQ(T61R205_SetExposure(0, 284), 0);
  EXPECT_EQ(sensor().shutterRows(), 480) << "power-on value kept";
  EXPECT_EQ(Sent(), (Traffic{SensorRead(0x04), StoreWrite('*', 284)}));

  // The read side divides by 100 only: a row length of 0 still gives a value.
  T61R205_SetCamReadTest(0, 1);
  int exposure = 0;
  EXPECT_EQ(T61R205_GetExposure(0, &exposure), 0);
  double time = -1;
  EXPECT_EQ(T61R205_SetExposureReg(0, 100, &time), 0);
  EXPECT_EQ(time, 0.0);
}

TEST_F(ExposureTest, FailedRowLengthReadEndsTheSetting) {
  bus().FailRegister(0x04, sim::RegisterAccess::kRead);
  EXPECT_EQ(T61R205_SetExposure(0, 284), 71);
  EXPECT_EQ(sensor().shutterRows(), 480);
  EXPECT_EQ(Sent(), (Traffic{SensorRead(0x04)}));
}

TEST_F(ExposureTest, RangeTableChoosesTheExposureAndTheCallersValueIsStored) {
  struct Case {
    int exposure, useRange, rangeIndex;
    int result;
    int shutterWidth;  // -1: not written
    Traffic stored;
  };
  const Case cases[] = {
      {50, 1, 10, 1, -1, {}},
      {50, 1, -1, 1, -1, {}},
      {50, 1, 3, 0, 27, {StoreWrite('U', 1), StoreWrite('V', 3), StoreWrite('*', 50)}},
      {50, 1, 0, 0, 2, {StoreWrite('U', 1), StoreWrite('V', 0), StoreWrite('*', 50)}},
      {50, 0, -7, 0, 134, {StoreWrite('U', 0), StoreWrite('V', 0xFFF9), StoreWrite('*', 50)}},
      {50, 0, 12, 0, 134, {StoreWrite('U', 0), StoreWrite('V', 12), StoreWrite('*', 50)}},
  };
  RowLength(640, 478);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useRange << "," << c.rangeIndex);
    sensor().reg[0x0B] = 999;
    driver.ClearLog();
    EXPECT_EQ(T61R205_SetExposureEx(0, c.exposure, c.useRange, c.rangeIndex), c.result);
    EXPECT_EQ(sensor().shutterRows(), c.shutterWidth < 0 ? 999 : c.shutterWidth);
    EXPECT_EQ(StoreTraffic(), c.stored);
    if (c.result != 0) {
      EXPECT_TRUE(driver.calls().empty());
    }
  }
}

TEST_F(ExposureTest, RangeChoiceComesFromTheStoreOnly) {
  RowLength(640, 478);
  ASSERT_EQ(T61R205_SetExposureEx(0, 284, 1, 4), 0);
  int exposure = 0, useRange = 0, rangeIndex = 0;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetExposureEx(0, &exposure, &useRange, &rangeIndex), 0);
  EXPECT_EQ(exposure, 284);
  EXPECT_EQ(useRange, 1);
  EXPECT_EQ(rangeIndex, 4);
  EXPECT_EQ(Sent(), (Traffic{StoreRead('U'), StoreRead('V'), StoreRead('*')}));

  // With the read-test flag the exposure is the sensor's (range entry 20),
  // the range choice still the store's.
  T61R205_SetCamReadTest(0, 1);
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetExposureEx(0, &exposure, &useRange, &rangeIndex), 0);
  EXPECT_EQ(exposure, 20);
  EXPECT_EQ(useRange, 1);
  EXPECT_EQ(Sent(), (Traffic{StoreRead('U'), StoreRead('V'), SensorRead(0x04), SensorRead(0x0B)}));

  // A failed store read of the choice ends the call: no sensor fallback.
  store().FailRequest(0xC3, 'V');
  driver.ClearLog();
  exposure = -1;
  EXPECT_EQ(T61R205_GetExposureEx(0, &exposure, &useRange, &rangeIndex), 20);
  EXPECT_EQ(exposure, -1);
  EXPECT_EQ(Sent(), (Traffic{StoreRead('U'), StoreRead('V')}));
}

TEST_F(ExposureTest, ShutterWidthRegisterAndItsTime) {
  struct Case {
    int width;
    int written;
    double time;  // 100 us units: row length 1118 times the width (0 counts as 1), 30 clocks per us
  };
  const Case cases[] = {
      {762, 762, 1118.0 * 762 / 3000},
      {0, 0, 1118.0 / 3000},
      {-1, 0xFFFF, -1118.0 / 3000},
      {0x12345, 0x2345, 1118.0 * 0x12345 / 3000},
      // 1118 times this width is far beyond an int.
      {INT_MAX, 0xFFFF, 1118.0 * INT_MAX / 3000},
      {INT_MIN, 0, 1118.0 * INT_MIN / 3000},
  };
  RowLength(640, 478);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    driver.ClearLog();
    double time = 0;
    ASSERT_EQ(T61R205_SetExposureReg(0, c.width, &time), 0);
    EXPECT_DOUBLE_EQ(time, c.time);
    EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x0B, c.written), SensorRead(0x04)})) << "nothing is stored";
    int width = -1;
    ASSERT_EQ(T61R205_GetExposureReg(0, &width), 0);
    EXPECT_EQ(width, c.written);
  }
}

TEST_F(ExposureTest, ControlOnlyBoardReachesTheSensorByVendorRequest) {
  ControlOnlyBoard();
  RowLength(640, 478);
  ASSERT_EQ(T61R205_SetExposure(0, 284), 0);
  EXPECT_EQ(sensor().shutterRows(), 762);
  EXPECT_TRUE(driver.callsOf(IOCTL_EZUSB_BULK_WRITE).empty());
  T61R205_SetCamReadTest(0, 1);
  int exposure = 0;
  ASSERT_EQ(T61R205_GetExposure(0, &exposure), 0);
  EXPECT_EQ(exposure, 284);
}

}  // namespace
