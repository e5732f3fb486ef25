/*
 * Reads and writes the camera's byte-wide registers and sends its small fixed commands, each on an
 * already open board handle. Register access takes one of two paths: when ControlOnly is true,
 * vendor requests carry one register each; otherwise a bulk command of opcode, count and
 * little-endian address (plus value) triplets goes down the command pipe. Fixed commands either
 * copy a template from the bulk command table and fill its argument bytes, or build a literal
 * array. The extern "C" exports check the board number and output pointers, then run the operation
 * through OnOpenBoard. Multi-register transfers are written to the I/O dump after the exchange.
 */
#include "Commands/IoRegisters.h"

#include <cstdio>
#include <string>

#include "Driver/BoardTable.h"
#include "Commands/BulkCommand.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"

namespace {

// Addresses and 16-bit values go to the camera low byte first, so 0x0123 is sent as 0x23 then
// 0x01; bits above 16 are dropped.
uint8_t Low(int value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t High(int value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }

// Control-only register read and write requests.
constexpr uint16_t kIndexRegWrite = 0;
// Both indexes travel with kRequestRegisters; the index alone tells a read from a write.
constexpr uint16_t kIndexRegRead = 2;

// The formats used here produce at most 10 characters, so the 16-byte buffer does not truncate
// them.
void AppendHex(std::string& text, const char* format, unsigned value) {
  char item[16];
  std::snprintf(item, sizeof item, format, value);
  text += item;
}

// One dump line of a register transfer: head, the addresses in
// addressFormat separated by commas, tail, the values in hexadecimal
// separated by commas.
void LogRegisters(int board, const char* head, const char* addressFormat, const char* tail, const int* addresses,
                  const unsigned char* values, int count) {
  // Leaves the line unbuilt when dumping is off, so transfers cost nothing extra.
  if (iodump::g_state.enabled == 0) return;
  std::string line = head;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ",";
    // Masking to 16 bits makes a negative address print as four digits, for example -1 as FFFF.
    AppendHex(line, addressFormat, static_cast<unsigned>(addresses[i]) & 0xFFFF);
  }
  line += tail;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ",";
    AppendHex(line, "%02X", values[i]);
  }
  line += "\n";
  iodump::Write(board, line.c_str());
}

// "T61R205_reg_outpM PORT(0023,0024):12,00"
void LogRegisterWrite(int board, const int* addresses, const unsigned char* values, int count) {
  LogRegisters(board, "T61R205_reg_outpM PORT(", "%04X", "):", addresses, values, count);
}

// "T61R205_reg_inpM PORT(000E):85"
void LogRegisterRead(int board, const int* addresses, const unsigned char* values, int count) {
  LogRegisters(board, "T61R205_reg_inpM ", "PORT(%04X)", ":", addresses, values, count);
}

}  // namespace

// The control-only data keeps the bulk layout of count, address and value, with the count fixed at
// 1. This single write is never logged.
int L_reg_outp(BoardHandle* handle, int address, unsigned char value) {
  if (ControlOnly(handle)) {
    uint8_t data[4] = {1, Low(address), High(address), value};
    return CommandVendorRequest(handle, kDirectionOut, kRequestRegisters, 0, kIndexRegWrite, data, sizeof data);
  }
  const uint8_t command[5] = {CMD_REG_WRITE, 1, Low(address), High(address), value};
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command, sizeof command);
}

int L_reg_outpM(BoardHandle* handle, const int* addresses, const unsigned char* values, int count) {
  // The length check comes before the sign check. At the 20-register limit the command is 2 + 3 *
  // 20 = 62 bytes. No ControlOnly branch here, so this goes to the command pipe in every mode.
  if (count > kRegWriteMax) return ERR_CMD_WRITE_OVER_LENGTH;
  if (count < 0) return ERR_PARAMETER;
  uint8_t command[kCommandMax];
  unsigned size = 0;
  command[size++] = CMD_REG_WRITE;
  command[size++] = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    command[size++] = Low(addresses[i]);
    command[size++] = High(addresses[i]);
    command[size++] = values[i];
  }
  const int result = CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command, size);
  // Only successful writes reach the dump.
  if (result == ERR_NORMAL_END) LogRegisterWrite(handle->board, addresses, values, count);
  return result;
}

int L_reg_inpM(BoardHandle* handle, const int* addresses, unsigned char* values, int count) {
  // One request per register, with the address in the request's value field and a one-byte reply.
  // The first failure returns at once: earlier values are already stored and later ones are
  // untouched. A negative count skips the loop and returns success, and this path writes no dump
  // line.
  if (ControlOnly(handle)) {
    for (int i = 0; i < count; ++i) {
      uint8_t value = 0;
      const uint16_t address = static_cast<uint16_t>(addresses[i] & 0xFFFF);
      if (int result = CommandVendorRequest(handle, kDirectionIn, kRequestRegisters, address, kIndexRegRead, &value, 1))
        return result;
      values[i] = value;
    }
    return ERR_NORMAL_END;
  }
  if (count > kRegReadMax) return ERR_CMD_READ_OVER_LENGTH;
  if (count < 0) return ERR_PARAMETER;
  uint8_t command[kCommandMax];
  unsigned size = 0;
  command[size++] = CMD_REG_READ;
  command[size++] = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    command[size++] = Low(addresses[i]);
    command[size++] = High(addresses[i]);
  }
  uint8_t reply[kCommandMax] = {};
  // The reply echoes the opcode and count, then holds one byte per register, so count 3 expects 5
  // bytes.
  const unsigned expected = static_cast<unsigned>(count) + 2;
  unsigned received = 0;
  int result =
      CommandExchange(handle, PipeRole::kCommand, DumpRule::kMutedEach, command, size, reply, expected, &received);
  if (result == ERR_NORMAL_END) {
    // A short or long reply, or a wrong opcode or count echo, becomes ERR_IO_READ and values stays
    // as the caller left it.
    if (received != expected || reply[0] != CMD_REG_READ || reply[1] != count) {
      result = ERR_IO_READ;
    } else {
      for (int i = 0; i < count; ++i) values[i] = reply[2 + i];
    }
  }
  // Logged whatever the result, so after a failure the dump shows the caller's previous contents
  // of values.
  LogRegisterRead(handle->board, addresses, values, count);
  return result;
}

// CommandFrom gives a copy of the template, so filling it leaves the shared table unchanged.
int L_reg_outp_mask(BoardHandle* handle, int address, unsigned char clearBits, unsigned char setBits) {
  BulkCommandTemplate command = CommandFrom(BulkCommand::kRegMaskWrite);
  command.bytes[1] = Low(address);
  command.bytes[2] = High(address);
  command.bytes[3] = clearBits;
  command.bytes[4] = setBits;
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command.bytes, command.size);
}

int L_FifoClr(BoardHandle* handle) {
  // Sent unchanged, so the table entry is used by reference.
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kFifoClear];
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command.bytes, command.size);
}

int L_SetHWImageSize(BoardHandle* handle, int width, int height) {
  // Width 640 goes out as 0x80, 0x02.
  const uint8_t command[5] = {CMD_HW_SIZE_SET, Low(width), High(width), Low(height), High(height)};
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command, sizeof command);
}

int L_GetHWImageSize(BoardHandle* handle, int* width, int* height) {
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kHwSizeGet];
  // Bytes the camera leaves out read as 0.
  uint8_t reply[5] = {};
  const int result = CommandExchange(handle, PipeRole::kCommand, DumpRule::kMutedEach, command.bytes, command.size,
                                     reply, sizeof reply);
  if (result != ERR_NORMAL_END) return result;
  *width = reply[1] + 256 * reply[2];
  *height = reply[3] + 256 * reply[4];
  return ERR_NORMAL_END;
}

int L_SetVMaker(BoardHandle* handle, int mode, int value) {
  BulkCommandTemplate command = CommandFrom(BulkCommand::kVMakerSet);
  // The mode is sent as one byte, so only its low 8 bits reach the camera.
  command.bytes[1] = Low(mode);
  command.bytes[2] = Low(value);
  command.bytes[3] = High(value);
  return CommandExchange(handle, PipeRole::kCommand, DumpRule::kMuted, command.bytes, command.size);
}

int L_GetVMaker(BoardHandle* handle, int* mode, int* value) {
  const BulkCommandTemplate& command = g_bulkCommandTable[BulkCommand::kVMakerGet];
  uint8_t reply[kCommandMax] = {};
  const int result = CommandExchange(handle, PipeRole::kCommand, DumpRule::kMutedEach, command.bytes, command.size,
                                     reply, sizeof reply);
  if (result != ERR_NORMAL_END) return result;
  *mode = reply[1];
  *value = reply[2] + 256 * reply[3];
  return ERR_NORMAL_END;
}

extern "C" {

int T61R205_reg_inp(int board, int address, unsigned char* value) {
  // The board number is checked before the pointer, so a bad board with a null value returns
  // ERR_DEVICE_NUMBER.
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (value == nullptr) return ERR_PARAMETER;
  // A single read is a one-element L_reg_inpM on the local copy of address, so control-only
  // handles and dumping behave as for the multi-register read.
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_inpM(h, &address, value, 1); });
}

int T61R205_reg_outp(int board, int address, unsigned char value) {
  // No board or argument check here; every check is left to OnOpenBoard and the operation.
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_outp(h, address, value); });
}

int T61R205_reg_outpM(int board, const int* addresses, const unsigned char* values, int count) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  // Null arrays pass when count is zero or negative; a negative count then reaches the operation,
  // which decides the result.
  if (count > 0 && (addresses == nullptr || values == nullptr)) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_outpM(h, addresses, values, count); });
}

int T61R205_reg_inpM(int board, const int* addresses, unsigned char* values, int count) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (count > 0 && (addresses == nullptr || values == nullptr)) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_inpM(h, addresses, values, count); });
}

int T61R205_reg_outp_mask(int board, int address, unsigned char clearBits, unsigned char setBits) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_outp_mask(h, address, clearBits, setBits); });
}

int T61R205_FifoClr(int board) {
  return OnOpenBoard(board, [](BoardHandle* h) { return L_FifoClr(h); });
}

int T61R205_SetHWImageSize(int board, int width, int height) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetHWImageSize(h, width, height); });
}

int T61R205_GetHWImageSize(int board, int* width, int* height) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (width == nullptr || height == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetHWImageSize(h, width, height); });
}

int T61R205_SetVMaker(int board, int mode, int value) {
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_SetVMaker(h, mode, value); });
}

int T61R205_GetVMaker(int board, int* mode, int* value) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (mode == nullptr || value == nullptr) return ERR_PARAMETER;
  return OnOpenBoard(board, [&](BoardHandle* h) { return L_GetVMaker(h, mode, value); });
}

}  // extern "C"
