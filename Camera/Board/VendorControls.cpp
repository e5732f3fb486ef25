// The generic vendor requests and the controls that are one request each:
// serial ROM and its id, trigger output, alternate-setting report, versions.
#include "Board/VendorControls.h"

#include <vector>

#include "Commands/BulkCommand.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "Driver/DriverHandle.h"
#include "Settings/ParamStore.h"

namespace {

// The request fields of the serial ROM, its id and the trigger output.
constexpr uint16_t kSromWrite = 0;
// These values go in the index field of requests VR_SROM and VR_SROM_ID. The SROM address itself
// travels in the value field.
constexpr uint16_t kSromRead = 1;
constexpr uint16_t kSromIdWrite = 4;
constexpr uint16_t kSromIdRead = 5;
constexpr uint16_t kTriggerPolarity = 0;
constexpr uint16_t kTriggerWidth = 1;
constexpr uint16_t kTriggerCancelCount = 2;
// Index of the alternate-setting report request. Its reply is always read as kAltSettingsBytes
// bytes.
constexpr uint16_t kAltSettingsReport = 1;
constexpr unsigned kAltSettingsBytes = 4;

// The width is sent as 2 bytes and the cancel count as 3, so these are the largest values those
// fields can hold. Larger arguments are clamped to them, not rejected.
constexpr unsigned kTriggerWidthMax = 0xFFFF;
constexpr unsigned kCancelCountMax = 0xFFFFFF;

constexpr unsigned kLibraryVersion = 0x01020400;  // 1.2.4.0
constexpr unsigned kExtensionStoreVersion = 30;
constexpr unsigned kExtensionFirmware = 31;

// A control transfer carries at most 65535 data bytes.
constexpr int kLengthMax = 0xFFFF;

// Low16 keeps the low 16 bits of the two's-complement form: -1 gives 0xFFFF and 0x12345 gives
// 0x2345. Low8 likewise turns 0x1FF into 0xFF.
uint16_t Low16(int value) { return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu); }
uint8_t Low8(unsigned value) { return static_cast<uint8_t>(value & 0xFFu); }

// A data stage the request can carry: 0 to 65535 bytes, and a buffer unless
// there are none.
bool DataStageOk(int length, const void* data) {
  // For example, length 0 with a null buffer passes, length 10 with a null buffer fails, and -1 or
  // 65536 fail whatever the buffer.
  return length >= 0 && length <= kLengthMax && (length == 0 || data != nullptr);
}

// Runs on a handle that is already open. reply must hold at least kAltSettingsBytes bytes.
int L_ReadAltSettings(BoardHandle* handle, uint8_t* reply) {
  return CommandVendorRequest(handle, kDirectionIn, VR_ALT_SETTINGS, 0, kAltSettingsReport, reply, kAltSettingsBytes);
}

// A version value of the parameter store: its 4 reply bytes, little-endian.
int ReadVersionParam(int board, uint16_t id, unsigned* value) {
  // Reply bytes 01 02 03 04 give 0x04030201. bytes[3] is widened to unsigned before the 24-bit
  // shift so that a top byte above 0x7F cannot reach the sign bit of int. *value is left as it was
  // when the read fails.
  uint8_t bytes[4];
  unsigned received = 0;
  const int result = firm_ReadParam(board, id, bytes, sizeof bytes, &received);
  if (result == ERR_NORMAL_END)
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned>(bytes[3]) << 24;
  return result;
}

int firm_GetParam19(int board, unsigned* value) { return ReadVersionParam(board, kParamVersion19, value); }
int firm_GetParam18(int board, unsigned* value) { return ReadVersionParam(board, kParamVersion18, value); }

// Reads into a local and copies it out only on success, so a failed read leaves the caller's value
// unchanged.
int GetExtension31(int board, unsigned* value) {
  unsigned read = 0;
  const int result =
      OnOpenBoard(board, [&](BoardHandle* h) { return L_GetExtension(h, kExtensionFirmware, &read, sizeof read); });
  if (result == ERR_NORMAL_END) *value = read;
  return result;
}

}  // namespace

// OnOpenBoard supplies the open handle for the single request, and its result is passed straight
// back.
int BoardVendorRequest(int board, uint8_t direction, uint8_t request, uint16_t value, uint16_t index, void* data,
                       unsigned size, unsigned* returned) {
  return OnOpenBoard(board, [&](BoardHandle* h) {
    return CommandVendorRequest(h, direction, request, value, index, data, size, returned);
  });
}

extern "C" {

// request is cut to 8 bits and value and index to 16. When length is 0, null is passed, so no data
// is sent even if a buffer was given.
int T61R205_SetVendorRequest(int board, int request, int value, int index, int length, void* data) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (!DataStageOk(length, data)) return ERR_PARAMETER;
  return BoardVendorRequest(board, kDirectionOut, Low8(request), Low16(value), Low16(index),
                            length > 0 ? data : nullptr, static_cast<unsigned>(length));
}

int T61R205_GetVendorRequest(int board, int request, int value, int index, unsigned short* length, void* data) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  // *length is both the buffer size going in and the received count coming out. Being an unsigned
  // short, it never exceeds kLengthMax, so in practice DataStageOk only checks the buffer here.
  if (length == nullptr || !DataStageOk(*length, data)) return ERR_PARAMETER;
  const unsigned size = *length;
  unsigned returned = 0;
  // For example, if the driver reports 100 bytes for a 64-byte buffer, *length becomes 64.
  const int result = BoardVendorRequest(board, kDirectionIn, Low8(request), Low16(value), Low16(index),
                                        size > 0 ? data : nullptr, size, &returned);
  // A count beyond the buffer would tell the caller of bytes it never got.
  if (result == ERR_NORMAL_END) *length = static_cast<unsigned short>(returned < size ? returned : size);
  return result;
}

// The SROM address goes in the value field, and length bytes are read into data.
int T61R205_ReadSrom(int board, int address, int length, void* data) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (!DataStageOk(length, data)) return ERR_PARAMETER;
  return BoardVendorRequest(board, kDirectionIn, VR_SROM, Low16(address), kSromRead, length > 0 ? data : nullptr,
                            static_cast<unsigned>(length));
}

int T61R205_WriteSrom(int board, int address, int length, const void* data) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (!DataStageOk(length, data)) return ERR_PARAMETER;
  // The driver is handed a buffer of our own: the caller's may be read-only.
  const auto* bytes = static_cast<const uint8_t*>(data);
  // DataStageOk has already ensured data is not null whenever length is above 0, so this range
  // copy is valid. Length 0 gives an empty vector and a null data stage.
  std::vector<uint8_t> copy(bytes, bytes + length);
  return BoardVendorRequest(board, kDirectionOut, VR_SROM, Low16(address), kSromWrite,
                            length > 0 ? copy.data() : nullptr, static_cast<unsigned>(length));
}

// *id is written only on success.
int T61R205_ReadSromId(int board, unsigned char* id) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (id == nullptr) return ERR_PARAMETER;
  uint8_t byte = 0;
  const int result = BoardVendorRequest(board, kDirectionIn, VR_SROM_ID, 0, kSromIdRead, &byte, 1);
  if (result == ERR_NORMAL_END) *id = byte;
  return result;
}

// No board check is made here: BoardVendorRequest returns 4 for a board above 3. The id byte is
// sent twice, once as the value field and once as the 1-byte data stage.
int T61R205_WriteSromId(int board, int id) {
  uint8_t byte = Low8(static_cast<unsigned>(id));
  return BoardVendorRequest(board, kDirectionOut, VR_SROM_ID, byte, kSromIdWrite, &byte, 1);
}

// Only the value field carries the polarity (its low 16 bits); there is no data stage.
int T61R205_SetTrigoutPola(int board, int polarity) {
  return BoardVendorRequest(board, kDirectionOut, VR_TRIGGER_OUT, Low16(polarity), kTriggerPolarity, nullptr, 0);
}

int T61R205_SetTrigoutWidthCnt(int board, unsigned int width) {
  // A width of 70000 is clamped to 65535 and sent as FF FF. A width of 300 (0x12C) is sent low
  // byte first as 2C 01.
  const unsigned w = width < kTriggerWidthMax ? width : kTriggerWidthMax;
  uint8_t data[2] = {Low8(w), Low8(w >> 8)};
  return BoardVendorRequest(board, kDirectionOut, VR_TRIGGER_OUT, 0, kTriggerWidth, data, sizeof data);
}

int T61R205_SetTrigoutCancelCount(int board, int selector, unsigned int count) {
  // Count 0x1000000 is clamped to 0xFFFFFF. The data is the selector's low byte, then the count's
  // three bytes low first: selector 1 with count 0x010203 sends 01 03 02 01.
  const unsigned c = count < kCancelCountMax ? count : kCancelCountMax;
  uint8_t data[4] = {Low8(static_cast<unsigned>(selector)), Low8(c), Low8(c >> 8), Low8(c >> 16)};
  return BoardVendorRequest(board, kDirectionOut, VR_TRIGGER_OUT, 0, kTriggerCancelCount, data, sizeof data);
}

// The request is sent even when count is 0 or below, and then nothing is written, so values may be
// null. A count above 4 fills only the first 4 entries, each int taking one reply byte.
int T61R205_ReadAltSettings(int board, int count, int* values) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  if (count > 0 && values == nullptr) return ERR_PARAMETER;
  uint8_t reply[kAltSettingsBytes] = {};
  const int result = OnOpenBoard(board, [&](BoardHandle* h) { return L_ReadAltSettings(h, reply); });
  if (result != ERR_NORMAL_END) return result;
  const int filled = count < static_cast<int>(kAltSettingsBytes) ? count : static_cast<int>(kAltSettingsBytes);
  for (int i = 0; i < filled; ++i) values[i] = reply[i];
  return ERR_NORMAL_END;
}

// versions must hold 5 entries. versions[0] receives the library version even when the board
// number is then rejected. After that come [4] (a 16-bit value widened), [1], [2] and [3], in that
// order. The first failure returns at once and leaves the later entries unwritten.
int T61R205_GetVersions(int board, unsigned int* versions) {
  if (versions == nullptr) return BoardAbove3(board) ? ERR_DEVICE_NUMBER : ERR_PARAMETER;
  versions[0] = kLibraryVersion;
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  uint16_t storeVersion = 0;
  int result = OnOpenBoard(board, [&](BoardHandle* h) {
    return L_GetExtension(h, kExtensionStoreVersion, &storeVersion, sizeof storeVersion);
  });
  if (result != ERR_NORMAL_END) return result;
  versions[4] = storeVersion;
  if ((result = firm_GetParam19(board, &versions[1]))) return result;
  if ((result = firm_GetParam18(board, &versions[2]))) return result;
  return GetExtension31(board, &versions[3]);
}

}  // extern "C"
