/*
 * Simulates the driver's device layer as a process-wide singleton: one Camera per board slot. It
 * maps device paths to boards, hands out handles, and routes each control call to the board's
 * Camera. Every call goes through an optional request hook, the plug state and armed control-code
 * faults before the Camera sees it. The outcome of each call is logged for tests to inspect. One
 * mutex guards all of this, and it is released while the hook runs, so the hook may block or call
 * back in.
 */
#include <cstdio>
#include <cstring>

#include "SimCamera.h"

namespace sim {

namespace {
constexpr char kDevicePrefix[] = "\\\\.\\Qdr2719Raw-";

double NowMs() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
}  // namespace

int BoardFromPath(const char* path) {
  // The path must be the prefix followed by upper-case hexadecimal, e.g. suffix "1A" gives board
  // 26 if that is below kMaxBoards. An empty suffix is rejected.
  if (path == nullptr || std::strncmp(path, kDevicePrefix, sizeof kDevicePrefix - 1) != 0) return -1;
  const char* p = path + sizeof kDevicePrefix - 1;
  if (*p == '\0') return -1;
  int board = 0;
  for (; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return -1;  // the driver's names are upper-case hexadecimal
    }
    board = board * 16 + digit;
    // Checking after each digit rejects an out-of-range board before a long string could overflow
    // `board`.
    if (board >= kMaxBoards) return -1;
  }
  return board;
}

Driver& Driver::Instance() {
  static Driver driver;
  return driver;
}

Driver::Driver() {
  // The Driver owns these Camera objects. Reset deletes and replaces them, so callers must take
  // fresh references from camera() or Plug() after a Reset.
  for (int b = 0; b < kMaxBoards; ++b) cameras_.push_back(new Camera(b));
}

void Driver::Reset() {
  std::lock_guard lock(mutex_);
  for (Camera*& c : cameras_) {
    int board = c->board();
    delete c;
    c = new Camera(board);
  }
  for (Counters& c : counters_) c = Counters{};
  for (bool& u : unplugged_) u = false;
  hook_ = nullptr;
  open_.clear();
  faults_.clear();
  log_.clear();
  unknown_.clear();
  badCloses_ = 0;
}

Camera& Driver::camera(int board) {
  std::lock_guard lock(mutex_);
  return *cameras_.at(static_cast<size_t>(board));
}

Camera& Driver::Plug(int board) {
  std::lock_guard lock(mutex_);
  Camera& c = *cameras_.at(static_cast<size_t>(board));
  c.presence = Presence::Present;
  // Open checks the Camera's presence, while Ioctl checks this flag. An unplugged board therefore
  // fails calls on handles that are already open with ERROR_DEVICE_NOT_CONNECTED.
  unplugged_[board] = false;
  return c;
}

void Driver::Unplug(int board) {
  std::lock_guard lock(mutex_);
  Camera& c = *cameras_.at(static_cast<size_t>(board));
  c.presence = Presence::Absent;
  unplugged_[board] = true;
  // A device that is gone streams no more.
  c.stream.Stop();
}

void Driver::SetRequestHook(RequestHook hook) {
  std::lock_guard lock(mutex_);
  // The hook is held through a shared_ptr so that a call already running it keeps its copy alive
  // if the hook is replaced meanwhile.
  hook_ = hook ? std::make_shared<const RequestHook>(std::move(hook)) : nullptr;
}

void Driver::FailCode(DWORD code, DWORD lastError, int times, int board) {
  std::lock_guard lock(mutex_);
  faults_.push_back({code, lastError, times, board});
}

void Driver::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

HANDLE Driver::Open(const char* path) {
  std::unique_lock lock(mutex_);
  int board = BoardFromPath(path);
  // The hook is consulted only for paths that name a board. An error from it fails the open before
  // presence is checked.
  if (board >= 0 && hook_) {
    const std::shared_ptr<const RequestHook> hook = hook_;
    IoctlCall request;
    request.board = board;
    request.code = kOpenRequest;
    lock.unlock();
    const DWORD hooked = (*hook)(request);
    lock.lock();
    if (hooked != ERROR_SUCCESS) {
      SetLastError(hooked);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (board < 0 || cameras_[board]->presence == Presence::Absent) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (cameras_[board]->presence == Presence::RefuseOpen) {
    SetLastError(cameras_[board]->refuseError);
    return INVALID_HANDLE_VALUE;
  }
  // Handles grow by 4 and never repeat. Reset does not rewind them, so a handle issued before a
  // Reset stays unknown afterwards.
  HANDLE h = reinterpret_cast<HANDLE>(nextHandle_);
  nextHandle_ += 4;
  open_.push_back({h, board});
  counters_[board].opens += 1;
  return h;
}

int Driver::BoardOf(HANDLE device) const {
  for (const OpenDevice& d : open_)
    if (d.handle == device) return d.board;
  return -1;
}

BOOL Driver::Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                   OVERLAPPED* overlapped) {
  std::unique_lock lock(mutex_);
  int board = BoardOf(device);
  if (board < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  IoctlCall call;
  call.board = board;
  call.code = code;
  call.outSize = outSize;
  call.overlapped = overlapped != nullptr;
  if (in != nullptr) call.in.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + inSize);
  DWORD hooked = ERROR_SUCCESS;
  if (hook_) {
    const std::shared_ptr<const RequestHook> hook = hook_;
    // The hook sees the caller's output buffer as it was on entry, and may block with the lock
    // released.
    if (out != nullptr) call.out.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outSize);
    lock.unlock();
    hooked = (*hook)(call);
    lock.lock();
    // The handle may have been closed while the request was held.
    if (BoardOf(device) != board) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // Taken after the hook returns, so the time marks when the call was processed.
  call.ms = NowMs();

  DWORD error = ERROR_SUCCESS;
  DWORD count = 0;
  // A hook error takes precedence, then an unplugged board, then the first armed FailCode entry
  // matching the code and board (a negative board matches all). Only a call that passes all three
  // reaches the Camera.
  bool faulted = hooked != ERROR_SUCCESS || unplugged_[board];
  if (faulted) error = hooked != ERROR_SUCCESS ? hooked : ERROR_DEVICE_NOT_CONNECTED;
  for (auto it = faults_.begin(); !faulted && it != faults_.end(); ++it) {
    if (it->code != code || (it->board >= 0 && it->board != board)) continue;
    error = it->lastError;
    faulted = true;
    // An entry armed with times 0 or less is never removed, so it fails every matching call.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    break;
  }
  if (!faulted) {
    error = cameras_[board]->Control(code, static_cast<const uint8_t*>(in), in ? inSize : 0, static_cast<uint8_t*>(out),
                                     out ? outSize : 0, &count);
    // The Camera answers ERROR_INVALID_FUNCTION for codes it does not handle. These are collected
    // so a test can spot them.
    if (error == ERROR_INVALID_FUNCTION) {
      unknown_.push_back(code);
      std::fprintf(stderr, "simcamera: board %d does not know control code 0x%06lX\n", board,
                   static_cast<unsigned long>(code));
    }
  }
  call.ok = error == ERROR_SUCCESS;
  call.error = error;
  call.returned = count;
  // Faulted calls are logged too, with the output buffer captured after any Camera has written to
  // it.
  if (out != nullptr) call.out.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outSize);
  log_.push_back(std::move(call));
  // The count is stored even on failure, and is 0 whenever the Camera was not reached.
  if (returned != nullptr) *returned = count;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL Driver::Close(HANDLE device) {
  std::lock_guard lock(mutex_);
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->handle != device) continue;
    counters_[it->board].closes += 1;
    open_.erase(it);
    return TRUE;
  }
  // Closing an unknown handle, including one already closed, is counted instead of being ignored.
  badCloses_ += 1;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

int Driver::opens(int board) const {
  std::lock_guard lock(mutex_);
  return counters_[board].opens;
}

int Driver::closes(int board) const {
  std::lock_guard lock(mutex_);
  return counters_[board].closes;
}

int Driver::openHandles(int board) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const OpenDevice& d : open_) n += d.board == board;
  return n;
}

int Driver::badCloses() const {
  std::lock_guard lock(mutex_);
  return badCloses_;
}

std::vector<IoctlCall> Driver::calls() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<IoctlCall> Driver::callsOf(DWORD code) const {
  std::lock_guard lock(mutex_);
  std::vector<IoctlCall> result;
  for (const IoctlCall& c : log_)
    if (c.code == code) result.push_back(c);
  return result;
}

std::vector<DWORD> Driver::unknownCodes() const {
  std::lock_guard lock(mutex_);
  return unknown_;
}

void Driver::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
  unknown_.clear();
}

}  // namespace sim
