// The camera's serial port as an RS-232 channel. Settings and received bytes
// live in the camera; the library keeps nothing.
#include <windows.h>

#include <cstring>

#include "Driver/BoardTable.h"
#include "Commands/BulkCommand.h"
#include "Diagnostics/ErrorText.h"

namespace {

// A write command carries 2 bytes besides its data, a read reply 3.
constexpr unsigned kWriteMax = kCommandMax - 2;
constexpr unsigned kReadMax = kCommandMax - 3;
// Most bytes of the reply to a settings read or a write.
constexpr unsigned kShortReplyMax = 32;
constexpr unsigned kReadCheckReply = 3;

int L_232SetConfig(BoardHandle* handle, const Rs232Config* config) {
  BulkCommandTemplate command = CommandFrom(BulkCommand::kRs232SetConfig);
  for (int i = 0; i < 3; ++i) command.bytes[1 + i] = static_cast<uint8_t>(config->setting[i] & 0xFF);
  return CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size);
}

int L_232GetConfig(BoardHandle* handle, Rs232Config* config) {
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kRs232GetConfig];
  uint8_t reply[kShortReplyMax] = {};
  const int result =
      CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size, reply, sizeof reply);
  if (result == ERR_NORMAL_END && reply[0] == CMD_RS232_GET_CONFIG)
    for (int i = 0; i < 3; ++i) config->setting[i] = reply[2 + i];
  return result;
}

int L_232Write(BoardHandle* handle, Rs232Transfer* transfer) {
  if (transfer->count > kWriteMax) return ERR_RS232_DATA_SIZE;
  uint8_t command[kCommandMax];
  command[0] = g_bulkCommandTable[BulkCommand::kRs232Write].bytes[0];
  command[1] = static_cast<uint8_t>(transfer->count);
  std::memcpy(command + 2, transfer->data, transfer->count);
  uint8_t reply[kShortReplyMax] = {};
  const int result =
      CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command, transfer->count + 2, reply, sizeof reply);
  if (result != ERR_NORMAL_END || reply[0] != CMD_RS232_WRITE) return result;
  transfer->status = reply[1];
  // The camera answers '0' while its channel is not initialised.
  return reply[2] == '0' ? ERR_RS232_UNINITIALIZED : ERR_NORMAL_END;
}

// Asks how many received bytes the camera holds. Both outputs are written
// whenever the reply arrived, also when it is malformed (514).
int L_232ReadCheck(BoardHandle* handle, unsigned* count, unsigned char* status) {
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kRs232ReadCheck];
  uint8_t reply[kReadCheckReply] = {};
  const int result =
      CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size, reply, sizeof reply);
  if (result != ERR_NORMAL_END) return result;
  *count = reply[2];
  if (status != nullptr) *status = reply[1];
  return reply[0] == CMD_RS232_READ_CHECK ? ERR_NORMAL_END : ERR_RS232_READ_COUNT;
}

// Polls every tenth of the time-out until the camera holds wanted bytes.
int L_232ReadWait(BoardHandle* handle, unsigned wanted, unsigned* available, unsigned timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (int result = L_232ReadCheck(handle, available, nullptr)) return result;
    if (*available >= wanted) return ERR_NORMAL_END;
    if (GetTickCount() - start >= timeout) return ERR_RS232_READ_OVERTIME;
    Sleep(timeout / 10);
  }
}

// Reads what the camera holds, at most transfer->count bytes. Only bytes
// that really arrived are delivered, and count tells how many.
int L_232ReadSub(BoardHandle* handle, Rs232Transfer* transfer) {
  if (transfer->count > kReadMax) return ERR_RS232_READ_OVER;
  const unsigned asked = transfer->count;
  BulkCommandTemplate command = CommandFrom(BulkCommand::kRs232Read);
  command.bytes[1] = static_cast<uint8_t>(asked);
  command.bytes[2] = 0;
  uint8_t reply[kCommandMax] = {};
  unsigned received = 0;
  const int result = CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size, reply,
                                     asked + 3, &received);
  if (result != ERR_NORMAL_END) return result;
  if (reply[0] != CMD_RS232_READ) return ERR_RS232_READ;
  const unsigned reported = reply[2];
  const unsigned arrived = received > 3 ? received - 3 : 0;
  const unsigned delivered = reported < arrived ? reported : arrived;
  std::memcpy(transfer->data, reply + 3, delivered);
  transfer->count = delivered;
  transfer->status = reply[1];
  return delivered < asked ? ERR_RS232_READ_SHORT : ERR_NORMAL_END;
}

// Board above 3: 4; then a record to work on: 1 without one.
int CheckBoardAndRecord(int board, const void* record) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return record == nullptr ? ERR_PARAMETER : ERR_NORMAL_END;
}

}  // namespace

extern "C" {

int T61R205_232Enable(int board) {
  return OnOpenBoard(board, [](BoardHandle* h) {
    const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kSerialSelectRs232];
    return CommandExchange(h, PipeRole::kCommand, DumpRule::kMuted, command.bytes, command.size);
  });
}

int T61R205_232SetConfig(int board, const Rs232Config* config) {
  if (int result = CheckBoardAndRecord(board, config)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_232SetConfig(h, config); });
}

int T61R205_232GetConfig(int board, Rs232Config* config) {
  if (int result = CheckBoardAndRecord(board, config)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_232GetConfig(h, config); });
}

int T61R205_232Write(int board, Rs232Transfer* transfer) {
  if (int result = CheckBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_232Write(h, transfer); });
}

int T61R205_232ReadCheck(int board, int* count, unsigned char* status) {
  if (int result = CheckBoardAndRecord(board, count)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) {
    unsigned available = 0;
    const int result = L_232ReadCheck(h, &available, status);
    if (result == ERR_NORMAL_END || result == ERR_RS232_READ_COUNT) *count = static_cast<int>(available);
    return result;
  });
}

int T61R205_232ReadSub(int board, Rs232Transfer* transfer) {
  if (int result = CheckBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_232ReadSub(h, transfer); });
}

int T61R205_232Read(int board, Rs232Transfer* transfer, unsigned int timeout) {
  if (int result = CheckBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if (transfer->count > kReadMax) return ERR_RS232_READ_OVER;
    const unsigned wanted = transfer->count != 0 ? transfer->count : 1;
    unsigned available = 0;
    if (int result = L_232ReadWait(h, wanted, &available, timeout)) return result;
    // Asked for "all there is": as much as one read carries; the rest stays
    // in the camera for the next read.
    if (transfer->count == 0) transfer->count = available < kReadMax ? available : kReadMax;
    return L_232ReadSub(h, transfer);
  });
}

int T61R205_232Reset(int board) {
  return OnOpenBoard(board, [](BoardHandle* h) {
    const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kRs232Reset];
    return CommandExchange(h, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size);
  });
}

}  // extern "C"
