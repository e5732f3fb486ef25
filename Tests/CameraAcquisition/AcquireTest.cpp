// How T61R205_Acquire ends: every result it can give, the waits that a
// cancel, a stopped stream or the stall time-out end, and a failing wait.
#include <chrono>

#include "AcquisitionFixture.h"

namespace {

// ---- Every way a one-shot acquisition with stream start ends ----------------

struct EndCase {
  const char* name;
  void (*arrange)(sim::Driver&, sim::Camera&);
  int result;
  bool extensionsWritten;  // extensions 5 and 6 reached the driver
  bool streamStarted;      // a stream start reached the camera model
  bool waited;             // the wait began (its first counters read)
  int acquired;            // iAcquired afterwards
};

void Nothing(sim::Driver&, sim::Camera&) {}

// Reads the pipe information again after the camera's pipes changed.
void RefreshPipes() { ASSERT_EQ(T61R205_GetPipeInfo(0, nullptr), 0); }

const EndCase kEnds[] = {
    {"FrameArrives", Nothing, 0, true, true, true, 1},
    {"OpenRefused", [](sim::Driver&, sim::Camera& c) { c.presence = sim::Presence::RefuseOpen; }, 3, false, false,
     false, 1},
    {"NoPipes", [](sim::Driver&, sim::Camera& c) { c.pipes.clear(); }, 9, true, false, false, 1},
    {"PipeInfoFails", [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE); },
     21, true, false, false, 1},
    {"FlagsFail", [](sim::Driver& d, sim::Camera&) { d.FailCode(T61R205_ISO_FLAGS_CONTROL, ERROR_GEN_FAILURE); }, 66,
     true, false, false, 1},
    {"EventRefused",
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_VORN_CONNECT_ACQUIRE_EVENT, ERROR_GEN_FAILURE); }, 62, true,
     false, false, 1},
    {"StreamBusy", [](sim::Driver&, sim::Camera& c) { c.streamRunning = true; }, 261, false, false, false, 0},
    {"StreamStartFails",
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_VORN_START_ISO_STREAM, ERROR_GEN_FAILURE); }, 35, true, false,
     false, 1},
    // A copy or capture that did not start leaves the stream without frames.
    {"CopyFails", [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_VORN_START_ISO_COPY, ERROR_GEN_FAILURE); }, 30,
     true, true, true, 1},
    {"CaptureFails", [](sim::Driver&, sim::Camera& c) { c.commands.FailWrite(0x01); }, 30, true, true, true, 1},
    {"StreamStopsBySelf", [](sim::Driver&, sim::Camera& c) { c.stream.SetFault(sim::StreamFault::kStopsBySelf); }, 31,
     true, true, true, 1},
    {"CountersStall", [](sim::Driver&, sim::Camera& c) { c.stream.SetFault(sim::StreamFault::kCountersStall); }, 30,
     true, true, true, 1},
    // Counters that cannot be read report 3 even though the frame came.
    {"CountersUnreadable",
     [](sim::Driver& d, sim::Camera&) { d.FailCode(IOCTL_VORN_GET_ACQ_COUNT, ERROR_GEN_FAILURE, -1); }, 3, true, true,
     true, 1},
    {"StreamPipeNotIsochronous",
     [](sim::Driver&, sim::Camera& c) {
       c.pipes[2].type = kPipeTypeBulk;
       RefreshPipes();
     },
     0, true, false, false, 1},
    {"BufferRefused",
     [](sim::Driver& d, sim::Camera&) {
       d.FailCode(IOCTL_VORN_SET_ISO_BUFFER, ERROR_GEN_FAILURE);
       const IsoBufferParam param = {0, 0, 0, 0, nullptr, 0, 0, 0, 0};
       ASSERT_EQ(T61R205_AcquireSubCtrl(0, &param), 61);
     },
     61, false, false, false, 0},
    {"PacketSizeZero", [](sim::Driver&, sim::Camera&) { g_board[0].isoParam.packetSize = 0; }, 256, false, false, false,
     0},
    {"PacketCountUneven", [](sim::Driver&, sim::Camera&) { g_board[0].isoParam.packetCount = 100; }, 257, false, false,
     false, 0},
    {"StreamPipeIsOut",
     [](sim::Driver&, sim::Camera& c) {
       c.pipes[2].endpointAddress = 0x02;
       RefreshPipes();
     },
     260, false, false, false, 0},
};

class AcquireEnd : public AcquisitionTest, public testing::WithParamInterface<EndCase> {};

TEST_P(AcquireEnd, GivesItsResultAfterItsSteps) {
  const EndCase& c = GetParam();
  ASSERT_EQ(NameBuffer(), 0);
  c.arrange(driver, camera());
  driver.ClearLog();
  AcqCountOutput counters = {};
  EXPECT_EQ(Acquire(true, 250, &counters), c.result);
  const bool streamStarted =
      !driver.callsOf(IOCTL_VORN_START_ISO_STREAM).empty() && driver.callsOf(IOCTL_VORN_START_ISO_STREAM)[0].ok;
  EXPECT_EQ(!ExtensionWrites(5).empty(), c.extensionsWritten);
  if (c.extensionsWritten) {
    EXPECT_EQ(ExtensionWrites(5), std::vector<uint32_t>{200});
  }
  EXPECT_EQ(streamStarted, c.streamStarted);
  EXPECT_EQ(Sent(IOCTL_VORN_GET_ACQ_COUNT) > 0, c.waited);
  EXPECT_EQ(g_board[0].iAcquired, c.acquired);
  // Only a copy started on a started stream comes after the start.
  if (!c.streamStarted) {
    EXPECT_EQ(Sent(IOCTL_VORN_START_ISO_COPY), 0u);
  }
  EXPECT_EQ(driver.openHandles(0), 0);
  // The one-shot stream is stopped at the end of every wait whose status
  // was not 3; the driver's last USB status is read after every failure.
  const bool stopped = c.waited && c.result != 3;
  EXPECT_EQ(Sent(IOCTL_EZUSB_STOP_ISO_STREAM), stopped ? 1u : 0u);
  EXPECT_EQ(Sent(IOCTL_EZUSB_GET_LAST_ERROR), c.waited && c.result != 0 && c.result != 3 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcquireEnd, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

using OneShot = AcquisitionTest;

TEST_F(OneShot, BoardAbove3AndMissingRecords) {
  const AcquireParam param = Vga();
  const int ctrl[3] = {1, 0, 0};
  EXPECT_EQ(T61R205_Acquire(4, &param, ctrl, nullptr), 4);
  EXPECT_EQ(T61R205_Acquire(-1, &param, ctrl, nullptr), 4);
  EXPECT_EQ(T61R205_Acquire(0, nullptr, ctrl, nullptr), 1);
  EXPECT_EQ(T61R205_Acquire(0, &param, nullptr, nullptr), 1);
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(g_board[0].iAcquired, 0);
}

// The steps of one frame, in order: pipe information, busy test, event,
// extensions, V-maker and register 0x39, stream, copy, capture, the wait,
// counters, stream stop.
TEST_F(OneShot, OneShotFrameFollowsTheStepOrder) {
  ASSERT_EQ(NameBuffer(), 0);
  driver.ClearLog();
  AcquireParam param = Vga();
  param.extension7 = 7;
  param.extension8 = 8;
  param.extension9 = 9;
  EXPECT_EQ(Acquire(true, 0, nullptr, param), 0);

  std::vector<std::string> steps;
  for (const sim::IoctlCall& c : driver.calls()) {
    char step[64];
    if (c.code == IOCTL_VORN_SET_EXTENSION) {
      ExtensionSetInput input;
      std::memcpy(&input, c.in.data(), sizeof input);
      std::snprintf(step, sizeof step, "ext%u=%u", input.index, input.value);
    } else if (c.code == IOCTL_EZUSB_BULK_WRITE) {
      std::string bytes = "cmd";
      for (uint8_t b : c.out) {
        std::snprintf(step, sizeof step, " %02X", b);
        bytes += step;
      }
      steps.push_back(bytes);
      continue;
    } else {
      std::snprintf(step, sizeof step, "%06lX", static_cast<unsigned long>(c.code));
    }
    steps.push_back(step);
  }
  const std::vector<std::string> head = {"222000", "222338", "222190",    "ext5=200",        "ext6=0",
                                         "ext7=7", "ext8=8", "ext9=9",    "cmd 24 02 00 04", "cmd 04 01 39 00 00",
                                         "222320", "222330", "cmd 01 80", "222348",          "ext6=0"};
  const std::vector<std::string> tail = {"222348", "22207C"};
  ASSERT_GE(steps.size(), head.size() + tail.size());
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(steps.end() - tail.size(), steps.end()), tail);
  // Polls that timed out before the frame came: a flag read and extension 6.
  for (size_t i = head.size(); i + 1 < steps.size() - tail.size(); i += 2) {
    EXPECT_EQ(steps[i], "222338");
    EXPECT_EQ(steps[i + 1], "ext6=0");
  }
  EXPECT_EQ((steps.size() - head.size() - tail.size()) % 2, 0u);
  EXPECT_EQ(camera().stream.startRecord().frameBytes, 308224u);
}

TEST_F(OneShot, ExtensionsEightAndNineOnlyWithSeven) {
  ASSERT_EQ(NameBuffer(), 0);
  AcquireParam param = Vga();
  param.extension8 = 8;
  param.extension9 = 9;
  EXPECT_EQ(Acquire(true, 0, nullptr, param), 0);
  EXPECT_EQ(ExtensionWrites(7), std::vector<uint32_t>{0});
  EXPECT_TRUE(ExtensionWrites(8).empty());
  EXPECT_TRUE(ExtensionWrites(9).empty());
}

// ---- Cancels ---------------------------------------------------------------------

struct CancelCase {
  const char* name;
  DWORD killError;  // 0: the driver kills the stream
  int cancelResult;
};

const CancelCase kCancels[] = {
    {"StreamKilled", 0, 0},
    // The stream keeps running: only the cancel event can end the wait.
    {"KillFails", ERROR_GEN_FAILURE, 37},
};

class CancelWhileWaiting : public AcquisitionTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelWhileWaiting, EndsTheWaitAtOnceWith31) {
  const CancelCase& c = GetParam();
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kFrameNeverCompletes);
  AcquireOnThread waiter(true, 0);
  // The busy test, then a poll of the wait.
  ASSERT_TRUE(camera().stream.WaitForFlagReads(2, kWaitMs)) << "the acquisition never waited";
  if (c.killError != 0) driver.FailCode(IOCTL_VORN_KILL_ISO_STREAM, c.killError);
  const unsigned pollsBefore = camera().stream.flagReads();
  const auto cancelled = std::chrono::steady_clock::now();
  EXPECT_EQ(T61R205_AcquireCancel(0), c.cancelResult);
  EXPECT_EQ(waiter.Join(), 31);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
  // At most the poll that was under way when the cancel came.
  EXPECT_LE(camera().stream.flagReads(), pollsBefore + 1);
  EXPECT_EQ(Sent(IOCTL_VORN_KILL_ISO_STREAM), 1u);
  EXPECT_FALSE(camera().stream.running());
  EXPECT_FALSE(camera().stream.threadRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelWhileWaiting, testing::ValuesIn(kCancels),
                         [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(OneShot, CancelBeforeTheCallIsLost) {
  ASSERT_EQ(NameBuffer(), 0);
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(g_board[0].iAcquired, 0);
  EXPECT_EQ(Acquire(true, 0), 0);
  EXPECT_EQ(FrameNumberInBuffer(), 1u);
}

// A frame event left over from before a cancel is no frame of the next
// acquisition: the cancel clears it, and the next call waits for its own.
TEST_F(OneShot, CancelClearsAFrameEventThatCameBefore) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  ASSERT_TRUE(SetEvent(g_board[0].hAcquireEvent));
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(Acquire(true, 250), 30);
  EXPECT_EQ(camera().stream.framesDelivered(), 0u);
}

// The late frame of a cancelled call signals the event after the cancel:
// the next one-shot call waits for the frame of its own capture.
TEST_F(OneShot, FrameSignalAfterACancelIsNoFrameOfTheNextCall) {
  ASSERT_EQ(NameBuffer(), 0);
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  ASSERT_TRUE(camera().SignalAcquireEvent());
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  AcquireOnThread waiter(true, 300);
  ASSERT_TRUE(waiter.WaitDone(kWaitMs));
  EXPECT_EQ(waiter.Join(), 30);
}

TEST_F(OneShot, StoppedStreamEndsTheWaitAtTheFirstPoll) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kStopsBySelf);
  EXPECT_EQ(Acquire(true, 0), 31);
  EXPECT_EQ(camera().stream.flagReads(), 2u);  // the busy test and the first poll
  EXPECT_EQ(camera().stream.framesDelivered(), 0u);
  EXPECT_EQ(buffer[0], kFill);
}

// ---- The stall time-out -------------------------------------------------------

struct StallCase {
  const char* name;
  sim::StreamFault fault;
  unsigned stallTimeout;
  unsigned pollsTo30;  // 0: never 30 (a cancel after `polls` polls ends it)
  int failedRead;      // the counters read that fails (1: the one before the first poll; 0: none;
                       // kEveryRead, kEverySecondRead)
  unsigned polls = 5;
  int frozenFromRead = 0;  // the counters read from which on no packet arrives any more (0: never)
};

constexpr int kEveryRead = -1;
constexpr int kEverySecondRead = -2;

bool CountersReadFails(int failedRead, int read) {
  if (failedRead == kEveryRead) return true;
  if (failedRead == kEverySecondRead) return read % 2 == 0;
  return read == failedRead;
}

const StallCase kStalls[] = {
    {"Stalled250", sim::StreamFault::kCountersStall, 250, 3, 0},
    {"Stalled100", sim::StreamFault::kCountersStall, 100, 1, 0},
    {"Stalled301", sim::StreamFault::kCountersStall, 301, 4, 0},
    {"NoTimeout", sim::StreamFault::kCountersStall, 0, 0, 0},
    // Compared as unsigned: the largest time-out, not a negative one.
    {"LargestTimeout", sim::StreamFault::kCountersStall, 0xFFFFFFFFu, 0, 0},
    {"PacketsStillArrive", sim::StreamFault::kFrameNeverCompletes, 250, 0, 0},
    // A poll whose counters cannot be read counts as stalled, and so does one
    // whose counters equal the last that could be read: a failed read costs
    // no more than frozen counters do. Only the first counters that can be
    // read at all are no more than the base.
    {"FailedReadBeforeTheFirstPoll", sim::StreamFault::kCountersStall, 300, 4, 1},
    {"FailedReadAtTheFirstPoll", sim::StreamFault::kCountersStall, 300, 3, 2},
    {"FailedReadAtTheSecondPoll", sim::StreamFault::kCountersStall, 300, 3, 3},
    {"EverySecondReadFailsWhileFrozen", sim::StreamFault::kCountersStall, 300, 3, kEverySecondRead},
    {"EveryReadFails", sim::StreamFault::kFrameNeverCompletes, 300, 3, kEveryRead},
    {"EveryReadFailsNoTimeout", sim::StreamFault::kFrameNeverCompletes, 0, 0, kEveryRead},
    // Packets arrive between the reads that succeed: the camera makes
    // progress, however many reads fail in between.
    {"EverySecondReadFailsWhilePacketsArrive", sim::StreamFault::kFrameNeverCompletes, 300, 0, kEverySecondRead, 12},
    // Packets arrive until the fourth read (the third poll's), then stop:
    // the stall counts from the last counters that moved.
    {"CountersMoveThenStop", sim::StreamFault::kFrameNeverCompletes, 300, 5, 0, 5, 4},
};

class StallTimeout : public AcquisitionTest, public testing::WithParamInterface<StallCase> {};

TEST_P(StallTimeout, CountsPollsWithoutProgress) {
  const StallCase& c = GetParam();
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(c.fault);
  if (c.failedRead != 0 || c.frozenFromRead != 0) {
    driver.SetRequestHook([&c, &stream = camera().stream, reads = 0](const sim::IoctlCall& request) mutable -> DWORD {
      if (request.code != IOCTL_VORN_GET_ACQ_COUNT) return ERROR_SUCCESS;
      ++reads;
      if (reads == c.frozenFromRead) stream.SetFault(sim::StreamFault::kCountersStall);
      return CountersReadFails(c.failedRead, reads) ? ERROR_GEN_FAILURE : ERROR_SUCCESS;
    });
  }
  AcquireOnThread waiter(true, c.stallTimeout);
  if (c.pollsTo30 != 0) {
    // Bounded: a wait that no longer counts its polls would never end.
    ASSERT_TRUE(waiter.WaitDone(kWaitMs)) << "the stall time-out never ended the wait";
    EXPECT_EQ(waiter.Join(), 30);
    // The busy test before the wait, then one flag read per timed-out poll.
    EXPECT_EQ(camera().stream.flagReads(), 1 + c.pollsTo30);
    return;
  }
  ASSERT_TRUE(camera().stream.WaitForFlagReads(1 + c.polls, kWaitMs));
  EXPECT_FALSE(waiter.done());
  EXPECT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(waiter.Join(), 31);
}

INSTANTIATE_TEST_SUITE_P(Cases, StallTimeout, testing::ValuesIn(kStalls),
                         [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// A camera pulled out while the call waits answers nothing any more, not
// even the counters: the stall time-out still ends the call.
TEST_F(OneShot, CameraPulledOutWhileWaitingEndsTheWaitAtTheStallTimeOut) {
  ASSERT_EQ(NameBuffer(), 0);
  // Packets arrive until the camera goes, so only its going stalls the wait.
  camera().stream.SetFault(sim::StreamFault::kFrameNeverCompletes);
  AcquireOnThread waiter(true, 1000);
  ASSERT_TRUE(camera().stream.WaitForFlagReads(1 + 3, kWaitMs)) << "the acquisition never waited";
  driver.Unplug(0);
  ASSERT_TRUE(waiter.WaitDone(kWaitMs)) << "the call never gave up on the camera";
  EXPECT_EQ(waiter.Join(), 30);
  EXPECT_EQ(driver.openHandles(0), 0);
}

// ---- A wait that fails ---------------------------------------------------------

// A handle value that names no object: every wait that includes it fails.
const HANDLE kNoObject = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0));

// Swaps one of the board's event slots for the length of a test.
class SlotSwap {
 public:
  SlotSwap(HANDLE& slot, HANDLE value) : slot_(slot), saved_(slot) { Set(value); }
  ~SlotSwap() { Restore(); }
  void Restore() { Set(saved_); }

 private:
  void Set(HANDLE value) { std::atomic_ref<HANDLE>(slot_).store(value); }
  HANDLE& slot_;
  HANDLE saved_;
};

using FailingWait = AcquisitionTest;

TEST_F(FailingWait, PausesAndStillTimesOut) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kCountersStall);
  SlotSwap cancel(g_board[0].hCancelEvent, kNoObject);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Acquire(true, 250), 30);
  // Three failed polls, each paused for a poll's length rather than spun.
  EXPECT_EQ(camera().stream.flagReads(), 1u + 3u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

TEST_F(FailingWait, StillEndsByCancel) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kFrameNeverCompletes);
  AcquireOnThread waiter(true, 0);
  ASSERT_TRUE(camera().stream.WaitForFlagReads(2, kWaitMs));
  {
    SlotSwap acquire(g_board[0].hAcquireEvent, kNoObject);
    const unsigned polls = camera().stream.flagReads();
    ASSERT_TRUE(camera().stream.WaitForFlagReads(polls + 2, kWaitMs));
    // The stream keeps running: only the cancel event can end the wait.
    driver.FailCode(IOCTL_VORN_KILL_ISO_STREAM, ERROR_GEN_FAILURE);
    EXPECT_EQ(T61R205_AcquireCancel(0), 37);
    EXPECT_EQ(waiter.Join(), 31);
  }
}

TEST_F(FailingWait, FrameAfterAFailedWaitGives26) {
  ASSERT_EQ(NameBuffer(), 0);
  camera().stream.SetFault(sim::StreamFault::kFrameNeverCompletes);
  AcquireOnThread waiter(true, 0);
  ASSERT_TRUE(camera().stream.WaitForFlagReads(2, kWaitMs));
  SlotSwap cancel(g_board[0].hCancelEvent, kNoObject);
  const unsigned polls = camera().stream.flagReads();
  ASSERT_TRUE(camera().stream.WaitForFlagReads(polls + 2, kWaitMs));
  cancel.Restore();
  camera().stream.SetFault(sim::StreamFault::kNone);
  EXPECT_EQ(waiter.Join(), 26);
  EXPECT_EQ(FrameNumberInBuffer(), 1u);
}

}  // namespace
