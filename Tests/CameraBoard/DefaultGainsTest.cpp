// The default settings (applied and stored, in their order) and the reload
// of the saved settings (read back completely, then applied), with the
// points where a failure stops each.
#include <algorithm>
#include <functional>
#include <iterator>

#include "BoardFixture.h"
#include "Settings/SensorRegisters.h"

namespace {

// Exposures at the sensor's power-on row length (752 + 94 clocks).
constexpr int kRowLength = 846;
// The shutter width for an exposure at the power-on row length, cut to 16 bits, which is the form
// the expected sensor writes compare against.
uint16_t WidthOf(int exposure) { return static_cast<uint16_t>(ShutterWidthOf(exposure, kRowLength)); }

class Defaults : public BoardTest {
 protected:
  // Everything away from the defaults first, so that each step shows.
  void SetUp() override {
    BoardTest::SetUp();
    sensor().reg[0xAF] = 0;
    sensor().reg[0x0D] = 0x0330;
    sensor().reg[0x35] = 40;
    sensor().reg[0x80] = 0xF9;
    sensor().reg[0x0F] = 0x51;
    device().gpio.lines = 1u << 20 | 1u << 22;
  }

  // The whole traffic of T61R205_DefaultGains in size mode 0 after Init.
  static Traffic DefaultTraffic() {
    // Sent() is compared entry by entry, so this list must match the call order exactly. The
    // read-then-write pairs change only some bits. Register 0x0D goes from SetUp's 0x0330 to
    // 0x0300. Register 0xAF goes from 0 to 0x02, then the second read sees 0x02 and writes 0x03.
    // The last six entries, from the first 'W' read on, are the frame-rate part that other tests
    // cut off and replace.
    return {SensorWrite(0x0F, 0x11),
            StoreWrite(91, 0, {0, 0, 0, 0}),
            StoreWrite(92, 0, {0, 0, 0, 0}),
            StoreWrite(93, 0, {0, 0, 0, 0}),
            StoreWrite(94, 0, {0, 0}),
            SensorRead(0x04),
            SensorWrite(0x0B, WidthOf(284)),
            StoreWrite('*', 284),
            SensorRead(0xAF),
            SensorWrite(0xAF, 0x02),
            StoreWrite('=', 1),
            SensorWrite(0x35, 16),
            StoreWrite('<', 1),
            SensorWrite(0x9A, 752),
            SensorWrite(0xA0, 480),
            SensorWrite(0x80, 0xF4),
            StoreWrite('>', 4),
            SensorRead(0xAF),
            SensorWrite(0xAF, 0x03),
            StoreWrite('+', 1),
            SensorRead(0x0D),
            SensorWrite(0x0D, 0x0300),
            StoreWrite('0', 0),
            StoreWrite('1', 0),
            StoreWrite('P', 0),
            StoreWrite('2', 0),
            StoreRead('W'),
            SensorWrite(0x05, 478),
            SensorWrite(0x06, 593),
            StoreWrite('S', 3),
            StoreRead('W'),
            StoreWrite('T', 3)};
  }
};

const std::vector<Request> kLedOff = {{0, 0xD2, 0, 3, {20, 0}}, {0, 0xD2, 0, 3, {22, 0}}};

TEST_F(Defaults, ApplyAndStoreEachDefaultInOrder) {
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  EXPECT_EQ(Sent(), DefaultTraffic());
  EXPECT_EQ(GpioRequests(), kLedOff);
  EXPECT_FALSE(device().gpio.high(20));
  EXPECT_FALSE(device().gpio.high(22));
  EXPECT_TRUE(sensor().autoExposure());
  EXPECT_TRUE(sensor().autoGain());
  EXPECT_FALSE(sensor().flipped());
  EXPECT_FALSE(sensor().mirrored());
  EXPECT_FALSE(sensor().hdr());

  // A second call after the same Init leaves the gain window alone.
  driver.ClearLog();
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  const Traffic again = Sent();
  // The gain window (0x9A) is written only on the first call after Init. Register 0x80 is written
  // on every call.
  EXPECT_EQ(std::count(again.begin(), again.end(), SensorWrite(0x9A, 752)), 0);
  EXPECT_EQ(std::count(again.begin(), again.end(), SensorWrite(0x80, 0xF4)), 1);
}

TEST_F(Defaults, FrameRateGoesToTheCurrentSizeModeOnly) {
  store().SetCurrent('W', 1280);
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  Traffic expected = DefaultTraffic();
  // Drops the six frame-rate entries and appends the order seen with width 1280. Here the rate is
  // stored under 'S' before the sensor pair is written, and 0x05/0x06 receive 1023/481 instead of
  // 478/593.
  expected.resize(expected.size() - 6);
  expected.insert(expected.end(), {StoreRead('W'), StoreWrite('S', 3), StoreRead('W'), SensorWrite(0x05, 1023),
                                   SensorWrite(0x06, 481), StoreWrite('T', 3)});
  EXPECT_EQ(Sent(), expected);

  // 'W' cannot be read: size mode 0's pair, both rates stored.
  store().FailRequest(0xC3, 'W', ERROR_GEN_FAILURE, -1);
  driver.ClearLog();
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  const Traffic sent = Sent();
  // Only the tail is compared, because everything before the frame-rate part matches the default
  // traffic.
  EXPECT_EQ(Traffic(sent.end() - 6, sent.end()),
            (Traffic{StoreRead('W'), SensorWrite(0x05, 478), SensorWrite(0x06, 593), StoreWrite('S', 3), StoreRead('W'),
                     StoreWrite('T', 3)}));
}

TEST_F(Defaults, WithoutStoreOnlyTheCameraChanges) {
  StoreVersion(0x100);
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  Traffic expected;
  for (const std::string& t : DefaultTraffic())
    if (t.rfind("store", 0) != 0 || t == StoreRead('W')) expected.push_back(t);
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(GpioRequests(), kLedOff);
}

TEST_F(Defaults, NeedAnInitialisedBoard) {
  driver.Plug(1);
  // Board 1 is plugged in but never initialised. The call returns 102 before any driver call is
  // made.
  EXPECT_EQ(T61R205_DefaultGains(1), 102);
  EXPECT_TRUE(driver.calls().empty());
}

// One stopping point for the defaults: the fault to inject into the simulated camera, the result
// the call must return, and the traffic entry after which nothing more may be sent.
struct DefaultStop {
  const char* name;
  std::function<void(sim::Camera&)> fault;
  int result;
  std::string last;  // the last entry of the traffic
};

class DefaultsStop : public Defaults, public testing::WithParamInterface<DefaultStop> {};

TEST_P(DefaultsStop, AtTheFirstFailingStep) {
  const DefaultStop& c = GetParam();
  c.fault(driver.camera(0));
  EXPECT_EQ(T61R205_DefaultGains(0), c.result);
  Traffic expected = DefaultTraffic();
  // Cuts the expected traffic after the first occurrence of c.last. Each entry named in the table
  // appears only once in the default traffic.
  expected.erase(std::find(expected.begin(), expected.end(), c.last) + 1, expected.end());
  EXPECT_EQ(Sent(), expected);
}

const DefaultStop kDefaultStops[] = {
    {"HdrSensor", [](sim::Camera& c) { c.commands.i2c.FailRegister(0x0F, sim::RegisterAccess::kWrite); }, 70,
     SensorWrite(0x0F, 0x11)},
    {"HdrStore", [](sim::Camera& c) { c.store.FailRequest(0xC2, 93); }, 20, StoreWrite(93, 0, {0, 0, 0, 0})},
    {"Exposure", [](sim::Camera& c) { c.commands.i2c.FailRegister(0x0B, sim::RegisterAccess::kWrite); }, 70,
     SensorWrite(0x0B, WidthOf(284))},
    {"AnalogGainStore", [](sim::Camera& c) { c.store.FailRequest(0xC2, '<'); }, 20, StoreWrite('<', 1)},
    {"Led", [](sim::Camera& c) { c.peripherals.FailGpioLine(22); }, 20, StoreWrite('1', 0)},
    {"Privacy", [](sim::Camera& c) { c.store.FailRequest(0xC2, '2'); }, 20, StoreWrite('2', 0)},
    {"RateStore", [](sim::Camera& c) { c.store.FailRequest(0xC2, 'S'); }, 20, StoreWrite('S', 3)},
};

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultsStop, testing::ValuesIn(kDefaultStops),
                         [](const testing::TestParamInfo<DefaultStop>& info) { return info.param.name; });

// ---- Reload ------------------------------------------------------------------------

class Reload : public BoardTest {
 protected:
  // A value the camera has saved (and so holds again after the reload).
  void Saved(uint16_t id, uint32_t value, int board = 0) {
    // at() throws for an id the simulated store has no slot for, so a mistyped id fails the test
    // instead of adding a slot.
    sim::ParameterStore::Slot& slot = store(board).slots.at(id);
    slot.saved = value;
    // Setting current as well as saved gives the camera the value whether the reload copies saved
    // values in or the library reads current values directly, as it does without a store.
    slot.current = value;
  }

  // Saved values whose application shows in the traffic.
  void SavedSet() {
    Saved('<', 9);
    Saved('=', 0);
    Saved('>', 6);
    Saved('*', 500);
    Saved('+', 0);
    Saved('U', 0);
    Saved('V', 0);
    Saved('0', 1);
    Saved('1', 0);
    Saved('P', 2);
    Saved('2', 1);
    Saved('Q', 0);
    Saved('R', 1);
    Saved('S', 1);
    Saved('T', 4);
    Saved(0x60, 7);
    Saved('a', 9);
  }

  // The reload command ('Z' written with 0) always comes first, followed by one read per id in
  // kReadOrder.
  static Traffic Reads() {
    Traffic reads = {StoreWrite('Z', 0)};
    for (int id : kReadOrder) reads.push_back(StoreRead(id));
    return reads;
  }

  static constexpr int kReadOrder[] = {'<', '=', '>', '*', '+', 'U', 'V', '0',  '1',
                                       'P', '2', 'Q', 'R', 'S', 'T', 63,  0x60, 'a'};
};

TEST_F(Reload, ReadsEveryValueThenAppliesTheSet) {
  SavedSet();
  sensor().reg[0xAF] = 0x03;
  sensor().reg[0x0D] = 0x0320;
  ASSERT_EQ(T61R205_LoadGains(0), 0);
  Traffic expected = Reads();
  expected.insert(expected.end(), {SensorWrite(0x0F, 0x11),
                                   SensorRead(0xAF),
                                   SensorWrite(0xAF, 0x02),
                                   SensorRead(0xAF),
                                   SensorWrite(0xAF, 0x00),
                                   SensorWrite(0x35, 24),
                                   SensorWrite(0x9A, 752),
                                   SensorWrite(0xA0, 480),
                                   SensorWrite(0x80, 0xF6),
                                   SensorRead(0x04),
                                   SensorWrite(0x0B, WidthOf(500)),
                                   SensorRead(0x0D),
                                   SensorWrite(0x0D, 0x0310),
                                   StoreWrite('2', 1),
                                   SensorWrite(0x1B, 0x03),
                                   StoreRead('W'),
                                   SensorWrite(0x05, 512),
                                   SensorWrite(0x06, 41),
                                   SensorWrite(0x01, 7),
                                   SensorWrite(0x02, 9)});
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(GpioRequests().size(), 2u);
  EXPECT_TRUE(device().gpio.high(20));
  EXPECT_FALSE(device().gpio.high(22));
  EXPECT_EQ(store().reloads, 1);
}

TEST_F(Reload, AppliesNothingWhenAReadFails) {
  const Traffic reads = Reads();
  for (size_t i = 0; i < std::size(kReadOrder); ++i) {
    SCOPED_TRACE(kReadOrder[i]);
    driver.ClearLog();
    store().FailRequest(0xC3, static_cast<uint16_t>(kReadOrder[i]));
    EXPECT_EQ(T61R205_LoadGains(0), 20);
    // The expected traffic has i + 2 entries: the 'Z' write plus the reads up to and including the
    // failing one. For i = 0 that is 'Z' and the read of '<'.
    EXPECT_EQ(Sent(), Traffic(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(i) + 2));
    // The vendor requests equal the store traffic in number, so no GPIO request was sent.
    EXPECT_EQ(Requests().size(), i + 2) << "no GPIO line is set";
  }
}

TEST_F(Reload, FailedReloadCommandEndsIt) {
  store().FailRequest(0xC2, 'Z');
  EXPECT_EQ(T61R205_LoadGains(0), 20);
  // When the reload command itself fails, no value is read.
  EXPECT_EQ(Sent(), (Traffic{StoreWrite('Z', 0)}));
}

TEST_F(Reload, ExposureOnlyWhileAutomaticExposureIsOff) {
  const struct {
    const char* name;
    int autoExposure, useRange, rangeIndex;
    int result;
    int width;  // -1: register 0x0B untouched
  } cases[] = {
      {"Auto", 1, 0, 0, 0, -1},         {"Stored", 0, 0, 0, 0, WidthOf(500)}, {"Range4", 0, 1, 4, 0, WidthOf(20)},
      {"RangeBelow0", 0, 1, -1, 0, -1}, {"Range12", 0, 1, 12, 1, -1},         {"AutoRange12", 1, 1, 12, 0, -1},
  };
  // A camera that keeps the range index in 4 bytes can hold a negative one.
  store().slots.at('V').width = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SavedSet();
    Saved('+', static_cast<uint32_t>(c.autoExposure));
    Saved('U', static_cast<uint32_t>(c.useRange));
    Saved('V', static_cast<uint32_t>(c.rangeIndex));
    sensor().reg[0x0B] = 1;
    // Both registers are preset to 1, so a register the reload leaves alone shows as 1.
    sensor().reg[0x06] = 1;
    RowLength(752, 94);  // the reload of the case before changed it
    driver.ClearLog();
    EXPECT_EQ(T61R205_LoadGains(0), c.result);
    EXPECT_EQ(sensor().reg[0x0B], c.width < 0 ? 1 : c.width);
    const Traffic sent = Sent();
    // Result 1 ends the reload after the 0x80 gain write: no frame rate (0x06 keeps its 1) and no
    // LED lines.
    if (c.result == 1) {
      // HDR, the automatic settings and the gains are applied; nothing after.
      EXPECT_EQ(sent.back(), SensorWrite(0x80, 0xF6));
      EXPECT_EQ(sensor().reg[0x06], 1);
      EXPECT_TRUE(GpioRequests().empty());
    } else {
      EXPECT_EQ(sent.back(), SensorWrite(0x02, 9)) << "loaded completely";
    }
  }
}

TEST_F(Reload, FrameRateOfTheCurrentSizeMode) {
  const struct {
    uint32_t width;
    uint16_t reg05, reg06;
  } cases[] = {{640, 512, 41}, {1280, 1023, 962}};
  for (const auto& c : cases) {
    SavedSet();
    Saved('W', c.width);
    ASSERT_EQ(T61R205_LoadGains(0), 0);
    EXPECT_EQ(sensor().reg[0x05], c.reg05) << c.width;
    EXPECT_EQ(sensor().reg[0x06], c.reg06) << c.width;
  }
}

TEST_F(Reload, WithoutStoreNothingIsWrittenToTheStore) {
  StoreVersion(0x100);
  SavedSet();
  Saved('<', 3);
  // Saved 3 but current 5: without a store there is no reload command, so the current value is
  // what gets read.
  store().SetCurrent('<', 5);  // no reload command: the current values are read
  ASSERT_EQ(T61R205_LoadGains(0), 0);
  for (const std::string& t : Sent())
    if (t.rfind("store", 0) == 0) {
      // Store entries logged as ending in '?' are reads, so any other ending would be a store
      // write.
      EXPECT_EQ(t.back(), '?') << "only reads: " << t;
    }
  EXPECT_EQ(sensor().reg[0x35], 20) << "gain 5";
}

TEST_F(Reload, WorksOnABoardThatIsNotInitialised) {
  driver.Plug(1);
  SavedSet();
  for (int id : kReadOrder)
    if (id != 63) Saved(static_cast<uint16_t>(id), store(0).current(static_cast<uint16_t>(id)), 1);
  sensor(1).reg[0x0B] = 1;
  ASSERT_EQ(T61R205_LoadGains(1), 0);
  EXPECT_EQ(sensor(1).reg[0x35], 24);
  EXPECT_EQ(sensor(1).reg[0x0B], 1) << "no exposure on a board that is not initialised";
  EXPECT_TRUE(device(1).gpio.high(20));
}

// ---- Defaults, power cycle, reload ------------------------------------------------

TEST_F(Reload, OnlyWhatWasSavedComesBack) {
  ASSERT_EQ(T61R205_SetAutoExposure(0, 0), 0);
  ASSERT_EQ(T61R205_SetExposure(0, 500), 0);
  const uint16_t savedWidth = sensor().reg[0x0B];
  ASSERT_EQ(T61R205_SetAnalogGain(0, 9), 0);
  ASSERT_EQ(T61R205_SetFlip(0, 1), 0);
  ASSERT_EQ(T61R205_SetLed(0, 2), 0);
  ASSERT_EQ(T61R205_SetStrobeCtrl(0, 1, 1), 0);
  ASSERT_EQ(T61R205_SaveGains(0), 0);
  ASSERT_EQ(T61R205_SetMirror(0, 1), 0);  // not saved

  // The defaults overwrite everything, then the power cycle, Fini and Init come before the reload.
  // Only the values saved before SetMirror come back, so the mirror stays off.
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  driver.camera(0).PowerCycle();
  ASSERT_EQ(T61R205_Fini(0), 0);
  ASSERT_EQ(T61R205_Init(0), 0);
  ASSERT_EQ(T61R205_LoadGains(0), 0);

  EXPECT_FALSE(sensor().autoExposure());
  EXPECT_EQ(sensor().reg[0x0B], savedWidth);
  EXPECT_EQ(sensor().reg[0x35], 24);
  EXPECT_TRUE(sensor().flipped());
  EXPECT_FALSE(sensor().mirrored());
  EXPECT_TRUE(sensor().strobeEnabled());
  EXPECT_TRUE(sensor().strobeActiveHigh());
  EXPECT_TRUE(device().gpio.high(20));
  EXPECT_FALSE(device().gpio.high(22));
  // After the reload, each of these store slots holds its saved value again.
  for (int id : {'<', '0', '1', 'P', '+', '*'}) EXPECT_EQ(store().current(id), store().saved(id)) << char(id);
}

TEST_F(Reload, RangeExposureSurvivesTheDefaults) {
  // Exposure 500 with the range in use at index 6. The defaults then run, automatic exposure is
  // turned off again, and the set is saved. The reload must give the range's width, not the
  // default exposure 284.
  ASSERT_EQ(T61R205_SetExposureEx(0, 500, 1, 6), 0);
  ASSERT_EQ(T61R205_DefaultGains(0), 0);
  ASSERT_EQ(T61R205_SetAutoExposure(0, 0), 0);
  ASSERT_EQ(T61R205_SaveGains(0), 0);
  RowLength(752, 94);  // the defaults' frame rate changed it
  ASSERT_EQ(T61R205_LoadGains(0), 0);
  EXPECT_EQ(sensor().reg[0x0B], WidthOf(ExposureRangeTable[6])) << "not the default 284";
}

}  // namespace
