// A simulated T61R205 camera and the driver side of its device objects, for
// the kit's test programs. Each board number has one camera that can be
// absent, present or refusing the open. Every control request is answered by
// the camera's device model and recorded with its bytes; any request can be
// made to fail with a chosen Windows error.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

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
};

// The device model of one camera.
class Camera {
 public:
  explicit Camera(int board) : board_(board) {}
  virtual ~Camera() = default;

  int board() const { return board_; }

  Presence presence = Presence::Absent;
  DWORD refuseError = ERROR_ACCESS_DENIED;  // last error of a refused open

  // Answers one control request. Returns ERROR_SUCCESS or the Windows error
  // the driver fails the request with; *returned is the driver's byte count.
  // Codes the model does not know fail with ERROR_INVALID_FUNCTION.
  virtual DWORD Control(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned);

 private:
  int board_;
};

class Driver {
 public:
  static Driver& Instance();

  // Every camera absent and made anew; counters, log and faults cleared.
  void Reset();

  Camera& camera(int board);
  // Makes the camera of a board present (the usual start of a test).
  Camera& Plug(int board);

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
  std::vector<IoctlCall> log_;
  std::vector<DWORD> unknown_;
  int badCloses_ = 0;
  uintptr_t nextHandle_ = 0x5A00;
};

// Parses a device path "\\.\Qdr2719Raw-<hex>"; returns -1 for any other path.
int BoardFromPath(const char* path);

}  // namespace sim
