// One wrapper per driver control code, and the exports that wrap a single
// code on a handle of their own.
#include "Driver/ControlCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Driver/BoardTable.h"
#include "Driver/DriverHandle.h"
#include "Driver/DriverSeam.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"

namespace {

// How one wrapper talks about its code in the dump.
struct CodeInfo {
  DWORD code;
  const char* name;  // the control code's name in the failure line
  int error;         // result when the driver call fails
};

constexpr CodeInfo kGetPipeInfo = {IOCTL_Ezusb_GET_PIPE_INFO, "IOCTL_Ezusb_GET_PIPE_INFO", ERR_PIPE_INFO};
constexpr CodeInfo kResetPipe = {IOCTL_Ezusb_RESETPIPE, "IOCTL_Ezusb_RESETPIPE", ERR_RESET_PIPE};
constexpr CodeInfo kAbortPipe = {IOCTL_Ezusb_ABORTPIPE, "IOCTL_Ezusb_ABORTPIPE", ERR_ABORT_PIPE};
constexpr CodeInfo kSetInterface = {IOCTL_Ezusb_SETINTERFACE, "IOCTL_Ezusb_SETINTERFACE", ERR_SET_INTERFACE};
constexpr CodeInfo kBulkRead = {IOCTL_EZUSB_BULK_READ, "IOCTL_EZUSB_BULK_READ", ERR_BULK_READ};
constexpr CodeInfo kBulkWrite = {IOCTL_EZUSB_BULK_WRITE, "IOCTL_EZUSB_BULK_WRITE", ERR_BULK_WRITE};
constexpr CodeInfo kVendorRequest = {IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, "IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST",
                                     ERR_VENDOR_CLASS_REQUEST};
constexpr CodeInfo kGetLastError = {IOCTL_EZUSB_GET_LAST_ERROR, "IOCTL_EZUSB_GET_LAST_ERROR", ERR_GET_LAST_ERROR};
constexpr CodeInfo kStopIsoStream = {IOCTL_EZUSB_STOP_ISO_STREAM, "IOCTL_EZUSB_STOP_ISO_STREAM", ERR_ISO_STREAM_STOP};
constexpr CodeInfo kConnectEvent = {IOCTL_VORN_CONNECT_ACQUIRE_EVENT, "IOCTL_VORN_CONNECT_ACQUIRE_EVENT",
                                    ERR_EVENT_CONNECT};
constexpr CodeInfo kStartIsoStream = {IOCTL_VORN_START_ISO_STREAM, "IOCTL_VORN_START_ISO_STREAM", ERR_ISO_STREAM_START};
constexpr CodeInfo kKillIsoStream = {IOCTL_VORN_KILL_ISO_STREAM, "IOCTL_VORN_KILL_ISO_STREAM", ERR_ISO_STREAM_KILL};
constexpr CodeInfo kSetIsoBuffer = {IOCTL_VORN_SET_ISO_BUFFER, "IOCTL_VORN_SET_ISO_BUFFER", ERR_ISO_BUFFERING};
constexpr CodeInfo kStartIsoCopy = {IOCTL_VORN_START_ISO_COPY, "IOCTL_VORN_START_ISO_COPY", ERR_ISO_COPY_START};
constexpr CodeInfo kIsoFlags = {T61R205_ISO_FLAGS_CONTROL, "T61R205_ISO_FLAGS_CONTROL", ERR_ISO_FLAG};
// These four codes all report failure as ERR_DEVICE_OPEN.
constexpr CodeInfo kSetCopyMode = {IOCTL_VORN_SET_ISO_COPYMODE, "IOCTL_VORN_SET_ISO_COPYMODE", ERR_DEVICE_OPEN};
constexpr CodeInfo kGetAcqCount = {IOCTL_VORN_GET_ACQ_COUNT, "IOCTL_VORN_GET_ACQ_COUNT", ERR_DEVICE_OPEN};
constexpr CodeInfo kGetExtension = {IOCTL_VORN_GET_EXTENSION, "IOCTL_VORN_GET_EXTENSION", ERR_DEVICE_OPEN};
constexpr CodeInfo kSetExtension = {IOCTL_VORN_SET_EXTENSION, "IOCTL_VORN_SET_EXTENSION", ERR_DEVICE_OPEN};

// Whether Failed also writes the system's text of the error; only the vendor request omits it.
enum class SystemText { kLog, kOmit };

// A null handle maps to kBoardCount, which BoardAbove3 rejects, so the dump drops its lines and no
// board entry is touched.
int BoardOf(const BoardHandle* handle) { return handle != nullptr ? handle->board : kBoardCount; }

// Writes the call line at a non-zero dump level.
void CallLine(const BoardHandle* handle, const char* line) {
  // LevelOn is false both at level 0 and while the calling thread holds a Mute.
  if (iodump::LevelOn()) iodump::Write(BoardOf(handle), line);
}

// How a driver call ended: the thread's last error is taken at once, before
// any dump line can change it.
struct Outcome {
  bool ok;
  // The thread's last error right after the call, or ERROR_SUCCESS on success.
  DWORD error;
};

// The driver call itself. *returned receives the driver's byte count.
Outcome Send(BoardHandle* handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
             OVERLAPPED* overlapped = nullptr) {
  *returned = 0;
  // A null handle fails with ERROR_INVALID_HANDLE without reaching the driver, leaving *returned
  // at 0.
  if (handle == nullptr) return {false, ERROR_INVALID_HANDLE};
  // Any non-FALSE result counts as success.
  if (seam::Ioctl(handle->device, code, const_cast<void*>(in), inSize, out, outSize, returned, overlapped) != FALSE)
    return {true, ERROR_SUCCESS};
  return {false, GetLastError()};
}

// The failure line (and, unless omitted, the system's text of the error) at
// a non-zero dump level; returns the code's error. `error` is the thread's
// last error as the failed call left it: writing to the dump may change the
// last error, so it is set again for the system's text and for the caller.
int Failed(const BoardHandle* handle, const CodeInfo& info, DWORD error, SystemText text = SystemText::kLog) {
  // At level 0 nothing is written, but the last error is still restored and the code's error
  // returned.
  if (iodump::LevelOn()) {
    const int board = BoardOf(handle);
    iodump::Printf(board, "%s : return %s\n", info.name, "NG");
    // Formatting the failure line may have changed the last error, so LogLastError is given the
    // driver's value again.
    SetLastError(error);
    if (text == SystemText::kLog) LogLastError(board);
  }
  SetLastError(error);
  return info.error;
}

// A code with no data beyond its fixed records.
int Simple(BoardHandle* handle, const CodeInfo& info, const char* callLine, const void* in, DWORD inSize, void* out,
           DWORD outSize) {
  // The call line goes out before the call; no detail dump is made and the byte count is not
  // reported.
  CallLine(handle, callLine);
  DWORD returned;
  const Outcome sent = Send(handle, info.code, in, inSize, out, outSize, &returned);
  if (!sent.ok) return Failed(handle, info, sent.error);
  return ERR_NORMAL_END;
}

// A null slot means the caller does not want the count.
void StoreCount(unsigned int* slot, DWORD count) {
  if (slot != nullptr) *slot = count;
}

// The pipe number travels as a PipeNumInput, and the byte count is stored even when the call
// fails. At detail level the call, its count and its outcome are dumped before any failure line.
int PipeTransfer(BoardHandle* handle, const CodeInfo& info, unsigned int pipe, void* data, unsigned int size,
                 unsigned int* bytesReturned) {
  PipeNumInput input = {pipe};
  DWORD returned;
  const Outcome sent = Send(handle, info.code, &input, sizeof input, data, size, &returned);
  StoreCount(bytesReturned, returned);
  if (iodump::DetailOn())
    T61R205_DumpIoCtrl(BoardOf(handle), info.code, &input, sizeof input, data, size, returned, sent.ok ? 1 : 0);
  if (!sent.ok) return Failed(handle, info, sent.error);
  return ERR_NORMAL_END;
}

}  // namespace

// Reads into a zeroed local PipeInformation. On success it logs the size and copies the whole
// record to out, when given, and to the board's pipeInfo block for boards 0 to 3. A call that
// succeeds with no pipes still returns ERR_NO_PIPE.
int L_GetPipeInfo(BoardHandle* handle, void* out) {
  PipeInformation info = {};
  DWORD returned;
  const Outcome sent = Send(handle, kGetPipeInfo.code, nullptr, 0, &info, sizeof info, &returned);
  const int board = BoardOf(handle);
  if (iodump::DetailOn())
    T61R205_DumpIoCtrl(board, kGetPipeInfo.code, nullptr, 0, &info, sizeof info, returned, sent.ok ? 1 : 0);
  if (!sent.ok) return Failed(handle, kGetPipeInfo, sent.error);
  // At detail level the dump above has already printed this line, so it appears twice.
  if (iodump::LevelOn()) iodump::Printf(board, "Interface Size %d\n", static_cast<int>(returned));
  if (out != nullptr) std::memcpy(out, &info, sizeof info);
  if (!BoardAbove3(board)) std::memcpy(g_board[board].pipeBlock.pipeInfo, &info, sizeof info);
  return info.NumberOfPipes == 0 ? ERR_NO_PIPE : ERR_NORMAL_END;
}

int L_SetInterface(BoardHandle* handle, const SetInterfaceInput* setting) {
  return Simple(handle, kSetInterface, "L_SetInterface\n", setting, sizeof(SetInterfaceInput), nullptr, 0);
}

// Only whether the call succeeds is reported; the driver's status word is read into a local and
// not returned.
int L_GetLastError(BoardHandle* handle) {
  CallLine(handle, "GetLastError\n");
  uint32_t status = 0;
  DWORD returned;
  const Outcome sent = Send(handle, kGetLastError.code, nullptr, 0, &status, sizeof status, &returned);
  if (!sent.ok) {
    const int result = Failed(handle, kGetLastError, sent.error);
    // This line follows the failure line and the system's text.
    if (iodump::LevelOn()) iodump::Write(BoardOf(handle), "Get Last Error Failed\n");
    return result;
  }
  return ERR_NORMAL_END;
}

int L_BulkRead(BoardHandle* handle, unsigned int pipe, void* data, unsigned int size, unsigned int* bytesReturned) {
  return PipeTransfer(handle, kBulkRead, pipe, data, size, bytesReturned);
}

int L_BulkWrite(BoardHandle* handle, unsigned int pipe, const void* data, unsigned int size,
                unsigned int* bytesReturned) {
  // With the in-direct method the data to send travels as the output buffer.
  return PipeTransfer(handle, kBulkWrite, pipe, const_cast<void*>(data), size, bytesReturned);
}

// The request block is the input and buffer the output, and overlapped goes straight to the
// driver.
int L_VendorClassRequest(BoardHandle* handle, const VendorRequestBlock* request, void* buffer, unsigned int bufferSize,
                         unsigned int* bytesReturned, OVERLAPPED* overlapped) {
  CallLine(handle, "L_VendorClassRequest\n");
  DWORD returned;
  const Outcome sent =
      Send(handle, kVendorRequest.code, request, sizeof(VendorRequestBlock), buffer, bufferSize, &returned, overlapped);
  StoreCount(bytesReturned, returned);
  if (iodump::DetailOn())
    T61R205_DumpIoCtrl(BoardOf(handle), kVendorRequest.code, request, sizeof(VendorRequestBlock), buffer, bufferSize,
                       returned, sent.ok ? 1 : 0);
  // A failed vendor request logs no system text.
  if (!sent.ok) return Failed(handle, kVendorRequest, sent.error, SystemText::kOmit);
  return ERR_NORMAL_END;
}

int L_ResetPipe(BoardHandle* handle, unsigned int pipe, unsigned int* bytesReturned) {
  const int board = BoardOf(handle);
  if (iodump::LevelOn()) iodump::Printf(board, "L_ResetPipe %d\n", static_cast<int>(pipe));
  PipeNumInput input = {pipe};
  // The detail dump comes before the call, with a zero count and succeeded 0, so it cannot show
  // the call's result.
  if (iodump::DetailOn()) T61R205_DumpIoCtrl(board, kResetPipe.code, &input, sizeof input, nullptr, 0, 0, 0);
  DWORD returned;
  const Outcome sent = Send(handle, kResetPipe.code, &input, sizeof input, nullptr, 0, &returned);
  StoreCount(bytesReturned, returned);
  if (!sent.ok) return Failed(handle, kResetPipe, sent.error);
  return ERR_NORMAL_END;
}

int L_AbortPipe(BoardHandle* handle, unsigned int pipe, unsigned int* bytesReturned) {
  // Unlike L_ResetPipe, this wrapper makes no detail dump.
  if (iodump::LevelOn()) iodump::Printf(BoardOf(handle), "L_AbortPipe %d\n", static_cast<int>(pipe));
  PipeNumInput input = {pipe};
  DWORD returned;
  const Outcome sent = Send(handle, kAbortPipe.code, &input, sizeof input, nullptr, 0, &returned);
  StoreCount(bytesReturned, returned);
  if (!sent.ok) return Failed(handle, kAbortPipe, sent.error);
  return ERR_NORMAL_END;
}

int L_StopIsoStream(BoardHandle* handle) {
  return Simple(handle, kStopIsoStream, "L_StopIsoStream\n", nullptr, 0, nullptr, 0);
}

int T61R205_L_ConnectAcquireEvent(BoardHandle* handle, int connect, HANDLE event) {
  // The connect flag and the event handle go to the driver with a zero between them.
  AcquireEventInput input = {static_cast<uint32_t>(connect), 0, reinterpret_cast<uintptr_t>(event)};
  return Simple(handle, kConnectEvent, "T61R205_L_ConnectAcquireEvent\n", &input, sizeof input, nullptr, 0);
}

int L_StartIsoStream2(BoardHandle* handle, const IsoStreamStartInput* start) {
  return Simple(handle, kStartIsoStream, "L_StartIsoStream2\n", start, sizeof(IsoStreamStartInput), nullptr, 0);
}

int L_KillIsoStream(BoardHandle* handle) {
  return Simple(handle, kKillIsoStream, "L_KillIsoStream\n", nullptr, 0, nullptr, 0);
}

// A null param sends a zeroed input with no output buffer. Otherwise its four driver words form
// the input, and its buffer and size the output.
int L_SetIsoBuffer(BoardHandle* handle, const IsoBufferParam* param) {
  IsoBufferInput input = {};
  void* buffer = nullptr;
  DWORD size = 0;
  if (param != nullptr) {
    input = {{param->driverWord0, param->driverWord1, param->driverWord2, param->driverWord3}};
    buffer = param->buffer;
    size = param->size;
  }
  return Simple(handle, kSetIsoBuffer, "L_SetIsoBuffer\n", &input, sizeof input, buffer, size);
}

int L_StartIsoCopy(BoardHandle* handle) {
  return Simple(handle, kStartIsoCopy, "L_StartIsoCopy\n", nullptr, 0, nullptr, 0);
}

int L_GetIsoFlags(BoardHandle* handle, IsoFlagsOutput* out) {
  // The flags come back in out, which must hold an IsoFlagsOutput.
  return Simple(handle, kIsoFlags, "L_GetIsoFlags\n", nullptr, 0, out, sizeof(IsoFlagsOutput));
}

int L_SetCopyMode(BoardHandle* handle, const IsoCopyModeInput* mode) {
  return Simple(handle, kSetCopyMode, "L_SetCopyMode\n", mode, sizeof(IsoCopyModeInput), nullptr, 0);
}

int L_GetAcqCount(BoardHandle* handle, AcqCountOutput* out) {
  return Simple(handle, kGetAcqCount, "L_GetAcqCount\n", nullptr, 0, out, sizeof(AcqCountOutput));
}

// The buffer has room for the index plus len bytes, but len bytes go each way. value receives at
// most len bytes, bounded by the driver's count, and is filled before the outcome is checked.
int L_GetExtension(BoardHandle* handle, unsigned int index, void* value, unsigned int len) {
  CallLine(handle, "L_GetExtension\n");
  // The index leads the buffer; the driver answers into the same buffer.
  std::vector<uint8_t> buffer(static_cast<size_t>(len) + sizeof(ExtensionGetInput));
  const ExtensionGetInput input = {index};
  std::memcpy(buffer.data(), &input, sizeof input);
  DWORD returned;
  const Outcome sent = Send(handle, kGetExtension.code, buffer.data(), len, buffer.data(), len, &returned);
  if (value != nullptr) std::memcpy(value, buffer.data(), std::min<size_t>(returned, len));
  if (!sent.ok) return Failed(handle, kGetExtension, sent.error);
  return ERR_NORMAL_END;
}

// The length is ignored: only the first unsigned is sent, and a null value sends 0.
int L_SetExtension(BoardHandle* handle, unsigned int index, const unsigned int* value, unsigned int /*len*/) {
  const ExtensionSetInput input = {index, value != nullptr ? *value : 0u};
  return Simple(handle, kSetExtension, "L_SetExtension\n", &input, sizeof input, nullptr, 0);
}

extern "C" {

// Each export hands its wrapper the board's handle through OnOpenBoard and returns what that gives
// back.
int T61R205_GetIsoFlags(int board, IsoFlagsOutput* out) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetIsoFlags(h, out); });
}

int T61R205_SetCopyMode(int board, const IsoCopyModeInput* mode) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetCopyMode(h, mode); });
}

int T61R205_GetAcqCount(int board, AcqCountOutput* out) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetAcqCount(h, out); });
}

// The exports fix the extension length at 4 bytes.
int T61R205_GetExtension(int board, unsigned int index, void* value) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetExtension(h, index, value, 4); });
}

// The address of value stays valid because the lambda runs inside this call.
int T61R205_SetExtension(int board, unsigned int index, unsigned int value) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetExtension(h, index, &value, 4); });
}

}  // extern "C"
