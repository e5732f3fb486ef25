// The camera's isochronous image stream as its driver delivers it: frames
// written by a thread of their own into the application's buffer (the output
// buffer of IOCTL_VORN_SET_ISO_BUFFER, kept as the driver keeps the locked
// pages), one packet descriptor per packet behind the packet data, the
// driver's counters and busy flag, and the acquisition event signalled for
// every complete frame.
//
// A frame comes when the stream runs, the copy into the buffer has been
// started and the board captures: one frame for each one-shot capture (01
// 80), a frame every frameInterval while a continuous capture runs (01 40
// 01, stopped by 01 40 00). Stopping or killing the stream, deselecting the
// streaming alternate setting, aborting the stream pipe and destroying the
// camera end the thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "CommandInterpreter.h"
#include "Driver/ControlCodes.h"

namespace sim {

class Camera;

// What happens where the stream would deliver its next frame.
enum class StreamFault {
  kNone,
  // The stream ends by itself where a frame becomes due (at the copy start,
  // capture command or fault that makes it due): the busy flag drops to 0,
  // no frame comes.
  kStopsBySelf,
  // No packet arrives any more: no frame, the counters stand still.
  kCountersStall,
  // Packets keep arriving (the packet counter moves at every read of the
  // counters) but the frame never completes: no acquisition event.
  kFrameNeverCompletes,
};

class IsoStream {
 public:
  // Counters of AcqCountOutput as the model keeps them.
  static constexpr int kPacketCounter = 0;
  static constexpr int kFrameCounter = 1;
  static constexpr int kCopiedCounter = 2;
  static constexpr DWORD kDefaultFrameIntervalMs = 10;

  explicit IsoStream(Camera& camera);
  ~IsoStream();
  IsoStream(const IsoStream&) = delete;
  IsoStream& operator=(const IsoStream&) = delete;

  // ---- The driver's side (under the driver's lock) ----
  // IOCTL_VORN_SET_ISO_BUFFER: the output buffer of the call, kept.
  DWORD SetBuffer(uint8_t* buffer, DWORD size);
  // The driver lets go of the buffer (the streaming interface is left).
  void ReleaseBuffer();
  // IOCTL_VORN_START_ISO_STREAM with an IsoStreamStartInput.
  DWORD Start(const uint8_t* in, DWORD inSize);
  // IOCTL_VORN_START_ISO_COPY: frames go into the buffer from now on.
  DWORD StartCopy();
  // Stop, kill, abort or interface change: the stream ends, its thread is
  // joined. Harmless when no stream runs.
  void Stop();
  // T61R205_ISO_FLAGS_CONTROL and IOCTL_VORN_GET_ACQ_COUNT.
  DWORD Flags(uint8_t* out, DWORD outSize, DWORD* returned);
  DWORD Counters(uint8_t* out, DWORD outSize, DWORD* returned);
  // A capture command the board accepted.
  void Capture(CaptureCommand command);

  // ---- The test's side ----
  void SetFault(StreamFault fault);
  // Time between the frames of a continuous capture; 0 sends them back to back.
  void SetFrameInterval(DWORD ms);
  // True from the stream's start until its thread has ended.
  bool threadRunning() const;
  // Stream threads of every camera that have not ended yet.
  static unsigned LiveThreads();
  bool running() const;  // the busy flag
  // True from a continuous capture start (01 40 01) to its stop (01 40 00);
  // the board keeps capturing whether or not a stream runs.
  bool continuousCapture() const;
  uint32_t framesDelivered() const;
  unsigned flagReads() const;
  unsigned counterReads() const;
  IsoStreamStartInput startRecord() const;
  const uint8_t* buffer() const;
  DWORD bufferSize() const;
  // Wait until the driver has answered that many flag reads (each a poll of
  // a waiting acquisition that timed out), or delivered that many frames
  // since the camera was made; false after timeoutMs.
  bool WaitForFlagReads(unsigned count, DWORD timeoutMs);
  bool WaitForFrames(uint32_t count, DWORD timeoutMs);

  // ---- What a frame holds ----
  // Byte `offset` of frame number `frame` (1 for the camera's first frame):
  // bytes 0-3 the frame number (little-endian), then offset * 7 + frame.
  static uint8_t FrameByte(uint32_t frame, uint32_t offset);
  // The descriptor of packet `packet`: its offset in the packet data, the
  // bytes of the frame it carries, the frame number.
  static IsoDescriptor Descriptor(const IsoStreamStartInput& start, uint32_t frame, uint32_t packet);

 private:
  void Run();
  void RunLocked(std::unique_lock<std::mutex>& lock);
  bool FrameDue() const;
  void StopBySelfIfDue();
  uint32_t DeliverFrame();
  // Ends the thread's loop and its pause between frames (under the lock).
  void Quit();

  Camera& camera_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // joined only under the driver's lock
  bool threadAlive_ = false;
  bool quit_ = false;
  HANDLE quitEvent_;  // set with quit_: ends the pause between frames
  uint8_t* buffer_ = nullptr;
  DWORD bufferSize_ = 0;
  IsoStreamStartInput start_ = {};
  bool copying_ = false;
  bool oneShotPending_ = false;
  bool continuous_ = false;
  StreamFault fault_ = StreamFault::kNone;
  DWORD frameIntervalMs_ = kDefaultFrameIntervalMs;
  uint32_t framesDelivered_ = 0;
  unsigned flagReads_ = 0;
  unsigned counterReads_ = 0;
  static std::atomic<unsigned> liveThreads_;
};

}  // namespace sim
