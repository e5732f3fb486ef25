// Board controls over the camera board's I/O registers: the commands each
// sends, the register values they leave, the pauses between the steps, the
// control-only forms and where a failing step stops them.
#include <string>

#include "BoardFixture.h"

namespace {

using BoardControls = BoardTest;

// Builds the control request that carries one register write: request 0xC7 with data 1, the
// address low byte then high byte, and the value cut to its low byte, so address 9 and value 4
// give {1, 9, 0, 4}.
Request RegRequestWrite(int address, int value) {
  return {0,
          0xC7,
          0,
          0,
          {1, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(value)}};
}

// ---- Sensor clock ---------------------------------------------------------------

struct ClockCase {
  const char* name;
  int clock;
  std::vector<Bytes> commands;
  uint8_t reg14;
  int reported;
};

class SensorClock : public BoardTest, public testing::WithParamInterface<ClockCase> {};

TEST_P(SensorClock, ProgramsRegister14AndReportsSixBits) {
  const ClockCase& c = GetParam();
  // Seeded with bit 7 and all six low bits set, so each expectation shows which bits the set
  // clears, replaces or restores.
  reg(14) = 0xBF;
  ASSERT_EQ(T61R205_SetSensorClock(0, c.clock), 0);
  EXPECT_EQ(Commands(), c.commands);
  EXPECT_EQ(reg(14), c.reg14);
  // The two pauses of a programmed clock come before and after its value.
  for (double pause : PausesBetweenCommands()) EXPECT_GE(pause, 100 * kPauseShare);
  int clock = 0;
  ASSERT_EQ(T61R205_GetSensorClock(0, &clock), 0);
  EXPECT_EQ(clock, c.reported);
}

// A clock other than 52 is written between clearing and setting bit 7, and the report is the six
// low bits only while bit 7 is set: 100 is 0x64, giving 0xE4 and a report of 0x24, 36; 0x134
// writes only 0x34 and reports 52; 52 only clears bit 7, leaving 0x3F, yet reports 52.
const ClockCase kClocks[] = {
    {"Default52", 52, {RegMask(14, 0x80, 0)}, 0x3F, 52},
    {"Clock40", 40, {RegMask(14, 0x80, 0), RegWrite(14, 40), RegMask(14, 0, 0x80)}, 0xA8, 40},
    {"Clock100", 100, {RegMask(14, 0x80, 0), RegWrite(14, 100), RegMask(14, 0, 0x80)}, 0xE4, 36},
    {"LowByteOnly", 0x134, {RegMask(14, 0x80, 0), RegWrite(14, 0x34), RegMask(14, 0, 0x80)}, 0xB4, 52},
};

INSTANTIATE_TEST_SUITE_P(Cases, SensorClock, testing::ValuesIn(kClocks),
                         [](const testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

TEST_F(BoardControls, SensorClockGoesByRequestInControlOnlyMode) {
  ControlOnlyBoard();
  // Control-only mode sends one 0xCA request holding half the clock: 52 sends 26 and 101 sends 50,
  // while 0x1FF sends 0x7F.
  const struct {
    int clock;
    uint8_t half;
    int reported;
  } cases[] = {{52, 26, 52}, {40, 20, 40}, {101, 50, 36}, {0x1FF, 0x7F, 62}};
  for (const auto& c : cases) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetSensorClock(0, c.clock), 0);
    EXPECT_EQ(Requests(), (std::vector<Request>{{0, 0xCA, 0, 1, {1, c.half}}})) << c.clock;
    EXPECT_TRUE(Commands().empty());
    int clock = 0;
    ASSERT_EQ(T61R205_GetSensorClock(0, &clock), 0);
    EXPECT_EQ(clock, c.reported) << c.clock;
    // The read goes by request too: the last one logged reads register 14 with request 0xC7.
    EXPECT_EQ(Requests().back(), (Request{1, 0xC7, 14, 2, Bytes(1, 0)}));
  }
}

TEST_F(BoardControls, SensorClockStopsAtItsFirstFailure) {
  reg(14) = 0x9A;
  // The first step already fails: its 26 comes back and nothing further is sent, so register 14
  // keeps 0x9A.
  camera().FailWrite(0x10);
  EXPECT_EQ(T61R205_SetSensorClock(0, 40), 26);
  EXPECT_EQ(Commands().size(), 1u);
  EXPECT_EQ(reg(14), 0x9A);

  // The value cannot be written: the default clock stays in use.
  driver.ClearLog();
  // The first step has cleared bit 7, which is why the register ends at 0x1A rather than 0x9A.
  camera().FailWrite(0x04);
  EXPECT_EQ(T61R205_SetSensorClock(0, 40), 26);
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(reg(14), 0x1A);

  // The last step fails: the value is there, not yet in use.
  camera().FailWrite(0x10, ERROR_GEN_FAILURE, 1, 1);
  EXPECT_EQ(T61R205_SetSensorClock(0, 40), 26);
  EXPECT_EQ(reg(14), 40);
  EXPECT_EQ(device().sensorClock(), 52);

  // Starts at -1 so the check shows that a failed read, answered with 23, writes nothing to the
  // output.
  int clock = -1;
  camera().FailRead(0x05);
  EXPECT_EQ(T61R205_GetSensorClock(0, &clock), 23);
  EXPECT_EQ(clock, -1);
}

// ---- Regulators ------------------------------------------------------------------

struct RegulatorCase {
  const char* name;
  int select1, level1, select2, level2;
  std::vector<Bytes> commands;  // after the first masked write
  int reported[4];
};

class Regulator : public BoardTest, public testing::WithParamInterface<RegulatorCase> {};

TEST_P(Regulator, SwitchesOffWaitsAndEnablesWhatIsSelected) {
  const RegulatorCase& c = GetParam();
  // Both outputs start enabled with one bit in each selection register, so the first command is
  // always the mask that switches both off.
  reg(8) = 0x03;
  reg(9) = 0x55;
  reg(10) = 0x04;
  reg(11) = 0x55;
  reg(12) = 0x20;
  ASSERT_EQ(T61R205_SetRegulator(0, c.select1, c.level1, c.select2, c.level2), 0);
  std::vector<Bytes> expected = {RegMask(8, 0x03, 0)};
  expected.insert(expected.end(), c.commands.begin(), c.commands.end());
  EXPECT_EQ(Commands(), expected);
  const std::vector<double> pauses = PausesBetweenCommands();
  if (!pauses.empty()) {
    EXPECT_GE(pauses[0], 100 * kPauseShare) << "both outputs off before the selection";
  }

  int reported[4] = {-1, -1, -1, -1};
  ASSERT_EQ(T61R205_GetRegulator(0, &reported[0], &reported[1], &reported[2], &reported[3]), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reported[i], c.reported[i]) << i;
}

// Selections and levels are written one-hot, as 1 shifted by the value: select 2 and level 4 give
// 4 and 16, and select 7 gives 0x80. Levels 9 and -5 are both written as 8 and read back as 3. A
// negative select, or 8 for output 1 and 7 for output 2, skips that output and its enable bit, and
// its registers keep their seeded values.
const RegulatorCase kRegulators[] = {
    {"BothOutputs",
     2,
     4,
     3,
     0,
     {RegWrite(9, 4), RegWrite(10, 16), RegWrite(11, 8), RegWrite(12, 1), RegMask(8, 0, 0x03)},
     {2, 4, 3, 0}},
    {"NoSelection", 8, 1, 7, 2, {}, {8, 2, 7, 5}},
    {"Output1WithOddLevel", 0, 9, -1, 6, {RegWrite(9, 1), RegWrite(10, 8), RegMask(8, 0, 0x01)}, {0, 3, 7, 5}},
    {"Output2Only", -1, 0, 0, -5, {RegWrite(11, 1), RegWrite(12, 8), RegMask(8, 0, 0x02)}, {8, 2, 0, 3}},
    {"Largest",
     7,
     6,
     6,
     6,
     {RegWrite(9, 0x80), RegWrite(10, 0x40), RegWrite(11, 0x40), RegWrite(12, 0x40), RegMask(8, 0, 0x03)},
     {7, 6, 6, 6}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Regulator, testing::ValuesIn(kRegulators),
                         [](const testing::TestParamInfo<RegulatorCase>& info) { return info.param.name; });

TEST_F(BoardControls, RegulatorSelectionsGoByRequestInControlOnlyMode) {
  ControlOnlyBoard();
  ASSERT_EQ(T61R205_SetRegulator(0, 2, 4, 3, 0), 0);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{RegMask(8, 0x03, 0), RegMask(8, 0, 0x03)}));
  EXPECT_EQ(Requests(), (std::vector<Request>{RegRequestWrite(9, 4), RegRequestWrite(10, 16), RegRequestWrite(11, 8),
                                              RegRequestWrite(12, 1)}));
}

TEST_F(BoardControls, RegulatorReadsDecodeOneHotValues) {
  // Levels are always read, but a selection register only when its output's enable bit in register
  // 8 is set; an output that is off reports 8 for output 1 and 7 for output 2, and a level
  // register with no bit or two bits set (0x03) reports 3.
  const struct {
    uint8_t regs[5];  // registers 8 to 12
    int reported[4];
    std::vector<int> read;
  } cases[] = {
      {{0x03, 0x20, 0x08, 0x80, 0x03}, {5, 3, 7, 3}, {8, 9, 10, 11, 12}},
      {{0x00, 0x01, 0x40, 0x01, 0x10}, {8, 6, 7, 4}, {8, 10, 12}},
      {{0x01, 0x00, 0x02, 0x01, 0x01}, {8, 1, 7, 0}, {8, 9, 10, 12}},
      {{0x02, 0x01, 0x00, 0x40, 0x04}, {8, 3, 6, 2}, {8, 10, 11, 12}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 5; ++i) reg(8 + i) = c.regs[i];
    driver.ClearLog();
    int reported[4] = {-1, -1, -1, -1};
    ASSERT_EQ(T61R205_GetRegulator(0, &reported[0], &reported[1], &reported[2], &reported[3]), 0);
    std::vector<Bytes> reads;
    for (int address : c.read) reads.push_back(RegRead(address));
    EXPECT_EQ(Commands(), reads);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reported[i], c.reported[i]) << int(c.regs[0]) << " output " << i;
  }
}

TEST_F(BoardControls, RegulatorFailuresKeepWhatWasDone) {
  reg(8) = 0x03;
  // The first write after the switch-off fails, so the call returns 26 having sent just those two
  // commands.
  camera().FailWrite(0x04);
  EXPECT_EQ(T61R205_SetRegulator(0, 1, 1, 1, 1), 26);
  EXPECT_EQ(reg(8), 0) << "both outputs stay off";
  EXPECT_EQ(Commands().size(), 2u);

  // A failed read ends the call: the outputs written before it keep their
  // values, the one it was to decide and all later ones stay untouched.
  const struct {
    const char* failing;
    uint8_t regs[5];  // registers 8 to 12
    int readsBefore;  // register reads that succeed before the failing one
    int reported[4];  // -1: untouched
  } cases[] = {
      {"register 9", {0x01, 0x08, 0x02, 0x04, 0x01}, 1, {-1, -1, -1, -1}},
      {"register 10", {0x01, 0x08, 0x02, 0x04, 0x01}, 2, {3, -1, -1, -1}},
      {"register 11", {0x03, 0x04, 0x02, 0x20, 0x01}, 3, {2, 1, -1, -1}},
      {"register 11, output 1 off", {0x02, 0x04, 0x40, 0x20, 0x01}, 2, {8, 6, -1, -1}},
      {"register 12", {0x03, 0x04, 0x02, 0x20, 0x01}, 4, {2, 1, 5, -1}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 5; ++i) reg(8 + i) = c.regs[i];
    // Drops the previous case's read fault and the write fault above before arming a read that
    // fails after readsBefore successes.
    camera().ClearFaults();
    camera().FailRead(0x05, ERROR_GEN_FAILURE, 1, c.readsBefore);
    int reported[4] = {-1, -1, -1, -1};
    EXPECT_EQ(T61R205_GetRegulator(0, &reported[0], &reported[1], &reported[2], &reported[3]), 23) << c.failing;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reported[i], c.reported[i]) << c.failing << ", output " << i;
  }
}

// ---- Image reset -----------------------------------------------------------------

TEST_F(BoardControls, ImageResetPulsesTheLineFor10Ms) {
  // Any nonzero activeLow, -7 included, pulses by clearing bit 0x10 and setting it again, while
  // zero sets then clears it; register 34 is seeded at the resting level with 0x05 in its other
  // bits.
  const struct {
    int activeLow;
    std::vector<Bytes> commands;
  } cases[] = {
      {1, {RegMask(34, 0x10, 0), RegMask(34, 0, 0x10)}},
      {-7, {RegMask(34, 0x10, 0), RegMask(34, 0, 0x10)}},
      {0, {RegMask(34, 0, 0x10), RegMask(34, 0x10, 0)}},
  };
  for (const auto& c : cases) {
    reg(34) = 0x05 | (c.activeLow != 0 ? 0x10 : 0);
    driver.ClearLog();
    ASSERT_EQ(T61R205_ImageReset(0, c.activeLow), 0);
    EXPECT_EQ(Commands(), c.commands) << c.activeLow;
    // The first pause, between the two edges, is at least 10 ms scaled by kPauseShare.
    EXPECT_GE(PausesBetweenCommands().at(0), 10 * kPauseShare);
    EXPECT_EQ(reg(34), 0x05 | (c.activeLow != 0 ? 0x10 : 0)) << "back at rest, sync bits kept";
  }
  // Masked writes are bulk commands in control-only mode as well.
  ControlOnlyBoard();
  ASSERT_EQ(T61R205_ImageReset(0, 1), 0);
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(BoardControls, ImageResetGivesTheResultOfEachWrite) {
  camera().FailWrite(0x10);
  EXPECT_EQ(T61R205_ImageReset(0, 1), 26);
  EXPECT_EQ(Commands().size(), 1u) << "no pulse without its start";
  driver.ClearLog();
  // Here the first write goes through and the second fails, so the pulse starts and the call still
  // returns 26.
  camera().FailWrite(0x10, ERROR_GEN_FAILURE, 1, 1);
  EXPECT_EQ(T61R205_ImageReset(0, 1), 26);
  EXPECT_EQ(Commands().size(), 2u);
}

// ---- Capture mode -----------------------------------------------------------------

struct CaptureCase {
  const char* name;
  CaptureMode mode;
  uint8_t reg35;
  Bytes values;  // registers 36 to 43
};

class CaptureModeWrite : public BoardTest, public testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureModeWrite, WritesRegister35AndTheValueRegisters) {
  const CaptureCase& c = GetParam();
  // Every register the call may touch starts at 0xEE, so one left unwritten would show.
  for (int address = 35; address <= 43; ++address) reg(address) = 0xEE;
  ASSERT_EQ(T61R205_SetCaptureMode(0, &c.mode), 0);
  // The value registers go in one command: these two leading bytes, then for each of registers 36
  // to 43 what a single RegWrite of it carries after its own first two bytes.
  Bytes many = {0x04, 0x08};
  for (int i = 0; i < 8; ++i) {
    const Bytes one = RegWrite(36 + i, c.values[i]);
    many.insert(many.end(), one.begin() + 2, one.end());
  }
  EXPECT_EQ(Commands(), (std::vector<Bytes>{RegWrite(35, c.reg35), many}));
  EXPECT_EQ(reg(35), c.reg35);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(36 + i), c.values[i]) << "register " << 36 + i;
  // All nine words are kept on the board as passed, whatever reached the registers.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g_board[0].captureMode[i], c.mode.word[i]);
}

// Each value word goes low byte first and is cut to 16 bits, so 0x12345 gives 0x45, 0x23 and -2
// gives 0xFE, 0xFF; words 5 to 8 land in the order 5, 7, 6, 8, and the value registers all get 0
// unless word 4 is nonzero.
const CaptureCase kCaptureModes[] = {
    {"ContinuousWithValues", {{1, 0, 0, 0, 1, 0x1234}}, 0x12, {0x34, 0x12, 0, 0, 0, 0, 0, 0}},
    {"AllZero", {}, 0x21, Bytes(8, 0)},
    {"Words1And2", {{0, 1, 1}}, 0x44, Bytes(8, 0)},
    {"Word0BeforeWord1", {{1, 1, 1}}, 0x14, Bytes(8, 0)},
    {"ValuesInRegisterOrder",
     {{0, 0, 0, 0, 1, 0xA1B1, 0xA2B2, 0xA3B3, 0xA4B4}},
     0x22,
     {0xB1, 0xA1, 0xB3, 0xA3, 0xB2, 0xA2, 0xB4, 0xA4}},
    {"ValuesOnlyWithWord4", {{0, 0, 1, 9, 0, 0x1234, 1, 2, 3}}, 0x24, Bytes(8, 0)},
    {"ValuesCutTo16Bits", {{0, 0, 0, 0, -1, 0x12345, -2, 0, 0}}, 0x22, {0x45, 0x23, 0, 0, 0xFE, 0xFF, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CaptureModeWrite, testing::ValuesIn(kCaptureModes),
                         [](const testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

TEST_F(BoardControls, CaptureModeIsKeptWithoutWritesInControlOnlyMode) {
  ControlOnlyBoard();
  const CaptureMode mode = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  // In control-only mode the words are stored but nothing is written, by command or by request.
  ASSERT_EQ(T61R205_SetCaptureMode(0, &mode), 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(Requests().empty());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g_board[0].captureMode[i], i + 1);
}

TEST_F(BoardControls, CaptureModeIsKeptWhenItsWriteFails) {
  camera().FailWrite(0x04);
  const CaptureMode mode = {{1}};
  // The first write, to register 35, fails: the value registers are never written, yet the words
  // are already stored.
  EXPECT_EQ(T61R205_SetCaptureMode(0, &mode), 26);
  EXPECT_EQ(Commands().size(), 1u);
  EXPECT_EQ(g_board[0].captureMode[0], 1);
}

// ---- Trigger sensor mode ---------------------------------------------------------

TEST_F(BoardControls, TriggerSensorModeSwapsTheTriggerBitsAndIsStored) {
  // Sensor register 7 gets bit 0x0010 set and bit 0x0100 cleared for any nonzero trigger, and the
  // reverse for zero, other bits kept; the trigger then goes to store entry 'p' cut to 16 bits, so
  // -1 is stored as 0xFFFF.
  const struct {
    int trigger;
    uint16_t before;
    uint16_t after;
  } cases[] = {{1, 0x0388, 0x0298}, {0, 0x0298, 0x0388}, {0, 0x0398, 0x0388}, {-1, 0x0000, 0x0010}};
  for (const auto& c : cases) {
    sensor().reg[0x07] = c.before;
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetTrigSensorMode(0, c.trigger), 0);
    EXPECT_EQ(Sent(), (Traffic{SensorRead(0x07), SensorWrite(0x07, c.after),
                               StoreWrite('p', static_cast<uint16_t>(c.trigger))}));
    EXPECT_EQ(g_board[0].triggerSensorMode, c.trigger);
  }
}

TEST_F(BoardControls, TriggerSensorModeNeedsNoInitialisedBoard) {
  driver.Plug(1);
  // Board 1 is only plugged in, never initialised, yet the sensor, the store and the board record
  // all take the mode.
  ASSERT_EQ(T61R205_SetTrigSensorMode(1, 5), 0);
  EXPECT_TRUE(sensor(1).triggered());
  EXPECT_EQ(store(1).current('p'), 5u);
  EXPECT_EQ(g_board[1].triggerSensorMode, 5);
}

TEST_F(BoardControls, TriggerSensorModeIsKeptWhenTheSensorFails) {
  bus().FailRegister(0x07, sim::RegisterAccess::kRead);
  // The failed sensor read returns 71 and nothing further is sent, but the board record already
  // holds the new mode.
  EXPECT_EQ(T61R205_SetTrigSensorMode(0, 1), 71);
  EXPECT_EQ(g_board[0].triggerSensorMode, 1);
  EXPECT_EQ(Sent(), (Traffic{SensorRead(0x07)}));

  // With the store version set to 0x100 the call succeeds and writes nothing to the store, though
  // the board record still changes.
  StoreVersion(0x100);
  ASSERT_EQ(T61R205_SetTrigSensorMode(0, 0), 0);
  EXPECT_TRUE(StoreTraffic().empty());
  EXPECT_EQ(g_board[0].triggerSensorMode, 0);
}

// ---- Transfer bit width and sync polarity -----------------------------------------

TEST_F(BoardControls, TransferBitWidthCodes) {
  // A nonzero wide writes 0x02 whatever the width; with wide 0 the width decides, and 0 and 0x100
  // give the same 0x01.
  const struct {
    int wide;
    int width;
    uint8_t value;
  } cases[] = {{0, 10, 0x28}, {0, 0, 0x01},     {1, 0, 0x02},    {1, 10, 0x02},
               {0, 8, 0x08},  {0, 0x107, 0x78}, {0, 0x100, 0x01}};
  for (const auto& c : cases) {
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetXferBitWidth(0, c.wide, c.width), 0);
    EXPECT_EQ(Commands(), std::vector<Bytes>{RegWrite(33, c.value)}) << c.wide << "," << c.width;
  }
}

TEST_F(BoardControls, SyncPolaritiesInvertIntoRegister34) {
  // Each polarity lands inverted, nonzero clearing its bit and zero setting it: the second
  // argument owns bit 0x01, with 5 counting as nonzero, and pola1 and pola2 always match here,
  // covering bits 0x02 and 0x04 together, while the seeded bit 0x10 is left alone.
  const struct {
    int pola1, pola0, pola2;
    uint8_t clearBits, setBits;
  } cases[] = {{1, 0, 1, 0x06, 0x01}, {0, 0, 0, 0x00, 0x07}, {1, 1, 1, 0x07, 0x00}, {0, 5, 0, 0x01, 0x06}};
  for (const auto& c : cases) {
    reg(34) = 0x10 | 0x05;
    driver.ClearLog();
    ASSERT_EQ(T61R205_SetSyncPola(0, c.pola1, c.pola0, c.pola2), 0);
    EXPECT_EQ(Commands(), std::vector<Bytes>{RegMask(34, c.clearBits, c.setBits)});
    EXPECT_EQ(reg(34), 0x10 | c.setBits) << "the image reset line keeps its level";
  }
}

TEST_F(BoardControls, WidthAndSyncDoNothingInControlOnlyMode) {
  ControlOnlyBoard();
  // Counted once before both calls, so the expected count rises by two.
  const int opensBefore = driver.opens(0);
  EXPECT_EQ(T61R205_SetXferBitWidth(0, 0, 10), 0);
  EXPECT_EQ(T61R205_SetSyncPola(0, 1, 0, 1), 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(driver.opens(0), opensBefore + 2) << "each still opens the driver";
}

}  // namespace
