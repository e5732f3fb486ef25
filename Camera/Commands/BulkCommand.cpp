/*
 * Builds the process-wide table of fixed bulk command templates, decides for each DumpRule whether
 * the calling thread's I/O dump is muted around a command, and runs one command exchange or one
 * vendor request on an open handle. CommandExchange takes the OUT and IN pipe numbers from the
 * board's PipeRoles and writes the command. It then reads a reply only when a reply buffer is
 * given, and a CommandDump covers the whole exchange. CommandVendorRequest fills a vendor request
 * block for the driver and, at the detail dump level, hex-dumps the data after a success.
 */
#include "Commands/BulkCommand.h"

#include <initializer_list>

#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"

namespace {

constexpr BulkCommandTemplate Fixed(std::initializer_list<uint8_t> bytes) {
  BulkCommandTemplate t = {};
  t.size = static_cast<int32_t>(bytes.size());
  int i = 0;
  for (uint8_t b : bytes) t.bytes[i++] = b;
  return t;
}

}  // namespace

// In the order of BulkCommand.
const BulkCommandTable g_bulkCommandTable = {{
    Fixed({CMD_CAPTURE, 0x40, 0x01}),
    Fixed({CMD_CAPTURE, 0x40, 0x00}),
    Fixed({CMD_CAPTURE, 0x80}),
    Fixed({CMD_FIFO_CLEAR}),
    Fixed({CMD_I2C_RESET}),
    Fixed({CMD_I2C_STATUS}),
    Fixed({CMD_I2C_TIMEOUT, 0, 0, 0, 0}),
    Fixed({CMD_REG_MASK_WRITE, 0, 0, 0, 0}),
    Fixed({CMD_I2C_FREQUENCY, 0}),
    Fixed({CMD_HW_SIZE_GET}),
    Fixed({CMD_VMAKER_SET, 0, 0, 0}),
    Fixed({CMD_VMAKER_GET}),
    Fixed({CMD_RS232_SET_CONFIG, 0, 0, 0}),
    Fixed({CMD_RS232_GET_CONFIG, 0, 0, 0, 0, 0}),
    Fixed({CMD_RS232_WRITE}),
    Fixed({CMD_RS232_READ_CHECK}),
    Fixed({CMD_RS232_READ, 0, 0}),
    Fixed({CMD_RS232_RESET}),
    Fixed({CMD_SERIAL_SELECT, 0x00}),
    Fixed({CMD_SERIAL_SELECT, 0x01}),
}};

namespace {

bool RuleMutes(DumpRule rule) {
  switch (rule) {
    case DumpRule::kMuted:
    case DumpRule::kMutedEach:
      // From level 3 on the transfers are logged.
      return iodump::g_state.level <= 2;
    case DumpRule::kSilenced:
      return true;
    case DumpRule::kUnmuted:
      break;
  }
  return false;
}

}  // namespace

CommandDump::CommandDump(DumpRule rule) : mutes_(RuleMutes(rule)) { Lower(); }

void CommandDump::Lower() {
  if (mutes_ && !mute_) mute_.emplace();
}

void CommandDump::Restore() { mute_.reset(); }

namespace {

unsigned OutPipe(const BoardHandle* handle, PipeRole role) {
  const PipeRoles& roles = g_board[handle->board].pipeRoles;
  return static_cast<unsigned>(role == PipeRole::kCommand ? roles.commandOut : roles.serialOut);
}

unsigned InPipe(const BoardHandle* handle, PipeRole role) {
  const PipeRoles& roles = g_board[handle->board].pipeRoles;
  return static_cast<unsigned>(role == PipeRole::kCommand ? roles.commandIn : roles.serialIn);
}

}  // namespace

int CommandExchange(BoardHandle* handle, PipeRole role, DumpRule rule, const uint8_t* command, unsigned size,
                    uint8_t* reply, unsigned replyMax, unsigned* received) {
  if (received != nullptr) *received = 0;
  CommandDump dump(rule);
  unsigned written = 0;
  if (int result = L_BulkWrite(handle, OutPipe(handle, role), command, size, &written)) return result;
  if (reply == nullptr) return ERR_NORMAL_END;
  if (rule == DumpRule::kMutedEach) {
    dump.Restore();
    dump.Lower();
  }
  unsigned count = 0;
  const int result = L_BulkRead(handle, InPipe(handle, role), reply, replyMax, &count);
  if (received != nullptr) *received = count > replyMax ? replyMax : count;
  return result;
}

bool ControlOnly(const BoardHandle* handle) { return g_board[handle->board].iControlOnly != 0; }

int CommandVendorRequest(BoardHandle* handle, uint8_t direction, uint8_t request, uint16_t value, uint16_t index,
                         void* data, unsigned size, unsigned* returned) {
  VendorRequestBlock block = {};
  block.direction = direction;
  block.requestType = 2;  // vendor
  block.recepient = 0;    // device
  block.request = request;
  block.value = value;
  block.index = index;
  unsigned count = 0;
  const int result = L_VendorClassRequest(handle, &block, data, size, &count, nullptr);
  if (returned != nullptr) *returned = count;
  if (result == ERR_NORMAL_END && iodump::DetailOn())
    T61R205_IoDumpBuffer(handle->board, static_cast<const unsigned char*>(data), size);
  return result;
}
