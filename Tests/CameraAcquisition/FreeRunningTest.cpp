// Free-running acquisition: a continuous capture or the trigger sensor mode
// started once, later acquisitions that only wait, the cancel and retry of
// the capture, and unloading the library while an acquisition waits.
#include <chrono>

#include "AcquisitionFixture.h"

namespace {

// One wrapper on a handle of board 0 that must succeed.
void OnBoard0(int (*call)(BoardHandle*)) {
  BoardHandle* handle = nullptr;
  ASSERT_EQ(T61R205_OpenDriver(0, &handle), 0);
  EXPECT_EQ(call(handle), 0);
  T61R205_CloseDriver(handle);
}

using FreeRunning = AcquisitionTest;

TEST_F(FreeRunning, StartsTheCaptureOnceThenOnlyWaits) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  AcqCountOutput counters = {};
  ASSERT_EQ(Acquire(true, 1000, &counters), 0);
  EXPECT_EQ(g_board[0].iAcqMode, kAcqModeFreeRunning);
  EXPECT_EQ(g_board[0].iContinueRun, 1);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStart});
  EXPECT_EQ(Sent(IOCTL_VORN_START_ISO_COPY), 1u);

  driver.ClearLog();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Acquire(false, 1000, &counters), 0);
  // Each acquisition took a frame of its own.
  EXPECT_GE(counters.counters[1], 4u);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Sent(IOCTL_VORN_START_ISO_STREAM), 0u);
  EXPECT_EQ(Sent(IOCTL_VORN_START_ISO_COPY), 0u);
  // The stream keeps running between acquisitions.
  EXPECT_EQ(Sent(IOCTL_EZUSB_STOP_ISO_STREAM), 0u);
  EXPECT_TRUE(camera().stream.running());
}

TEST_F(FreeRunning, SecondStreamStartFindsTheStreamBusy) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  ASSERT_EQ(Acquire(true, 1000), 0);
  driver.ClearLog();
  EXPECT_EQ(Acquire(true, 1000), 261);
  EXPECT_EQ(Sent(IOCTL_VORN_START_ISO_STREAM), 0u);
  EXPECT_EQ(Sent(IOCTL_VORN_SET_EXTENSION), 0u);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(camera().stream.running());
}

TEST_F(FreeRunning, TriggerSensorModeStartsWithOneShotAndStopsContinuous) {
  ASSERT_EQ(NameBuffer(), 0);
  g_board[0].triggerSensorMode = 1;
  ASSERT_EQ(Acquire(true, 1000), 0);
  EXPECT_EQ(g_board[0].iAcqMode, kAcqModeFreeRunning);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kOneShot});
  EXPECT_EQ(FrameNumberInBuffer(), 1u);
  EXPECT_TRUE(camera().stream.running());
  driver.ClearLog();
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
}

struct StopCase {
  const char* name;
  bool killFails;
  bool stopFails;
  int result;
};

const StopCase kStops[] = {
    {"Stopped", false, false, 0},
    {"StopFails", false, true, 26},
    // The stream keeps running, and no stop is sent.
    {"KillFails", true, false, 37},
};

class CancelContinuous : public AcquisitionTest, public testing::WithParamInterface<StopCase> {
 protected:
  // What the cancel writes to a dump at level 1: the continuous stop itself
  // is muted, its outcome is told.
  static std::string DumpOfTheCancel(const StopCase& c) {
    if (c.killFails)
      return AsWritten("L_KillIsoStream\nIOCTL_VORN_KILL_ISO_STREAM : return NG\n" +
                       SystemTextLines(ERROR_GEN_FAILURE));
    return AsWritten(std::string("L_KillIsoStream\nContinue Stop") + (c.stopFails ? "NG" : "Success") + "\n");
  }
};

TEST_P(CancelContinuous, KillsTheStreamAndStopsTheCapture) {
  const StopCase& c = GetParam();
  const bool failed = c.result != 0;
  ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  DumpToFile(1);
  if (c.killFails) driver.FailCode(IOCTL_VORN_KILL_ISO_STREAM, ERROR_GEN_FAILURE);
  if (c.stopFails) camera().commands.FailWrite(0x01);
  EXPECT_EQ(T61R205_AcquireCancel(0), c.result);
  EXPECT_EQ(Sent(IOCTL_VORN_KILL_ISO_STREAM), 1u);
  EXPECT_EQ(CaptureCommands(), c.killFails ? std::vector<Bytes>{} : std::vector<Bytes>{kContinuousStop});
  EXPECT_EQ(DumpBody(0), DumpOfTheCancel(c));
  EXPECT_EQ(camera().stream.running(), c.killFails);
  EXPECT_EQ(camera().stream.threadRunning(), c.killFails);
  // A cancel that failed still knows of the capture it did not stop.
  EXPECT_EQ(g_board[0].iContinueRun, failed ? 1 : 0);
  EXPECT_EQ(g_board[0].iAcquired, 0);
  EXPECT_EQ(iodump::g_state.level, 1);

  // The application cancels again: the capture is stopped now, or was
  // stopped already and nothing is sent.
  driver.ClearLog();
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(CaptureCommands(), failed ? std::vector<Bytes>{kContinuousStop} : std::vector<Bytes>{});
  EXPECT_TRUE(Stopped());
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelContinuous, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// ---- Retry -------------------------------------------------------------------

using Retry = AcquisitionTest;

TEST_F(Retry, RestartsTheContinuousCapture) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  ASSERT_EQ(Acquire(true, 1000), 0);
  driver.ClearLog();
  const AcquireParam param = Vga();
  const uint32_t before = camera().stream.framesDelivered();
  EXPECT_EQ(T61R205_AcquireRetry(0, &param, 20), 0);
  EXPECT_EQ(CaptureCommands(), (std::vector<Bytes>{kContinuousStop, kContinuousStart}));
  for (uint32_t index = 0; index < 4; ++index) EXPECT_EQ(ExtensionWrites(index), std::vector<uint32_t>{0}) << index;
  EXPECT_EQ(ExtensionWrites(4), std::vector<uint32_t>{640 * 480});
  // Frames flow again for the next acquisition.
  EXPECT_EQ(Acquire(false, 1000), 0);
  EXPECT_GT(camera().stream.framesDelivered(), before);
}

// Only a cancel that comes while the retry is under way overtakes it.
TEST_F(Retry, AfterACompletedCancelStillRestarts) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  ASSERT_EQ(Acquire(true, 1000), 0);
  ASSERT_EQ(T61R205_AcquireCancel(0), 0);
  ASSERT_FALSE(camera().stream.continuousCapture());
  driver.ClearLog();
  const AcquireParam param = Vga();
  EXPECT_EQ(T61R205_AcquireRetry(0, &param, 20), 0);
  EXPECT_EQ(CaptureCommands(), (std::vector<Bytes>{kContinuousStop, kContinuousStart}));
  EXPECT_TRUE(camera().stream.continuousCapture());
}

TEST_F(Retry, FailedStopEndsIt) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().commands.FailWrite(0x01);
  const AcquireParam param = Vga();
  EXPECT_EQ(T61R205_AcquireRetry(0, &param, 0), 26);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
  EXPECT_EQ(Sent(IOCTL_VORN_SET_EXTENSION), 0u);
}

TEST_F(Retry, NegativeWaitDoesNotWaitForever) {
  const AcquireParam param = Vga();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(T61R205_AcquireRetry(0, &param, -1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(T61R205_AcquireRetry(0, nullptr, 0), 1);
  EXPECT_EQ(T61R205_AcquireRetry(4, &param, 0), 4);
}

// ---- A frame signalled before a cancel or a retry ------------------------------

// The capture runs, then no frame comes any more, but one was signalled that
// nobody took. The cancel or retry in between clears it: the next
// free-running call waits for a frame of its own, and none comes.
struct StaleFrameCase {
  const char* name;
  int (*between)();
  bool startStream;  // the next call starts the stream again
};

const StaleFrameCase kStaleFrames[] = {
    {"Cancel", [] { return T61R205_AcquireCancel(0); }, true},
    {"Retry", [] { return RetryVga(20); }, false},
};

class StaleFrameSignal : public AcquisitionTest, public testing::WithParamInterface<StaleFrameCase> {};

TEST_P(StaleFrameSignal, DoesNotEndTheNextWait) {
  const StaleFrameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  // The stream signals a frame after it let go of its lock: wait for the
  // signal of the last frame, so that no signal comes after the one below.
  const uint32_t frames = camera().stream.framesDelivered();
  ASSERT_TRUE(WaitUntil([&] { return camera().lastSignal().frame == frames; }));
  ASSERT_TRUE(camera().SignalAcquireEvent());
  ASSERT_EQ(c.between(), 0);
  EXPECT_EQ(Acquire(c.startStream, 250), 30);
  EXPECT_EQ(camera().stream.framesDelivered(), frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleFrameSignal, testing::ValuesIn(kStaleFrames),
                         [](const testing::TestParamInfo<StaleFrameCase>& info) { return info.param.name; });

// ---- Ending the stream from the driver's side ---------------------------------

// Stopping, killing, leaving the streaming interface, aborting the stream pipe
// and making the simulated driver anew each end a running stream's thread.
struct EndCase {
  const char* name;
  void (*end)(sim::Driver&);
};

const EndCase kStreamEnds[] = {
    {"Stop", [](sim::Driver&) { OnBoard0([](BoardHandle* h) { return L_StopIsoStream(h); }); }},
    {"Kill", [](sim::Driver&) { OnBoard0([](BoardHandle* h) { return L_KillIsoStream(h); }); }},
    {"Fini", [](sim::Driver&) { ASSERT_EQ(T61R205_Fini(0), 0); }},
    {"AbortStreamPipe", [](sim::Driver&) { OnBoard0([](BoardHandle* h) { return L_AbortPipe(h, 2, nullptr); }); }},
    {"DriverReset", [](sim::Driver& d) { d.Reset(); }},
};

class StreamEnd : public AcquisitionTest, public testing::WithParamInterface<EndCase> {};

TEST_P(StreamEnd, JoinsTheStreamThread) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  ASSERT_EQ(Acquire(true, 1000), 0);
  ASSERT_EQ(sim::IsoStream::LiveThreads(), 1u);
  GetParam().end(driver);
  EXPECT_EQ(sim::IsoStream::LiveThreads(), 0u);
  EXPECT_FALSE(camera().stream.running());
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamEnd, testing::ValuesIn(kStreamEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// ---- Unloading while an acquisition waits -------------------------------------

TEST_F(FreeRunning, UnloadCancelsTheWaitingAcquisition) {
  ASSERT_EQ(NameBuffer(), 0);
  ContinuousCapture();
  ASSERT_EQ(Acquire(true, 1000), 0);
  // No frame comes any more; one that came already is dropped.
  camera().stream.SetFault(sim::StreamFault::kFrameNeverCompletes);
  ResetEvent(g_board[0].hAcquireEvent);
  const unsigned polls = camera().stream.flagReads();
  AcquireOnThread waiter(false, 0);
  ASSERT_TRUE(camera().stream.WaitForFlagReads(polls + 1, kWaitMs)) << "the acquisition never waited";
  driver.ClearLog();

  LibraryUnload();

  // The events are released (the waiting thread may still be returning, so
  // their handle values can already name new objects: check the slots).
  EXPECT_EQ(g_board[0].hCancelEvent, nullptr);
  EXPECT_EQ(g_board[0].hAcquireEvent, nullptr);
  EXPECT_EQ(waiter.Join(), 31);
  EXPECT_EQ(Sent(IOCTL_VORN_KILL_ISO_STREAM), 1u);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
  EXPECT_FALSE(camera().stream.running());
  EXPECT_EQ(sim::IsoStream::LiveThreads(), 0u);
  EXPECT_EQ(driver.openHandles(0), 0);
  EXPECT_EQ(driver.opens(0), driver.closes(0));
  EXPECT_EQ(camera().acquireEvent(), nullptr);
  EXPECT_EQ(g_board[0].hCancelEvent, nullptr);
  EXPECT_EQ(g_board[0].iInitialized, 0);
}

}  // namespace
