// Pipe information of a board, its descriptions, and the pass-through
// requests that each open a handle of their own.
#include "Driver/Pipes.h"

#include <cstdio>
#include <cstring>

#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "Driver/DriverHandle.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"

namespace {

PipeInformation CopyOfPipeInfo(int board) {
  PipeInformation info;
  std::memcpy(&info, g_board[board].pipeBlock.pipeInfo, sizeof info);
  return info;
}

}  // namespace

int ResetPipe(int board, unsigned int pipe) {
  unsigned int returned = 0;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_ResetPipe(h, pipe, &returned); });
}

int AbortPipe(int board, unsigned int pipe) {
  unsigned int returned = 0;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_AbortPipe(h, pipe, &returned); });
}

int ConnectAcquireEvent(int board, int connect, HANDLE event) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return T61R205_L_ConnectAcquireEvent(h, connect, event); });
}

void BuildPipeDescriptions(int board) {
  if (BoardAbove3(board)) return;
  BoardPipeBlock& block = g_board[board].pipeBlock;
  // The copy turns the board's raw pipe bytes into a PipeInformation whose fields can be read in
  // place.
  const PipeInformation info = CopyOfPipeInfo(board);
  // An interface may report more pipes than there are slots, or than the
  // copy holds records: describe only those that have both.
  unsigned count = info.NumberOfPipes;
  if (count > kPipeDescriptionSlots) count = kPipeDescriptionSlots;
  // For example, 50 reported pipes are cut to whichever of the slot count and 41 records is
  // smaller.
  if (count > kPipeRecordsMax) count = kPipeRecordsMax;
  block.pipeCount = 0;
  for (unsigned i = 0; i < count; ++i) {
    const PipeRecord& pipe = info.Pipes[i];
    const char* type = PipeTypeName(pipe.PipeType);
    // A record at index 0 with endpoint address 0x82 and type 2 gives "0: EP2  BLK IN"; the low
    // nibble is the endpoint number and bit 7 the direction.
    std::snprintf(block.descriptions[i], kPipeDescriptionLength, "%-d: EP%-2d %s %s", static_cast<int>(i),
                  pipe.EndpointAddress & 0x0F, type, (pipe.EndpointAddress & 0x80) != 0 ? "IN" : "OUT");
    block.pipeCount += 1;
  }
}

extern "C" {

int T61R205_GetPipeInfo(int board, void* out) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  ScopedBoard handle(board);
  if (!handle.ok()) return handle.result();
  return L_GetPipeInfo(handle.get(), out);
}

int T61R205_UpdatePipe(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  int result;
  {
    ScopedBoard handle(board);
    result = handle.ok() ? L_GetPipeInfo(handle.get(), nullptr) : handle.result();
  }
  // Also after a failed read: then from the copy of the last good one.
  BuildPipeDescriptions(board);
  const BoardState& b = g_board[board];
  // The acquisition event is handed to the driver only after a good read and only for a streaming
  // board; otherwise the read's result is returned.
  if (result == ERR_NORMAL_END && b.iControlOnly == 0) return ConnectAcquireEvent(board, 1, b.hAcquireEvent);
  return result;
}

int T61R205_GetPipeDescription(int board, int index, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return ERR_NORMAL_END;
  // Every path returns 0; a board, index or size that does not qualify leaves out as an empty
  // string.
  out[0] = '\0';
  if (BoardAbove3(board)) return ERR_NORMAL_END;
  const BoardPipeBlock& block = g_board[board].pipeBlock;
  if (index < 0 || index >= block.pipeCount || index >= kPipeDescriptionSlots) return ERR_NORMAL_END;
  const char* text = block.descriptions[index];
  const size_t length = strnlen(text, kPipeDescriptionLength - 1);
  // With outSize 5 and a 14-character description, 4 characters and the terminator are copied.
  const size_t fit = length < static_cast<size_t>(outSize) - 1 ? length : static_cast<size_t>(outSize) - 1;
  std::memcpy(out, text, fit);
  out[fit] = '\0';
  return ERR_NORMAL_END;
}

int T61R205_GetPipeInfomation(int board, void* out) {
  if (out == nullptr) return ERR_NORMAL_END;
  if (BoardAbove3(board)) {
    std::memset(out, 0, kPipeInfoBytes);
    return ERR_NORMAL_END;
  }
  // The pipe records, then the zero bytes that end the board's pipe block.
  const BoardPipeBlock& block = g_board[board].pipeBlock;
  constexpr size_t kRecordBytes = kPipeInfoBytes - kPipeRecordsOffset;
  static_assert(kRecordBytes + sizeof block.reserved == kPipeInfoBytes);
  auto* bytes = static_cast<uint8_t*>(out);
  // The 24-byte header is skipped, so the caller's buffer begins with the first pipe record and
  // ends with the block's reserved bytes.
  std::memcpy(bytes, block.pipeInfo + kPipeRecordsOffset, kRecordBytes);
  std::memcpy(bytes + kRecordBytes, block.reserved, sizeof block.reserved);
  return ERR_NORMAL_END;
}

int T61R205_IsIsoTransfer(int board) {
  if (BoardAbove3(board)) return 0;
  const unsigned pipe = static_cast<unsigned>(g_board[board].pipeRoles.stream);
  // A stream role past the 41 records that fit counts as not isochronous.
  if (pipe >= kPipeRecordsMax) return 0;
  const PipeInformation info = CopyOfPipeInfo(board);
  return info.Pipes[pipe].PipeType == kPipeTypeIsochronous ? 1 : 0;
}

int T61R205_SetInterface(int board, const unsigned char* setting) {
  return OnOpenBoard(
      board, [&](BoardHandle* h) { return L_SetInterface(h, reinterpret_cast<const SetInterfaceInput*>(setting)); });
}

int T61R205_VendorClassRequest(int board, VendorRequestCall* call) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (call == nullptr) return ERR_PARAMETER;
  ScopedBoard handle(board);
  if (!handle.ok()) return handle.result();
  const int result = L_VendorClassRequest(handle.get(), &call->block, call->buffer, call->bufferSize,
                                          &call->bytesReturned, call->overlapped);
  if (result == ERR_NORMAL_END && iodump::DetailOn())
    T61R205_IoDumpBuffer(board, static_cast<const unsigned char*>(call->buffer), call->bufferSize);
  return result;
}

}  // extern "C"
