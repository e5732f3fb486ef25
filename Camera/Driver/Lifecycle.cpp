// Board initialisation for streaming or control only, the end of a board's
// use, the probe for connected cameras, and the boards' shutdown at unload.
#include "Driver/Lifecycle.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "Stream/Acquisition.h"
#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "Driver/DriverHandle.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"
#include "Driver/Pipes.h"

namespace {

constexpr IsoParam kInitialIsoParam = {384, 3072, 2, 32};
constexpr int kInitialI2cTimeout = 500;
constexpr uint8_t kInterfaceNumber = 1;
constexpr uint8_t kIdleAlternate = 0;

constexpr unsigned kStoreVersionExtension = 30;
// Vendor requests read while a board is initialised for streaming.
constexpr uint8_t kRequestC4 = 0xC4;
constexpr uint8_t VR_ALT_SETTINGS = 0xE0;

// The pipes aborted and reset, in this order, when a streaming board's use
// ends: fixed numbers, whatever the roles say.
constexpr unsigned kPipesToReset[] = {1, 0, 2};

// One IN vendor request on a handle of its own; the reply goes to the dump
// at level 4 or more. Returns 0, 3 or 20.
int ReadVendorRequest(int board, uint8_t request, uint16_t index, uint8_t* reply, unsigned size) {
  ScopedBoard handle(board);
  if (!handle.ok()) return handle.result();
  const VendorRequestBlock block = {1, 2, 0, 0, request, 0, 0, index};
  unsigned returned = 0;
  const int result = L_VendorClassRequest(handle.get(), &block, reply, size, &returned, nullptr);
  if (result == ERR_NORMAL_END && iodump::DetailOn()) T61R205_IoDumpBuffer(board, reply, size);
  return result;
}

// The camera's parameter-store version; a camera that does not answer keeps
// the version read before.
void ReadStoreVersion(int board) {
  ScopedBoard handle(board);
  if (!handle.ok()) return;
  uint16_t version = 0;
  if (L_GetExtension(handle.get(), kStoreVersionExtension, &version, sizeof version) == ERR_NORMAL_END)
    g_board[board].wStoreVersion = version;
}

int SelectAlternate(int board, uint8_t interfaceNumber, uint8_t alternate) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    const SetInterfaceInput setting = {interfaceNumber, alternate};
    return L_SetInterface(h, &setting);
  });
}

// Ends the use of an initialised board whose interface is in the state
// `used`: events released and, when that state has the streaming alternate
// setting selected, the pipes aborted and reset and the idle alternate
// setting selected again. Returns the result of that selection (0 when
// nothing was selected).
int EndBoardUse(int board, SetInterfaceState used) {
  BoardState& b = g_board[board];
  ReleaseBoardEvents(board);
  int result = ERR_NORMAL_END;
  if (used.selected == 1) {
    if (used.streamingAlternate != 0) {
      for (unsigned pipe : kPipesToReset) {
        AbortPipe(board, pipe);
        ResetPipe(board, pipe);
      }
    }
    result = SelectAlternate(board, used.interfaceNumber, used.idleAlternate);
    b.iControlOnly = 1;
    b.setInterface.selected = 0;
  }
  b.iInitialized = 0;
  return result;
}

void CreateEvents(BoardState& b) {
  if (b.hCancelEvent == nullptr) b.hCancelEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (b.hAcquireEvent == nullptr) b.hAcquireEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

}  // namespace

int InitBoard(int board, int streaming) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  BoardState& b = g_board[board];
  iodump::g_state.enabled = 0;

  // What an earlier Init left: kept when this one switches nothing, released
  // when the camera now refuses streaming.
  const int wasInitialized = b.iInitialized;
  const SetInterfaceState wasInterface = b.setInterface;

  b.isoParam = kInitialIsoParam;
  b.setInterface = {1, kInterfaceNumber, 1, kIdleAlternate};
  b.pipeRoles = kInitialPipeRoles;
  b.i2cTimeout = kInitialI2cTimeout;
  b.iIsoBufferResult = 0;
  b.oncePerInit = 0;

  ReadStoreVersion(board);
  b.setInterface.streamingAlternate = static_cast<uint8_t>(streaming);

  if (streaming == 0) {
    b.setInterface.selected = 0;
    b.iControlOnly = 1;
  } else {
    uint8_t replyC4[2] = {};
    ReadVendorRequest(board, kRequestC4, 4, replyC4, sizeof replyC4);
    uint8_t altSettings[4] = {};
    const int result = ReadVendorRequest(board, VR_ALT_SETTINGS, 1, altSettings, sizeof altSettings);
    if (result != ERR_NORMAL_END) {
      // Nothing was switched: a later Fini must not switch the board back.
      b.setInterface = wasInterface;
      return result;
    }
    if (altSettings[1] != 0) {
      // The camera cannot allocate the streaming bandwidth. A board that an
      // earlier Init left initialised is released first, as that Init left
      // its interface, so that its events and alternate setting do not
      // outlive its use.
      if (wasInitialized == 1) EndBoardUse(board, wasInterface);
      b.setInterface.selected = 0;
      b.iControlOnly = 1;
      T61R205_UpdatePipe(board);
      b.iInitialized = 0;
      return ERR_BANDWIDTH_ALLOCATE;
    }
  }

  CreateEvents(b);

  if (b.setInterface.selected == 1) {
    b.iControlOnly = 0;
    const int result = SelectAlternate(board, b.setInterface.interfaceNumber, b.setInterface.streamingAlternate);
    if (result != ERR_NORMAL_END) {
      b.iInitialized = 1;
      return result;
    }
  }

  int result = T61R205_UpdatePipe(board);
  if (result == ERR_NO_PIPE && b.iControlOnly == 1) result = ERR_NORMAL_END;
  b.iInitialized = 1;
  return result;
}

void ReleaseBoardEvents(int board) {
  BoardState& b = g_board[board];
  if (b.iControlOnly == 0 && b.hAcquireEvent != nullptr) ConnectAcquireEvent(board, 0, b.hAcquireEvent);
  for (HANDLE* event : {&b.hCancelEvent, &b.hAcquireEvent}) {
    if (*event == nullptr) continue;
    CloseHandle(*event);
    *event = nullptr;
  }
}

void ShutDownBoardsAtUnload() {
  for (int board = 0; board < kBoardCount; ++board) {
    BoardState& b = g_board[board];
    if (b.iInitialized != 1) continue;
    if (b.iAcquired == 1 && b.iControlOnly == 0) CancelAcquisitionAtUnload(board);
    EndBoardUse(board, b.setInterface);
  }
}

extern "C" {

int T61R205_Init(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return InitBoard(board, 1);
}

int T61R205_Init_ForDirectShow(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return InitBoard(board, 0);
}

int T61R205_Fini(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iInitialized == 0) return ERR_UNINITIALIZED;
  return EndBoardUse(board, g_board[board].setInterface);
}

int T61R205_GetBoardNum(unsigned int* count, int* present) {
  if (count == nullptr) return ERR_NORMAL_END;
  unsigned n = *count;
  if (n == 0 || n > kBoardCount) n = kBoardCount;
  unsigned found = 0;
  for (unsigned i = 0; i < n; ++i) {
    BoardHandle* handle = nullptr;
    const bool opened = OpenBoard(static_cast<int>(i), &handle) == ERR_NORMAL_END;
    if (present != nullptr) present[i] = opened ? 1 : 0;
    if (opened) found += 1;
    CloseBoard(handle);
  }
  *count = found;
  return ERR_NORMAL_END;
}

}  // extern "C"
