// Gains, automatic control, flip and mirror, strobe, HDR, frame rate,
// master and trigger, offsets and window size against the simulated sensor,
// and what every setting export does with bad arguments or a failing step.
#include "SettingsFixture.h"

namespace {

using SensorSettingsTest = SettingsTest;

// ---- Arguments ------------------------------------------------------------

int scratch[4];
// scratch, scratchTime and scratchHdr are shared output targets for the table below; only return
// codes are checked, never their contents.
double scratchTime;
ExposureHdr scratchHdr;

// Every export with valid arguments; `initialised`: needs an initialised board.
struct BoardExport {
  // The export under test, called with whatever board number the test passes.
  ExportCall e;
  // True for settings that return 102 on a board that is plugged but not initialised; false for
  // master, offset, window, save and snapshot calls, which work without Init.
  bool initialised;
};

// Every entry uses arguments the export accepts, so a non-zero code in the tests below comes from
// the board checks alone.
const BoardExport kBoardExports[] = {
    {{"SetExposure", [](int b) { return T61R205_SetExposure(b, 284); }}, true},
    {{"GetExposure", [](int b) { return T61R205_GetExposure(b, scratch); }}, true},
    {{"SetExposureEx", [](int b) { return T61R205_SetExposureEx(b, 284, 0, 0); }}, true},
    {{"GetExposureEx", [](int b) { return T61R205_GetExposureEx(b, scratch, scratch + 1, scratch + 2); }}, true},
    {{"SetExposureReg", [](int b) { return T61R205_SetExposureReg(b, 100, &scratchTime); }}, true},
    {{"GetExposureReg", [](int b) { return T61R205_GetExposureReg(b, scratch); }}, true},
    {{"SetAnalogGain", [](int b) { return T61R205_SetAnalogGain(b, 5); }}, true},
    {{"GetAnalogGain", [](int b) { return T61R205_GetAnalogGain(b, scratch); }}, true},
    {{"SetDigitalGain", [](int b) { return T61R205_SetDigitalGain(b, 5); }}, true},
    {{"GetDigitalGain", [](int b) { return T61R205_GetDigitalGain(b, scratch); }}, true},
    {{"SetAutoExposure", [](int b) { return T61R205_SetAutoExposure(b, 1); }}, true},
    {{"GetAutoExposure", [](int b) { return T61R205_GetAutoExposure(b, scratch); }}, true},
    {{"SetAnalogAutoGain", [](int b) { return T61R205_SetAnalogAutoGain(b, 1); }}, true},
    {{"GetAnalogAutoGain", [](int b) { return T61R205_GetAnalogAutoGain(b, scratch); }}, true},
    {{"SetFlip", [](int b) { return T61R205_SetFlip(b, 1); }}, true},
    {{"GetFlip", [](int b) { return T61R205_GetFlip(b, scratch); }}, true},
    {{"SetMirror", [](int b) { return T61R205_SetMirror(b, 1); }}, true},
    {{"GetMirror", [](int b) { return T61R205_GetMirror(b, scratch); }}, true},
    {{"SetStrobeCtrl", [](int b) { return T61R205_SetStrobeCtrl(b, 1, 0); }}, true},
    {{"GetStrobeCtrl", [](int b) { return T61R205_GetStrobeCtrl(b, scratch, scratch + 1); }}, true},
    {{"SetExposureHDR", [](int b) { return T61R205_SetExposureHDR(b, &scratchHdr); }}, true},
    {{"GetExposureHDR", [](int b) { return T61R205_GetExposureHDR(b, &scratchHdr); }}, true},
    {{"SetFrameRateCtrl", [](int b) { return T61R205_SetFrameRateCtrl(b, 0, 3); }}, true},
    {{"GetFrameRateCtrl", [](int b) { return T61R205_GetFrameRateCtrl(b, 0, scratch); }}, true},
    {{"SetMaster", [](int b) { return T61R205_SetMaster(b, 1, 0, 0, 0); }}, false},
    {{"GetMaster", [](int b) { return T61R205_GetMaster(b, scratch, scratch + 1, scratch + 2, scratch + 3); }}, false},
    {{"SetOffset", [](int b) { return T61R205_SetOffset(b, 1, 4); }}, false},
    {{"GetOffset", [](int b) { return T61R205_GetOffset(b, scratch, scratch + 1); }}, false},
    {{"SetCameraSize", [](int b) { return T61R205_SetCameraSize(b, 0); }}, false},
    {{"SaveGains", [](int b) { return T61R205_SaveGains(b); }}, false},
    {{"SetSnapshot", [](int b) { return firm_SetSnapshot(b, 1); }}, false},
    {{"GetSnapshot", [](int b) { return firm_GetSnapshot(b, scratch); }}, false},
};

// The fixture's board check is applied to every export, the ones needing no initialised board
// included.
TEST_F(SensorSettingsTest, BoardsAbove3AreRefusedBeforeAnyTraffic) {
  for (const BoardExport& x : kBoardExports) ExpectBoardsAbove3Refused(x.e);
}

// Board 1 is plugged but never initialised: initialised-only exports give 102 and send nothing,
// the rest complete with 0.
TEST_F(SensorSettingsTest, SettingsNeedAnInitialisedBoardTheOthersDoNot) {
  driver.Plug(1);
  for (const BoardExport& x : kBoardExports) {
    driver.ClearLog();
    EXPECT_EQ(x.e.call(1), x.initialised ? 102 : 0) << x.e.name;
    if (x.initialised) {
      EXPECT_TRUE(driver.calls().empty()) << x.e.name;
    }
  }
}

// A null output pointer, or a null HDR input, gives 1 before any traffic, and one null among
// several pointers is enough; GetOffset is absent because it skips a null output, and
// GetFrameRateCtrl refuses null for size mode 1 while an unknown mode returns 0 first.
TEST_F(SensorSettingsTest, NullOutputsGive1WithoutTraffic) {
  const ExportCall calls[] = {
      {"GetExposure", [](int b) { return T61R205_GetExposure(b, nullptr); }},
      {"GetExposureEx", [](int b) { return T61R205_GetExposureEx(b, scratch, nullptr, scratch); }},
      {"SetExposureReg", [](int b) { return T61R205_SetExposureReg(b, 100, nullptr); }},
      {"GetExposureReg", [](int b) { return T61R205_GetExposureReg(b, nullptr); }},
      {"GetAnalogGain", [](int b) { return T61R205_GetAnalogGain(b, nullptr); }},
      {"GetDigitalGain", [](int b) { return T61R205_GetDigitalGain(b, nullptr); }},
      {"GetAutoExposure", [](int b) { return T61R205_GetAutoExposure(b, nullptr); }},
      {"GetAnalogAutoGain", [](int b) { return T61R205_GetAnalogAutoGain(b, nullptr); }},
      {"GetFlip", [](int b) { return T61R205_GetFlip(b, nullptr); }},
      {"GetMirror", [](int b) { return T61R205_GetMirror(b, nullptr); }},
      {"GetStrobeCtrl", [](int b) { return T61R205_GetStrobeCtrl(b, scratch, nullptr); }},
      {"SetExposureHDR", [](int b) { return T61R205_SetExposureHDR(b, nullptr); }},
      {"GetExposureHDR", [](int b) { return T61R205_GetExposureHDR(b, nullptr); }},
      {"GetFrameRateCtrl", [](int b) { return T61R205_GetFrameRateCtrl(b, 1, nullptr); }},
      {"GetMaster", [](int b) { return T61R205_GetMaster(b, scratch, scratch, nullptr, scratch); }},
      {"GetSnapshot", [](int b) { return firm_GetSnapshot(b, nullptr); }},
  };
  for (const ExportCall& c : calls) ExpectRefusedWithoutTraffic(c, 1);
}

// ---- The read-test flag -----------------------------------------------------

TEST_F(SensorSettingsTest, ReadTestFlagSendsEveryBoardsGetsToTheSensor) {
  driver.Plug(1);
  ASSERT_EQ(T61R205_Init(1), 0);
  // The set goes through the store mirror, so the get below answers with the caller's 40.
  ASSERT_EQ(T61R205_SetAnalogGain(1, 40), 0);
  int gain = 0;
  ASSERT_EQ(T61R205_GetAnalogGain(1, &gain), 0);
  EXPECT_EQ(gain, 40) << "from the store";

  // The flag is one switch for every board: set through board 0, it sends board 1's gets to the
  // sensor, and clearing it through board 7 works as well.
  T61R205_SetCamReadTest(0, 1);
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetAnalogGain(1, &gain), 0);
  // Setting 40 was clamped to register value 64, which reads back as 33.
  EXPECT_EQ(gain, 33) << "register 64 read back";
  EXPECT_EQ(Sent(), (Traffic{SensorRead(0x35)}));

  // Init does not clear it; clearing it returns to the store.
  ASSERT_EQ(T61R205_Init(1), 0);
  // Init of board 1 left the flag set, so the gain still comes from register 0x35.
  ASSERT_EQ(T61R205_GetAnalogGain(1, &gain), 0);
  EXPECT_EQ(gain, 33);
  T61R205_SetCamReadTest(7, 0);
  ASSERT_EQ(T61R205_GetAnalogGain(1, &gain), 0);
  EXPECT_EQ(gain, 40);
}

// With the store read for '>' failing, the getter reads register 0x80 instead; 0xF7 decodes to
// gain 7, the low four bits of the 0xF0 | gain form DigitalGain writes.
TEST_F(SensorSettingsTest, FailedStoreReadFallsBackToTheSensor) {
  sensor().reg[0x80] = 0xF7;
  store().FailRequest(0xC3, '>');
  int gain = 0;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetDigitalGain(0, &gain), 0);
  EXPECT_EQ(gain, 7);
  EXPECT_EQ(Sent(), (Traffic{StoreRead('>'), SensorRead(0x80)}));

  // Neither answers: the sensor's error, the output untouched.
  store().FailRequest(0xC3, '>');
  // The store read is armed to fail again together with the sensor register, so neither source
  // answers.
  bus().FailRegister(0x80, sim::RegisterAccess::kRead);
  gain = -1;
  EXPECT_EQ(T61R205_GetDigitalGain(0, &gain), 71);
  EXPECT_EQ(gain, -1);
}

// ---- Gains ------------------------------------------------------------------

TEST_F(SensorSettingsTest, AnalogGainMapsToTheRegisterAndBack) {
  // Register 0x35 per the table: 17 writes 32 and reads 17, 18 writes 34, 16 writes 31, 0 writes
  // 15; 33 and above write 64, which reads as 33, and -20 writes 0xFFFB, which also reads as 33.
  const struct {
    int gain;
    int reg;
    int readBack;
  } cases[] = {
      {40, 64, 33}, {34, 64, 33}, {33, 64, 33}, {17, 32, 17},      {18, 34, 18},
      {16, 31, 16}, {1, 16, 1},   {0, 15, 0},   {-20, 0xFFFB, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    // Flag off so the set is mirrored and both writes are logged; the store gets the caller's gain
    // as 16 bits (-20 as 0xFFEC), not the register value.
    T61R205_SetCamReadTest(0, 0);
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetAnalogGain(0, c.gain), 0);
    EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x35, c.reg), StoreWrite('<', static_cast<uint16_t>(c.gain))}));
    // Flag on so the get reads the register, not the stored gain.
    T61R205_SetCamReadTest(0, 1);
    int gain = 0;
    ASSERT_EQ(T61R205_GetAnalogGain(0, &gain), 0);
    EXPECT_EQ(gain, c.readBack);
  }
}

// The first DigitalGain call after Init writes the gain window (0x9A = 752, 0xA0 = 480) before
// 0x80; later calls write only 0x80 as 0xF0 plus the gain clamped to 1..15, so -3 and 0 give 0xF1,
// 16 and INT_MAX give 0xFF, which reads back as 15.
TEST_F(SensorSettingsTest, DigitalGainClampsAndSetsTheGainWindowOncePerInit) {
  ASSERT_EQ(T61R205_SetDigitalGain(0, 0), 0);
  EXPECT_EQ(Sent(),
            (Traffic{SensorWrite(0x9A, 752), SensorWrite(0xA0, 480), SensorWrite(0x80, 0xF1), StoreWrite('>', 0)}));
  const struct {
    int gain;
    int reg;
  } cases[] = {{-3, 0xF1}, {1, 0xF1}, {9, 0xF9}, {15, 0xFF}, {16, 0xFF}, {INT_MAX, 0xFF}};
  for (const auto& c : cases) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetDigitalGain(0, c.gain), 0);
    EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x80, c.reg), StoreWrite('>', static_cast<uint16_t>(c.gain))})) << c.gain;
  }
  T61R205_SetCamReadTest(0, 1);
  int gain = 0;
  ASSERT_EQ(T61R205_GetDigitalGain(0, &gain), 0);
  EXPECT_EQ(gain, 15);

  // A new Init writes the window again.
  sensor().reg[0x9A] = 0;
  // Register 0x9A was zeroed above; this Init makes the next DigitalGain write the window again,
  // restoring 752.
  ASSERT_EQ(T61R205_Init(0), 0);
  ASSERT_EQ(T61R205_SetDigitalGain(0, 4), 0);
  EXPECT_EQ(sensor().gainWindowWidth(), 752);
}

// A failed window write returns 70 and ends the call before 0xA0, 0x80 or the store; the next call
// does not retry the window and goes straight to 0x80 and the store.
TEST_F(SensorSettingsTest, FailedGainWindowWriteIsNotRepeated) {
  bus().FailRegister(0x9A, sim::RegisterAccess::kWrite);
  EXPECT_EQ(T61R205_SetDigitalGain(0, 6), 70);
  EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x9A, 752)}));
  driver.ClearLog();
  ASSERT_EQ(T61R205_SetDigitalGain(0, 6), 0);
  EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x80, 0xF6), StoreWrite('>', 6)}));
}

// ---- One-bit settings --------------------------------------------------------

struct BitCase {
  const char* name;
  int (*set)(int, int);
  int (*get)(int, int*);
  // reg and bit name the sensor register and its one-bit mask; id is the store id of the mirrored
  // value.
  uint8_t reg;
  uint16_t bit;
  int id;
};

// AutoExposure and AnalogAutoGain share register 0xAF, Flip and Mirror share 0x0D, so each must
// leave its neighbour's bit alone.
const BitCase kBits[] = {
    {"AutoExposure", T61R205_SetAutoExposure, T61R205_GetAutoExposure, 0xAF, 0x0001, '+'},
    {"AnalogAutoGain", T61R205_SetAnalogAutoGain, T61R205_GetAnalogAutoGain, 0xAF, 0x0002, '='},
    {"Flip", T61R205_SetFlip, T61R205_GetFlip, 0x0D, 0x0010, '0'},
    {"Mirror", T61R205_SetMirror, T61R205_GetMirror, 0x0D, 0x0020, '1'},
};

// Each setter reads the register, sets or clears only its bit, writes it back and then stores the
// caller's value, e.g. Flip off on 0x5A5A writes 0x5A4A; any non-zero value counts as on, so 6
// sets the bit, yet the store returns 6 while the sensor gives 1.
TEST_F(SensorSettingsTest, OneBitSettingsChangeOnlyTheirBit) {
  for (const BitCase& c : kBits) {
    SCOPED_TRACE(c.name);
    for (uint16_t before : {0x0000, 0xFFFF, 0x5A5A}) {
      for (int on : {0, 1, 6}) {
        sensor().reg[c.reg] = before;
        T61R205_SetCamReadTest(0, 0);
        driver.ClearLog();
        ASSERT_EQ(c.set(0, on), 0);
        const int after = on != 0 ? (before | c.bit) : (before & ~c.bit);
        EXPECT_EQ(sensor().reg[c.reg], after);
        EXPECT_EQ(Sent(), (Traffic{SensorRead(c.reg), SensorWrite(c.reg, after), StoreWrite(c.id, on)}));

        int value = -1;
        ASSERT_EQ(c.get(0, &value), 0);
        EXPECT_EQ(value, on) << "the stored value, as given";
        T61R205_SetCamReadTest(0, 1);
        ASSERT_EQ(c.get(0, &value), 0);
        EXPECT_EQ(value, on != 0 ? 1 : 0) << "the sensor's bit";
      }
    }
    // A failed read writes nothing and stores nothing.
    bus().FailRegister(c.reg, sim::RegisterAccess::kRead, sim::kI2CStatusBusError);
    // A read failing with bus-error status gives 73, where the default read failure gives 71, and
    // nothing is written or stored.
    driver.ClearLog();
    EXPECT_EQ(c.set(0, 1), 73);
    EXPECT_EQ(Sent(), (Traffic{SensorRead(c.reg)}));
  }
}

// Power-on 0x0D already holds 0x0300; flip (0x10) and mirror (0x20) make it 0x0330, and clearing
// auto exposure leaves the auto-gain bit in 0xAF set.
TEST_F(SensorSettingsTest, SensorBitsMeanWhatTheSettingsSay) {
  ASSERT_EQ(T61R205_SetFlip(0, 1), 0);
  ASSERT_EQ(T61R205_SetMirror(0, 1), 0);
  ASSERT_EQ(T61R205_SetAutoExposure(0, 0), 0);
  EXPECT_TRUE(sensor().flipped());
  EXPECT_TRUE(sensor().mirrored());
  EXPECT_FALSE(sensor().autoExposure());
  EXPECT_TRUE(sensor().autoGain());
  EXPECT_EQ(sensor().reg[0x0D], 0x0330);
}

// ---- Strobe --------------------------------------------------------------------

TEST_F(SensorSettingsTest, StrobeRegisterIsWrittenWhole) {
  // The setter writes 0x1B without reading it, so the 0xFF00 placed there is lost: bit 0 is set
  // when enable is 0 and bit 1 when polarity is non-zero, e.g. {0, 1} gives 3 and {5, -2} gives 2.
  const struct {
    int enable, polarity;
    int reg;
  } cases[] = {{0, 1, 3}, {0, 0, 1}, {1, 0, 0}, {5, -2, 2}};
  for (const auto& c : cases) {
    sensor().reg[0x1B] = 0xFF00;
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetStrobeCtrl(0, c.enable, c.polarity), 0);
    EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x1B, c.reg), StoreWrite('Q', c.enable),
                               StoreWrite('R', static_cast<uint16_t>(c.polarity))}));
  }
  // The last case, {5, -2}, leaves the strobe enabled and active high.
  EXPECT_TRUE(sensor().strobeEnabled());
  EXPECT_TRUE(sensor().strobeActiveHigh());
}

// Both stored values are read; if either read fails, both outputs come from register 0x1B, which
// still holds the 0 and 1 written first while the store holds 9 and 9.
TEST_F(SensorSettingsTest, StrobeReadsBothStoredValuesOrTheSensor) {
  ASSERT_EQ(T61R205_SetStrobeCtrl(0, 0, 1), 0);
  int enable = -1, polarity = -1;
  ASSERT_EQ(T61R205_GetStrobeCtrl(0, &enable, &polarity), 0);
  EXPECT_EQ(enable, 0);
  EXPECT_EQ(polarity, 1);

  // The camera's stored pair differs from the sensor; when one of the two
  // store reads fails, both come from the sensor.
  store().SetCurrent('Q', 9);
  store().SetCurrent('R', 9);
  for (int failing : {'Q', 'R'}) {
    store().FailRequest(0xC3, static_cast<uint16_t>(failing));
    enable = polarity = -1;
    ASSERT_EQ(T61R205_GetStrobeCtrl(0, &enable, &polarity), 0);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(polarity, 1);
  }
  // With no failure armed the store answers again, giving the 9s.
  ASSERT_EQ(T61R205_GetStrobeCtrl(0, &enable, &polarity), 0);
  EXPECT_EQ(enable, 9);
  EXPECT_EQ(polarity, 9);
}

// ---- HDR -------------------------------------------------------------------------

TEST_F(SensorSettingsTest, HdrOffWritesOnlyTheSwitchThenTheStoreBlock) {
  // With enable 0 only 0x0F is written, 0x11 where HDR on writes 0x51; the other registers keep
  // their power-on values, and the whole record still goes to the store as pieces 91 to 94.
  const ExposureHdr off = {0, 1, 1, 0x1234, 0x5678, 3, 4, 1, 5, 6, 7, 8};
  ASSERT_EQ(T61R205_SetExposureHDR(0, &off), 0);
  EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x0F, 0x11), StoreWrite(91, 0, {0x00, 0x01, 0x01, 0x34}),
                             StoreWrite(92, 0, {0x12, 0x78, 0x56, 0x03}), StoreWrite(93, 0, {0x04, 0x01, 0x05, 0x06}),
                             StoreWrite(94, 0, {0x07, 0x08})}));
  EXPECT_FALSE(sensor().hdr());
  EXPECT_EQ(sensor().reg[0x08], 443) << "power-on value kept";
}

// With HDR on the setter writes 0x0F, 0x08, 0x09, then 0x0A packed from flag8 bit 0 at 0x100,
// flag9 bit 0 at 0x200, nibble4 at 0x10 and nibble0 at 0x01, e.g. 0x100 + 0x20 + 0xF = 0x012F;
// knees go to 0x31..0x34 as given when kneeSet is 1, otherwise 29, 24, 21, 4.
TEST_F(SensorSettingsTest, HdrOnWritesEveryRegisterInOrder) {
  const struct {
    ExposureHdr hdr;
    int fields;
    int knees[4];
  } cases[] = {
      {{1, 1, 0, 100, 200, 0x1F, 0x12, 1, 40, 30, 20, 10}, 0x012F, {40, 30, 20, 10}},
      {{2, 0xFE, 3, 100, 200, 5, 6, 0, 40, 30, 20, 10}, 0x0265, {29, 24, 21, 4}},
  };
  for (const auto& c : cases) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetExposureHDR(0, &c.hdr), 0);
    Traffic sensorWrites = {SensorWrite(0x0F, 0x51), SensorWrite(0x08, 100), SensorWrite(0x09, 200),
                            SensorWrite(0x0A, c.fields)};
    for (int i = 0; i < 4; ++i) sensorWrites.push_back(SensorWrite(0x31 + i, c.knees[i]));
    Traffic traffic = Sent();
    // Only the leading sensor writes are compared; the store block that follows is checked in the
    // store tests.
    traffic.resize(sensorWrites.size());
    EXPECT_EQ(traffic, sensorWrites);
    EXPECT_TRUE(sensor().hdr());

    // Read back from the sensor: kneeSet is not a register and reads 0.
    ExposureHdr back;
    // The 0xAA fill shows the sensor read sets every field, kneeSet included as 0.
    std::memset(&back, 0xAA, sizeof back);
    ASSERT_EQ(T61R205_GetExposureHDR(0, &back), 0);
    const ExposureHdr expected = {1,
                                  static_cast<unsigned short>(c.hdr.flag8 & 1),
                                  static_cast<unsigned short>(c.hdr.flag9 & 1),
                                  100,
                                  200,
                                  static_cast<unsigned short>(c.hdr.nibble0 & 0xF),
                                  static_cast<unsigned short>(c.hdr.nibble4 & 0xF),
                                  0,
                                  static_cast<unsigned short>(c.knees[0]),
                                  static_cast<unsigned short>(c.knees[1]),
                                  static_cast<unsigned short>(c.knees[2]),
                                  static_cast<unsigned short>(c.knees[3])};
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
  }
}

// ---- Frame rate --------------------------------------------------------------

TEST_F(SensorSettingsTest, FrameRateWritesOnlyTheCurrentSizeMode) {
  // Registers 0x05 and 0x06 are written only when the stored width 'W' matches the size mode, 640
  // for mode 0 and 752 for mode 1, and mode 0 still writes them when the 'W' read fails; the rate
  // is stored under 'S' or 'T' either way, and other size modes return 1 after the 'W' read alone.
  const struct {
    int width;  // the store's 'W'; -1: the read fails
    int sizeMode, rate;
    int result;
    int reg05, reg06;  // -1: not written
    Traffic stored;
  } cases[] = {
      {640, 0, 2, 0, 478, 395, {StoreRead('W'), StoreWrite('S', 2)}},
      {640, 0, 0, 0, 320, 41, {StoreRead('W'), StoreWrite('S', 0)}},
      {640, 0, -1, 0, 478, 1310, {StoreRead('W'), StoreWrite('S', 0xFFFF)}},
      {640, 1, 2, 0, -1, -1, {StoreRead('W'), StoreWrite('T', 2)}},
      {752, 1, 1, 0, 605, 41, {StoreRead('W'), StoreWrite('T', 1)}},
      {752, 1, 9, 0, 1023, 962, {StoreRead('W'), StoreWrite('T', 9)}},
      {752, 0, 3, 0, -1, -1, {StoreRead('W'), StoreWrite('S', 3)}},
      {-1, 0, 3, 0, 478, 593, {StoreRead('W'), StoreWrite('S', 3)}},
      {640, 2, 3, 1, -1, -1, {StoreRead('W')}},
      {640, -1, 3, 1, -1, -1, {StoreRead('W')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.sizeMode << " " << c.rate);
    // 7 in both registers marks the cases that leave them unwritten.
    sensor().reg[0x05] = sensor().reg[0x06] = 7;
    if (c.width < 0) {
      store().FailRequest(0xC3, 'W');
    } else {
      store().SetCurrent('W', static_cast<uint32_t>(c.width));
    }
    driver.ClearLog();
    EXPECT_EQ(T61R205_SetFrameRateCtrl(0, c.sizeMode, c.rate), c.result);
    EXPECT_EQ(sensor().reg[0x05], c.reg05 < 0 ? 7 : c.reg05);
    EXPECT_EQ(sensor().reg[0x06], c.reg06 < 0 ? 7 : c.reg06);
    EXPECT_EQ(StoreTraffic(), c.stored);
  }
}

// Gets read 'S' for mode 0 and 'T' for mode 1 even with the read-test flag on; the sensor is never
// asked.
TEST_F(SensorSettingsTest, FrameRateReadsTheStoreOnly) {
  ASSERT_EQ(T61R205_SetFrameRateCtrl(0, 0, 2), 0);
  ASSERT_EQ(T61R205_SetFrameRateCtrl(0, 1, 4), 0);
  T61R205_SetCamReadTest(0, 1);
  int rate = -1;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetFrameRateCtrl(0, 0, &rate), 0);
  EXPECT_EQ(rate, 2);
  ASSERT_EQ(T61R205_GetFrameRateCtrl(0, 1, &rate), 0);
  EXPECT_EQ(rate, 4);
  EXPECT_EQ(Sent(), (Traffic{StoreRead('S'), StoreRead('T')}));

  rate = -1;
  driver.ClearLog();
  // An unknown size mode returns 0 with the output untouched and no traffic, even for a null
  // output; a failed store read for a known mode returns 20.
  EXPECT_EQ(T61R205_GetFrameRateCtrl(0, 5, &rate), 0);
  EXPECT_EQ(rate, -1);
  EXPECT_EQ(T61R205_GetFrameRateCtrl(0, -1, nullptr), 0);
  EXPECT_TRUE(driver.calls().empty());
  store().FailRequest(0xC3, 'T');
  EXPECT_EQ(T61R205_GetFrameRateCtrl(0, 1, &rate), 20);
  EXPECT_EQ(rate, -1);
}

// ---- Master, offsets and window: no initialised board needed -------------------

TEST_F(SensorSettingsTest, MasterAndTriggerBitsAreWrittenWhole) {
  driver.Plug(1);  // not initialised
  // Register 0x07 is written without a read: across these cases 0x200 and 0x080 are set, 0x100 is
  // set unless trigger is on, and master, trigger, flag5 and flag6 add 0x08, 0x10, 0x20 and 0x40,
  // e.g. {1, 0, 0, 1} gives 0x200 + 0x80 + 0x08 + 0x10 = 0x298.
  const struct {
    int master, flag5, flag6, trigger;
    int reg;
  } cases[] = {
      {1, 0, 0, 1, 0x298},
      {0, 0, 0, 0, 0x380},
      {1, 1, 1, 0, 0x3E8},
      {-1, 2, 0, 7, 0x2B8},
  };
  for (const auto& c : cases) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetMaster(1, c.master, c.flag5, c.flag6, c.trigger), 0);
    EXPECT_EQ(Sent(), (Traffic{SensorWrite(0x07, c.reg)}));
    int out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(T61R205_GetMaster(1, out, out + 1, out + 2, out + 3), 0);
    // Any non-zero argument reads back as 1, so -1, 2 and 7 all give 1.
    EXPECT_EQ(out[0], c.master != 0);
    EXPECT_EQ(out[1], c.flag5 != 0);
    EXPECT_EQ(out[2], c.flag6 != 0);
    EXPECT_EQ(out[3], c.trigger != 0);
    EXPECT_EQ(sensor(1).master(), c.master != 0);
    EXPECT_EQ(sensor(1).triggered(), c.trigger != 0);
  }
  // A failed read of 0x07 returns 71 and writes none of the four outputs.
  bus(1).FailRegister(0x07, sim::RegisterAccess::kRead);
  int out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(T61R205_GetMaster(1, out, out + 1, out + 2, out + 3), 71);
  EXPECT_EQ(out[0], -1);
}

// Offsets go to sensor registers 0x01 and 0x02 and to store ids 0x60 and 'a' (-3 as 0xFFFD) at
// version 0x100 too; the getter reads both store ids first, then reports the sensor's values.
TEST_F(SensorSettingsTest, OffsetsAreStoredWhateverTheVersionAndReportedFromTheSensor) {
  for (uint16_t version : {0x0200, 0x0100}) {
    SCOPED_TRACE(version);
    StoreVersion(version);
    ASSERT_EQ(T61R205_SetOffset(0, 5, -3), 0);
    EXPECT_EQ(Sent(),
              (Traffic{SensorWrite(0x01, 5), SensorWrite(0x02, 0xFFFD), StoreWrite(0x60, 5), StoreWrite('a', 0xFFFD)}));
  }
  // The sensor's values are reported once both stored ones read.
  sensor().reg[0x01] = 11;
  sensor().reg[0x02] = 22;
  int offset1 = -1, offset2 = -1;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetOffset(0, &offset1, &offset2), 0);
  EXPECT_EQ(offset1, 11);
  EXPECT_EQ(offset2, 22);
  EXPECT_EQ(Sent(), (Traffic{StoreRead(0x60), StoreRead('a'), SensorRead(0x01), SensorRead(0x02)}));

  // A null output is skipped.
  driver.ClearLog();
  // With the first output null, register 0x01 is not read.
  offset2 = -1;
  ASSERT_EQ(T61R205_GetOffset(0, nullptr, &offset2), 0);
  EXPECT_EQ(offset2, 22);
  EXPECT_EQ(Sent(), (Traffic{StoreRead(0x60), StoreRead('a'), SensorRead(0x02)}));

  // A failed store read is the result, and the sensor is not read.
  store().FailRequest(0xC3, 'a');
  // A failed store read of 'a' returns 20 before any sensor read and leaves the outputs as they
  // were.
  driver.ClearLog();
  offset1 = -1;
  EXPECT_EQ(T61R205_GetOffset(0, &offset1, &offset2), 20);
  EXPECT_EQ(offset1, -1);
  EXPECT_EQ(Sent(), (Traffic{StoreRead(0x60), StoreRead('a')}));
}

// The setter writes height 480 to 0x03 and width 640 to 0x04, then reads 0x0D: size mode 1 ORs in
// 0x05 keeping the rest (0x0332 gives 0x0337), any other mode clears the low four bits (0x033F
// gives 0x0330, mode 7 included).
TEST_F(SensorSettingsTest, CameraSizeSetsTheWindowAndTheSizeModeBits) {
  const struct {
    int sizeMode;
    uint16_t before, after;
  } cases[] = {
      {1, 0x0300, 0x0305}, {0, 0x0300, 0x0300}, {0, 0x033F, 0x0330}, {1, 0x0332, 0x0337}, {7, 0x0305, 0x0300},
  };
  for (const auto& c : cases) {
    sensor().reg[0x03] = sensor().reg[0x04] = 0;
    sensor().reg[0x0D] = c.before;
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetCameraSize(0, c.sizeMode), 0);
    EXPECT_EQ(Sent(),
              (Traffic{SensorWrite(0x03, 480), SensorWrite(0x04, 640), SensorRead(0x0D), SensorWrite(0x0D, c.after)}));
    // Only size mode 1 leaves the sensor binned.
    EXPECT_EQ(sensor().binned(), c.sizeMode == 1);
  }
}

// ---- A failing step ends a setting; the steps before stay applied ----------------

TEST_F(SensorSettingsTest, FailingStepEndsTheSettingWithItsCode) {
  // Enable 1 with kneeSet 0: the HDR cases write 0x0A = 0x21 from nibble0 1 and nibble4 2, and the
  // knees 29, 24, 21, 4.
  const ExposureHdr hdr = {1, 0, 0, 100, 200, 1, 2, 0, 0, 0, 0, 0};
  // Store write failures return 20, sensor write failures 70 and sensor read failures 71; each
  // traffic list ends at the failing step, so a later store write such as '*' after 'V' never
  // happens.
  const struct {
    const char* name;
    std::function<void(sim::Camera&)> fault;
    std::function<int()> call;
    int result;
    Traffic traffic;
  } cases[] = {
      {"flip stored",
       [](sim::Camera& c) { c.store.FailRequest(0xC2, '0'); },
       [] { return T61R205_SetFlip(0, 1); },
       20,
       {SensorRead(0x0D), SensorWrite(0x0D, 0x0310), StoreWrite('0', 1)}},
      {"range index stored",
       [](sim::Camera& c) { c.store.FailRequest(0xC2, 'V'); },
       [] { return T61R205_SetExposureEx(0, 30, 0, 1); },
       20,
       {SensorRead(0x04), SensorWrite(0x0B, 80), StoreWrite('U', 0), StoreWrite('V', 1)}},
      {"strobe enable stored",
       [](sim::Camera& c) { c.store.FailRequest(0xC2, 'Q'); },
       [] { return T61R205_SetStrobeCtrl(0, 1, 1); },
       20,
       {SensorWrite(0x1B, 2), StoreWrite('Q', 1)}},
      {"HDR register 0x09",
       [](sim::Camera& c) { c.commands.i2c.FailRegister(0x09, sim::RegisterAccess::kWrite); },
       [&] { return T61R205_SetExposureHDR(0, &hdr); },
       70,
       {SensorWrite(0x0F, 0x51), SensorWrite(0x08, 100), SensorWrite(0x09, 200)}},
      {"HDR block piece 93",
       [](sim::Camera& c) { c.store.FailRequest(0xC2, 93); },
       [&] { return T61R205_SetExposureHDR(0, &hdr); },
       20,
       {SensorWrite(0x0F, 0x51), SensorWrite(0x08, 100), SensorWrite(0x09, 200), SensorWrite(0x0A, 0x21),
        SensorWrite(0x31, 29), SensorWrite(0x32, 24), SensorWrite(0x33, 21), SensorWrite(0x34, 4),
        StoreWrite(91, 0, {1, 0, 0, 100}), StoreWrite(92, 0, {0, 200, 0, 1}), StoreWrite(93, 0, {2, 0, 0, 0})}},
      {"gain window height",
       [](sim::Camera& c) { c.commands.i2c.FailRegister(0xA0, sim::RegisterAccess::kWrite); },
       [] { return T61R205_SetDigitalGain(0, 3); },
       70,
       {SensorWrite(0x9A, 752), SensorWrite(0xA0, 480)}},
      {"offset 2",
       [](sim::Camera& c) { c.commands.i2c.FailRegister(0x02, sim::RegisterAccess::kWrite); },
       [] { return T61R205_SetOffset(0, 1, 2); },
       70,
       {SensorWrite(0x01, 1), SensorWrite(0x02, 2)}},
      {"offset 1 stored",
       [](sim::Camera& c) { c.store.FailRequest(0xC2, 0x60); },
       [] { return T61R205_SetOffset(0, 1, 2); },
       20,
       {SensorWrite(0x01, 1), SensorWrite(0x02, 2), StoreWrite(0x60, 1)}},
      {"read mode",
       [](sim::Camera& c) { c.commands.i2c.FailRegister(0x0D, sim::RegisterAccess::kRead); },
       [] { return T61R205_SetCameraSize(0, 1); },
       71,
       {SensorWrite(0x03, 480), SensorWrite(0x04, 640), SensorRead(0x0D)}},
      {"frame rate register 0x06",
       [](sim::Camera& c) { c.commands.i2c.FailRegister(0x06, sim::RegisterAccess::kWrite); },
       [] { return T61R205_SetFrameRateCtrl(0, 0, 1); },
       70,
       {StoreRead('W'), SensorWrite(0x05, 512), SensorWrite(0x06, 41)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Power-on registers and a fresh Init for each case, so the gain window is written afresh and
    // an earlier case's writes do not carry over.
    sensor().PowerOn();
    ASSERT_EQ(T61R205_Init(0), 0);  // the gain window is written again
    RowLength(640, 478);
    // The fault is armed only after Init and RowLength, so their own traffic is neither affected
    // nor logged.
    c.fault(driver.camera(0));
    driver.ClearLog();
    // The failing step's code is returned and the steps before it stay on the sensor: the last
    // case leaves 0x05 at 512 although the 0x06 write failed.
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(Sent(), c.traffic);
  }
  // The registers written before the failure hold their new values.
  EXPECT_EQ(sensor().reg[0x05], 512);
}

}  // namespace
