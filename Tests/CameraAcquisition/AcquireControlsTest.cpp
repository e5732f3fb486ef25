// Naming the acquisition buffer, the check of the packet geometry, the
// driver's acquisition values, and what the acquisition calls do on a board
// that does not stream.
#include "AcquisitionFixture.h"

namespace {

using Controls = AcquisitionTest;

// ---- Boards that do not stream ---------------------------------------------------

struct IdleCase {
  // arrange puts board 0 into a state where it does not stream.
  const char* name;
  void (*arrange)();
};

// Both a DirectShow init and a plain Fini are expected to leave iControlOnly at 1.
const IdleCase kIdles[] = {
    {"DirectShow",
     [] {
       ASSERT_EQ(T61R205_Fini(0), 0);
       ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
     }},
    {"AfterFini", [] { ASSERT_EQ(T61R205_Fini(0), 0); }},
};

class ControlOnly : public AcquisitionTest, public testing::WithParamInterface<IdleCase> {};

// All four acquisition calls return 0 without a single driver request. Every open is matched by a
// close, and iAcquired stays 0.
TEST_P(ControlOnly, AcquisitionCallsReturn0AndSendNothing) {
  GetParam().arrange();
  ASSERT_EQ(g_board[0].iControlOnly, 1);
  driver.ClearLog();
  const IsoBufferParam buffer = {0, 0, 0, 0, nullptr, 0, 0, 0, 0};
  const AcquireParam param = Vga();
  const int ctrl[3] = {1, 0, 250};
  EXPECT_EQ(T61R205_AcquireSubCtrl(0, &buffer), 0);
  EXPECT_EQ(T61R205_Acquire(0, &param, ctrl, nullptr), 0);
  EXPECT_EQ(T61R205_AcquireRetry(0, &param, 0), 0);
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(driver.opens(0), driver.closes(0));
  EXPECT_EQ(g_board[0].iAcquired, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlOnly, testing::ValuesIn(kIdles),
                         [](const testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

TEST_F(Controls, BoardAbove3Gives4) {
  const IsoBufferParam buffer = {};
  const AcquireParam param = Vga();
  unsigned value = 0;
  for (int board : {4, -1}) {
    SCOPED_TRACE(board);
    // Every listed export checks the board first: 4 and -1 both give 4, and the driver is never
    // reached.
    EXPECT_EQ(T61R205_AcquireSubCtrl(board, &buffer), 4);
    EXPECT_EQ(T61R205_AcquireRetry(board, &param, 0), 4);
    EXPECT_EQ(T61R205_AcquireCancel(board), 4);
    EXPECT_EQ(T61R205_CheckIsoParam(board), 4);
    EXPECT_EQ(T61R205_GetAcquiringStatus(board, &value, &value, &value), 4);
    EXPECT_EQ(T61R205_GetMissFrmVBR(board, &value), 4);
    EXPECT_EQ(T61R205_SetMissAlignedFrmCount(board, 1), 4);
    EXPECT_EQ(T61R205_GetMissAlignedFrmCount(board, &value), 4);
  }
  EXPECT_TRUE(driver.calls().empty());
}

// ---- The acquisition buffer ---------------------------------------------------------

TEST_F(Controls, RefusedBufferBlocksAcquisitionUntilNamedAgain) {
  ASSERT_EQ(NameBuffer(), 0);
  driver.FailCode(IOCTL_VORN_SET_ISO_BUFFER, ERROR_GEN_FAILURE);
  // A buffer the driver refused is stored as 61. Acquire then returns 61 without any request until
  // a later NameBuffer succeeds.
  EXPECT_EQ(NameBuffer(), 61);
  driver.ClearLog();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Acquire(true, 1000), 61);
  EXPECT_TRUE(driver.calls().empty());

  ASSERT_EQ(NameBuffer(), 0);
  EXPECT_EQ(Acquire(true, 1000), 0);
}

TEST_F(Controls, InitClearsARefusedBuffer) {
  ASSERT_EQ(NameBuffer(), 0);
  driver.FailCode(IOCTL_VORN_SET_ISO_BUFFER, ERROR_GEN_FAILURE);
  ASSERT_EQ(NameBuffer(), 61);
  // Init clears the stored 61; the acquisition then uses the buffer the driver accepted first, and
  // its first frame is number 1.
  ASSERT_EQ(T61R205_Init(0), 0);
  // The driver still holds the buffer it was given first.
  EXPECT_EQ(Acquire(true, 1000), 0);
  EXPECT_EQ(FrameNumberInBuffer(), 1u);
}

TEST_F(Controls, BufferCallThatCannotOpenKeepsTheLastResult) {
  driver.FailCode(IOCTL_VORN_SET_ISO_BUFFER, ERROR_GEN_FAILURE);
  ASSERT_EQ(NameBuffer(), 61);
  camera().presence = sim::Presence::RefuseOpen;
  // When the open fails, NameBuffer returns 3 and a null buffer gets 1. Neither overwrites the
  // stored 61.
  EXPECT_EQ(NameBuffer(), 3);
  EXPECT_EQ(g_board[0].iIsoBufferResult, 61);
  camera().presence = sim::Presence::Present;
  EXPECT_EQ(T61R205_AcquireSubCtrl(0, nullptr), 1);
  EXPECT_EQ(g_board[0].iIsoBufferResult, 61);
}

// ---- The check of the packet geometry ---------------------------------------------

struct IsoCheckCase {
  const char* name;
  void (*arrange)(sim::Camera&);
  int result;
  // packetSizeAfter is read after the check, because the check installs the pipe's maximum packet
  // size.
  int packetSizeAfter;  // the packet size the check installed
};

// A zero packet size gives 256; an uneven packet count or zero buffers per round gives 257.
// Endpoint address 0x02 has the USB IN bit 0x80 clear, so it gives 260.
const IsoCheckCase kIsoChecks[] = {
    {"DefaultPipe", [](sim::Camera&) {}, 0, 3072},
    {"SmallerPackets", [](sim::Camera& c) { c.pipes[2].maxPacketSize = 1024; }, 0, 1024},
    // The size held before the check is tested, not the one it installs.
    {"PipeReportsZero", [](sim::Camera& c) { c.pipes[2].maxPacketSize = 0; }, 0, 0},
    {"NoPacketSizeYet", [](sim::Camera&) { g_board[0].isoParam.packetSize = 0; }, 256, 3072},
    {"PacketCountUneven", [](sim::Camera&) { g_board[0].isoParam.packetCount = 96; }, 257, 3072},
    {"NoBuffersPerRound", [](sim::Camera&) { g_board[0].isoParam.framesPerBuffer = 0; }, 257, 3072},
    {"OutPipe", [](sim::Camera& c) { c.pipes[2].endpointAddress = 0x02; }, 260, 3072},
};

class IsoCheck : public AcquisitionTest, public testing::WithParamInterface<IsoCheckCase> {};

TEST_P(IsoCheck, ReadsTheStreamPipe) {
  const IsoCheckCase& c = GetParam();
  c.arrange(camera());
  // The check sends no request of its own: it uses the pipe information read here.
  ASSERT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  driver.ClearLog();
  EXPECT_EQ(T61R205_CheckIsoParam(0), c.result);
  EXPECT_EQ(g_board[0].isoParam.packetSize, c.packetSizeAfter);
  EXPECT_TRUE(driver.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IsoCheck, testing::ValuesIn(kIsoChecks),
                         [](const testing::TestParamInfo<IsoCheckCase>& info) { return info.param.name; });

TEST_F(Controls, ZeroPacketSizeOfThePipeShowsAtTheNextCheck) {
  camera().pipes[2].maxPacketSize = 0;
  ASSERT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  // The first check still sees the old packet size and installs 0; the next check and the
  // acquisition then return 256.
  EXPECT_EQ(T61R205_CheckIsoParam(0), 0);
  EXPECT_EQ(T61R205_CheckIsoParam(0), 256);
  ASSERT_EQ(NameBuffer(), 0);
  EXPECT_EQ(Acquire(true, 1000), 256);
}

TEST_F(Controls, InstalledPacketSizeGoesToTheStream) {
  camera().pipes[2].maxPacketSize = 1024;
  ASSERT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  ASSERT_EQ(NameBuffer(), 0);
  ASSERT_EQ(Acquire(true, 1000), 0);
  // The stream start is expected to carry the packet size the check installed.
  EXPECT_EQ(camera().stream.startRecord().packetSize, 1024u);
}

TEST_F(Controls, ControlOnlyCheckSkipsTheDirection) {
  ASSERT_EQ(T61R205_Fini(0), 0);
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  camera().pipes[2].endpointAddress = 0x02;
  ASSERT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  // On a board that does not stream, the check ignores the pipe's direction, so the OUT pipe
  // passes.
  EXPECT_EQ(T61R205_CheckIsoParam(0), 0);
}

// ---- The driver's acquisition values ----------------------------------------------

TEST_F(Controls, AcquiringStatusReadsExtensions2Then3Then32) {
  camera().extension[2] = 22;
  camera().extension[3] = 33;
  camera().extension[32] = 3232;
  unsigned value3 = 0, value2 = 0, value32 = 0;
  const int opens = driver.opens(0);
  // Extensions 2, 3 and 32 are read in that order, each with its own open. The first output
  // receives extension 3, not 2.
  EXPECT_EQ(T61R205_GetAcquiringStatus(0, &value3, &value2, &value32), 0);
  EXPECT_EQ(value3, 33u);
  EXPECT_EQ(value2, 22u);
  EXPECT_EQ(value32, 3232u);
  std::vector<Bytes> indexes;
  for (const sim::IoctlCall& c : driver.callsOf(IOCTL_VORN_GET_EXTENSION)) indexes.push_back(c.in);
  EXPECT_EQ(indexes, (std::vector<Bytes>{{2, 0, 0, 0}, {3, 0, 0, 0}, {32, 0, 0, 0}}));
  EXPECT_EQ(driver.opens(0) - opens, 3);

  // The first failure ends the call.
  value32 = 7;
  // Once the camera is unplugged partway through the reads, the call returns 3 and the later
  // output keeps 7.
  camera().UnplugAfter(IOCTL_VORN_GET_EXTENSION, 1);
  EXPECT_EQ(T61R205_GetAcquiringStatus(0, &value3, &value2, &value32), 3);
  EXPECT_EQ(value32, 7u);
}

TEST_F(Controls, MissedFrameCounts) {
  camera().extension[10] = 1010;
  unsigned count = 0;
  // Extension 10 is read for the missed-frame count. The aligned count is written to and read back
  // from extension 0, and a null output still gives 0.
  EXPECT_EQ(T61R205_GetMissFrmVBR(0, &count), 0);
  EXPECT_EQ(count, 1010u);
  EXPECT_EQ(T61R205_SetMissAlignedFrmCount(0, 55), 0);
  EXPECT_EQ(camera().extension[0], 55u);
  count = 0;
  EXPECT_EQ(T61R205_GetMissAlignedFrmCount(0, &count), 0);
  EXPECT_EQ(count, 55u);
  EXPECT_EQ(T61R205_GetMissFrmVBR(0, nullptr), 0);

  // Without a camera, all three calls give 3 and leave count unchanged.
  camera().presence = sim::Presence::Absent;
  count = 9;
  EXPECT_EQ(T61R205_GetMissFrmVBR(0, &count), 3);
  EXPECT_EQ(T61R205_SetMissAlignedFrmCount(0, 1), 3);
  EXPECT_EQ(T61R205_GetMissAlignedFrmCount(0, &count), 3);
  EXPECT_EQ(count, 9u);
}

}  // namespace
