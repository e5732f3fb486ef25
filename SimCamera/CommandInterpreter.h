// The camera board's command interpreter: commands written to its bulk OUT
// pipe and their replies on its bulk IN pipe, and the control-pipe requests
// 0xC7 (I/O registers) and 0xC9 (I2C) that reach the same registers and bus.
//
// Board state is public so that a test can set it up and check it between
// requests. A command the board does not accept (unknown code, wrong length,
// a reply that would not fit one 64-byte packet) is dropped, kept in
// `rejected` and answered with nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "QDR2719.h"
#include "Sensor.h"
#include "Serial.h"

namespace sim {

struct PipeSpec;

enum class SerialFunction : uint8_t { kI2C = 0, kRs232 = 1 };

// The capture commands: 01 80, 01 40 01, 01 40 00.
enum class CaptureCommand { kOneShot, kContinuousStart, kContinuousStop };

class CommandInterpreter {
 public:
  static constexpr int kAnyCommand = -1;
  static constexpr DWORD kPacketMax = 64;
  static constexpr DWORD kI2CStatusBytes = 21;

  // ---- Board state ----
  uint8_t registers[0x10000] = {};  // byte-wide I/O registers, 16-bit addresses
  uint16_t hwWidth = 0;
  uint16_t hwHeight = 0;
  uint8_t vmakerMode = 0;
  uint16_t vmakerValue = 0;
  int fifoClears = 0;
  SerialFunction serialFunction = SerialFunction::kI2C;
  I2CBus i2c;
  Rs232Channel rs232;
  std::vector<std::vector<uint8_t>> rejected;
  // Where an accepted capture command goes (the camera's stream).
  std::function<void(CaptureCommand)> onCapture;

  // ---- Fault hooks: each hits the next `times` matching transfers ----
  // The write of a command with this code (kAnyCommand: any) fails with
  // `error`; the command is not carried out. `skip` matching writes go
  // through first.
  void FailWrite(int command, DWORD error = ERROR_GEN_FAILURE, int times = 1, int skip = 0);
  // The read of the reply to this command fails; the reply is lost.
  void FailRead(int command, DWORD error = ERROR_GEN_FAILURE, int times = 1, int skip = 0);
  // The reply to this command is rewritten before the host reads it: cut,
  // lengthened or given other bytes.
  void EditReply(int command, std::function<void(std::vector<uint8_t>&)> edit, int times = 1);
  void ClearFaults();

  // ---- The driver's side ----
  // IOCTL_EZUSB_BULK_WRITE / IOCTL_EZUSB_BULK_READ: `in` is the PipeNumInput,
  // data the bytes sent or the buffer for the reply. A write must go to a bulk
  // OUT pipe of `pipes`, a read to a bulk IN pipe. A read with no reply
  // waiting times out; a reply longer than the read overruns it and fails.
  DWORD BulkWrite(const std::vector<PipeSpec>& pipes, const uint8_t* in, DWORD inSize, const uint8_t* data, DWORD size,
                  DWORD* returned);
  DWORD BulkRead(const std::vector<PipeSpec>& pipes, const uint8_t* in, DWORD inSize, uint8_t* data, DWORD size,
                 DWORD* returned);
  // True for the vendor requests answered here (0xC7 and 0xC9).
  static bool Serves(uint8_t request);
  // A request of unknown form stalls (ERROR_GEN_FAILURE).
  DWORD VendorRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);

  // The 21-byte I2C status block: 0E, last status, serial function, speed,
  // time-out count (4 bytes, little-endian), zeros.
  std::vector<uint8_t> I2CStatusBlock() const;

 private:
  struct TransferFault {
    int command;
    DWORD error;
    int remaining;
    int skip;
  };
  struct ReplyEdit {
    int command;
    std::function<void(std::vector<uint8_t>&)> edit;
    int remaining;
  };

  static bool Matches(std::vector<TransferFault>& faults, int command, DWORD* error);
  // Carries out one command; false when the board does not accept it.
  bool Execute(const uint8_t* command, DWORD size);
  void Reply(uint8_t command, std::vector<uint8_t> reply);
  uint8_t I2CWrite(uint8_t address, const uint8_t* data, size_t size);
  uint8_t I2CRead(uint8_t address, uint8_t* out, size_t size);
  DWORD RegisterRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);
  DWORD I2CRequest(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);

  std::vector<TransferFault> writeFaults_;
  std::vector<TransferFault> readFaults_;
  std::vector<ReplyEdit> edits_;
  bool replyWaiting_ = false;
  uint8_t replyCommand_ = 0;
  std::vector<uint8_t> reply_;
};

}  // namespace sim
