// Frame acquisition from the isochronous stream.
#include "Stream/Acquisition.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "Driver/BoardTable.h"
#include "Commands/BulkCommand.h"
#include "Driver/ControlCodes.h"
#include "Driver/DriverHandle.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"
#include "Commands/IoRegisters.h"

namespace {

// Driver extension values that acquisition reads or writes.
constexpr unsigned kExtMissAligned = 0;
constexpr unsigned kExtRetryCleared[] = {0, 1, 2, 3};
constexpr unsigned kExtFrameProduct = 4;
constexpr unsigned kExtAcquire = 5;
constexpr unsigned kExtPoll = 6;
constexpr unsigned kExtParam7 = 7;
constexpr unsigned kExtParam8 = 8;
constexpr unsigned kExtParam9 = 9;
constexpr unsigned kExtMissFrmVBR = 10;
constexpr unsigned kExtStatus2 = 2;
constexpr unsigned kExtStatus3 = 3;
constexpr unsigned kExtStatus32 = 32;
constexpr unsigned kAcquireExtValue = 200;

// One step of the frame wait.
constexpr DWORD kPollMs = 100;
// Pauses of a capture restart.
constexpr DWORD kRetrySettleMs = 10;

constexpr int kVMakerMode = 2;
constexpr int kRegisterStreamGate = 0x39;

// What a failed counters read returns (the driver wrappers' failure code 3).
// A call whose last counters read failed reads no counters at its end and
// stops no stream.
constexpr int kCountersUnreadable = ERR_DEVICE_OPEN;

// One lock per board serialises a cancel with the start of an acquisition,
// from the reset of the cancel event through the capture start. Without it a
// cancel could kill the stream and stop the capture while a call starts them
// again, or clear iContinueRun behind a start, leaving the stream running with
// no continuous capture or the board running with no record of it. A retry
// holds it for its restart. Taken by no other operation, and never by the
// cancel that unloading runs.
SRWLOCK g_startLocks[kBoardCount] = {};

// A second lock per board, held by a retry from its look at the cancel count
// through its capture stop, and taken and released by every acquisition,
// under the start lock, before it starts anything. A cancel never takes it,
// so it returns at once while a stop to a stalled camera is on its way; a
// stop that such a cancel overtook still reaches the camera before any start
// that follows the cancel, and cannot end that start's capture. Lock order:
// the start lock, then this one.
SRWLOCK g_stopLocks[kBoardCount] = {};

class BoardLock {
 public:
  BoardLock(SRWLOCK (&locks)[kBoardCount], int board) : lock_(&locks[board]) { AcquireSRWLockExclusive(lock_); }
  ~BoardLock() { Release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  void Release() {
    if (lock_ != nullptr) ReleaseSRWLockExclusive(lock_);
    lock_ = nullptr;
  }

 private:
  SRWLOCK* lock_;
};

// Cancels of each board so far, counted as each cancel ends (under the start
// lock for an application's cancel). A retry compares the count from its
// beginning with the count before its stop and again, under the start lock,
// before its restart: a cancel in between has stopped the board, and the
// retry must neither stop a capture that a later start began nor bring back
// one that the application stopped.
std::atomic<uint32_t> g_cancelsDone[kBoardCount] = {};

// The pipe of the board's stream role as last read from the driver; an
// all-zero record when the role names no record of the copy.
PipeRecord StreamPipe(int board) {
  PipeRecord record = {};
  const unsigned pipe = static_cast<unsigned>(g_board[board].pipeRoles.stream);
  if (pipe < kPipeRecordsMax)
    std::memcpy(&record, g_board[board].pipeBlock.pipeInfo + kPipeRecordsOffset + pipe * sizeof record, sizeof record);
  return record;
}

bool StreamIsIsochronous(int board) { return StreamPipe(board).PipeType == kPipeTypeIsochronous; }

bool FreeRunning(int board) { return g_board[board].captureMode[0] != 0 || g_board[board].triggerSensorMode != 0; }

int SetExtension(BoardHandle* handle, unsigned index, unsigned value) {
  return L_SetExtension(handle, index, &value, sizeof value);
}

// One capture command on the command OUT pipe, muted.
int SendCapture(BoardHandle* handle, BulkCommand id) {
  const BulkCommandTemplate command = CommandFrom(id);
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command.bytes,
                         static_cast<unsigned>(command.size));
}

// How the wait for a frame ended.
enum class WaitEnd { kFrame, kStalled, kCancelled };

struct WaitOutcome {
  WaitEnd end;
  int status;    // the running status at the end
  int recorded;  // 26 once a wait itself failed, else 0
};

// After a failed wait: pauses one poll step on the cancel event alone, so a
// wait that keeps failing neither spins nor misses a cancel. True when the
// cancel came.
bool PauseWatchingCancel(const BoardState& b) {
  const DWORD result = b.hCancelEvent != nullptr ? WaitForSingleObject(b.hCancelEvent, kPollMs) : WAIT_FAILED;
  if (result == WAIT_OBJECT_0) return true;
  if (result != WAIT_TIMEOUT) Sleep(kPollMs);
  return false;
}

// Waits in steps of 100 ms for the acquisition event, a cancel, the end of
// the driver's stream or the stall time-out.
WaitOutcome WaitForFrame(BoardHandle* handle, BoardState& b, uint32_t stallTimeout) {
  // prev holds the last counters that could be read.
  AcqCountOutput prev = {};
  int s = L_GetAcqCount(handle, &prev);
  bool havePrev = s == ERR_NORMAL_END;
  int recorded = ERR_NORMAL_END;
  uint64_t stall = 0;
  for (;;) {
    SetExtension(handle, kExtPoll, 0);
    // Read for every step: unloading the library may close the events. A
    // cancel comes first: one that is already signalled ends the wait even
    // when a frame is signalled too.
    const HANDLE events[2] = {b.hCancelEvent, b.hAcquireEvent};
    const DWORD waited = WaitForMultipleObjects(2, events, FALSE, kPollMs);
    if (waited == WAIT_OBJECT_0) return {WaitEnd::kCancelled, ERR_ISO_READ_CANCEL, recorded};
    if (waited == WAIT_OBJECT_0 + 1) {
      ResetEvent(b.hAcquireEvent);
      return {WaitEnd::kFrame, s, recorded};
    }
    if (waited != WAIT_TIMEOUT) {
      recorded = ERR_BULK_WRITE;
      s = ERR_BULK_WRITE;
      if (PauseWatchingCancel(b)) return {WaitEnd::kCancelled, ERR_ISO_READ_CANCEL, recorded};
    }
    IsoFlagsOutput flags = {};
    if (L_GetIsoFlags(handle, &flags) == ERR_NORMAL_END && flags.busy == 0)
      return {WaitEnd::kCancelled, ERR_ISO_READ_CANCEL, recorded};
    if (stallTimeout == 0) continue;
    AcqCountOutput cur = {};
    s = L_GetAcqCount(handle, &cur);
    if (s != ERR_NORMAL_END) {
      // A camera that no longer answers makes no progress either.
      stall += kPollMs;
    } else {
      // Progress is measured from the last counters that could be read,
      // failed reads between them or not; the first of all are only the base.
      if (havePrev) {
        const bool moved = cur.counters[0] != prev.counters[0] || cur.counters[1] != prev.counters[1];
        stall = moved ? 0 : stall + kPollMs;
      }
      prev = cur;
      havePrev = true;
    }
    if (stall >= stallTimeout) return {WaitEnd::kStalled, ERR_ISO_READ_OVERTIME, recorded};
  }
}

// Ends an acquisition that reached the driver: closes the handle, marks the
// board as acquiring and returns the result.
int CloseAndMarkAcquired(BoardHandle* handle, int board, int result) {
  CloseBoard(handle);
  g_board[board].iAcquired = 1;
  return result;
}

}  // namespace

FrameGeometry FrameGeometryOf(const AcquireParam& param) {
  const uint32_t n = static_cast<uint32_t>(param.sizeA) * static_cast<uint32_t>(param.sizeB);
  uint32_t pad = 0;
  uint32_t vmaker = 0;
  switch (param.PadMode) {
    case 1:
      vmaker = static_cast<uint32_t>(param.sizeA);
      break;
    case 2:
      // Up to the next multiple of 1024: a full 1024 when n is one already.
      pad = ((n + 1024u) & ~1023u) - n;
      vmaker = pad;
      break;
    case 3:
      vmaker = static_cast<uint32_t>(param.padValue);
      break;
    default:
      break;
  }
  return {pad, static_cast<uint16_t>(vmaker), n + pad};
}

int ValidateIsoParam(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  BoardState& b = g_board[board];
  const PipeRecord pipe = StreamPipe(board);
  const int held = b.isoParam.packetSize;
  b.isoParam.packetSize = pipe.MaximumPacketSize;
  if (held == 0) return ERR_ISO_PACKET_SIZE;
  const long long perRound = static_cast<long long>(b.isoParam.framesPerBuffer) * b.isoParam.bufferCount;
  if (perRound == 0 || b.isoParam.packetCount % perRound != 0) return ERR_ISO_PACKET_COUNT;
  if (b.iControlOnly != 0) return ERR_NORMAL_END;
  if ((pipe.EndpointAddress & 0x80) == 0) return ERR_ISO_WRITE_PIPE;
  return ERR_NORMAL_END;
}

int L_StartCapture(BoardHandle* handle, const int* ctrl) {
  const BoardState& b = g_board[handle->board];
  const bool startStream = ctrl != nullptr && ctrl[0] != 0;
  if (b.iAcqMode == kAcqModeFreeRunning && !startStream) return ERR_NORMAL_END;
  return SendCapture(handle,
                     b.captureMode[0] != 0 ? BulkCommand::kCaptureContinuousStart : BulkCommand::kCaptureOneShot);
}

int L_AcquireCancel(BoardHandle* handle) {
  const int board = handle->board;
  BoardState& b = g_board[board];
  int result = L_KillIsoStream(handle);
  if (result == ERR_NORMAL_END && b.iContinueRun == 1) {
    result = SendCapture(handle, BulkCommand::kCaptureContinuousStop);
    if (iodump::LevelOn()) iodump::Printf(board, "Continue Stop%s\n", result == ERR_NORMAL_END ? "Success" : "NG");
  }
  if (b.hCancelEvent != nullptr) SetEvent(b.hCancelEvent);
  // A cancel that failed leaves the capture as it was known, so that the
  // next one sends the continuous stop again.
  if (result == ERR_NORMAL_END) b.iContinueRun = 0;
  if (b.hAcquireEvent != nullptr) ResetEvent(b.hAcquireEvent);
  return result;
}

int L_AcquireRetry(BoardHandle* handle, const AcquireParam* param, int waitMs, uint32_t cancelsBefore) {
  const int board = handle->board;
  BoardState& b = g_board[board];
  {
    // A start that follows a cancel waits until this stop is out.
    BoardLock stopLock(g_stopLocks, board);
    if (g_cancelsDone[board].load() != cancelsBefore) return ERR_ISO_READ_CANCEL;
    if (int result = SendCapture(handle, BulkCommand::kCaptureContinuousStop)) return result;
  }
  // A negative wait would be an endless one.
  Sleep(waitMs > 0 ? static_cast<DWORD>(waitMs) : 0);
  if (b.hAcquireEvent != nullptr) ResetEvent(b.hAcquireEvent);
  Sleep(kRetrySettleMs);
  for (unsigned index : kExtRetryCleared) SetExtension(handle, index, 0);
  SetExtension(handle, kExtFrameProduct, static_cast<uint32_t>(param->sizeA) * static_cast<uint32_t>(param->sizeB));
  Sleep(kRetrySettleMs);
  // A cancel meanwhile either ended before this test, and the call restarts
  // nothing, or waits until the restart has gone out, and then stops it.
  BoardLock startLock(g_startLocks, board);
  if (g_cancelsDone[board].load() != cancelsBefore) return ERR_ISO_READ_CANCEL;
  const int result = SendCapture(handle, BulkCommand::kCaptureContinuousStart);
  // A capture that the camera took up runs as a free-running start's does,
  // and the next cancel stops it.
  if (result == ERR_NORMAL_END) b.iContinueRun = 1;
  return result;
}

int CancelAcquisitionAtUnload(int board) {
  BoardState& b = g_board[board];
  BoardHandle* handle = nullptr;
  const int opened = OpenBoard(board, &handle);
  // L_AcquireCancel clears iContinueRun when it succeeds; a cancel that
  // failed, or never reached the driver, leaves it for the next one.
  const int result = opened == ERR_NORMAL_END ? L_AcquireCancel(handle) : opened;
  if (b.hCancelEvent != nullptr) SetEvent(b.hCancelEvent);
  CloseBoard(handle);
  b.iAcquired = 0;
  g_cancelsDone[board].fetch_add(1);
  return result;
}

int CancelAcquisition(int board) {
  BoardLock startLock(g_startLocks, board);
  return CancelAcquisitionAtUnload(board);
}

extern "C" {

int T61R205_AcquireSubCtrl(int board, const IsoBufferParam* param) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  BoardState& b = g_board[board];
  if (b.iControlOnly != 0) return ERR_NORMAL_END;
  if (param == nullptr) return ERR_PARAMETER;
  ScopedBoard handle(board);
  if (!handle.ok()) return handle.result();
  b.iIsoBufferResult = L_SetIsoBuffer(handle.get(), param);
  return b.iIsoBufferResult;
}

int T61R205_Acquire(int board, const AcquireParam* param, const int* ctrl, AcqCountOutput* counters) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  BoardState& b = g_board[board];
  if (b.iControlOnly != 0) return ERR_NORMAL_END;
  if (param == nullptr || ctrl == nullptr) return ERR_PARAMETER;
  if (b.iIsoBufferResult != ERR_NORMAL_END) return b.iIsoBufferResult;

  const bool startStream = ctrl[0] != 0;
  const uint32_t stallTimeout = static_cast<uint32_t>(ctrl[2]);
  const int mode = FreeRunning(board) ? kAcqModeFreeRunning : kAcqModeOneShot;
  b.iAcqMode = mode;
  // A cancel under way finishes first; one that comes from here on waits
  // until the capture has started, and then stops what this call started.
  BoardLock startLock(g_startLocks, board);
  // A retry's stop that a cancel overtook reaches the camera before this
  // call starts anything.
  { BoardLock stopLock(g_stopLocks, board); }
  if (b.hCancelEvent != nullptr) ResetEvent(b.hCancelEvent);

  if (StreamIsIsochronous(board)) {
    if (int check = ValidateIsoParam(board)) return check;
  }

  BoardHandle* handle = nullptr;
  int s = OpenBoard(board, &handle);
  const bool opened = s == ERR_NORMAL_END;
  if (opened) s = L_GetPipeInfo(handle, nullptr);
  if (s == ERR_NORMAL_END && startStream) {
    IsoFlagsOutput flags = {};
    s = L_GetIsoFlags(handle, &flags);
    if (s == ERR_NORMAL_END) {
      if (flags.busy != 0) {
        CloseBoard(handle);
        return ERR_ISO_STREAM_BUSY;
      }
      s = T61R205_L_ConnectAcquireEvent(handle, 1, b.hAcquireEvent);
    }
  }
  // Whatever the steps before said; a handle that never opened reaches no
  // driver, so nothing is sent on it.
  if (opened) {
    SetExtension(handle, kExtAcquire, kAcquireExtValue);
    SetExtension(handle, kExtPoll, 0);
  }

  const bool isochronous = StreamIsIsochronous(board);
  if (s == ERR_NORMAL_END && isochronous && startStream) {
    const FrameGeometry geometry = FrameGeometryOf(*param);
    SetExtension(handle, kExtParam7, param->extension7);
    if (param->extension7 != 0) {
      SetExtension(handle, kExtParam8, param->extension8);
      SetExtension(handle, kExtParam9, param->extension9);
    }
    L_SetVMaker(handle, kVMakerMode, geometry.vmakerValue);
    T61R205_reg_outp(board, kRegisterStreamGate, 0);
    const IsoParam& iso = b.isoParam;
    const IsoStreamStartInput start = {
        static_cast<uint32_t>(b.pipeRoles.stream), static_cast<uint32_t>(iso.packetSize),
        static_cast<uint32_t>(iso.packetCount),    static_cast<uint32_t>(iso.framesPerBuffer),
        static_cast<uint32_t>(iso.bufferCount),    geometry.frameBytes};
    s = L_StartIsoStream2(handle, &start);
  }
  if (mode == kAcqModeFreeRunning && startStream) b.iContinueRun = 1;
  if (s != ERR_NORMAL_END || !isochronous) return CloseAndMarkAcquired(handle, board, s);

  // The copy into the buffer and the capture; a failure here shows in the wait.
  if (mode == kAcqModeOneShot || startStream) {
    // A one-shot call waits for the frame of its own capture: a frame signal
    // left from before it, such as the late frame of a cancelled call, is no
    // frame of this call.
    if (mode == kAcqModeOneShot && b.hAcquireEvent != nullptr) ResetEvent(b.hAcquireEvent);
    s = L_StartIsoCopy(handle);
    if (startStream) Sleep(0);
    if (s == ERR_NORMAL_END) s = L_StartCapture(handle, ctrl);
  }
  startLock.Release();

  const WaitOutcome wait = WaitForFrame(handle, b, stallTimeout);
  s = wait.status;
  if (s != kCountersUnreadable) {
    AcqCountOutput unwanted;
    L_GetAcqCount(handle, counters != nullptr ? counters : &unwanted);
    if (mode == kAcqModeOneShot) L_StopIsoStream(handle);
  }
  if (s != ERR_NORMAL_END && s != kCountersUnreadable) L_GetLastError(handle);
  int result = s;
  if (wait.end == WaitEnd::kFrame && wait.recorded != ERR_NORMAL_END) result = wait.recorded;
  return CloseAndMarkAcquired(handle, board, result);
}

int T61R205_AcquireCancel(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iControlOnly != 0) return ERR_NORMAL_END;
  return CancelAcquisition(board);
}

int T61R205_AcquireRetry(int board, const AcquireParam* param, int waitMs) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iControlOnly != 0) return ERR_NORMAL_END;
  if (param == nullptr) return ERR_PARAMETER;
  // A cancel from here on overtakes the retry.
  const uint32_t cancelsBefore = g_cancelsDone[board].load();
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_AcquireRetry(h, param, waitMs, cancelsBefore); });
}

int T61R205_CheckIsoParam(int board) { return ValidateIsoParam(board); }

int T61R205_GetAcquiringStatus(int board, unsigned int* value3, unsigned int* value2, unsigned int* value32) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  const struct {
    unsigned index;
    unsigned int* out;
  } reads[] = {{kExtStatus2, value2}, {kExtStatus3, value3}, {kExtStatus32, value32}};
  for (const auto& read : reads) {
    const int result = OnOpenBoard(board, [&](BoardHandle* h) { return L_GetExtension(h, read.index, read.out, 4); });
    if (result != ERR_NORMAL_END) return result;
  }
  return ERR_NORMAL_END;
}

int T61R205_GetMissFrmVBR(int board, unsigned int* count) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetExtension(h, kExtMissFrmVBR, count, 4); });
}

int T61R205_SetMissAlignedFrmCount(int board, unsigned int count) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return SetExtension(h, kExtMissAligned, count); });
}

int T61R205_GetMissAlignedFrmCount(int board, unsigned int* count) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetExtension(h, kExtMissAligned, count, 4); });
}

}  // extern "C"
