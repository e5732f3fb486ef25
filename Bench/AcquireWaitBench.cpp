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

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

double MicrosecondsPerTick() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return 1e6 / static_cast<double>(f.QuadPart);
}

struct Stats {
  double median = 0, p99 = 0;
  size_t count = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  return s;
}

// A thread blocked on an automatic-reset event and a manual-reset cancel
// event, woken `count` times by SetEvent from this thread.
std::vector<double> BareWakeUps(int count) {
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
        const LONGLONG woken = Now();
        delays.push_back(static_cast<double>(woken - stamp.load()) * usPerTick);
      } else if (waited != WAIT_TIMEOUT) {
        break;
      }
    }
  });
  for (int i = 0; i < count; ++i) {
    Sleep(kIntervalMs);
    stamp = Now();
    SetEvent(acquire);
  }
  Sleep(kIntervalMs);
  SetEvent(cancel);
  waiter.join();
  CloseHandle(acquire);
  CloseHandle(cancel);
  return delays;
}

struct AcquireRun {
  std::vector<double> delays;  // microseconds from the driver's signal to the return
  int skipped = 0;             // frames signalled before the call began, or overtaken by the next frame
  double framesPerSecond = 0;  // acquired with the frames back to back
  double deliveredPerSecond = 0;
  int failure = 0;
};

uint32_t FrameNumber(const std::vector<uint8_t>& buffer) {
  uint32_t frame;
  std::memcpy(&frame, buffer.data(), sizeof frame);
  return frame;
}

AcquireRun AcquireFrames(int count) {
  AcquireRun run;
  const double usPerTick = MicrosecondsPerTick();
  sim::Driver& driver = sim::Driver::Instance();
  driver.Reset();
  driver.Plug(0);
  LibraryLoad();
  sim::Camera& camera = driver.camera(0);
  std::vector<uint8_t> buffer(kBufferBytes);
  AcquireParam param = {};
  param.sizeA = 640;
  param.sizeB = 480;
  param.PadMode = 2;
  const int startStream[3] = {1, 0, 1000};
  const int waitOnly[3] = {0, 0, 1000};
  AcqCountOutput counters = {};

  run.failure = T61R205_Init(0);
  if (run.failure == 0) {
    const IsoBufferParam named = {0, 0, 0, 0, buffer.data(), kBufferBytes, 0, 0, 0};
    run.failure = T61R205_AcquireSubCtrl(0, &named);
  }
  if (run.failure == 0) {
    g_board[0].captureMode[0] = 1;  // free-running: a continuous capture
    camera.stream.SetFrameInterval(kIntervalMs);
    run.failure = T61R205_Acquire(0, &param, startStream, &counters);
  }
  for (int i = 0; run.failure == 0 && i < count; ++i) {
    // The log of the simulated driver is emptied between calls, never while one runs.
    if (i % 100 == 0) driver.ClearLog();
    const LONGLONG called = Now();
    run.failure = T61R205_Acquire(0, &param, waitOnly, &counters);
    const LONGLONG returned = Now();
    const sim::Camera::SignalStamp signal = camera.lastSignal();
    if (signal.frame == FrameNumber(buffer) && signal.ticks >= called)
      run.delays.push_back(static_cast<double>(returned - signal.ticks) * usPerTick);
    else
      run.skipped += 1;
  }
  if (run.failure == 0) {
    camera.stream.SetFrameInterval(0);
    // Let the stream take up the new pace before the clock starts.
    for (int i = 0; run.failure == 0 && i < 10; ++i) run.failure = T61R205_Acquire(0, &param, waitOnly, &counters);
    driver.ClearLog();
    const uint32_t delivered = camera.stream.framesDelivered();
    const LONGLONG start = Now();
    for (int i = 0; run.failure == 0 && i < count; ++i) {
      run.failure = T61R205_Acquire(0, &param, waitOnly, &counters);
      if (i % 100 == 99) driver.ClearLog();
    }
    const double seconds = static_cast<double>(Now() - start) * usPerTick / 1e6;
    run.framesPerSecond = count / seconds;
    run.deliveredPerSecond = (camera.stream.framesDelivered() - delivered) / seconds;
  }
  T61R205_AcquireCancel(0);
  T61R205_Fini(0);
  LibraryUnload();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const Stats bare = Summarise(BareWakeUps(frames));
  const AcquireRun run = AcquireFrames(frames);
  if (run.failure != 0) {
    std::printf("T61R205_Acquire failed with %d\n", run.failure);
    return 1;
  }
  const Stats acquire = Summarise(run.delays);
  std::printf(
      "Acquisition wait: %d frames of 640x480 from the simulated stream, free-running, a frame every %lu ms\n\n",
      frames, static_cast<unsigned long>(kIntervalMs));
  std::printf("| delay from SetEvent to return | median us | p99 us | frames |\n|---|---:|---:|---:|\n");
  std::printf("| bare wake-up (WaitForMultipleObjects on 2 events) | %.1f | %.1f | %zu |\n", bare.median, bare.p99,
              bare.count);
  std::printf("| T61R205_Acquire | %.1f | %.1f | %zu |\n", acquire.median, acquire.p99, acquire.count);
  std::printf("| ratio | %.2f | %.2f | |\n\n", acquire.median / bare.median, acquire.p99 / bare.p99);
  std::printf("frames left out (signalled before the call or overtaken): %d\n", run.skipped);
  std::printf("frames back to back: %.0f frames/s acquired; the stream delivered %.0f frames/s\n", run.framesPerSecond,
              run.deliveredPerSecond);
  return 0;
}
