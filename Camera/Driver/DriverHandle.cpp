/*
 * Opens and closes a board's kernel device object through the driver seam and exposes both as C
 * entry points. OpenBoard turns the board number into a device path, counts each successful open
 * in the board's shared state and always allocates a BoardHandle, even when the open fails, so
 * that every caller has one object to pass to CloseBoard. CloseBoard lowers the count only for a
 * handle whose device is valid, matching the increment. Both write the open count to the I/O dump
 * while two or more opens, or one or more after a close, remain.
 */
#include "Driver/DriverHandle.h"

#include <cstdio>

#include "Driver/BoardTable.h"
#include "Driver/DriverSeam.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"

namespace {

// The board number is written in hex, so board 2 gives "Qdr2719Raw-2".
void DeviceName(int board, char* out, size_t size) { std::snprintf(out, size, "Qdr2719Raw-%X", board); }

}  // namespace

int OpenBoard(int board, BoardHandle** out) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  char name[32];
  DeviceName(board, name, sizeof name);
  char path[64];
  // The "\\.\" prefix addresses the name in the Win32 device namespace, for example
  // \\.\Qdr2719Raw-2.
  std::snprintf(path, sizeof path, "\\\\.\\%s", name);

  HANDLE device = seam::Open(path);
  BoardState& b = g_board[board];
  if (device == INVALID_HANDLE_VALUE) {
    LogLastError(board);
  } else {
    b.iOpenCount += 1;
  }
  if (b.iOpenCount >= 2) iodump::Printf(board, "iOpenCount[%02d] Open : %d\n", board, b.iOpenCount);

  // Allocated on failure too, holding INVALID_HANDLE_VALUE, so CloseBoard frees it without
  // touching the count.
  auto* handle = new BoardHandle{device, board};
  if (out != nullptr) {
    *out = handle;
  } else {
    // Nowhere to hand the object to: release it rather than leak it.
    CloseBoard(handle);
    // On success this returns 0 at once; a failed open falls through to the log line and result 3.
    if (device != INVALID_HANDLE_VALUE) return 0;
  }
  if (device == INVALID_HANDLE_VALUE) {
    iodump::Printf(board, "Failed to Open Driver %d\n", board);
    return ERR_DEVICE_OPEN;
  }
  return ERR_NORMAL_END;
}

void CloseBoard(BoardHandle* handle) {
  if (handle == nullptr) return;
  const int board = handle->board;
  const bool validBoard = !BoardAbove3(board);
  if (handle->device != INVALID_HANDLE_VALUE) {
    if (validBoard) g_board[board].iOpenCount -= 1;
    seam::Close(handle->device);
  }
  if (validBoard && g_board[board].iOpenCount >= 1)
    iodump::Printf(board, "iOpenCount[%02d] Close : %d\n", board, g_board[board].iOpenCount);
  delete handle;
}

extern "C" {

int T61R205_OpenDriver(int board, BoardHandle** out) { return OpenBoard(board, out); }

BoardHandle* T61R205_OpenDriver2(int board, int* error) {
  BoardHandle* handle = nullptr;
  int result = OpenBoard(board, &handle);
  if (error != nullptr) *error = result;
  return handle;
}

void T61R205_CloseDriver(BoardHandle* handle) { CloseBoard(handle); }

int T61R205_GetDeviceName(int board, char* out) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  // 13 bytes hold "Qdr2719Raw-" plus one hex digit and the terminator, so out must have room for
  // 13.
  if (out != nullptr) DeviceName(board, out, 13);
  return ERR_NORMAL_END;
}

}  // extern "C"
