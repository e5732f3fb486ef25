// The GPIO lines and the LED they drive, and the privacy flag: settings kept
// in the parameter store that read the store before the hardware.
#include "Board/VendorControls.h"
#include "Commands/BulkCommand.h"
#include "Commands/IoRegisters.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Driver/DriverHandle.h"
#include "Settings/ParamStore.h"

namespace {

constexpr uint16_t kGpioRead = 2;
constexpr uint16_t kGpioWrite = 3;
constexpr int kGpioLineInvalidBits = 0xE0;

// The LED's lines in the second byte of the GPIO state.
constexpr uint8_t kStateLineA = 0x10;
constexpr uint8_t kStateLineB = 0x40;

// I/O register whose bit 0 is the camera's privacy output.
constexpr int kRegisterPrivacy = 227;

struct LedLines {
  int lineA;
  int lineB;
};

LedLines LinesOf(int mode) {
  switch (mode) {
    case 1:
      return {1, 1};
    case 2:
      return {1, 0};
    case 3:
      return {0, 1};
    default:
      return {0, 0};
  }
}

int ModeOf(uint8_t state) {
  const bool a = (state & kStateLineA) != 0;
  const bool b = (state & kStateLineB) != 0;
  if (a && b) return 1;
  if (a) return 2;
  if (b) return 3;
  return 0;
}

// Board above 3: 4; board not initialised: 102.
int InitialisedBoard(int board) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (g_board[board].iInitialized == 0) return ERR_UNINITIALIZED;
  return ERR_NORMAL_END;
}

}  // namespace

int GetGpio(int board, uint8_t state[2]) {
  uint8_t reply[2] = {};
  const int result = BoardVendorRequest(board, kDirectionIn, VR_GPIO, 0, kGpioRead, reply, sizeof reply);
  if (result == ERR_NORMAL_END) {
    state[0] = reply[0];
    state[1] = reply[1];
  }
  return result;
}

int SetGpio(int board, int line, int value) {
  uint8_t data[2] = {static_cast<uint8_t>(line & 0xFF), static_cast<uint8_t>(value & 0xFF)};
  return OnOpenBoard(board, [&](BoardHandle* h) {
    if ((data[0] & kGpioLineInvalidBits) != 0) return ERR_PARAMETER;
    return CommandVendorRequest(h, kDirectionOut, VR_GPIO, 0, kGpioWrite, data, sizeof data);
  });
}

int SetLedLines(int board, int mode) {
  const LedLines lines = LinesOf(mode);
  if (int result = SetGpio(board, kLedLineA, lines.lineA)) return result;
  return SetGpio(board, kLedLineB, lines.lineB);
}

extern "C" {

int T61R205_SetLed(int board, int mode) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (int result = SetLedLines(board, mode)) return result;
  return StoreMirror(board, kParamLed, mode);
}

// The store first, whatever the read-test flag; the lines when it fails.
int T61R205_GetLed(int board, int* mode) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (mode == nullptr) return ERR_PARAMETER;
  if (firm_GetParam(board, kParamLed, mode) == ERR_NORMAL_END) return ERR_NORMAL_END;
  uint8_t state[2];
  if (int result = GetGpio(board, state)) return result;
  *mode = ModeOf(state[1]);
  return ERR_NORMAL_END;
}

int T61R205_SetPrivacy(int board, int privacy) {
  if (int result = InitialisedBoard(board)) return result;
  return StoreMirror(board, kParamPrivacy, privacy);
}

// The camera's privacy output, read only once the stored flag reads; a
// failed register read leaves the stored flag in *privacy.
int T61R205_GetPrivacy(int board, int* privacy) {
  if (int result = InitialisedBoard(board)) return result;
  if (privacy == nullptr) return ERR_PARAMETER;
  if (int result = firm_GetParam(board, kParamPrivacy, privacy)) return result;
  int address = kRegisterPrivacy;
  unsigned char value = 0;
  const int result = OnOpenBoard(board, [&](BoardHandle* h) { return L_reg_inpM(h, &address, &value, 1); });
  if (result == ERR_NORMAL_END) *privacy = value & 1;
  return result;
}

}  // extern "C"
