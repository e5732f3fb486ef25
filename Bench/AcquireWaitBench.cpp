// How long T61R205_Acquire takes to return once the driver has signalled a
// frame, beside the bare wake-up of a thread blocked in WaitForMultipleObjects
// on two events (the acquisition event and a cancel event, as the library
// waits) and woken by SetEvent from another thread; then the frame rate when
// the stream sends its frames back to back.
//
// The camera library is linked with the simulated camera, whose stream thread
// reads the performance counter right before it sets the acquisition event
// (outside its own lock, so that nothing of the simulation stands between the
// signal and the library). The delay of a frame runs from that reading to the
// return of T61R205_Acquire.
//
// Usage: acquire_wait_bench [frames]
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Driver/BoardTable.h"
#include "Library.h"
#include "QDR2719.h"
#include "SimCamera.h"

namespace {

// The board's default packet geometry: 384 packets of 3072 bytes, then one
// descriptor per packet.
constexpr uint32_t kPacketArea = 384 * 3072;
constexpr uint32_t kBufferBytes = kPacketArea + 384 * sizeof(IsoDescriptor);
// Pause between frames while the delays are measured: the library is waiting
// in T61R205_Acquire when the signal comes.
constexpr DWORD kIntervalMs = 2;
constexpr DWORD kPollMs = 100;  // the library's wait step

double MicrosecondsPerTick() { return 1e6 / static_cast<double>(bench::TicksPerSecond()); }

struct Stats {
  double median = 0, p99 = 0;
  size_t count = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  s.count = v.size();
  s.median = bench::Median(v);
  s.p99 = bench::Percentile(std::move(v), 99);
  return s;
}

// A thread blocked on an automatic-reset event and a manual-reset cancel
// event, woken `count` times by SetEvent from this thread; with `reset` it
// resets the event after each wake-up before it reads the counter, as the
// library does.
std::vector<double> BareWakeUps(int count, bool reset) {
  const double usPerTick = MicrosecondsPerTick();
  HANDLE acquire = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LONGLONG> stamp{0};
  std::vector<double> delays;
  delays.reserve(static_cast<size_t>(count));
  std::thread waiter([&] {
    const HANDLE events[2] = {acquire, cancel};
    for (;;) {
      const DWORD waited = WaitForMultipleObjects(2, events, FALSE, kPollMs);
      if (waited == WAIT_OBJECT_0) {
        if (reset) ResetEvent(acquire);
        const LONGLONG woken = bench::Now();
        delays.push_back(static_cast<double>(woken - stamp.load()) * usPerTick);
      } else if (waited != WAIT_TIMEOUT) {
        break;
      }
    }
  });
  for (int i = 0; i < count; ++i) {
    Sleep(kIntervalMs);
    stamp = bench::Now();
    SetEvent(acquire);
  }
  Sleep(kIntervalMs);
  SetEvent(cancel);
  waiter.join();
  CloseHandle(acquire);
  CloseHandle(cancel);
  return delays;
}

uint32_t FrameNumber(const std::vector<uint8_t>& buffer) {
  uint32_t frame;
  std::memcpy(&frame, buffer.data(), sizeof frame);
  return frame;
}

// Board 0 of a freshly loaded library over the simulated camera, acquiring
// 640 x 480 frames in free-running mode (a continuous capture).
class FreeRunningBoard {
 public:
  FreeRunningBoard() : driver_(sim::Driver::Instance()) {
    driver_.Reset();
    driver_.Plug(0);
    LibraryLoad();
    param_.sizeA = 640;
    param_.sizeB = 480;
    param_.PadMode = 2;
    failure_ = T61R205_Init(0);
    if (failure_ == 0) {
      const IsoBufferParam named = {0, 0, 0, 0, buffer_.data(), kBufferBytes, 0, 0, 0};
      failure_ = T61R205_AcquireSubCtrl(0, &named);
    }
    if (failure_ == 0) {
      g_board[0].captureMode[0] = 1;
      camera().stream.SetFrameInterval(kIntervalMs);
      const int startStream[3] = {1, 0, 1000};
      failure_ = T61R205_Acquire(0, &param_, startStream, &counters_);
    }
  }
  ~FreeRunningBoard() {
    T61R205_AcquireCancel(0);
    T61R205_Fini(0);
    LibraryUnload();
  }
  int failure() const { return failure_; }

  // `count` acquisitions; the delay of each whose frame was signalled while
  // it waited. Returns how many were left out.
  int Delays(int count, std::vector<double>& delays) {
    const double usPerTick = MicrosecondsPerTick();
    int skipped = 0;
    for (int i = 0; failure_ == 0 && i < count; ++i) {
      // The simulated driver's log is emptied between calls, never while one runs.
      if (i % 100 == 0) driver_.ClearLog();
      const LONGLONG called = bench::Now();
      failure_ = Acquire();
      const LONGLONG returned = bench::Now();
      const sim::Camera::SignalStamp signal = camera().lastSignal();
      if (signal.frame == FrameNumber(buffer_) && signal.ticks >= called)
        delays.push_back(static_cast<double>(returned - signal.ticks) * usPerTick);
      else
        skipped += 1;
    }
    return skipped;
  }

  // Frames per second acquired, and delivered by the stream, with the frames
  // sent back to back.
  void Rate(int count, double* acquired, double* delivered) {
    camera().stream.SetFrameInterval(0);
    // Let the stream take up the new pace before the clock starts.
    for (int i = 0; failure_ == 0 && i < 10; ++i) failure_ = Acquire();
    driver_.ClearLog();
    const uint32_t before = camera().stream.framesDelivered();
    const LONGLONG start = bench::Now();
    for (int i = 0; failure_ == 0 && i < count; ++i) {
      failure_ = Acquire();
      if (i % 100 == 99) driver_.ClearLog();
    }
    const double seconds = static_cast<double>(bench::Now() - start) * MicrosecondsPerTick() / 1e6;
    *acquired = count / seconds;
    *delivered = (camera().stream.framesDelivered() - before) / seconds;
  }

 private:
  sim::Camera& camera() { return driver_.camera(0); }
  int Acquire() {
    const int waitOnly[3] = {0, 0, 1000};
    return T61R205_Acquire(0, &param_, waitOnly, &counters_);
  }

  sim::Driver& driver_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferBytes);
  AcquireParam param_ = {};
  AcqCountOutput counters_ = {};
  int failure_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = bench::Repetitions(argc, argv, 1000);
  // Bare wake-ups and acquisitions alternate in rounds, so that both meet the
  // same load of the machine.
  constexpr int kRounds = 10;
  std::vector<double> bareDelays, resetDelays, acquireDelays;
  int skipped = 0;
  double acquired = 0, delivered = 0;
  FreeRunningBoard board;
  for (int r = 0; board.failure() == 0 && r < kRounds; ++r) {
    const int n = frames / kRounds + (r < frames % kRounds ? 1 : 0);
    const std::vector<double> bare = BareWakeUps(n, false), reset = BareWakeUps(n, true);
    bareDelays.insert(bareDelays.end(), bare.begin(), bare.end());
    resetDelays.insert(resetDelays.end(), reset.begin(), reset.end());
    skipped += board.Delays(n, acquireDelays);
  }
  if (board.failure() == 0) board.Rate(frames, &acquired, &delivered);
  if (board.failure() != 0) {
    std::printf("T61R205_Acquire failed with %d\n", board.failure());
    return 1;
  }
  const Stats bare = Summarise(bareDelays), reset = Summarise(resetDelays), acquire = Summarise(acquireDelays);
  std::printf(
      "Acquisition wait: %d frames of 640x480 from the simulated stream, free-running, a frame every %lu ms;\n"
      "the bare wake-ups and the acquisitions alternate in %d rounds\n\n",
      frames, static_cast<unsigned long>(kIntervalMs), kRounds);
  std::printf(
      "| delay from SetEvent to return | median us | p99 us | frames | median / bare | p99 / bare |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  const auto row = [&](const char* name, const Stats& st) {
    std::printf("| %s | %.1f | %.1f | %zu | %.2f | %.2f |\n", name, st.median, st.p99, st.count,
                st.median / bare.median, st.p99 / bare.p99);
  };
  row("bare wake-up (WaitForMultipleObjects on 2 events)", bare);
  row("bare wake-up, then ResetEvent", reset);
  row("T61R205_Acquire", acquire);
  std::printf("\n");
  std::printf("frames left out (signalled before the call began, or overtaken): %d\n", skipped);
  std::printf("frames back to back: %.0f frames/s acquired; the stream delivered %.0f frames/s\n", acquired, delivered);
  return 0;
}
