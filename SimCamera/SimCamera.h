// A simulated T61R205 camera and the driver side of its device objects, for
// the kit's test programs. Each board number has one camera that can be
// absent, present or refusing the open. Every control request is answered by
// the camera's device model and recorded with its bytes; any request can be
// made to fail with a chosen Windows error.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CommandInterpreter.h"
#include "IsoStream.h"
#include "ParamStore.h"
#include "Peripherals.h"

namespace sim {

constexpr int kMaxBoards = 16;

enum class Presence { Absent, Present, RefuseOpen };

// One control request as the driver saw it.
struct IoctlCall {
  int board = -1;
  DWORD code = 0;
  std::vector<uint8_t> in;   // input bytes as received
  std::vector<uint8_t> out;  // output buffer after the call (outSize bytes)
  DWORD outSize = 0;
  DWORD returned = 0;
  bool ok = false;
  DWORD error = 0;  // the Windows error of a failed call
  bool overlapped = false;
  double ms = 0;  // when the driver received it, in milliseconds of the performance counter
};

// One pipe of the camera's interface, as the driver reports it.
struct PipeSpec {
  uint16_t maxPacketSize = 0;
  uint8_t endpointAddress = 0;  // bit 7 set for IN, bits 0-3 the endpoint number
  uint8_t interval = 0;
  uint32_t type = 0;  // 0 control, 1 isochronous, 2 bulk, 3 interrupt
  uint32_t maxTransferSize = 0;
  uint32_t flags = 0;
};

// The camera's pipes in the driver's order: command replies (pipe 0, EP1 IN
// bulk), commands (pipe 1, EP1 OUT bulk), the image stream (pipe 2, EP2 IN
// isochronous).
std::vector<PipeSpec> DefaultPipes();

// The device model of one camera: what it is (pipes, interface, bandwidth)
// and what it is doing (alternate setting, extension values, stream, held
// acquisition event). Fields may be set by a test before or between requests.
class Camera {
 public:
  static constexpr int kExtensionCount = 64;
  static constexpr uint16_t kDefaultStoreVersion = 0x0200;

  explicit Camera(int board);
  virtual ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  int board() const { return board_; }

  Presence presence = Presence::Absent;
  DWORD refuseError = ERROR_ACCESS_DENIED;  // last error of a refused open

  // ---- What the device is ----
  std::vector<PipeSpec> pipes = DefaultPipes();
  uint8_t interfaceNumber = 1;
  uint8_t alternateCount = 2;  // alternate settings 0 (idle) to alternateCount - 1
  // The alternate-setting report (vendor request 0xE0) says in byte 1 that
  // the bus cannot give the camera its streaming bandwidth.
  bool bandwidthRefused = false;
  uint8_t replyC4[2] = {0x01, 0x00};

  // ---- What the device is doing ----
  uint8_t alternateSetting = 0;
  // Numbered values the driver keeps per device (30: parameter-store
  // version, 16 bits wide; 31: firmware version).
  uint32_t extension[kExtensionCount] = {};
  uint32_t copyMode[4] = {};
  // The driver's stream state. Written by a test only while no stream thread
  // runs; while one runs, `stream` guards them (read them through it).
  uint32_t acqCount[3] = {};
  uint32_t isoFlagWords[2] = {};  // the two words behind the busy flag
  bool streamRunning = false;     // the isochronous stream (the busy flag)
  uint32_t lastUsbStatus = 0;     // IOCTL_EZUSB_GET_LAST_ERROR

  // The device number in the camera's serial ROM, read and written with
  // vendor request 0xCC (wValue 4; wIndex 0 writes, 1 reads; two bytes, low
  // byte first). A blank ROM reads FFFF.
  uint16_t deviceNumber = 0xFFFF;
  bool deviceNumberLocked = false;   // write-protected: a write is accepted and changes nothing
  DWORD deviceNumberReplyBytes = 2;  // bytes of the number sent back at most (a test cuts the reply)

  // The board's command interpreter: bulk commands on the pipes, register
  // file, I2C bus with the image sensor, RS-232 channel, requests 0xC7/0xC9.
  CommandInterpreter commands;
  // The serial ROM, GPIO port, trigger output and sensor clock request.
  Peripherals peripherals{commands.registers};
  // The isochronous stream and its thread.
  IsoStream stream{*this};
  // The parameter store (vendor requests 0xC2 and 0xC3). Its version is
  // extension 30.
  ParameterStore store;

  // Bit 0 of this I/O register is the privacy output, which the firmware
  // sets from the store's current privacy flag ('2') after every store write
  // or command and at power-on.
  static constexpr uint16_t kRegisterPrivacy = 227;

  // Power off and on: what the camera did not save is lost. The store goes
  // back to its saved values, the sensor and the I/O registers to their
  // power-on values (the privacy output to the saved flag), the GPIO lines
  // and trigger output are cleared, the stream stops and the idle alternate
  // setting is selected.
  void PowerCycle();

  // The acquisition event the driver holds (its own duplicate of the
  // library's event), or null.
  HANDLE acquireEvent() const {
    std::lock_guard lock(eventMutex_);
    return acquireEvent_;
  }
  // Signals the held event as the driver does for a complete frame; false
  // when no event is held. The performance counter is read right before the
  // event is set and kept with the frame's number (0 when none is given).
  bool SignalAcquireEvent(uint32_t frame = 0);
  struct SignalStamp {
    uint32_t frame = 0;
    LONGLONG ticks = 0;  // QueryPerformanceCounter right before SetEvent
  };
  // The last signal given to a held event.
  SignalStamp lastSignal() const {
    std::lock_guard lock(eventMutex_);
    return lastSignal_;
  }

  // Byte width of an extension value.
  static DWORD ExtensionWidth(uint32_t index) { return index == 30 ? 2 : 4; }

  // Fails the next `times` vendor requests with this request code (-1: every
  // one) with `error`, as a device that stalls them.
  void FailVendorRequest(uint8_t request, DWORD error, int times = 1);
  // The camera is unplugged (goes absent) right after it has answered
  // `count` more requests with this control code.
  void UnplugAfter(DWORD code, int count = 1);

  // Vendor requests the model does not know, in the order received.
  const std::vector<uint8_t>& unknownVendorRequests() const { return unknownRequests_; }

  // Answers one control request. Returns ERROR_SUCCESS or the Windows error
  // the driver fails the request with; *returned is the driver's byte count.
  // Codes the model does not know fail with ERROR_INVALID_FUNCTION.
  virtual DWORD Control(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned);

 private:
  DWORD Answer(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned);
  DWORD GetPipeInfo(uint8_t* out, DWORD outSize, DWORD* returned) const;
  DWORD SetInterface(const uint8_t* in, DWORD inSize);
  DWORD PipeOperation(DWORD code, const uint8_t* in, DWORD inSize);
  DWORD VendorRequest(const uint8_t* in, DWORD inSize, uint8_t* data, DWORD dataSize, DWORD* returned);
  DWORD ConnectAcquireEvent(const uint8_t* in, DWORD inSize);
  DWORD GetExtension(const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned) const;
  DWORD SetExtension(const uint8_t* in, DWORD inSize);
  void ReleaseAcquireEvent();
  void ApplyPrivacy();

  struct VendorFault {
    uint8_t request;
    DWORD error;
    int remaining;
  };

  int board_;
  // The stream's thread signals the held event while the driver's side may
  // replace or release it.
  mutable std::mutex eventMutex_;
  HANDLE acquireEvent_ = nullptr;
  SignalStamp lastSignal_;
  std::vector<VendorFault> vendorFaults_;
  std::vector<uint8_t> unknownRequests_;
  DWORD unplugCode_ = 0;
  int unplugAfter_ = 0;
};

class Driver {
 public:
  static Driver& Instance();

  // Every camera absent and made anew; counters, log and faults cleared.
  void Reset();

  Camera& camera(int board);
  // Makes the camera of a board present (the usual start of a test).
  Camera& Plug(int board);
  // Pulls the camera out: new opens find no device, and every request on a
  // handle that is still open fails with ERROR_DEVICE_NOT_CONNECTED (closing
  // it still works). Its stream ends. Plug brings it back.
  void Unplug(int board);

  // Runs for every request before the driver takes it, on the caller's
  // thread and outside the driver's lock, so that it may hold the request
  // there or let another thread call the library meanwhile. It sees the
  // request as it arrives (board, code, input bytes, and the output buffer's
  // bytes, which carry the data of a bulk write) and returns ERROR_SUCCESS
  // to let it through, or the Windows error to fail it with, without
  // reaching the device model. An empty hook removes it. The open of a
  // board's device object comes to it too, as a request with code
  // kOpenRequest and the board alone; an error fails the open. Opens are
  // counted, not logged.
  using RequestHook = std::function<DWORD(const IoctlCall& request)>;
  static constexpr DWORD kOpenRequest = 0;
  void SetRequestHook(RequestHook hook);

  // Fails the next `times` requests with `code` (-1: every one) on `board`
  // (-1: any board) with `lastError`, without reaching the device model.
  void FailCode(DWORD code, DWORD lastError, int times = 1, int board = -1);
  void ClearFaults();

  // The driver side of the seam.
  HANDLE Open(const char* path);
  BOOL Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
             OVERLAPPED* overlapped);
  BOOL Close(HANDLE device);

  // Counters per board.
  int opens(int board) const;
  int closes(int board) const;
  int openHandles(int board) const;
  // Closes of handles that were not open (double close, stray handle).
  int badCloses() const;

  std::vector<IoctlCall> calls() const;
  std::vector<IoctlCall> callsOf(DWORD code) const;
  std::vector<DWORD> unknownCodes() const;
  void ClearLog();

 private:
  Driver();

  struct Fault {
    DWORD code;
    DWORD lastError;
    int remaining;
    int board;
  };
  struct OpenDevice {
    HANDLE handle;
    int board;
  };
  struct Counters {
    int opens = 0;
    int closes = 0;
  };

  int BoardOf(HANDLE device) const;

  mutable std::recursive_mutex mutex_;
  std::vector<Camera*> cameras_;
  Counters counters_[kMaxBoards];
  std::vector<OpenDevice> open_;
  std::vector<Fault> faults_;
  bool unplugged_[kMaxBoards] = {};
  std::shared_ptr<const RequestHook> hook_;  // shared, so that a held request keeps its own
  std::vector<IoctlCall> log_;
  std::vector<DWORD> unknown_;
  int badCloses_ = 0;
  uintptr_t nextHandle_ = 0x5A00;
};

// Parses a device path "\\.\Qdr2719Raw-<hex>"; returns -1 for any other path.
int BoardFromPath(const char* path);

}  // namespace sim
