// The camera's answers to the driver's control codes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Driver/ControlCodes.h"
#include "SimCamera.h"

namespace sim {

namespace {

// Preset into extension slot 31 by the constructor.
constexpr uint32_t kFirmwareVersion = 0x00010000;
constexpr uint64_t kInterfaceHandle = 0x8000A000;
// Pipe handles step by 0x10 from this value: pipe 0 is 0xA100, pipe 1 0xA110, pipe 2 0xA120.
constexpr uint64_t kFirstPipeHandle = 0x0000A100;

// memcpy reads the four bytes without any alignment need, in the host's byte order.
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// A pipe's position in this list is its number for reset and abort, and sets its handle in the
// pipe information.
std::vector<PipeSpec> DefaultPipes() {
  return {
      {512, 0x81, 0, kPipeTypeBulk, 0x10000, 0},           // pipe 0: command replies
      {512, 0x01, 0, kPipeTypeBulk, 0x10000, 0},           // pipe 1: commands
      {3072, 0x82, 1, kPipeTypeIsochronous, 0x100000, 0},  // pipe 2: image stream
  };
}

Camera::Camera(int board) : board_(board) {
  extension[30] = kDefaultStoreVersion;
  extension[31] = kFirmwareVersion;
  // Captures that the command pipe receives are passed on to the image stream.
  commands.onCapture = [this](CaptureCommand command) { stream.Capture(command); };
}

Camera::~Camera() {
  // The stream's thread ends before the event it signals is released.
  stream.Stop();
  // ReleaseAcquireEvent takes eventMutex_, so this close cannot overlap with a SignalAcquireEvent.
  ReleaseAcquireEvent();
}

bool Camera::SignalAcquireEvent(uint32_t frame) {
  // Held across the check and SetEvent, so the handle cannot be closed in between. The frame and
  // time are recorded before the event fires.
  std::lock_guard lock(eventMutex_);
  if (acquireEvent_ == nullptr) return false;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  lastSignal_ = {frame, now.QuadPart};
  return SetEvent(acquireEvent_) != FALSE;
}

void Camera::PowerCycle() {
  stream.Stop();
  // The stream is stopped before its buffer is released.
  stream.ReleaseBuffer();
  alternateSetting = 0;
  store.PowerCycle();
  commands.i2c.sensor.PowerOn();
  std::fill(std::begin(commands.registers), std::end(commands.registers), 0);
  peripherals.PowerOn();
  // Must follow the register fill, which cleared the privacy bit that this sets again from the
  // store.
  ApplyPrivacy();
}

void Camera::ApplyPrivacy() {
  uint8_t& reg = commands.registers[kRegisterPrivacy];
  // Only bit 0 changes: 0x06 with a nonzero store value becomes 0x07, and 0x07 with zero becomes
  // 0x06.
  reg = static_cast<uint8_t>((reg & ~1u) | (store.current('2') != 0 ? 1u : 0u));
}

void Camera::FailVendorRequest(uint8_t request, DWORD error, int times) {
  vendorFaults_.push_back({request, error, times});
}

void Camera::UnplugAfter(DWORD code, int count) {
  unplugCode_ = code;
  // A count of 0 or below disables the unplug, because Control only counts down while the count is
  // above 0.
  unplugAfter_ = count;
}

void Camera::ReleaseAcquireEvent() {
  std::lock_guard lock(eventMutex_);
  if (acquireEvent_ != nullptr) CloseHandle(acquireEvent_);
  acquireEvent_ = nullptr;
}

DWORD Camera::Control(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned) {
  *returned = 0;
  // The call is answered before it is counted. With UnplugAfter(code, 2), the second such call
  // still succeeds, then the camera reads as absent.
  const DWORD error = Answer(code, in, inSize, out, outSize, returned);
  // The count test comes first, so the decrement never goes below 0.
  if (unplugAfter_ > 0 && code == unplugCode_ && --unplugAfter_ == 0) presence = Presence::Absent;
  return error;
}

DWORD Camera::Answer(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned) {
  switch (code) {
    case IOCTL_Ezusb_GET_PIPE_INFO:
      return GetPipeInfo(out, outSize, returned);
    case IOCTL_Ezusb_SETINTERFACE:
      return SetInterface(in, inSize);
    case IOCTL_Ezusb_RESETPIPE:
    case IOCTL_Ezusb_ABORTPIPE:
      return PipeOperation(code, in, inSize);
    case IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST:
      return VendorRequest(in, inSize, out, outSize, returned);
    case IOCTL_VORN_CONNECT_ACQUIRE_EVENT:
      return ConnectAcquireEvent(in, inSize);
    case IOCTL_VORN_GET_EXTENSION:
      return GetExtension(in, inSize, out, outSize, returned);
    case IOCTL_VORN_SET_EXTENSION:
      return SetExtension(in, inSize);
    case IOCTL_EZUSB_STOP_ISO_STREAM:
    case IOCTL_VORN_KILL_ISO_STREAM:
      stream.Stop();
      return ERROR_SUCCESS;
    case IOCTL_VORN_START_ISO_STREAM:
      return stream.Start(in, inSize);
    case IOCTL_VORN_SET_ISO_BUFFER:
      // The input is only size-checked; the caller's output buffer becomes the stream's buffer.
      if (inSize < sizeof(IsoBufferInput)) return ERROR_INVALID_PARAMETER;
      return stream.SetBuffer(out, outSize);
    case IOCTL_VORN_START_ISO_COPY:
      return stream.StartCopy();
    case T61R205_ISO_FLAGS_CONTROL:
      return stream.Flags(out, outSize, returned);
    case IOCTL_EZUSB_GET_LAST_ERROR:
      if (outSize < sizeof lastUsbStatus) return ERROR_INSUFFICIENT_BUFFER;
      std::memcpy(out, &lastUsbStatus, sizeof lastUsbStatus);
      *returned = sizeof lastUsbStatus;
      return ERROR_SUCCESS;
    case IOCTL_VORN_GET_ACQ_COUNT:
      return stream.Counters(out, outSize, returned);
    case IOCTL_EZUSB_BULK_WRITE:
      return commands.BulkWrite(pipes, in, inSize, out, outSize, returned);
    case IOCTL_EZUSB_BULK_READ:
      return commands.BulkRead(pipes, in, inSize, out, outSize, returned);
    case IOCTL_VORN_SET_ISO_COPYMODE:
      if (inSize < sizeof copyMode) return ERROR_INVALID_PARAMETER;
      std::memcpy(copyMode, in, sizeof copyMode);
      return ERROR_SUCCESS;
    default:
      // Any code not listed fails here without touching the camera's state.
      return ERROR_INVALID_FUNCTION;
  }
}

// The interface record with one record per pipe, cut to the caller's buffer.
DWORD Camera::GetPipeInfo(uint8_t* out, DWORD outSize, DWORD* returned) const {
  const size_t length = kPipeRecordsOffset + pipes.size() * sizeof(PipeRecord);
  // Only the header must fit. Records are cut at outSize, possibly mid-record, while Length still
  // reports the full size: header plus three records for the default pipes.
  if (outSize < kPipeRecordsOffset) return ERROR_INSUFFICIENT_BUFFER;
  std::vector<uint8_t> reply(length);
  PipeInformation head = {};
  head.Length = static_cast<uint16_t>(length);
  head.InterfaceNumber = interfaceNumber;
  head.AlternateSetting = alternateSetting;
  head.Class = 0xFF;
  head.InterfaceHandle = kInterfaceHandle;
  head.NumberOfPipes = static_cast<uint32_t>(pipes.size());
  std::memcpy(reply.data(), &head, kPipeRecordsOffset);
  for (size_t i = 0; i < pipes.size(); ++i) {
    const PipeSpec& p = pipes[i];
    PipeRecord record = {};
    record.MaximumPacketSize = p.maxPacketSize;
    record.EndpointAddress = p.endpointAddress;
    record.Interval = p.interval;
    record.PipeType = p.type;
    record.PipeHandle = kFirstPipeHandle + 0x10 * i;
    record.MaximumTransferSize = p.maxTransferSize;
    record.PipeFlags = p.flags;
    std::memcpy(reply.data() + kPipeRecordsOffset + i * sizeof record, &record, sizeof record);
  }
  const DWORD count = length < outSize ? static_cast<DWORD>(length) : outSize;
  std::memcpy(out, reply.data(), count);
  *returned = count;
  return ERROR_SUCCESS;
}

DWORD Camera::SetInterface(const uint8_t* in, DWORD inSize) {
  if (inSize < sizeof(SetInterfaceInput)) return ERROR_INVALID_PARAMETER;
  // The device stalls a request for an interface or setting it lacks.
  if (in[0] != interfaceNumber || in[1] >= alternateCount) return ERROR_GEN_FAILURE;
  // Byte 0 is the interface and byte 1 the alternate setting, which must be below alternateCount.
  alternateSetting = in[1];
  // Going back to setting 0 ends the stream and releases its buffer, as PowerCycle does.
  if (alternateSetting == 0) {
    stream.Stop();
    stream.ReleaseBuffer();
  }
  return ERROR_SUCCESS;
}

DWORD Camera::PipeOperation(DWORD code, const uint8_t* in, DWORD inSize) {
  if (inSize < sizeof(PipeNumInput)) return ERROR_INVALID_PARAMETER;
  const uint32_t pipe = Read32(in);
  if (pipe >= pipes.size()) return ERROR_INVALID_PARAMETER;
  // Aborting the stream pipe cancels its transfers: the stream ends.
  if (code == IOCTL_Ezusb_ABORTPIPE && pipes[pipe].type == kPipeTypeIsochronous) stream.Stop();
  return ERROR_SUCCESS;
}

DWORD Camera::ConnectAcquireEvent(const uint8_t* in, DWORD inSize) {
  if (inSize < sizeof(AcquireEventInput)) return ERROR_INVALID_PARAMETER;
  AcquireEventInput input;
  std::memcpy(&input, in, sizeof input);
  if (input.connect == 0) {
    ReleaseAcquireEvent();
    return ERROR_SUCCESS;
  }
  // The driver keeps its own reference to the application's event.
  HANDLE event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(input.event));
  HANDLE held = nullptr;
  // A duplicate lets the application close its own handle. If duplication fails, the previously
  // connected event stays in place.
  if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &held, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return ERROR_INVALID_HANDLE;
  // The lock is taken only after this returns, because ReleaseAcquireEvent takes eventMutex_
  // itself.
  ReleaseAcquireEvent();
  std::lock_guard lock(eventMutex_);
  acquireEvent_ = held;
  return ERROR_SUCCESS;
}

DWORD Camera::GetExtension(const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned) const {
  // The index arrives in the first 2 or 4 bytes of the buffer the value
  // goes back into.
  uint32_t index;
  if (inSize == 2) {
    // Two bytes are read low byte first: {0x1F, 0x00} gives index 31.
    index = static_cast<uint32_t>(in[0] | in[1] << 8);
  } else if (inSize == 4) {
    index = Read32(in);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  if (index >= kExtensionCount) return ERROR_INVALID_PARAMETER;
  const uint32_t value = extension[index];
  const DWORD width = ExtensionWidth(index);
  // Copies the low bytes of the value: the slot's width, or fewer when outSize is smaller.
  const DWORD count = outSize < width ? outSize : width;
  std::memcpy(out, &value, count);
  *returned = count;
  return ERROR_SUCCESS;
}

DWORD Camera::SetExtension(const uint8_t* in, DWORD inSize) {
  if (inSize < sizeof(ExtensionSetInput)) return ERROR_INVALID_PARAMETER;
  ExtensionSetInput input;
  std::memcpy(&input, in, sizeof input);
  if (input.index >= kExtensionCount) return ERROR_INVALID_PARAMETER;
  // The full 32-bit value is stored; ExtensionWidth limits only what GetExtension sends back.
  extension[input.index] = input.value;
  return ERROR_SUCCESS;
}

}  // namespace sim
