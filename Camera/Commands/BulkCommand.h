// Short commands to the camera board on its bulk pipes: the command codes,
// the fixed command templates, how the I/O dump is muted around a command,
// and one command transaction (write, then the reply where there is one).
#pragma once

#include <cstdint>
#include <optional>

#include "Driver/DriverHandle.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"
#include "QDR2719.h"

// Command codes (byte 0 of a command).
enum BulkCommandCode : uint8_t {
  CMD_CAPTURE = 0x01,
  CMD_REG_WRITE = 0x04,
  CMD_REG_READ = 0x05,
  CMD_I2C_WRITE = 0x06,
  CMD_I2C_READ = 0x08,
  CMD_FIFO_CLEAR = 0x0A,
  CMD_I2C_RESET = 0x0D,
  CMD_I2C_STATUS = 0x0E,
  CMD_I2C_TIMEOUT = 0x0F,
  CMD_REG_MASK_WRITE = 0x10,
  CMD_I2C_FREQUENCY = 0x13,
  CMD_HW_SIZE_SET = 0x22,
  CMD_HW_SIZE_GET = 0x23,
  CMD_VMAKER_SET = 0x24,
  CMD_VMAKER_GET = 0x25,
  CMD_RS232_SET_CONFIG = 0x28,
  CMD_RS232_GET_CONFIG = 0x29,
  CMD_RS232_WRITE = 0x2A,
  CMD_RS232_READ_CHECK = 0x2B,
  CMD_RS232_READ = 0x2C,
  CMD_RS232_RESET = 0x2D,
  CMD_SERIAL_SELECT = 0x2E,
};

// A command or a reply never exceeds one 64-byte packet.
constexpr unsigned kCommandMax = 64;
// The I2C status block: the reply to 0E and to an I2C write.
constexpr unsigned kI2CStatusBytes = 21;

// One fixed command: its byte count and bytes; argument bytes are 0 in the
// table and are filled into a copy by the sender.
struct BulkCommandTemplate {
  int32_t size;
  uint8_t bytes[100];
};

enum class BulkCommand {
  kCaptureContinuousStart,  // 01 40 01
  kCaptureContinuousStop,   // 01 40 00
  kCaptureOneShot,          // 01 80
  kFifoClear,               // 0A
  kI2CReset,                // 0D
  kI2CStatus,               // 0E
  kI2CTimeout,              // 0F, 32-bit count
  kRegMaskWrite,            // 10, address, bits to clear, bits to set
  kI2CFrequency,            // 13, 0 or 1
  kHwSizeGet,               // 23
  kVMakerSet,               // 24, mode, value
  kVMakerGet,               // 25
  kRs232SetConfig,          // 28, three settings
  kRs232GetConfig,          // 29 00 00 00 00 00
  kRs232Write,              // 2A: only its code byte is used
  kRs232ReadCheck,          // 2B
  kRs232Read,               // 2C, count, 00
  kRs232Reset,              // 2D
  kSerialSelectI2C,         // 2E 00
  kSerialSelectRs232,       // 2E 01
  kCount
};

struct BulkCommandTable {
  BulkCommandTemplate templates[static_cast<int>(BulkCommand::kCount)];
  const BulkCommandTemplate& operator[](BulkCommand id) const { return templates[static_cast<int>(id)]; }
};
static_assert(static_cast<int>(BulkCommand::kCount) == 20);

// The process-wide table. It is never written: each sender fills the
// argument bytes into its own copy, so commands sent from several threads
// cannot mix their arguments.
extern const BulkCommandTable g_bulkCommandTable;

// A copy of a template, ready for its argument bytes.
inline BulkCommandTemplate CommandFrom(BulkCommand id) { return g_bulkCommandTable[id]; }

// Which pair of pipes of the board's PipeRoles a command travels on.
enum class PipeRole { kCommand, kSerial };

// How the I/O dump treats a command's transfers.
enum class DumpRule {
  kMuted,      // level 0 for the transfers when it is 2 or lower; logged from level 3
  kMutedEach,  // as kMuted, for the write and the read separately
  kSilenced,   // level 0 for the transfers whatever it is
  kUnmuted,    // the transfers run at the current level
};

// Mutes the calling thread's dump as a rule says, deciding from the level
// that the application set, for as long as it lives; the muting ends on
// every way out. The process-wide level itself is never written.
class CommandDump {
 public:
  explicit CommandDump(DumpRule rule);
  CommandDump(const CommandDump&) = delete;
  CommandDump& operator=(const CommandDump&) = delete;

  void Lower();
  void Restore();

 private:
  bool mutes_;
  std::optional<iodump::Mute> mute_;
};

// One command transaction on an open handle: writes size bytes to the OUT
// pipe of the role and, when reply is not null, reads at most replyMax bytes
// from the paired IN pipe into it (bytes that do not arrive are left as
// they were); *received gets the byte count. The dump rule covers both.
// Returns 0, 26 (write failed, nothing read) or 23 (read failed).
int CommandExchange(BoardHandle* handle, PipeRole role, DumpRule rule, const uint8_t* command, unsigned size,
                    uint8_t* reply = nullptr, unsigned replyMax = 0, unsigned* received = nullptr);

// True while the handle's board is driven over the control pipe only.
bool ControlOnly(const BoardHandle* handle);

// A vendor request of the library (type vendor, recipient device) on an
// open handle; at dump level 4 or more a successful request is followed by a
// hex dump of its size data bytes; *returned (when given) receives the
// driver's byte count. Returns 0 or 20.
constexpr uint8_t kDirectionOut = 0;
constexpr uint8_t kDirectionIn = 1;
int CommandVendorRequest(BoardHandle* handle, uint8_t direction, uint8_t request, uint16_t value, uint16_t index,
                         void* data, unsigned size, unsigned* returned = nullptr);

constexpr uint8_t kRequestRegisters = 0xC7;
constexpr uint8_t kRequestI2C = 0xC9;
