// A call that starts the stream and a cancel from another thread, in every
// order that a request of one of them can place: the test holds that request
// inside the simulated driver and lets the other side run meanwhile. Once
// both have returned, the board either runs (stream, continuous capture,
// iContinueRun 1) or is stopped (none of them), and the capture commands on
// the wire say the same. A retry of the capture and a cancel that meet leave
// it stopped.
#include <functional>
#include <optional>

#include "AcquisitionFixture.h"
#include "RequestGate.h"

namespace {

// How long the other side gets while a request is held. A library that
// serialises the two makes it wait: the test then lets the held request go
// rather than wait for ever.
constexpr DWORD kMeetMs = 300;

RequestGate::Match Code(DWORD code) {
  return [code](const sim::IoctlCall& request) { return request.code == code; };
}

RequestGate::Match Command(Bytes bytes) {
  return [bytes](const sim::IoctlCall& request) {
    return request.code == IOCTL_EZUSB_BULK_WRITE && request.out == bytes;
  };
}

enum class Held { kCancel, kStart };

struct MeetingCase {
  const char* name;
  bool continuous;       // free-running with a continuous capture; else one-shot
  bool captureRunning;   // a continuous capture runs before the two calls
  Held held;             // whose request the test holds
  RequestGate::Match request;
  int acquireResult;
  bool runningAfter;
  std::vector<Bytes> captures;  // capture commands of the two calls, in order
};

const MeetingCase kMeetings[] = {
    // The cancel has killed the stream; its continuous stop is on its way
    // when the acquisition thread starts the stream again.
    {"ContinuousStopMeetsAStart", true, true, Held::kCancel, Command(kContinuousStop), 0, true,
     {kContinuousStop, kContinuousStart}},
    {"KillOfARunningCaptureMeetsAStart", true, true, Held::kCancel, Code(IOCTL_VORN_KILL_ISO_STREAM), 0, true,
     {kContinuousStop, kContinuousStart}},
    // A kill that finds nothing running: the cancel has nothing to stop.
    {"KillOfNothingMeetsAStart", true, false, Held::kCancel, Code(IOCTL_VORN_KILL_ISO_STREAM), 0, true,
     {kContinuousStart}},
    // The cancel comes after the call has reset the cancel event.
    {"CancelMeetsTheStreamStart", true, false, Held::kStart, Code(IOCTL_VORN_START_ISO_STREAM), 31, false,
     {kContinuousStart, kContinuousStop}},
    {"CancelMeetsTheCaptureStart", true, false, Held::kStart, Command(kContinuousStart), 31, false,
     {kContinuousStart, kContinuousStop}},
    {"CancelMeetsAOneShotStreamStart", false, false, Held::kStart, Code(IOCTL_VORN_START_ISO_STREAM), 31, false,
     {kOneShot}},
    {"CancelMeetsAOneShotCapture", false, false, Held::kStart, Command(kOneShot), 31, false, {kOneShot}},
};

// The two sides and the gate. Whatever fails meanwhile, the gate opens
// before either side is waited for, so a failed check ends the test and not
// the program.
class Meeting {
 public:
  explicit Meeting(RequestGate::Match request) : gate_(std::move(request)) {}
  ~Meeting() {
    gate_.Open();
    acquire_.reset();
  }
  RequestGate& gate() { return gate_; }
  void StartAcquire(unsigned stallTimeout) { acquire_.emplace(true, stallTimeout); }
  // The cancel, or whatever else meets the call, on a thread of the gate's.
  void StartOther(std::function<int()> call = [] { return T61R205_AcquireCancel(0); }) {
    gate_.Run([this, call] {
      otherResult_ = call();
      otherDone_ = true;
    });
  }
  // Gives the side started second up to timeoutMs; true when it returned.
  bool SecondSideDone(Held held, DWORD timeoutMs = kMeetMs) {
    return WaitUntil([&] { return held == Held::kCancel ? acquire_->done() : otherDone_.load(); }, timeoutMs);
  }
  int JoinOther() {
    gate_.Join(1);
    return otherResult_;
  }
  AcquireOnThread& acquire() { return *acquire_; }

 private:
  int otherResult_ = -1;
  std::atomic<bool> otherDone_ = false;
  // Destroyed before the results that its thread writes.
  RequestGate gate_;
  std::optional<AcquireOnThread> acquire_;
};

class StartMeetsCancel : public AcquisitionTest, public testing::WithParamInterface<MeetingCase> {};

TEST_P(StartMeetsCancel, LeavesTheBoardRunningOrStopped) {
  const MeetingCase& c = GetParam();
  ASSERT_EQ(NameBuffer(), 0);
  if (c.continuous) ContinuousCapture();
  if (c.captureRunning) {
    ASSERT_EQ(Acquire(true, 1000), 0);
  }
  DumpToFile(2);
  // Frames come only where the call is to end with one; elsewhere the
  // cancel alone ends it.
  if (c.acquireResult != 0) camera().stream.SetFault(sim::StreamFault::kCountersStall);
  driver.ClearLog();
  {
    Meeting meeting(c.request);
    if (c.held == Held::kCancel)
      meeting.StartOther();
    else
      meeting.StartAcquire(0);
    ASSERT_TRUE(meeting.gate().WaitHeld(1)) << "the held request never came";
    const int opensWhileHeld = driver.opens(0);
    const size_t requestsWhileHeld = driver.calls().size();
    if (c.held == Held::kCancel)
      meeting.StartAcquire(c.acquireResult == 0 ? 1000 : 0);
    else
      meeting.StartOther();
    EXPECT_FALSE(meeting.SecondSideDone(c.held)) << "it ran while the other side was under way";
    EXPECT_EQ(driver.opens(0), opensWhileHeld) << "the other side began while one was under way";
    EXPECT_EQ(driver.calls().size(), requestsWhileHeld);
    IoDumpMode mode = {};
    T61R205_GetIoDumpMode(&mode);
    EXPECT_EQ(mode.level, 2) << "read back while a muted command is held";

    meeting.gate().Open();
    EXPECT_EQ(meeting.JoinOther(), 0);
    ASSERT_TRUE(meeting.acquire().WaitDone(kWaitMs)) << "the call never returned";
    EXPECT_EQ(meeting.acquire().Join(), c.acquireResult);
  }
  EXPECT_EQ(CaptureCommands(), c.captures);
  if (c.continuous) {
    EXPECT_TRUE(c.runningAfter ? Running() : Stopped())
        << "stream " << camera().stream.running() << ", continuous capture " << camera().stream.continuousCapture()
        << ", iContinueRun " << g_board[0].iContinueRun;
  } else {
    EXPECT_FALSE(camera().stream.running());
  }
  IoDumpMode mode = {};
  T61R205_GetIoDumpMode(&mode);
  EXPECT_EQ(mode.level, 2);

  // What the application meets next.
  camera().stream.SetFault(sim::StreamFault::kNone);
  driver.ClearLog();
  if (c.runningAfter) {
    EXPECT_EQ(Acquire(false, 1000), 0) << "frames no longer come";
    EXPECT_EQ(T61R205_AcquireCancel(0), 0);
    EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
    EXPECT_TRUE(Stopped());
  } else {
    // A start finds the stream stopped; a one-shot call gets the frame that
    // its own capture asked for.
    const uint32_t before = camera().stream.framesDelivered();
    EXPECT_EQ(Acquire(true, 1000), 0);
    if (!c.continuous) {
      EXPECT_EQ(camera().stream.framesDelivered(), before + 1);
      EXPECT_EQ(FrameNumberInBuffer(), before + 1);
    }
  }
}

// ---- A retry and a cancel ----------------------------------------------------

// The first request that `match` picks, and no later one.
RequestGate::Match First(RequestGate::Match match) {
  auto taken = std::make_shared<std::atomic<bool>>(false);
  return [match, taken](const sim::IoctlCall& request) { return match(request) && !taken->exchange(true); };
}

struct RetryMeetingCase {
  const char* name;
  RequestGate::Match request;  // the retry's request that the test holds (the first that matches)
  int waitMs;                  // the retry's pause
  bool inPause;                // the cancel comes once the held request has gone, in the pause
  bool cancelWaits;            // the cancel waits until the held request has gone
  int retryResult;
  std::vector<Bytes> captures;  // capture commands of the two calls, in order
};

const RetryMeetingCase kRetryMeetings[] = {
    // The user presses Stop while the acquisition thread waits to restart.
    {"CancelDuringThePause", Command(kContinuousStop), 1500, true, false, 31, {kContinuousStop, kContinuousStop}},
    // Its stop is on its way: the cancel need not wait for it.
    {"CancelMeetsTheStop", Command(kContinuousStop), 20, false, false, 31, {kContinuousStop, kContinuousStop}},
    // Its restart is on its way: the cancel waits for it, then stops it.
    {"CancelMeetsTheRestart", Command(kContinuousStart), 20, false, true, 0,
     {kContinuousStop, kContinuousStart, kContinuousStop}},
};

class RetryMeetsCancel : public AcquisitionTest, public testing::WithParamInterface<RetryMeetingCase> {};

TEST_P(RetryMeetsCancel, LeavesTheCaptureStopped) {
  const RetryMeetingCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  int retryResult = -1, cancelResult = -1;
  std::atomic<bool> retryDone = false, cancelDone = false;
  {
    // The cancel's own stop is not held.
    RequestGate gate(First(c.request));
    gate.Run([&] {
      const AcquireParam param = Vga();
      retryResult = T61R205_AcquireRetry(0, &param, c.waitMs);
      retryDone = true;
    });
    ASSERT_TRUE(gate.WaitHeld(1)) << "the held request never came";
    if (c.inPause) {
      gate.Open();
      WaitUntil([&] { return !CaptureCommands().empty(); });
      ASSERT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop}) << "the retry never stopped the capture";
    }
    const int opensBefore = driver.opens(0);
    const size_t requestsBefore = driver.calls().size();
    gate.Run([&] {
      cancelResult = T61R205_AcquireCancel(0);
      cancelDone = true;
    });
    WaitUntil([&] { return cancelDone.load(); }, c.cancelWaits ? kMeetMs : kWaitMs);
    if (c.cancelWaits) {
      EXPECT_FALSE(cancelDone) << "the cancel ran while the restart was on its way";
      EXPECT_EQ(driver.opens(0), opensBefore) << "the cancel began while the restart was on its way";
      EXPECT_EQ(driver.calls().size(), requestsBefore);
    } else {
      EXPECT_TRUE(cancelDone) << "the cancel waited for the retry";
      EXPECT_FALSE(retryDone) << "the retry ended before the cancel";
    }
    gate.Open();
    gate.Join(1);
    gate.Join(2);
  }
  EXPECT_EQ(cancelResult, 0);
  EXPECT_EQ(retryResult, c.retryResult);
  EXPECT_EQ(CaptureCommands(), c.captures);
  EXPECT_TRUE(Stopped());

  // What the application meets next: a new start runs the board again.
  EXPECT_EQ(Acquire(true, 1000), 0);
  EXPECT_TRUE(camera().stream.continuousCapture());
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryMeetsCancel, testing::ValuesIn(kRetryMeetings),
                         [](const testing::TestParamInfo<RetryMeetingCase>& info) { return info.param.name; });

// ---- A restarted capture and the next cancel ------------------------------------

// However the capture came to run again through a retry, the cancel after it
// stops it: 01 40 00 is the last capture command, and neither the stream nor
// the continuous capture runs.
struct RetryThenCancelCase {
  const char* name;
  bool started;         // a free-running start ran the capture before the retry
  bool cancelledFirst;  // a cancel had completed before the retry
  bool meetsRestart;    // the last cancel comes while the retry's restart is held
};

const RetryThenCancelCase kRetriesThenCancels[] = {
    // The acquisition thread got 30 and retries after the user's Stop returned.
    {"AfterACompletedCancel", true, true, false},
    {"MeetingTheRestartAfterACompletedCancel", true, true, true},
    {"OnABoardThatNoStartRan", false, false, false},
    {"WithinARunningCapture", true, false, false},
};

class RetryThenCancel : public AcquisitionTest, public testing::WithParamInterface<RetryThenCancelCase> {};

TEST_P(RetryThenCancel, TheCancelStopsTheRestartedCapture) {
  const RetryThenCancelCase& c = GetParam();
  if (c.started) {
    ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  } else {
    ASSERT_EQ(NameBuffer(), 0);
    ContinuousCapture();
  }
  if (c.cancelledFirst) {
    ASSERT_EQ(T61R205_AcquireCancel(0), 0);
  }
  driver.ClearLog();
  int retryResult = -1, cancelResult = -1;
  {
    RequestGate gate(c.meetsRestart ? Command(kContinuousStart) : [](const sim::IoctlCall&) { return false; });
    gate.Run([&] { retryResult = RetryVga(20); });
    if (c.meetsRestart) {
      ASSERT_TRUE(gate.WaitHeld(1)) << "the restart never came";
      gate.Run([&] { cancelResult = T61R205_AcquireCancel(0); });
      Sleep(kMeetMs);
      gate.Open();
      gate.Join(1);
      gate.Join(2);
    } else {
      gate.Join(1);
      cancelResult = T61R205_AcquireCancel(0);
    }
  }
  EXPECT_EQ(retryResult, 0);
  EXPECT_EQ(cancelResult, 0);
  EXPECT_EQ(CaptureCommands(), (std::vector<Bytes>{kContinuousStop, kContinuousStart, kContinuousStop}));
  EXPECT_TRUE(Stopped());

  // What the application meets next: a new start runs the board again.
  EXPECT_EQ(Acquire(true, 1000), 0);
  EXPECT_TRUE(camera().stream.continuousCapture());
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryThenCancel, testing::ValuesIn(kRetriesThenCancels),
                         [](const testing::TestParamInfo<RetryThenCancelCase>& info) { return info.param.name; });

// ---- A retry, a cancel and a new start ----------------------------------------

// The user presses Stop and Start while the acquisition thread's retry is held
// in the driver. The cancel does not wait for the retry; the new start waits
// for a stop that is on its way, and a retry that finds the cancel before its
// stop sends none: no stop of the retry's ends the new capture.
struct RetryMeetsStopAndStartCase {
  const char* name;
  RequestGate::Match request;  // the retry's request that the test holds (the first that matches)
  bool startWaits;             // the new start waits until the held request has gone
  std::vector<Bytes> captures;  // capture commands of the three calls, in order
};

const RetryMeetsStopAndStartCase kRetriesMeetingStopAndStart[] = {
    // The retry has begun: it opens the driver before it stops the capture.
    {"RetryHeldBeforeItsStop", Code(sim::Driver::kOpenRequest), false, {kContinuousStop, kContinuousStart}},
    {"RetryStopHeld", Command(kContinuousStop), true, {kContinuousStop, kContinuousStop, kContinuousStart}},
};

class RetryMeetsStopAndStart : public AcquisitionTest,
                               public testing::WithParamInterface<RetryMeetsStopAndStartCase> {};

TEST_P(RetryMeetsStopAndStart, TheNewCaptureRuns) {
  const RetryMeetsStopAndStartCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  int retryResult = -1, cancelResult = -1;
  std::atomic<bool> cancelDone = false;
  {
    Meeting meeting(First(c.request));
    meeting.gate().Run([&] { retryResult = RetryVga(20); });
    ASSERT_TRUE(meeting.gate().WaitHeld(1)) << "the held request never came";
    meeting.gate().Run([&] {
      cancelResult = T61R205_AcquireCancel(0);
      cancelDone = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return cancelDone.load(); })) << "the cancel waited for the retry";
    meeting.StartAcquire(1000);
    if (c.startWaits) {
      EXPECT_FALSE(meeting.acquire().WaitDone(kMeetMs)) << "the start went ahead of the retry's stop";
    } else {
      EXPECT_TRUE(meeting.acquire().WaitDone(kWaitMs)) << "the start waited for the retry";
    }
    meeting.gate().Open();
    meeting.gate().Join(1);
    meeting.gate().Join(2);
    ASSERT_TRUE(meeting.acquire().WaitDone(kWaitMs)) << "the start never returned";
    EXPECT_EQ(meeting.acquire().Join(), 0);
  }
  EXPECT_EQ(cancelResult, 0);
  EXPECT_EQ(retryResult, 31);
  EXPECT_EQ(CaptureCommands(), c.captures);
  EXPECT_TRUE(Running());

  // What the application meets next: frames, then a cancel that stops them.
  driver.ClearLog();
  EXPECT_EQ(Acquire(false, 1000), 0);
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
  EXPECT_TRUE(Stopped());
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryMeetsStopAndStart, testing::ValuesIn(kRetriesMeetingStopAndStart),
                         [](const testing::TestParamInfo<RetryMeetsStopAndStartCase>& info) {
                           return info.param.name;
                         });

// ---- A cancel under way as the retry restarts --------------------------------------

using CancelUnderWay = AcquisitionTest;

// The cancel's kill is held in the driver when the retry comes to its
// restart: the retry waits for the cancel, then restarts nothing.
TEST_F(CancelUnderWay, TheRetryWaitsAndRestartsNothing) {
  ASSERT_NO_FATAL_FAILURE(RunContinuousCapture());
  int retryResult = -1, cancelResult = -1;
  std::atomic<bool> retryDone = false;
  {
    RequestGate gate(Code(IOCTL_VORN_KILL_ISO_STREAM));
    gate.Run([&] { cancelResult = T61R205_AcquireCancel(0); });
    ASSERT_TRUE(gate.WaitHeld(1)) << "the cancel never killed the stream";
    gate.Run([&] {
      retryResult = RetryVga(0);
      retryDone = true;
    });
    // Its last request before the restart.
    WaitUntil([&] { return !ExtensionWrites(4).empty(); });
    ASSERT_EQ(ExtensionWrites(4), std::vector<uint32_t>{640 * 480}) << "the retry never came to its restart";
    Sleep(kMeetMs);
    EXPECT_FALSE(retryDone) << "the retry went on while the cancel was under way";
    gate.Open();
    gate.Join(1);
    gate.Join(2);
  }
  EXPECT_EQ(cancelResult, 0);
  EXPECT_EQ(retryResult, 31);
  EXPECT_EQ(CaptureCommands(), (std::vector<Bytes>{kContinuousStop, kContinuousStop}));
  EXPECT_TRUE(Stopped());
}

// ---- A frame and a cancel at once ---------------------------------------------------

using FrameAndCancel = AcquisitionTest;

// Both are signalled before the call's first poll: the cancel wins.
TEST_F(FrameAndCancel, SignalledTogetherTheCallReturns31) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  driver.ClearLog();
  Meeting meeting(First(Code(IOCTL_VORN_GET_ACQ_COUNT)));
  meeting.StartAcquire(0);
  ASSERT_TRUE(meeting.gate().WaitHeld(1)) << "the call never began to wait";
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  ASSERT_TRUE(camera().SignalAcquireEvent());
  meeting.gate().Open();
  ASSERT_TRUE(meeting.acquire().WaitDone(kWaitMs)) << "the call never returned";
  EXPECT_EQ(meeting.acquire().Join(), 31);
}

// A thread that process exit ends may be in the middle of a start: the
// cancel that unloading runs does not wait for it.
using StartMeetsUnload = AcquisitionTest;

TEST_F(StartMeetsUnload, UnloadDoesNotWaitForAStartUnderWay) {
  ASSERT_EQ(NameBuffer(), 0);
  // The board has acquired, so unloading cancels.
  ASSERT_EQ(Acquire(true, 1000), 0);
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  driver.ClearLog();
  Meeting meeting(Code(IOCTL_VORN_START_ISO_STREAM));
  meeting.StartAcquire(1000);
  ASSERT_TRUE(meeting.gate().WaitHeld(1)) << "the call never started the stream";
  meeting.StartOther([] {
    LibraryUnload();
    return 0;
  });
  EXPECT_TRUE(meeting.SecondSideDone(Held::kStart, kWaitMs)) << "unloading waited for the start";
  EXPECT_EQ(Sent(IOCTL_VORN_KILL_ISO_STREAM), 1u);
  EXPECT_EQ(g_board[0].iInitialized, 0);
  meeting.gate().Open();
  // Whatever the call makes of a board that is gone, it returns.
  EXPECT_TRUE(meeting.acquire().WaitDone(kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartMeetsCancel, testing::ValuesIn(kMeetings),
                         [](const testing::TestParamInfo<MeetingCase>& info) { return info.param.name; });

}  // namespace
