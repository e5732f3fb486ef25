/*
 * Carries I2C writes and reads, the bus timeout, the bus speed and the status block to the camera
 * board. They go either as bulk commands on the serial pipe pair or, when the board is
 * control-only, as kRequestI2C vendor requests told apart by their index. Bulk writes and both
 * kinds of read return a status byte, which the two tables turn into result codes, and statuses
 * not listed become the overtime result. Each exported function checks the board, and for most
 * also the record, then runs its L_ function inside OnOpenBoard. The timeout setter also stores
 * the caller's value in the board table, which GetI2CTimeout reads back without touching the
 * board.
 */
#include "Commands/I2C.h"

#include <cstring>

#include "Driver/BoardTable.h"
#include "Commands/BulkCommand.h"
#include "Diagnostics/ErrorText.h"

namespace {

// Control-only requests 0xC9, by their index.
constexpr uint16_t kIndexI2CRead = 6;
constexpr uint16_t kIndexI2CWrite = 7;
constexpr uint16_t kIndexI2CSpeed = 24;

// Pairs a status byte reported by the board with the library result it stands for.
struct StatusCode {
  uint8_t status;
  int result;
};

constexpr StatusCode kWriteStatus[] = {
    {0x00, ERR_NORMAL_END},      {0x10, ERR_I2C_WRITE_NACK},  {0x11, ERR_I2C_WRITE_NACK2},
    {0x12, ERR_I2C_WRITE_NACK3}, {0x13, ERR_I2C_WRITE_NACK4}, {0x1A, ERR_I2C_WRITE_BUS},
    {0x1B, ERR_I2C_WRITE_BUS2},  {0x21, ERR_I2C_WRITE_BUS3},  {0x22, ERR_I2C_WRITE_BUS4},
};

// Unlike the write table, the four bus statuses 0x1A, 0x1B, 0x21 and 0x22 all give the same
// ERR_I2C_READ_BUS.
constexpr StatusCode kReadStatus[] = {
    {0x00, ERR_NORMAL_END},     {0x10, ERR_I2C_READ_NACK},  {0x11, ERR_I2C_READ_NACK2},
    {0x12, ERR_I2C_READ_NACK3}, {0x13, ERR_I2C_READ_NACK4}, {0x1A, ERR_I2C_READ_BUS},
    {0x1B, ERR_I2C_READ_BUS},   {0x21, ERR_I2C_READ_BUS},   {0x22, ERR_I2C_READ_BUS},
};

// A linear search that returns the first match. A status not in the table gives other: 0x30 from a
// write gives ERR_I2C_WRITE_OVERTIME.
template <size_t N>
int MapStatus(const StatusCode (&table)[N], uint8_t status, int other) {
  for (const StatusCode& entry : table)
    if (entry.status == status) return entry.result;
  return other;
}

int WriteResult(uint8_t status) { return MapStatus(kWriteStatus, status, ERR_I2C_WRITE_OVERTIME); }
int ReadResult(uint8_t status) { return MapStatus(kReadStatus, status, ERR_I2C_READ_OVERTIME); }

// The 7-bit bus address of a slave given in its 8-bit form.
uint8_t BusAddress(int slave) { return static_cast<uint8_t>(static_cast<unsigned>(slave) >> 1); }

// wValue of a control-only transfer: the count or flags above the 8-bit slave.
uint16_t RequestValue(unsigned high, int slave) {
  // high goes in bits 8 and up, ORed with the slave value: high 4 with slave 0xA0 gives 0x04A0.
  // The sum is cut to 16 bits.
  return static_cast<uint16_t>((high * 256u) | (static_cast<unsigned>(slave) & 0xFFFFu));
}

// The status block reply passes when it starts with 0E, or when it is 7 or 8
// bytes long whatever it starts with. Byte 0 counts only when it arrived: an
// empty reply leaves whatever the buffer held before.
bool StatusBlockOk(const uint8_t* reply, unsigned received) {
  // A 21-byte reply starting with 0E passes, a 7-byte reply passes whatever its first byte, and an
  // empty reply always fails.
  return (received > 0 && reply[0] == CMD_I2C_STATUS) || received == 7 || received == 8;
}

}  // namespace

// Above 10 the scale is 16000/142.2, otherwise 200/1.795, with the fraction dropped. So 20 gives
// 2250 (from 2250.35) and 10 gives 1114 (from 1114.2).
uint32_t I2CTimeoutCount(unsigned int timeout) {
  const double t = timeout;
  const double count = timeout > 10 ? t * 16000.0 / 142.2 : t * 200.0 / 1.795;
  return static_cast<uint32_t>(static_cast<uint64_t>(count));
}

// The data is copied into a local buffer of exactly length bytes before the request. flags go in
// the high byte of the value field and the slave in the low byte.
int L_I2CWriteVendor(BoardHandle* handle, const I2CTransfer* transfer, uint8_t flags) {
  if (transfer->length > kI2CVendorWriteMax) return ERR_I2C_READ_OVER_LENGTH;
  if (transfer->length < 0) return ERR_PARAMETER;
  uint8_t data[kI2CVendorWriteMax];
  std::memcpy(data, transfer->data, static_cast<size_t>(transfer->length));
  return CommandVendorRequest(handle, kDirectionOut, kRequestI2C, RequestValue(flags, transfer->slave), kIndexI2CWrite,
                              data, static_cast<unsigned>(transfer->length));
}

// The bulk frame is 06, the 7-bit address, flags, the length, then the data, which makes length
// plus 4 bytes. The board answers with the status block, whose byte 1 holds the write status.
int L_I2CWrite(BoardHandle* handle, const I2CTransfer* transfer, uint8_t flags) {
  if (ControlOnly(handle)) return L_I2CWriteVendor(handle, transfer, flags);
  if (transfer->length > kI2CBulkWriteMax) return ERR_I2C_WRITE_OVER_LENGTH;
  if (transfer->length < 0) return ERR_PARAMETER;
  uint8_t command[kCommandMax];
  command[0] = CMD_I2C_WRITE;
  command[1] = BusAddress(transfer->slave);
  command[2] = flags;
  command[3] = static_cast<uint8_t>(transfer->length);
  std::memcpy(command + 4, transfer->data, static_cast<size_t>(transfer->length));
  uint8_t reply[kI2CStatusBytes] = {};
  unsigned received = 0;
  const int result = CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command,
                                     static_cast<unsigned>(transfer->length) + 4, reply, sizeof reply, &received);
  if (result != ERR_NORMAL_END) return result;
  // The status is byte 1: a reply that ends before it acknowledges nothing.
  if (!StatusBlockOk(reply, received) || received < 2) return ERR_I2C_WRITE_RESPONSE;
  return WriteResult(reply[1]);
}

// The control-only read asks for length plus 1 bytes: byte 0 is the status and the data follows.
// The data reaches transfer->data only when the status maps to success.
int L_I2CRead(BoardHandle* handle, I2CTransfer* transfer) {
  const int length = transfer->length;
  if (ControlOnly(handle)) {
    if (length > kI2CVendorReadMax) return ERR_I2C_READ_OVER_LENGTH;
    if (length < 0) return ERR_PARAMETER;
    uint8_t reply[kCommandMax] = {};
    if (int result = CommandVendorRequest(handle, kDirectionIn, kRequestI2C,
                                          RequestValue(static_cast<unsigned>(length), transfer->slave), kIndexI2CRead,
                                          reply, static_cast<unsigned>(length) + 1))
      return result;
    const int result = ReadResult(reply[0]);
    if (result == ERR_NORMAL_END) std::memcpy(transfer->data, reply + 1, static_cast<size_t>(length));
    return result;
  }
  // One muted span for the write and the read.
  CommandDump dump(DumpRule::kMuted);
  if (length > kI2CBulkReadMax) return ERR_I2C_READ_OVER_LENGTH;
  if (length < 0) return ERR_PARAMETER;
  const uint8_t command[3] = {CMD_I2C_READ, BusAddress(transfer->slave), static_cast<uint8_t>(length)};
  // Bytes of a short reply that do not arrive read as 0.
  uint8_t reply[kCommandMax] = {};
  // Asks for length plus 2 bytes: the echoed 08, the status, then the data. With length 3 the data
  // lands in reply[2] to reply[4]. The exchange uses kUnmuted because the CommandDump above
  // already mutes it.
  const int result = CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command, sizeof command, reply,
                                     static_cast<unsigned>(length) + 2);
  if (result != ERR_NORMAL_END) return result;
  if (reply[0] != CMD_I2C_READ) return ERR_I2C_READ_RESPONSE;
  const int status = ReadResult(reply[1]);
  if (status == ERR_NORMAL_END) std::memcpy(transfer->data, reply + 2, static_cast<size_t>(length));
  return status;
}

int L_SetI2CTimeout(BoardHandle* handle, unsigned int timeout) {
  const uint32_t count = I2CTimeoutCount(timeout);
  BulkCommandTemplate command = CommandFrom(BulkCommand::kI2CTimeout);
  // The count is stored low byte first into bytes 1 to 4: 2250 (0x8CA) becomes CA 08 00 00.
  for (int i = 0; i < 4; ++i) command.bytes[1 + i] = static_cast<uint8_t>(count >> (8 * i));
  const int result = CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size);
  // Stored only after the board accepts the command. The stored value is in the caller's units,
  // not the count.
  if (result == ERR_NORMAL_END) g_board[handle->board].i2cTimeout = static_cast<int>(timeout);
  return result;
}

int L_SetI2CFrequency(BoardHandle* handle, int speed) {
  // Control-only boards receive the speed's low 16 bits. The bulk command reduces it to 0 or 1, so
  // a speed of 5 sends 1.
  if (ControlOnly(handle))
    return CommandVendorRequest(handle, kDirectionOut, kRequestI2C, static_cast<uint16_t>(speed & 0xFFFF),
                                kIndexI2CSpeed, nullptr, 0);
  BulkCommandTemplate command = CommandFrom(BulkCommand::kI2CFrequency);
  command.bytes[1] = speed != 0 ? 1 : 0;
  return CommandExchange(handle, PipeRole::kSerial, DumpRule::kSilenced, command.bytes, command.size);
}

int L_GetI2CStatus(BoardHandle* handle, unsigned char* status) {
  // status must hold kI2CStatusBytes bytes, since the reply is read straight into it. On failure
  // it may still hold part of a reply.
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kI2CStatus];
  unsigned received = 0;
  const int result = CommandExchange(handle, PipeRole::kSerial, DumpRule::kUnmuted, command.bytes, command.size, status,
                                     kI2CStatusBytes, &received);
  if (result != ERR_NORMAL_END) return result;
  return StatusBlockOk(status, received) ? ERR_NORMAL_END : ERR_I2C_GET_STATUS;
}

namespace {

// Board above 3: 4; not initialised: 102; then a record to work on: 1
// without one.
int CheckInitializedBoardAndRecord(int board, const void* record) {
  // When called with the address of a local argument, as the timeout and speed setters do, the
  // record check can never fail.
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iInitialized == 0) return ERR_UNINITIALIZED;
  if (record == nullptr) return ERR_PARAMETER;
  return ERR_NORMAL_END;
}

}  // namespace

extern "C" {

// Sends serial select 00 on the command pipe, with no reply read.
int T61R205_I2CEnable(int board) {
  return OnOpenBoard(board, [](BoardHandle* h) {
    const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kSerialSelectI2C];
    return CommandExchange(h, PipeRole::kCommand, DumpRule::kMuted, command.bytes, command.size);
  });
}

int T61R205_I2CWrite(int board, I2CTransfer* transfer) {
  if (int result = CheckInitializedBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_I2CWrite(h, transfer, 0); });
}

int T61R205_I2CWriteEx(int board, I2CTransfer* transfer, int flags) {
  if (int result = CheckInitializedBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_I2CWrite(h, transfer, static_cast<uint8_t>(flags)); });
}

int T61R205_I2CRead(int board, I2CTransfer* transfer) {
  if (int result = CheckInitializedBoardAndRecord(board, transfer)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_I2CRead(h, transfer); });
}

int T61R205_SetI2CTimeout(int board, unsigned int timeout) {
  if (int result = CheckInitializedBoardAndRecord(board, &timeout)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetI2CTimeout(h, timeout); });
}

// Reads the table with no initialisation check and without opening the board. The value is the
// last timeout the board accepted.
int T61R205_GetI2CTimeout(int board, int* timeout) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (timeout == nullptr) return ERR_PARAMETER;
  *timeout = g_board[board].i2cTimeout;
  return ERR_NORMAL_END;
}

// Silenced for any dump level, and no reply is read.
int T61R205_I2CReset(int board) {
  return OnOpenBoard(board, [](BoardHandle* h) {
    const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kI2CReset];
    return CommandExchange(h, PipeRole::kSerial, DumpRule::kSilenced, command.bytes, command.size);
  });
}

int T61R205_SetI2CFrequency(int board, int speed) {
  if (int result = CheckInitializedBoardAndRecord(board, &speed)) return result;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetI2CFrequency(h, speed); });
}

int T61R205_GetI2CStatus(int board, unsigned char* status) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (status == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetI2CStatus(h, status); });
}

}  // extern "C"
