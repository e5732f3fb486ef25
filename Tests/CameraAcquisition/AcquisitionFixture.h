// Board 0 initialised for streaming over a simulated camera whose stream
// writes real frames, with an acquisition buffer of the board's default
// geometry (384 packets of 3072 bytes, then one descriptor per packet) and
// guard bytes behind it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Stream/Acquisition.h"
#include "Driver/BoardTable.h"
#include "CameraFixture.h"
#include "Driver/ControlCodes.h"
#include "Diagnostics/IoDump.h"
#include "SimCamera.h"

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPacketCount = 384;
constexpr uint32_t kPacketSize = 3072;
constexpr uint32_t kPacketArea = kPacketCount * kPacketSize;  // 1179648
constexpr uint32_t kBufferBytes = kPacketArea + kPacketCount * sizeof(IsoDescriptor);
constexpr uint8_t kFill = 0xEE;

// Capture commands on the command pipe.
inline const Bytes kContinuousStart = {0x01, 0x40, 0x01};
inline const Bytes kContinuousStop = {0x01, 0x40, 0x00};
inline const Bytes kOneShot = {0x01, 0x80};

// Generous bounds for waits that end within a few polls.
constexpr DWORD kWaitMs = 10000;

// 640 x 480 bytes, padded to the next 1024 (308224 bytes).
inline AcquireParam Vga(int padMode = 2) {
  AcquireParam p = {};
  p.sizeA = 640;
  p.sizeB = 480;
  p.PadMode = padMode;
  return p;
}

// T61R205_AcquireRetry of board 0 with the parameters of Vga().
inline int RetryVga(int waitMs) {
  const AcquireParam param = Vga();
  return T61R205_AcquireRetry(0, &param, waitMs);
}

class AcquisitionTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    driver.Plug(0);
    ASSERT_EQ(T61R205_Init(0), 0);
    buffer.assign(kBufferBytes + kGuardBytes, kFill);
    driver.ClearLog();
  }

  void TearDown() override {
    CameraTest::TearDown();
    EXPECT_EQ(sim::IsoStream::LiveThreads(), 0u) << "a stream thread outlived the test";
    EXPECT_EQ(driver.openHandles(0), 0);
    for (size_t i = namedSize; i < buffer.size(); ++i) {
      if (buffer[i] == kFill) continue;
      ADD_FAILURE() << "byte " << i << " behind the " << namedSize << "-byte buffer was written";
      break;
    }
  }

  sim::Camera& camera() { return driver.camera(0); }

  // Names the first `size` bytes of the buffer to the driver.
  int NameBuffer(uint32_t size = kBufferBytes) {
    namedSize = size;
    const IsoBufferParam param = {0, 1, 0, 2, buffer.data(), size, 3, 4, 0};
    return T61R205_AcquireSubCtrl(0, &param);
  }

  static int Acquire(bool startStream, unsigned stallTimeout, AcqCountOutput* counters = nullptr,
                     const AcquireParam& param = Vga()) {
    const int ctrl[3] = {startStream ? 1 : 0, 0, static_cast<int>(stallTimeout)};
    return T61R205_Acquire(0, &param, ctrl, counters);
  }

  // Free-running mode with a continuous capture.
  static void ContinuousCapture() { g_board[0].captureMode[0] = 1; }
  // The buffer named and a continuous capture started, frames flowing; the
  // log cleared.
  void RunContinuousCapture() {
    ASSERT_EQ(NameBuffer(), 0);
    ContinuousCapture();
    ASSERT_EQ(Acquire(true, 1000), 0);
    driver.ClearLog();
  }
  // The stream, the continuous capture and iContinueRun all run, or none.
  bool Running() {
    return camera().stream.running() && camera().stream.continuousCapture() && g_board[0].iContinueRun == 1;
  }
  bool Stopped() {
    return !camera().stream.running() && !camera().stream.continuousCapture() && g_board[0].iContinueRun == 0;
  }

  // Bytes of every bulk write, in order.
  std::vector<Bytes> Commands() const {
    std::vector<Bytes> result;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_EZUSB_BULK_WRITE)) result.push_back(c.out);
    return result;
  }
  // The capture commands (code 01) among them.
  std::vector<Bytes> CaptureCommands() const {
    std::vector<Bytes> result;
    for (const Bytes& c : Commands())
      if (!c.empty() && c[0] == 0x01) result.push_back(c);
    return result;
  }
  size_t Sent(DWORD code) const { return driver.callsOf(code).size(); }
  // Values written to one driver extension, in order.
  std::vector<uint32_t> ExtensionWrites(uint32_t index) const {
    std::vector<uint32_t> values;
    for (const sim::IoctlCall& c : driver.callsOf(IOCTL_VORN_SET_EXTENSION)) {
      ExtensionSetInput input = {};
      std::memcpy(&input, c.in.data(), sizeof input);
      if (input.index == index) values.push_back(input.value);
    }
    return values;
  }

  uint32_t FrameNumberInBuffer() const {
    uint32_t frame;
    std::memcpy(&frame, buffer.data(), sizeof frame);
    return frame;
  }

  static constexpr size_t kGuardBytes = 4096;
  std::vector<uint8_t> buffer;
  uint32_t namedSize = kBufferBytes;
};

// Polls `done` until it holds or timeoutMs have passed; its last answer.
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs = kWaitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= timeoutMs) return done();
    Sleep(1);
  }
  return true;
}

// T61R205_Acquire on a thread of its own, for waits that another thread
// ends. A waiter still running when it goes is cancelled first.
class AcquireOnThread {
 public:
  AcquireOnThread(bool startStream, unsigned stallTimeout, const AcquireParam& param = Vga())
      : param_(param), ctrl_{startStream ? 1 : 0, 0, static_cast<int>(stallTimeout)} {
    thread_ = std::thread([this] {
      result_ = T61R205_Acquire(0, &param_, ctrl_, &counters_);
      done_ = true;
    });
  }
  ~AcquireOnThread() {
    if (!thread_.joinable()) return;
    if (!done_) T61R205_AcquireCancel(0);
    thread_.join();
  }
  AcquireOnThread(const AcquireOnThread&) = delete;
  AcquireOnThread& operator=(const AcquireOnThread&) = delete;

  int Join() {
    thread_.join();
    return result_;
  }
  // Waits up to timeoutMs for the call to return by itself; false while it
  // still waits.
  bool WaitDone(DWORD timeoutMs) {
    return WaitUntil([this] { return done_.load(); }, timeoutMs);
  }
  bool done() const { return done_; }
  const AcqCountOutput& counters() const { return counters_; }

 private:
  AcquireParam param_;
  int ctrl_[3];
  AcqCountOutput counters_ = {};
  int result_ = -1;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};
