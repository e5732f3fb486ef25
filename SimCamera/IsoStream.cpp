/*
 * Simulates the camera's isochronous image stream with one worker thread per stream. Start
 * validates the request and launches Run. The thread sleeps on `changed_` until a frame is due:
 * the stream running, copying started, a buffer set, and a one-shot or continuous capture
 * requested. It then writes a numbered pattern frame plus one descriptor per packet into the user
 * buffer, bumps the camera's counters and signals the acquire event. All state is under `mutex_`.
 * Every change notifies `changed_`, which both the worker and the test wait helpers use.
 */
#include "IsoStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "SimCamera.h"

namespace sim {

namespace {

constexpr uint64_t kDescriptorBytes = sizeof(IsoDescriptor);
// Descriptors are written back to back at 12-byte steps after the packet area, which relies on
// this size.
static_assert(kDescriptorBytes == 12);

uint64_t PacketArea(const IsoStreamStartInput& start) {
  // Widened before multiplying so that a large packet count times packet size cannot wrap 32 bits.
  return static_cast<uint64_t>(start.packetCount) * start.packetSize;
}

}  // namespace

// Counts worker threads across every stream, so a test can confirm that all of them have exited.
std::atomic<unsigned> IsoStream::liveThreads_ = 0;

// A manual-reset event, unsignalled at first. Quit sets it, Start resets it, and the paced wait
// between frames ends early when it is set.
IsoStream::IsoStream(Camera& camera) : camera_(camera), quitEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

IsoStream::~IsoStream() {
  // The thread is joined before the event it may be waiting on is closed.
  Stop();
  if (quitEvent_ != nullptr) CloseHandle(quitEvent_);
}

DWORD IsoStream::SetBuffer(uint8_t* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return ERROR_INVALID_USER_BUFFER;
  std::lock_guard lock(mutex_);
  buffer_ = buffer;
  bufferSize_ = size;
  return ERROR_SUCCESS;
}

void IsoStream::ReleaseBuffer() {
  std::lock_guard lock(mutex_);
  buffer_ = nullptr;
  bufferSize_ = 0;
  // Copying stops with the buffer, so FrameDue stays false until SetBuffer and StartCopy are
  // called again.
  copying_ = false;
}

DWORD IsoStream::Start(const uint8_t* in, DWORD inSize) {
  if (inSize < sizeof(IsoStreamStartInput)) return ERROR_INVALID_PARAMETER;
  IsoStreamStartInput start;
  std::memcpy(&start, in, sizeof start);
  // Only the streaming alternate setting has an isochronous IN pipe, and it
  // carries no packet larger than its maximum.
  if (camera_.alternateSetting == 0) return ERROR_NOT_READY;
  if (start.pipe >= camera_.pipes.size()) return ERROR_INVALID_PARAMETER;
  const PipeSpec& pipe = camera_.pipes[start.pipe];
  // The pipe must be an isochronous IN pipe, i.e. one with bit 7 of its address set.
  if (pipe.type != kPipeTypeIsochronous || (pipe.endpointAddress & 0x80) == 0) return ERROR_INVALID_PARAMETER;
  if (start.packetCount == 0 || start.packetSize == 0 || start.packetSize > pipe.maxPacketSize)
    return ERROR_INVALID_PARAMETER;
  {
    std::lock_guard lock(mutex_);
    if (camera_.streamRunning) return ERROR_BUSY;
  }
  // A stream that ended by itself left its thread to be joined.
  if (thread_.joinable()) thread_.join();
  // The lock is taken only after the join, because the exiting thread needs `mutex_` to finish
  // Run.
  std::lock_guard lock(mutex_);
  start_ = start;
  camera_.streamRunning = true;
  quit_ = false;
  if (quitEvent_ != nullptr) ResetEvent(quitEvent_);
  copying_ = false;
  oneShotPending_ = false;
  threadAlive_ = true;
  liveThreads_ += 1;
  // The thread's first step is to lock `mutex_`, so it waits until Start returns and releases the
  // lock.
  thread_ = std::thread(&IsoStream::Run, this);
  return ERROR_SUCCESS;
}

DWORD IsoStream::StartCopy() {
  std::lock_guard lock(mutex_);
  if (buffer_ == nullptr) return ERROR_NOT_READY;
  copying_ = true;
  StopBySelfIfDue();
  changed_.notify_all();
  return ERROR_SUCCESS;
}

void IsoStream::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Quit sets the flag the worker loop tests, and the event that ends any paced wait early.
    Quit();
    camera_.streamRunning = false;
    copying_ = false;
    oneShotPending_ = false;
  }
  changed_.notify_all();
  // The join happens outside the lock, which the worker must retake to leave its loop.
  if (thread_.joinable()) thread_.join();
}

DWORD IsoStream::Flags(uint8_t* out, DWORD outSize, DWORD* returned) {
  if (outSize < sizeof(IsoFlagsOutput)) return ERROR_INSUFFICIENT_BUFFER;
  std::lock_guard lock(mutex_);
  // The first word is 1 while the stream runs, followed by the camera's two flag words. Each read
  // notifies waiters in WaitForFlagReads.
  const IsoFlagsOutput flags = {camera_.streamRunning ? 1u : 0u, {camera_.isoFlagWords[0], camera_.isoFlagWords[1]}};
  std::memcpy(out, &flags, sizeof flags);
  *returned = sizeof flags;
  flagReads_ += 1;
  changed_.notify_all();
  return ERROR_SUCCESS;
}

DWORD IsoStream::Counters(uint8_t* out, DWORD outSize, DWORD* returned) {
  if (outSize < sizeof camera_.acqCount) return ERROR_INSUFFICIENT_BUFFER;
  std::lock_guard lock(mutex_);
  // Under this fault, every read while running advances the packet counter although no frame
  // arrives. Packets thus appear to flow while the frame counter stays still.
  if (fault_ == StreamFault::kFrameNeverCompletes && camera_.streamRunning) camera_.acqCount[kPacketCounter] += 1;
  std::memcpy(out, camera_.acqCount, sizeof camera_.acqCount);
  *returned = sizeof camera_.acqCount;
  counterReads_ += 1;
  changed_.notify_all();
  return ERROR_SUCCESS;
}

void IsoStream::Capture(CaptureCommand command) {
  std::lock_guard lock(mutex_);
  switch (command) {
    case CaptureCommand::kOneShot:
      oneShotPending_ = true;
      break;
    case CaptureCommand::kContinuousStart:
      continuous_ = true;
      break;
    case CaptureCommand::kContinuousStop:
      continuous_ = false;
      break;
  }
  StopBySelfIfDue();
  changed_.notify_all();
}

void IsoStream::SetFault(StreamFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  StopBySelfIfDue();
  changed_.notify_all();
}

void IsoStream::SetFrameInterval(DWORD ms) {
  std::lock_guard lock(mutex_);
  frameIntervalMs_ = ms;
}

bool IsoStream::threadRunning() const {
  std::lock_guard lock(mutex_);
  return threadAlive_;
}

unsigned IsoStream::LiveThreads() { return liveThreads_; }

bool IsoStream::running() const {
  std::lock_guard lock(mutex_);
  return camera_.streamRunning;
}

bool IsoStream::continuousCapture() const {
  std::lock_guard lock(mutex_);
  return continuous_;
}

uint32_t IsoStream::framesDelivered() const {
  std::lock_guard lock(mutex_);
  return framesDelivered_;
}

unsigned IsoStream::flagReads() const {
  std::lock_guard lock(mutex_);
  return flagReads_;
}

unsigned IsoStream::counterReads() const {
  std::lock_guard lock(mutex_);
  return counterReads_;
}

IsoStreamStartInput IsoStream::startRecord() const {
  std::lock_guard lock(mutex_);
  return start_;
}

const uint8_t* IsoStream::buffer() const {
  std::lock_guard lock(mutex_);
  return buffer_;
}

DWORD IsoStream::bufferSize() const {
  std::lock_guard lock(mutex_);
  return bufferSize_;
}

bool IsoStream::WaitForFlagReads(unsigned count, DWORD timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return flagReads_ >= count; });
}

bool IsoStream::WaitForFrames(uint32_t count, DWORD timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return framesDelivered_ >= count; });
}

uint8_t IsoStream::FrameByte(uint32_t frame, uint32_t offset) {
  // The first four bytes carry the frame number little-endian. After that, each byte is offset × 7
  // + frame, truncated to 8 bits. For example, frame 3 at offset 10 gives 73.
  if (offset < 4) return static_cast<uint8_t>(frame >> (8 * offset));
  return static_cast<uint8_t>(offset * 7 + frame);
}

IsoDescriptor IsoStream::Descriptor(const IsoStreamStartInput& start, uint32_t frame, uint32_t packet) {
  // For example, packet size 1000 and 2500 frame bytes give packet 2 offset 2000 carrying 500
  // bytes, and packet 3 offset 3000 carrying 0. The descriptor holds the offset, the byte count
  // and the frame number.
  const uint64_t offset = static_cast<uint64_t>(packet) * start.packetSize;
  const uint64_t frameBytes = std::min<uint64_t>(start.frameBytes, PacketArea(start));
  const uint64_t carried = offset < frameBytes ? std::min<uint64_t>(start.packetSize, frameBytes - offset) : 0;
  return {{static_cast<unsigned>(offset), static_cast<unsigned>(carried), frame}};
}

bool IsoStream::FrameDue() const {
  // Called with `mutex_` held, as are StopBySelfIfDue and Quit.
  return camera_.streamRunning && copying_ && buffer_ != nullptr && (oneShotPending_ || continuous_);
}

// A stream set to stop by itself does so at once where a frame becomes due,
// so that the driver's next answer already reports it stopped.
void IsoStream::StopBySelfIfDue() {
  if (fault_ != StreamFault::kStopsBySelf || !FrameDue()) return;
  camera_.streamRunning = false;
  copying_ = false;
  oneShotPending_ = false;
  Quit();
}

void IsoStream::Quit() {
  quit_ = true;
  if (quitEvent_ != nullptr) SetEvent(quitEvent_);
}

void IsoStream::Run() {
  std::unique_lock lock(mutex_);
  RunLocked(lock);
  threadAlive_ = false;
  liveThreads_ -= 1;
  changed_.notify_all();
}

void IsoStream::RunLocked(std::unique_lock<std::mutex>& lock) {
  while (!quit_) {
    // While any fault is set, no frame is delivered, even one that is due.
    if (!FrameDue() || fault_ != StreamFault::kNone) {
      changed_.wait(lock);
      continue;
    }
    const uint32_t frame = DeliverFrame();
    // A one-shot capture is spent by the frame just delivered. Continuous capture keeps frames
    // coming.
    oneShotPending_ = false;
    const bool paced = continuous_;
    const DWORD interval = frameIntervalMs_;
    // The event is set, and the pause to the next frame taken, outside the
    // lock: an acquisition woken by the event reads the counters at once and
    // must not wait for this thread.
    lock.unlock();
    camera_.SignalAcquireEvent(frame);
    changed_.notify_all();
    // Continuous frames pause for the interval, which Quit can cut short. An interval of 0 only
    // yields the processor, and a one-shot has no pause.
    if (paced && interval > 0)
      WaitForSingleObject(quitEvent_, interval);
    else if (paced)
      SwitchToThread();
    lock.lock();
  }
}

// Writes the frame and its descriptors, only as far as the buffer reaches,
// and advances the counters. Returns the frame's number.
uint32_t IsoStream::DeliverFrame() {
  const uint32_t frame = ++framesDelivered_;
  const uint64_t packetArea = PacketArea(start_);
  // The frame is cut to the shortest of the requested size, the packet area and the buffer.
  const uint64_t frameBytes = std::min<uint64_t>({start_.frameBytes, packetArea, bufferSize_});
  const uint64_t head = std::min<uint64_t>(frameBytes, 4);
  for (uint64_t i = 0; i < head; ++i) buffer_[i] = FrameByte(frame, static_cast<uint32_t>(i));
  // FrameByte's rule behind the frame number, in a loop the compiler vectorises.
  for (uint64_t i = head; i < frameBytes; ++i) buffer_[i] = static_cast<uint8_t>(i * 7 + frame);
  for (uint32_t packet = 0; packet < start_.packetCount; ++packet) {
    // Descriptors start right after the packet area. Writing stops at the first one that would
    // pass the end of the buffer, so a short buffer gets only the leading descriptors.
    const uint64_t at = packetArea + packet * kDescriptorBytes;
    if (at + kDescriptorBytes > bufferSize_) break;
    const IsoDescriptor descriptor = Descriptor(start_, frame, packet);
    std::memcpy(buffer_ + at, &descriptor, sizeof descriptor);
  }
  const uint64_t packets =
      (std::min<uint64_t>(start_.frameBytes, packetArea) + start_.packetSize - 1) / start_.packetSize;
  camera_.acqCount[kPacketCounter] += static_cast<uint32_t>(std::max<uint64_t>(packets, 1));
  camera_.acqCount[kFrameCounter] += 1;
  camera_.acqCount[kCopiedCounter] += 1;
  return frame;
}

}  // namespace sim
