/*
 * Emulates the camera board's command handling for the simulated driver. Commands arrive through
 * BulkWrite, which first consults the armed write faults and then passes the bytes to Execute;
 * that in turn changes the public board state and, for commands that answer, leaves one reply
 * through Reply. BulkRead hands that single waiting reply over at most once, after the read faults
 * have had their turn. Reply edits are applied before a reply is stored. The control-pipe path,
 * VendorRequest, reaches the same register array and I2C bus without touching the reply slot.
 */
#include "CommandInterpreter.h"

#include <cstring>

#include "Driver/ControlCodes.h"
#include "SimCamera.h"

namespace sim {

namespace {

// Vendor request codes and the wIndex values that pick the operation within each; RegisterRequest
// and I2CRequest match direction and index together, so a known index with the wrong direction
// still stalls.
constexpr uint8_t kRequestRegisters = 0xC7;
constexpr uint8_t kRequestI2C = 0xC9;
constexpr uint16_t kIndexRegWrite = 0;
constexpr uint16_t kIndexRegRead = 2;
constexpr uint16_t kIndexI2CRead = 6;
constexpr uint16_t kIndexI2CWrite = 7;
constexpr uint16_t kIndexI2CSpeed = 24;

// Little-endian 16-bit read from two bytes, e.g. {0x34, 0x12} gives 0x1234; each byte is promoted
// to int before shifting, so nothing is lost.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The pipe number of a PipeNumInput, or -1 when it names no pipe of `pipes`
// with the wanted direction that is a bulk pipe.
int BulkPipe(const std::vector<PipeSpec>& pipes, const uint8_t* in, DWORD inSize, bool wantIn) {
  if (in == nullptr || inSize < sizeof(PipeNumInput)) return -1;
  uint32_t pipe;
  // Copies the pipe number out of the input buffer so its alignment does not matter.
  std::memcpy(&pipe, in, sizeof pipe);
  if (pipe >= pipes.size()) return -1;
  const PipeSpec& p = pipes[pipe];
  // Bit 7 of a USB endpoint address marks an IN endpoint, so a write needs it clear and a read
  // needs it set.
  const bool isIn = (p.endpointAddress & 0x80) != 0;
  if (p.type != kPipeTypeBulk || isIn != wantIn) return -1;
  return static_cast<int>(pipe);
}

}  // namespace

void CommandInterpreter::FailWrite(int command, DWORD error, int times, int skip) {
  writeFaults_.push_back({command, error, times, skip});
}

void CommandInterpreter::FailRead(int command, DWORD error, int times, int skip) {
  readFaults_.push_back({command, error, times, skip});
}

void CommandInterpreter::EditReply(int command, std::function<void(std::vector<uint8_t>&)> edit, int times) {
  edits_.push_back({command, std::move(edit), times});
}

void CommandInterpreter::ClearFaults() {
  writeFaults_.clear();
  readFaults_.clear();
  edits_.clear();
}

// Only the first fault whose command matches is consulted. While it still has writes to skip it
// uses one up and lets the transfer through, even if a later entry would match. That means two
// armed faults for the same code act one after the other, not together.
bool CommandInterpreter::Matches(std::vector<TransferFault>& faults, int command, DWORD* error) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->command != kAnyCommand && it->command != command) continue;
    if (it->skip > 0) {
      it->skip -= 1;
      return false;
    }
    *error = it->error;
    // The count drops after the error is taken, so a fault armed with times 0 or less still fires
    // once before it is removed.
    if (--it->remaining <= 0) faults.erase(it);
    return true;
  }
  return false;
}

DWORD CommandInterpreter::BulkWrite(const std::vector<PipeSpec>& pipes, const uint8_t* in, DWORD inSize,
                                    const uint8_t* data, DWORD size, DWORD* returned) {
  *returned = 0;
  if (BulkPipe(pipes, in, inSize, false) < 0) return ERROR_INVALID_PARAMETER;
  DWORD error;
  // A faulted write returns before the reply slot is cleared, so a reply from an earlier command
  // stays readable. The faulted command is neither carried out nor added to `rejected`.
  if (size > 0 && Matches(writeFaults_, data[0], &error)) return error;
  // A new command drops a reply that nobody read.
  replyWaiting_ = false;
  // Empty or oversized writes never reach Execute, so Execute may read c[0] unchecked. A rejected
  // command still reports every byte written, as the board acknowledges the transfer and simply
  // never answers.
  if (size == 0 || size > kPacketMax || !Execute(data, size)) rejected.emplace_back(data, data + size);
  *returned = size;
  return ERROR_SUCCESS;
}

DWORD CommandInterpreter::BulkRead(const std::vector<PipeSpec>& pipes, const uint8_t* in, DWORD inSize, uint8_t* data,
                                   DWORD size, DWORD* returned) {
  *returned = 0;
  if (BulkPipe(pipes, in, inSize, true) < 0) return ERROR_INVALID_PARAMETER;
  // With no reply pending, including after an earlier read already took it, the read times out.
  if (!replyWaiting_) return ERROR_SEM_TIMEOUT;
  replyWaiting_ = false;
  DWORD error;
  // The reply is already marked consumed, so a faulted read loses it for good.
  if (Matches(readFaults_, replyCommand_, &error)) return error;
  // A buffer smaller than the reply fails, and the reply is gone too, since the slot was cleared
  // above.
  if (reply_.size() > size) return ERROR_GEN_FAILURE;
  if (!reply_.empty()) std::memcpy(data, reply_.data(), reply_.size());
  *returned = static_cast<DWORD>(reply_.size());
  return ERROR_SUCCESS;
}

// Only the first matching edit runs per reply. It may change the length, and BulkRead's size check
// then applies to the edited bytes.
void CommandInterpreter::Reply(uint8_t command, std::vector<uint8_t> reply) {
  for (auto it = edits_.begin(); it != edits_.end(); ++it) {
    if (it->command != kAnyCommand && it->command != command) continue;
    it->edit(reply);
    if (--it->remaining <= 0) edits_.erase(it);
    break;
  }
  reply_ = std::move(reply);
  replyCommand_ = command;
  replyWaiting_ = true;
}

// The time-out count goes out little-endian in bytes 4 to 7, e.g. 0x00010203 becomes 03 02 01 00.
// Bytes 8 onward stay zero.
std::vector<uint8_t> CommandInterpreter::I2CStatusBlock() const {
  std::vector<uint8_t> block(kI2CStatusBytes, 0);
  block[0] = 0x0E;
  block[1] = i2c.lastStatus;
  block[2] = static_cast<uint8_t>(serialFunction);
  block[3] = static_cast<uint8_t>(i2c.speed);
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(i2c.timeoutCount >> (8 * i));
  return block;
}

uint8_t CommandInterpreter::I2CWrite(uint8_t address, const uint8_t* data, size_t size) {
  // While the serial port is set to RS-232, I2C transfers leave the bus untouched and record a bus
  // error as the last status.
  if (serialFunction != SerialFunction::kI2C) return i2c.lastStatus = kI2CStatusBusError;
  return i2c.Write(address, data, size);
}

uint8_t CommandInterpreter::I2CRead(uint8_t address, uint8_t* out, size_t size) {
  if (serialFunction != SerialFunction::kI2C) return i2c.lastStatus = kI2CStatusBusError;
  return i2c.Read(address, out, size);
}

// Each case checks its exact length and returns false so that BulkWrite keeps the bytes in
// `rejected`. Commands without a reply leave the slot empty, because BulkWrite cleared it before
// calling here.
bool CommandInterpreter::Execute(const uint8_t* c, DWORD size) {
  const uint8_t code = c[0];
  switch (code) {
    case 0x01: {  // capture: 80 one frame; 40 01 continuous start; 40 00 continuous stop
      CaptureCommand command;
      if (size == 2 && c[1] == 0x80) {
        command = CaptureCommand::kOneShot;
      } else if (size == 3 && c[1] == 0x40 && c[2] <= 1) {
        command = c[2] == 1 ? CaptureCommand::kContinuousStart : CaptureCommand::kContinuousStop;
      } else {
        return false;
      }
      if (onCapture) onCapture(command);
      return true;
    }
    case 0x04: {  // register write: n, then n times (address low, address high, value)
      const DWORD n = size >= 2 ? c[1] : 0;
      // The length must be exactly 3n + 2, e.g. n = 2 needs 8 bytes. Since writes are at most 64
      // bytes, n is at most 20, and n = 0 is accepted as a no-op.
      if (size < 2 || size != 3 * n + 2) return false;
      for (DWORD i = 0; i < n; ++i) registers[Word(c + 2 + 3 * i)] = c[4 + 3 * i];
      return true;
    }
    case 0x05: {  // register read: n, then n addresses
      const DWORD n = size >= 2 ? c[1] : 0;
      // The reply echoes the code and n, then one value per address, so it is n + 2 bytes.
      if (size < 2 || size != 2 * n + 2) return false;
      std::vector<uint8_t> reply = {0x05, c[1]};
      for (DWORD i = 0; i < n; ++i) reply.push_back(registers[Word(c + 2 + 2 * i)]);
      Reply(code, std::move(reply));
      return true;
    }
    case 0x06: {  // I2C write: 7-bit address, flags, length, data
      // c[3] is the data length. Whatever the transfer's outcome, the reply is the status block,
      // which carries the new last status.
      if (size < 4 || size != c[3] + 4u) return false;
      I2CWrite(c[1], c + 4, c[3]);
      Reply(code, I2CStatusBlock());
      return true;
    }
    case 0x08: {  // I2C read: 7-bit address, length
      // c[2] may be at most 62, so that the code, the status and the data fit one 64-byte packet.
      if (size != 3 || c[2] + 2u > kPacketMax) return false;
      std::vector<uint8_t> reply(c[2] + 2u, 0);
      reply[0] = 0x08;
      reply[1] = I2CRead(c[1], reply.data() + 2, c[2]);
      Reply(code, std::move(reply));
      return true;
    }
    case 0x0A:  // FIFO clear
      if (size != 1) return false;
      fifoClears += 1;
      return true;
    case 0x0D:  // I2C master reset
      if (size != 1) return false;
      i2c.Reset();
      return true;
    case 0x0E:  // I2C status
      if (size != 1) return false;
      Reply(code, I2CStatusBlock());
      return true;
    case 0x0F:  // I2C time-out count
      if (size != 5) return false;
      // The top byte is widened to unsigned before its 24-bit shift, since an int shift of 0x80 or
      // more would overflow.
      i2c.timeoutCount = static_cast<uint32_t>(c[1] | c[2] << 8 | c[3] << 16 | static_cast<uint32_t>(c[4]) << 24);
      return true;
    case 0x10: {  // masked register write: address, bits to clear, bits to set
      if (size != 5) return false;
      uint8_t& r = registers[Word(c + 1)];
      // Bits in c[3] are cleared, then bits in c[4] set. For example, a register holding 0xF0 with
      // clear mask 0x30 and set mask 0x01 becomes 0xC1.
      r = static_cast<uint8_t>((r & ~c[3]) | c[4]);
      return true;
    }
    case 0x13:  // I2C speed
      if (size != 2) return false;
      i2c.speed = c[1];
      return true;
    case 0x22:  // hardware image size
      if (size != 5) return false;
      hwWidth = Word(c + 1);
      hwHeight = Word(c + 3);
      return true;
    case 0x23:
      if (size != 1) return false;
      // Width and height go back little-endian, in the same order command 0x22 took them.
      Reply(code, {0x23, static_cast<uint8_t>(hwWidth & 0xFF), static_cast<uint8_t>(hwWidth >> 8),
                   static_cast<uint8_t>(hwHeight & 0xFF), static_cast<uint8_t>(hwHeight >> 8)});
      return true;
    case 0x24:  // V-maker: mode, value
      if (size != 4) return false;
      vmakerMode = c[1];
      vmakerValue = Word(c + 2);
      return true;
    case 0x25:
      if (size != 1) return false;
      Reply(code, {0x25, vmakerMode, static_cast<uint8_t>(vmakerValue & 0xFF), static_cast<uint8_t>(vmakerValue >> 8)});
      return true;
    case 0x28:  // RS-232 settings
      if (size != 4) return false;
      std::memcpy(rs232.settings, c + 1, 3);
      rs232.configured = true;
      return true;
    case 0x29:  // the command is padded to six bytes
      if (size != 6) return false;
      Reply(code, {0x29, rs232.status, rs232.settings[0], rs232.settings[1], rs232.settings[2]});
      return true;
    case 0x2A: {  // RS-232 send: n, data; answered '0' while the channel is not set up
      if (size < 2 || size != c[1] + 2u) return false;
      const bool ready = serialFunction == SerialFunction::kRs232 && rs232.configured;
      // Data is stored only when the port is in RS-232 mode and 0x28 has configured it. The reply
      // is sent either way, and its last byte is ASCII '1' or '0'.
      if (ready) rs232.sent.insert(rs232.sent.end(), c + 2, c + size);
      Reply(code, {0x2A, rs232.status, static_cast<uint8_t>(ready ? '1' : '0')});
      return true;
    }
    case 0x2B:  // RS-232 bytes held
      if (size != 1) return false;
      rs232.Check();
      // The count fits one byte, so anything above 255 is reported as 255.
      Reply(code, {0x2B, rs232.status, static_cast<uint8_t>(rs232.held() < 255 ? rs232.held() : 255)});
      return true;
    case 0x2C: {  // RS-232 read: n, 00
      // The requested count may be at most 61, since three header bytes precede the data. The
      // reply's count byte is the size of what Take actually returned.
      if (size != 3 || c[1] + 3u > kPacketMax) return false;
      const std::vector<uint8_t> bytes = rs232.Take(c[1]);
      std::vector<uint8_t> reply = {0x2C, rs232.status, static_cast<uint8_t>(bytes.size())};
      reply.insert(reply.end(), bytes.begin(), bytes.end());
      Reply(code, std::move(reply));
      return true;
    }
    case 0x2D:  // RS-232 reset
      if (size != 1) return false;
      rs232.Reset();
      return true;
    case 0x2E:  // serial port function: 0 I2C, 1 RS-232
      if (size != 2 || c[1] > 1) return false;
      // c[1] is already limited to 0 or 1, the two enumerator values.
      serialFunction = static_cast<SerialFunction>(c[1]);
      return true;
    default:
      return false;
  }
}

bool CommandInterpreter::Serves(uint8_t request) { return request == kRequestRegisters || request == kRequestI2C; }

DWORD CommandInterpreter::VendorRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  *returned = 0;
  // A zero-length request may pass a null buffer. Any request with data must supply one, since
  // both helpers index it.
  if (size > 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
  if (block.request == kRequestRegisters) return RegisterRequest(block, data, size, returned);
  if (block.request == kRequestI2C) return I2CRequest(block, data, size, returned);
  return ERROR_GEN_FAILURE;
}

// Same record layout as bulk command 0x04, but without the command code, so the count sits in
// data[0] and the length must be 3n + 1.
DWORD CommandInterpreter::RegisterRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  if (block.direction == 0 && block.index == kIndexRegWrite) {
    // n, then n times (address low, address high, value)
    if (size < 1 || size != 3u * data[0] + 1) return ERROR_GEN_FAILURE;
    for (DWORD i = 0; i < data[0]; ++i) registers[Word(data + 1 + 3 * i)] = data[3 + 3 * i];
    *returned = size;
    return ERROR_SUCCESS;
  }
  if (block.direction == 1 && block.index == kIndexRegRead) {
    if (size < 1) return ERROR_GEN_FAILURE;
    // The register address comes from wValue, not from the data stage, and exactly one byte goes
    // back.
    data[0] = registers[block.value];
    *returned = 1;
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

DWORD CommandInterpreter::I2CRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  // wValue's low byte holds the 8-bit bus address and its high byte the read length. For example,
  // 0x0A42 addresses device 0x21 and reads 10 bytes.
  const uint8_t address = static_cast<uint8_t>((block.value & 0xFF) >> 1);
  if (block.direction == 0 && block.index == kIndexI2CWrite) {
    // No status goes back: a transfer that fails stalls the request.
    if (I2CWrite(address, data, size) != kI2CStatusOk) return ERROR_GEN_FAILURE;
    *returned = size;
    return ERROR_SUCCESS;
  }
  if (block.direction == 1 && block.index == kIndexI2CRead) {
    const DWORD length = block.value >> 8;
    // The buffer needs room for the status byte plus the data, e.g. 11 bytes for a 10-byte read.
    if (size < length + 1) return ERROR_GEN_FAILURE;
    std::vector<uint8_t> bytes(length, 0);
    data[0] = I2CRead(address, bytes.data(), length);
    if (length > 0) std::memcpy(data + 1, bytes.data(), length);
    *returned = length + 1;
    return ERROR_SUCCESS;
  }
  // Setting the speed carries no data stage, so returned stays 0.
  if (block.direction == 0 && block.index == kIndexI2CSpeed && size == 0) {
    i2c.speed = block.value;
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

}  // namespace sim
