// Board initialisation, the end of a board's use, the probe for cameras and
// what unloading the library leaves behind.
#include <utility>

#include "DriverFixture.h"

namespace {

// The board's state as its three flags tell it.
std::string StateOf(int board) {
  // Each allowed combination of the three flags maps to one name. Any other combination is spelled
  // out as Other(i,c,s), so a failed expectation shows the raw flags. For example, an initialised
  // board with neither flag set prints "Other(1,0,0)".
  const BoardState& b = g_board[board];
  const int i = b.iInitialized, c = b.iControlOnly, s = b.setInterface.selected;
  if (i == 0 && c == 1 && s == 0) return "Idle";
  if (i == 1 && c == 0 && s == 1) return "Streaming";
  if (i == 1 && c == 1 && s == 0) return "ControlOnly";
  return "Other(" + std::to_string(i) + "," + std::to_string(c) + "," + std::to_string(s) + ")";
}

using Call = std::pair<DWORD, Bytes>;

// Keeps only the code and input bytes of each logged call for this board, in log order. It drops
// the output size and overlapped flag, so whole sequences can be compared with == against lists
// such as StreamingShutdown.
std::vector<Call> CallsOfBoard(const sim::Driver& driver, int board) {
  std::vector<Call> calls;
  for (const sim::IoctlCall& c : driver.calls())
    if (c.board == board) calls.push_back({c.code, c.in});
  return calls;
}

// Builds the exact bytes the library sends in a 16-byte AcquireEventInput: the connect word, zero
// padding, then the handle as an integer. Connect 1 hands the event to the driver and 0 takes it
// back. Copying through a byte pointer lets the result be compared byte for byte with the logged
// input.
Bytes EventInput(int connect, HANDLE event) {
  AcquireEventInput input = {static_cast<uint32_t>(connect), 0, reinterpret_cast<uintptr_t>(event)};
  const auto* p = reinterpret_cast<const uint8_t*>(&input);
  return Bytes(p, p + sizeof input);
}

// What ending a streaming board's use sends: the event taken back, pipes 1,
// 0 and 2 aborted and reset, the idle alternate setting selected.
std::vector<Call> StreamingShutdown(HANDLE event) {
  // Pipe numbers are four-byte little-endian words, the size of PipeNumInput. The sequence is
  // compared exactly, so the order 1, 0, 2 must match what the library sends.
  const Bytes p0 = {0, 0, 0, 0}, p1 = {1, 0, 0, 0}, p2 = {2, 0, 0, 0};
  // The take-back input carries the handle value, so the caller must pass the same event that Init
  // connected.
  return {{IOCTL_VORN_CONNECT_ACQUIRE_EVENT, EventInput(0, event)},
          {IOCTL_Ezusb_ABORTPIPE, p1},
          {IOCTL_Ezusb_RESETPIPE, p1},
          {IOCTL_Ezusb_ABORTPIPE, p0},
          {IOCTL_Ezusb_RESETPIPE, p0},
          {IOCTL_Ezusb_ABORTPIPE, p2},
          {IOCTL_Ezusb_RESETPIPE, p2},
          {IOCTL_Ezusb_SETINTERFACE, {1, 0}}};
}

using Lifecycle = DriverTest;

// ---- Every Init result and the state it leaves, then Fini -------------------

struct InitCase {
  // Becomes the test name through the instantiation lambda, so it must be a unique identifier.
  const char* name;
  // Nonzero runs T61R205_Init, zero runs T61R205_Init_ForDirectShow.
  int streaming;
  // Injects the failure into the simulated driver or camera before Init runs.
  void (*arrange)(sim::Driver&, sim::Camera&);
  int result;
  // Besides the expected StateOf name, any value other than "Idle" means both events must exist.
  const char* state;
  uint8_t alternate;  // the camera's alternate setting afterwards
  bool eventHeld;     // the driver holds the acquisition event
  // Expected result of the Fini that every case ends with.
  int finiResult;
};

// Streaming failures before any alternate setting is selected leave the board Idle, and Fini then
// answers 102 as for an unused board: these are the absent camera, the 0xE0 request and refused
// bandwidth. Failures from SetInterface on leave it Streaming. A failed 0xC4 request still gives
// 0. Control-only rows always end ControlOnly, even when Init returns 3 or 21.
const InitCase kInits[] = {
    {"Streaming", 1, [](sim::Driver&, sim::Camera&) {}, 0, "Streaming", 1, true, 0},
    {"CameraAbsent", 1, [](sim::Driver&, sim::Camera& c) { c.presence = sim::Presence::Absent; }, 3, "Idle", 0, false,
     102},
    {"RequestC4Fails", 1, [](sim::Driver&, sim::Camera& c) { c.FailVendorRequest(0xC4, ERROR_GEN_FAILURE); }, 0,
     "Streaming", 1, true, 0},
    {"AltSettingsFail", 1, [](sim::Driver&, sim::Camera& c) { c.FailVendorRequest(0xE0, ERROR_GEN_FAILURE); }, 20,
     "Idle", 0, false, 102},
    {"BandwidthRefused", 1, [](sim::Driver&, sim::Camera& c) { c.bandwidthRefused = true; }, 105, "Idle", 0, false,
     102},
    {"SetInterfaceFails", 1,
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_Ezusb_SETINTERFACE, ERROR_GEN_FAILURE); }, 43, "Streaming", 0,
     false, 0},
    {"UnpluggedBeforeSetInterface", 1,
     [](sim::Driver&, sim::Camera& c) { c.UnplugAfter(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, 2); }, 3, "Streaming", 0,
     false, 3},
    {"UnpluggedBeforePipeInfo", 1, [](sim::Driver&, sim::Camera& c) { c.UnplugAfter(IOCTL_Ezusb_SETINTERFACE); }, 3,
     "Streaming", 1, false, 3},
    {"PipeInfoFails", 1, [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE); },
     21, "Streaming", 1, false, 0},
    {"NoPipes", 1, [](sim::Driver&, sim::Camera& c) { c.pipes.clear(); }, 9, "Streaming", 1, false, 0},
    {"EventRefused", 1,
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_VORN_CONNECT_ACQUIRE_EVENT, ERROR_GEN_FAILURE); }, 62,
     "Streaming", 1, false, 0},
    {"DirectShow", 0, [](sim::Driver&, sim::Camera&) {}, 0, "ControlOnly", 0, false, 0},
    {"DirectShowNoPipes", 0, [](sim::Driver&, sim::Camera& c) { c.pipes.clear(); }, 0, "ControlOnly", 0, false, 0},
    {"DirectShowAbsent", 0, [](sim::Driver&, sim::Camera& c) { c.presence = sim::Presence::Absent; }, 3, "ControlOnly",
     0, false, 0},
    {"DirectShowPipeInfoFails", 0,
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE); }, 21, "ControlOnly",
     0, false, 0},
};

// Combines the driver fixture with the InitCase parameter.
class InitResult : public DriverTest, public testing::WithParamInterface<InitCase> {};

TEST_P(InitResult, LeavesItsStateAndFiniEndsIt) {
  const InitCase& c = GetParam();
  // Runs before Init so the injected failure hits Init's own requests.
  c.arrange(driver, camera());
  const int result = c.streaming != 0 ? T61R205_Init(0) : T61R205_Init_ForDirectShow(0);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(StateOf(0), c.state);
  EXPECT_EQ(camera().alternateSetting, c.alternate);
  // A non-null event on the simulated camera means the library's connect request reached it.
  EXPECT_EQ(camera().acquireEvent() != nullptr, c.eventHeld);
  // An initialised board has its events, whatever the later steps said.
  const BoardState& b = g_board[0];
  // Rows whose Init returned an error but left the board non-Idle must still hold both events.
  const bool initialised = std::string(c.state) != "Idle";
  EXPECT_EQ(b.hCancelEvent != nullptr, initialised);
  EXPECT_EQ(b.hAcquireEvent != nullptr, initialised);
  // Zero open handles proves each step closed its driver handle even on failure.
  EXPECT_EQ(driver.openHandles(0), 0);

  // Captured first because Fini nulls the fields. HandleIsOpen then proves the handles were
  // closed, not just forgotten.
  const HANDLE cancel = b.hCancelEvent, acquire = b.hAcquireEvent;
  const int fini = T61R205_Fini(0);
  EXPECT_FALSE(HandleIsOpen(cancel));
  EXPECT_FALSE(HandleIsOpen(acquire));
  EXPECT_EQ(fini, c.finiResult);
  EXPECT_EQ(StateOf(0), "Idle");
  EXPECT_EQ(b.hCancelEvent, nullptr);
  EXPECT_EQ(b.hAcquireEvent, nullptr);
  EXPECT_EQ(camera().acquireEvent(), nullptr);
  // An absent or unplugged camera cannot be switched back, so its alternate setting is checked
  // only while present.
  if (camera().presence == sim::Presence::Present) {
    EXPECT_EQ(camera().alternateSetting, 0);
  }
  EXPECT_EQ(driver.openHandles(0), 0);
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, InitResult, testing::ValuesIn(kInits),
                         [](const testing::TestParamInfo<InitCase>& info) { return info.param.name; });

// ---- The requests of each kind of Init ---------------------------------------

TEST_F(Lifecycle, StreamingInitSequence) {
  // ASSERT stops here because the rest reads the event Init created.
  ASSERT_EQ(T61R205_Init(0), 0);
  const HANDLE event = g_board[0].hAcquireEvent;
  // First the extension word at index 0x1E, which is 30 and holds the store version. Then the 0xC4
  // and 0xE0 vendor requests as 10-byte blocks with index 4 and 1 in bytes 8–9, then the streaming
  // alternate {1,1}, the pipe read, and the connect.
  const std::vector<Call> expected = {
      {IOCTL_VORN_GET_EXTENSION, {0x1E, 0x00}},
      {IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, {1, 2, 0, 0, 0xC4, 0, 0, 0, 4, 0}},
      {IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, {1, 2, 0, 0, 0xE0, 0, 0, 0, 1, 0}},
      {IOCTL_Ezusb_SETINTERFACE, {1, 1}},
      {IOCTL_Ezusb_GET_PIPE_INFO, {}},
      {IOCTL_VORN_CONNECT_ACQUIRE_EVENT, EventInput(1, event)},
  };
  EXPECT_EQ(CallsOfBoard(driver, 0), expected);
  const std::vector<sim::IoctlCall> calls = driver.calls();
  // Output sizes: 2 bytes for the extension word, 2 for the 0xC4 reply, and 4 for the 0xE0 reply.
  EXPECT_EQ(calls[0].outSize, 2u);
  EXPECT_EQ(calls[1].outSize, 2u);
  EXPECT_EQ(calls[2].outSize, 4u);
  // Every request is sent synchronously.
  for (const sim::IoctlCall& c : calls) EXPECT_FALSE(c.overlapped);
  // Every step opens and closes the driver for itself.
  EXPECT_EQ(driver.opens(0), 6);
  // Six calls, six opens and six closes: no driver handle is kept from one step to the next.
  EXPECT_EQ(driver.closes(0), 6);
  EXPECT_EQ(g_board[0].wStoreVersion, sim::Camera::kDefaultStoreVersion);
  // The default simulated camera has three pipes.
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 3);
}

TEST_F(Lifecycle, ControlOnlyInitSequence) {
  // Control-only Init sends only the extension read and the pipe read. It sends no vendor request,
  // no SetInterface and no event connect.
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  EXPECT_EQ(CallsOfBoard(driver, 0),
            (std::vector<Call>{{IOCTL_VORN_GET_EXTENSION, {0x1E, 0x00}}, {IOCTL_Ezusb_GET_PIPE_INFO, {}}}));
  // Stays 0 here, against 1 after a streaming Init.
  EXPECT_EQ(g_board[0].setInterface.streamingAlternate, 0);
}

TEST_F(Lifecycle, RefusedInitStillReadsThePipes) {
  // With bandwidth refused, Init still reads and stores the pipes once but never selects the
  // interface or connects the event.
  camera().bandwidthRefused = true;
  EXPECT_EQ(T61R205_Init(0), 105);
  EXPECT_EQ(driver.callsOf(IOCTL_Ezusb_GET_PIPE_INFO).size(), 1u);
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 3);
  EXPECT_TRUE(driver.callsOf(IOCTL_Ezusb_SETINTERFACE).empty());
  EXPECT_TRUE(driver.callsOf(IOCTL_VORN_CONNECT_ACQUIRE_EVENT).empty());
}

TEST_F(Lifecycle, InitResetsTheBoardAndSwitchesTheDumpOff) {
  BoardState& b = g_board[0];
  // Every field Init resets is first set to junk, so each expectation below proves Init wrote it.
  b.isoParam = {1, 2, 3, 4};
  b.pipeRoles = {9, 9, 9, 9, 9};
  b.i2cTimeout = 7;
  b.iIsoBufferResult = 61;
  b.oncePerInit = 1;
  // Dumping is switched on at level 2. Init clears enabled and kind but keeps level 2, and no dump
  // file for board 0 appears.
  DumpToFile(2);
  ASSERT_EQ(T61R205_Init(0), 0);
  // Default isochronous setup: 384 packets of 3072 bytes, 2 buffers, 32 frames per buffer. 3072 is
  // also the stream pipe's maximum packet size in the simulated camera.
  EXPECT_EQ(b.isoParam.packetCount, 384);
  EXPECT_EQ(b.isoParam.packetSize, 3072);
  EXPECT_EQ(b.isoParam.bufferCount, 2);
  EXPECT_EQ(b.isoParam.framesPerBuffer, 32);
  // Command and serial output use pipe 1, their inputs pipe 0, and the stream pipe 2. This is the
  // same 1, 0, 2 order the shutdown aborts.
  EXPECT_EQ(b.pipeRoles.commandOut, 1);
  EXPECT_EQ(b.pipeRoles.commandIn, 0);
  EXPECT_EQ(b.pipeRoles.stream, 2);
  EXPECT_EQ(b.pipeRoles.serialOut, 1);
  EXPECT_EQ(b.pipeRoles.serialIn, 0);
  EXPECT_EQ(b.i2cTimeout, 500);
  EXPECT_EQ(b.iIsoBufferResult, 0);
  EXPECT_EQ(b.oncePerInit, 0);
  // These three fields are the {1,1} streaming and {1,0} idle SetInterface inputs.
  EXPECT_EQ(b.setInterface.interfaceNumber, 1);
  EXPECT_EQ(b.setInterface.streamingAlternate, 1);
  EXPECT_EQ(b.setInterface.idleAlternate, 0);
  IoDumpMode mode;
  T61R205_GetIoDumpMode(&mode);
  EXPECT_EQ(mode.enabled, 0);
  EXPECT_EQ(mode.kind, 0);
  EXPECT_EQ(mode.level, 2);
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

TEST_F(Lifecycle, StoreVersionStaysWhenTheCameraDoesNotAnswer) {
  // The first Init copies 0x100 from extension word 30. When the second read fails, Init still
  // returns 0 and keeps 0x100 instead of the camera's new 0x300.
  camera().extension[30] = 0x100;
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  EXPECT_EQ(g_board[0].wStoreVersion, 0x100);
  camera().extension[30] = 0x300;
  driver.FailCode(IOCTL_VORN_GET_EXTENSION, ERROR_GEN_FAILURE);
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  EXPECT_EQ(g_board[0].wStoreVersion, 0x100);
}

TEST_F(Lifecycle, BoardAbove3ChangesNothing) {
  DumpToFile(1);
  // Negative numbers are rejected like too-large ones: 4 from all three calls. No driver call is
  // made, and the dump stays enabled, which an accepted Init would have cleared.
  for (int board : {4, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(T61R205_Init(board), 4);
    EXPECT_EQ(T61R205_Init_ForDirectShow(board), 4);
    EXPECT_EQ(T61R205_Fini(board), 4);
  }
  EXPECT_EQ(iodump::g_state.enabled, 1);
  EXPECT_TRUE(driver.calls().empty());
  for (int board = 0; board < 4; ++board) EXPECT_EQ(StateOf(board), "Idle");
}

TEST_F(Lifecycle, AfterLoadEveryBoardIsIdle) {
  // Straight after load every board is Idle, and Fini of an unused board returns 102 without
  // touching the driver.
  for (int board = 0; board < 4; ++board) {
    EXPECT_EQ(StateOf(board), "Idle");
    EXPECT_EQ(T61R205_Fini(board), 102);
  }
  EXPECT_TRUE(driver.calls().empty());
}

// ---- Transitions between initialised states ----------------------------------

TEST_F(Lifecycle, RepeatedInitsCreateTheEventsOnce) {
  ASSERT_EQ(T61R205_Init(0), 0);
  const HANDLE cancel = g_board[0].hCancelEvent, acquire = g_board[0].hAcquireEvent;
  // A second streaming Init keeps both handles, since events are created only when missing, yet it
  // sends SetInterface again.
  ASSERT_EQ(T61R205_Init(0), 0);
  EXPECT_EQ(StateOf(0), "Streaming");
  EXPECT_EQ(g_board[0].hCancelEvent, cancel);
  EXPECT_EQ(g_board[0].hAcquireEvent, acquire);
  EXPECT_EQ(driver.callsOf(IOCTL_Ezusb_SETINTERFACE).size(), 2u) << "the alternate setting is selected again";
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  EXPECT_EQ(StateOf(0), "ControlOnly");
  EXPECT_EQ(g_board[0].hCancelEvent, cancel);
  EXPECT_EQ(g_board[0].hAcquireEvent, acquire);
  // Manual-reset cancel event, automatic-reset acquisition event.
  SetEvent(cancel);
  // Two successful zero-timeout waits show the cancel event stays signalled.
  EXPECT_EQ(WaitForSingleObject(cancel, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(cancel, 0), WAIT_OBJECT_0);
  SetEvent(acquire);
  EXPECT_EQ(WaitForSingleObject(acquire, 0), WAIT_OBJECT_0);
  // The first wait consumed the signal, so the second one times out.
  EXPECT_EQ(WaitForSingleObject(acquire, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(Lifecycle, FiniOfAStreamingBoardSwitchesBackToIdle) {
  ASSERT_EQ(T61R205_Init(0), 0);
  const HANDLE event = g_board[0].hAcquireEvent;
  // Clears the log so only Fini's requests are compared.
  driver.ClearLog();
  EXPECT_EQ(T61R205_Fini(0), 0);
  EXPECT_EQ(CallsOfBoard(driver, 0), StreamingShutdown(event));
  EXPECT_EQ(camera().alternateSetting, 0);
  // Idle is the control-only flag set with the other two cleared, so Fini sets this flag back.
  EXPECT_EQ(g_board[0].iControlOnly, 1);
  // Once ended, the board counts as unused again.
  EXPECT_EQ(T61R205_Fini(0), 102);
}

TEST_F(Lifecycle, FiniOfAControlOnlyBoardOnlyClosesTheEvents) {
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  driver.ClearLog();
  // A control-only board selected nothing, so Fini closes its events without a single request.
  EXPECT_EQ(T61R205_Fini(0), 0);
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(g_board[0].hAcquireEvent, nullptr);
}

TEST_F(Lifecycle, FiniReportsTheIdleSelection) {
  ASSERT_EQ(T61R205_Init(0), 0);
  driver.FailCode(IOCTL_Ezusb_SETINTERFACE, ERROR_GEN_FAILURE);
  // With the abort requests failing as well, Fini's result still comes only from the idle
  // SetInterface, 43, and the board still ends Idle.
  driver.FailCode(IOCTL_Ezusb_ABORTPIPE, ERROR_GEN_FAILURE, -1);
  EXPECT_EQ(T61R205_Fini(0), 43);
  EXPECT_EQ(StateOf(0), "Idle");
}

TEST_F(Lifecycle, ControlOnlyInitOfAStreamingBoard) {
  ASSERT_EQ(T61R205_Init(0), 0);
  driver.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE);
  // The failed pipe read gives 21, yet the board still switches from Streaming to ControlOnly.
  EXPECT_EQ(T61R205_Init_ForDirectShow(0), 21);
  EXPECT_EQ(StateOf(0), "ControlOnly");
}

TEST_F(Lifecycle, FailedAltSettingsRequestKeepsTheState) {
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  camera().FailVendorRequest(0xE0, ERROR_GEN_FAILURE);
  // The failed 0xE0 request leaves the control-only board untouched.
  EXPECT_EQ(T61R205_Init(0), 20);
  EXPECT_EQ(StateOf(0), "ControlOnly");
  // Nothing was switched, so ending the board's use switches nothing back.
  driver.ClearLog();
  EXPECT_EQ(T61R205_Fini(0), 0);
  EXPECT_TRUE(driver.calls().empty());
  // Re-initialised control-only so the streaming Init below starts from ControlOnly.
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);

  ASSERT_EQ(T61R205_Init(0), 0);
  camera().presence = sim::Presence::Absent;
  // Unlike a bandwidth refusal, an absent camera leaves a streaming board Streaming.
  EXPECT_EQ(T61R205_Init(0), 3);
  EXPECT_EQ(StateOf(0), "Streaming");
}

// A camera that refuses streaming to a board still in use: the board's
// earlier use is ended before it goes idle, so nothing outlives it.
TEST_F(Lifecycle, RefusedInitOfAStreamingBoardReleasesIt) {
  ASSERT_EQ(T61R205_Init(0), 0);
  // Captured before the second Init closes them.
  const HANDLE cancel = g_board[0].hCancelEvent, acquire = g_board[0].hAcquireEvent;
  camera().bandwidthRefused = true;
  driver.ClearLog();
  const int result = T61R205_Init(0);
  EXPECT_FALSE(HandleIsOpen(cancel));
  EXPECT_FALSE(HandleIsOpen(acquire));
  EXPECT_EQ(result, 105);
  EXPECT_EQ(StateOf(0), "Idle");
  EXPECT_EQ(camera().acquireEvent(), nullptr);
  EXPECT_EQ(camera().alternateSetting, 0);
  // Expected order: the three requests sent before the refusal (extension, 0xC4, 0xE0), then the
  // whole shutdown of the earlier use, and last the pipe read every refused Init still makes.
  std::vector<Call> sent = CallsOfBoard(driver, 0);
  const std::vector<Call> shutdown = StreamingShutdown(acquire);
  ASSERT_GE(sent.size(), 3 + shutdown.size());
  EXPECT_EQ(std::vector<Call>(sent.begin() + 3, sent.begin() + 3 + shutdown.size()), shutdown);
  EXPECT_EQ(sent.back().first, IOCTL_Ezusb_GET_PIPE_INFO);
  // The refusal left the board unused, so Fini gives 102.
  EXPECT_EQ(T61R205_Fini(0), 102);
}

TEST_F(Lifecycle, RefusedInitOfAControlOnlyBoardReleasesIt) {
  ASSERT_EQ(T61R205_Init_ForDirectShow(0), 0);
  const HANDLE cancel = g_board[0].hCancelEvent;
  camera().bandwidthRefused = true;
  // The refusal releases the control-only board too. It sends no SetInterface, because nothing had
  // been switched.
  const int result = T61R205_Init(0);
  EXPECT_FALSE(HandleIsOpen(cancel));
  EXPECT_EQ(result, 105);
  EXPECT_EQ(StateOf(0), "Idle");
  EXPECT_TRUE(driver.callsOf(IOCTL_Ezusb_SETINTERFACE).empty());
}

// ---- Counting the cameras -------------------------------------------------------

struct ProbeCase {
  const char* name;
  // Number of boards asked for on input, found on output: 0 or anything above 4 probes all four,
  // and 2 probes boards 0 and 1.
  unsigned count;
  std::vector<int> plugged;
  // RefuseOpen makes that camera count as absent.
  int refusing;  // a board whose camera refuses the open, or -1
  unsigned found;
  std::vector<int> present;  // -1: not written
};

class BoardNum : public DriverTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(BoardNum, ProbesTheAskedBoards) {
  const ProbeCase& c = GetParam();
  // Reset removes the fixture's camera, so only the listed boards are plugged.
  driver.Reset();
  for (int board : c.plugged) driver.Plug(board);
  if (c.refusing >= 0) driver.camera(c.refusing).presence = sim::Presence::RefuseOpen;
  unsigned count = c.count;
  // Filled with -1 so entries the call does not write stay visible.
  int present[4] = {-1, -1, -1, -1};
  EXPECT_EQ(T61R205_GetBoardNum(&count, present), 0);
  EXPECT_EQ(count, c.found);
  EXPECT_EQ(std::vector<int>(present, present + 4), c.present);
  for (int board = 0; board < 4; ++board) {
    EXPECT_EQ(driver.openHandles(board), 0);
    // Probing only opens and closes: no open count, no state change and, below, no request is left
    // behind.
    EXPECT_EQ(g_board[board].iOpenCount, 0);
    EXPECT_EQ(StateOf(board), "Idle");
  }
  EXPECT_TRUE(driver.calls().empty());
}

// TwoProbesBoards0And1 leaves entries 2 and 3 unwritten although boards 2 and 3 are plugged, and
// counts only board 0.
INSTANTIATE_TEST_SUITE_P(Cases, BoardNum,
                         testing::Values(ProbeCase{"ZeroProbesFour", 0, {0, 2}, -1, 2, {1, 0, 1, 0}},
                                         ProbeCase{"SevenProbesFour", 7, {1, 3}, -1, 2, {0, 1, 0, 1}},
                                         ProbeCase{"TwoProbesBoards0And1", 2, {0, 2, 3}, -1, 1, {1, 0, -1, -1}},
                                         ProbeCase{"RefusedOpenIsAbsent", 4, {0, 1}, 1, 1, {1, 0, 0, 0}},
                                         ProbeCase{"NoCamera", 4, {}, -1, 0, {0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST_F(Lifecycle, BoardNumWithoutOutputs) {
  // Both outputs may be null. With a count and no array, the count still becomes 1 for the
  // fixture's single camera.
  EXPECT_EQ(T61R205_GetBoardNum(nullptr, nullptr), 0);
  unsigned count = 4;
  EXPECT_EQ(T61R205_GetBoardNum(&count, nullptr), 0);
  EXPECT_EQ(count, 1u);
}

// ---- Unloading --------------------------------------------------------------------

TEST_F(Lifecycle, UnloadLeavesEveryBoardIdle) {
  // Boards 1 to 3 join the fixture's board 0.
  for (int board = 1; board < 4; ++board) driver.Plug(board);
  ASSERT_EQ(T61R205_Init(0), 0);
  ASSERT_EQ(T61R205_Init_ForDirectShow(1), 0);
  // Board 2's streaming Init fails at SetInterface with 43, which leaves it Streaming as in the
  // SetInterfaceFails case.
  driver.FailCode(IOCTL_Ezusb_SETINTERFACE, ERROR_GEN_FAILURE, 1, 2);
  ASSERT_EQ(T61R205_Init(2), 43);
  // Saved because unloading nulls the board fields.
  HANDLE events[3][2];
  for (int board = 0; board < 3; ++board) {
    events[board][0] = g_board[board].hCancelEvent;
    events[board][1] = g_board[board].hAcquireEvent;
  }
  driver.ClearLog();

  LibraryUnload();

  // Asked before anything else can make handles that take the old values.
  for (int board = 0; board < 3; ++board) {
    EXPECT_FALSE(HandleIsOpen(events[board][0]));
    EXPECT_FALSE(HandleIsOpen(events[board][1]));
  }
  for (int board = 0; board < 4; ++board) {
    SCOPED_TRACE(board);
    EXPECT_EQ(StateOf(board), "Idle");
    EXPECT_EQ(g_board[board].hCancelEvent, nullptr);
    EXPECT_EQ(g_board[board].hAcquireEvent, nullptr);
    EXPECT_EQ(camera(board).alternateSetting, 0);
    EXPECT_EQ(camera(board).acquireEvent(), nullptr);
    EXPECT_EQ(driver.openHandles(board), 0);
    EXPECT_EQ(driver.opens(board), driver.closes(board));
  }
  // Both streaming boards get the full shutdown, board 2 included, even though its event was never
  // connected and its selection failed. The control-only board and the unused one get no request.
  EXPECT_EQ(CallsOfBoard(driver, 0), StreamingShutdown(events[0][1]));
  EXPECT_TRUE(CallsOfBoard(driver, 1).empty());
  EXPECT_EQ(CallsOfBoard(driver, 2), StreamingShutdown(events[2][1]));
  EXPECT_TRUE(CallsOfBoard(driver, 3).empty());
}

TEST_F(Lifecycle, UnloadCancelsARunningAcquisition) {
  driver.Plug(1);
  ASSERT_EQ(T61R205_Init(0), 0);
  ASSERT_EQ(T61R205_Init_ForDirectShow(1), 0);
  HANDLE cancel[2];
  for (int board = 0; board < 2; ++board) {
    g_board[board].iAcquired = 1;
    g_board[board].iContinueRun = 1;
    // Duplicates stay valid after unload closes the originals, so the events' signalled state can
    // still be read.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_board[board].hCancelEvent, GetCurrentProcess(), &cancel[board],
                                0, FALSE, DUPLICATE_SAME_ACCESS));
  }

  LibraryUnload();

  // The streaming board's wait is woken; a control-only board acquires nothing.
  EXPECT_EQ(WaitForSingleObject(cancel[0], 0), WAIT_OBJECT_0);
  // Only the streaming board's acquisition flags are cleared and its cancel event set.
  EXPECT_EQ(g_board[0].iAcquired, 0);
  EXPECT_EQ(g_board[0].iContinueRun, 0);
  EXPECT_EQ(WaitForSingleObject(cancel[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The duplicates belong to the test and are closed here.
  for (HANDLE h : cancel) CloseHandle(h);
}

}  // namespace
