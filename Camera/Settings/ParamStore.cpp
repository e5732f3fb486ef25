// Store writes and reads, the HDR block, and the exports that are nothing but
// store accesses.
#include "Settings/ParamStore.h"

#include <cstring>

#include "Commands/BulkCommand.h"
#include "Driver/DriverHandle.h"

// Starts at 0, so every Get export reads the store first until T61R205_SetCamReadTest stores a
// non-zero flag; one flag serves all boards.
int g_camReadTest = 0;

namespace {

// Keeps only the low byte, e.g. 0x1234 gives 0x34, so the upper halves of the 16-bit HDR values
// are packed by shifting first.
uint8_t Low8(unsigned value) { return static_cast<uint8_t>(value & 0xFFu); }

// A value by the width of the camera's reply.
int DecodeValue(const uint8_t* bytes, unsigned count) {
  // A reply of 0, 2 or 3 bytes falls through to the two-byte case; because firm_ReadParam zeroes
  // the buffer, an empty reply decodes as 0.
  if (count == 1) return bytes[0];
  if (count == 4) {
    // Only the 4-byte case can be negative: FF FF FF FF becomes -1, while 1- and 2-byte replies
    // stay non-negative.
    const uint32_t v = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int>(v);
  }
  return bytes[0] | bytes[1] << 8;
}

}  // namespace

int firm_ReadParam(int board, uint16_t id, uint8_t* buffer, unsigned size, unsigned* received) {
  // The buffer is zeroed before the request so that a failed or partial transfer leaves no stale
  // bytes.
  std::memset(buffer, 0, size);
  unsigned count = 0;
  const int result = OnOpenBoard(board, [&](BoardHandle* h) {
    return CommandVendorRequest(h, kDirectionIn, VR_PARAM_READ, 0, id, buffer, size, &count);
  });
  // The count is clamped so the memset below stays inside the buffer; when count equals size it
  // clears nothing.
  if (count > size) count = size;
  std::memset(buffer + count, 0, size - count);
  *received = count;
  return result;
}

// The 16-bit values go low byte first, e.g. value08 = 0x1234 fills bytes 3 and 4 with 0x34 and
// 0x12; UnpackHdrStoreBlock reverses this byte order.
HdrStoreBlock PackHdrStoreBlock(const ExposureHdr& hdr) {
  return {{
      Low8(hdr.enable),
      Low8(hdr.flag8),
      Low8(hdr.flag9),
      Low8(hdr.value08),
      Low8(hdr.value08 >> 8u),
      Low8(hdr.value09),
      Low8(hdr.value09 >> 8u),
      Low8(hdr.nibble0),
      Low8(hdr.nibble4),
      Low8(hdr.kneeSet),
      Low8(hdr.knee1),
      Low8(hdr.knee2),
      Low8(hdr.knee3),
      Low8(hdr.knee4),
  }};
}

ExposureHdr UnpackHdrStoreBlock(const HdrStoreBlock& block) {
  const uint8_t* b = block.bytes;
  ExposureHdr hdr = {};
  hdr.enable = b[0];
  hdr.flag8 = b[1];
  hdr.flag9 = b[2];
  hdr.value08 = static_cast<unsigned short>(b[3] | b[4] << 8);
  hdr.value09 = static_cast<unsigned short>(b[5] | b[6] << 8);
  hdr.nibble0 = b[7];
  hdr.nibble4 = b[8];
  hdr.kneeSet = b[9];
  hdr.knee1 = b[10];
  hdr.knee2 = b[11];
  hdr.knee3 = b[12];
  hdr.knee4 = b[13];
  return hdr;
}

int StoreWrite(int board, uint16_t id, int value, const void* data, unsigned size) {
  // The data stage travels in a buffer of our own: the caller's bytes may be
  // read-only, and the driver is handed a writable buffer.
  uint8_t buffer[kCommandMax] = {};
  // An oversized payload fails with ERR_PARAMETER before anything is copied or sent.
  if (size > sizeof buffer) return ERR_PARAMETER;
  if (size > 0) std::memcpy(buffer, data, size);
  return T61R205_SetVendorRequest(board, VR_PARAM_WRITE, value, id, static_cast<int>(size),
                                  size > 0 ? buffer : nullptr);
}

int StoreMirror(int board, uint16_t id, int value) {
  // A store that takes no writes counts as a finished mirror, so callers see success.
  if (!StoreWritable(board)) return ERR_NORMAL_END;
  return StoreWrite(board, id, value);
}

int firm_GetParam(int board, uint16_t id, int* value) {
  // Nothing is read for a null output; the error code depends on whether the board number is out
  // of range.
  if (value == nullptr) return BoardAbove3(board) ? ERR_DEVICE_NUMBER : ERR_PARAMETER;
  // Four bytes is the widest reply DecodeValue handles; firm_ReadParam clips longer replies to
  // this size.
  uint8_t reply[4];
  unsigned received = 0;
  const int result = firm_ReadParam(board, id, reply, sizeof reply, &received);
  if (result == ERR_NORMAL_END) *value = DecodeValue(reply, received);
  return result;
}

int firm_SetExposureHDR(int board, const ExposureHdr* hdr) {
  if (!StoreWritable(board)) return ERR_NORMAL_END;
  const HdrStoreBlock block = PackHdrStoreBlock(*hdr);
  struct Piece {
    unsigned offset;
    unsigned size;
  };
  // The offsets and sizes cover all 14 block bytes in order (0-3, 4-7, 8-11, 12-13), one piece per
  // id from 91 to 94.
  constexpr Piece kPieces[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}};
  uint16_t id = kParamHdrBlock0;
  for (const Piece& piece : kPieces) {
    // The first failing piece ends the loop, and the pieces already sent stay in the store.
    if (int result = StoreWrite(board, id++, 0, block.bytes + piece.offset, piece.size)) return result;
  }
  return ERR_NORMAL_END;
}

int firm_GetExposureHDR(int board, ExposureHdr* hdr) {
  HdrStoreBlock block;
  unsigned received = 0;
  // The whole block comes back in one read of id 63, although it was written as four ids.
  const int result = firm_ReadParam(board, kParamHdrBlock, block.bytes, sizeof block.bytes, &received);
  if (result == ERR_NORMAL_END) *hdr = UnpackHdrStoreBlock(block);
  return result;
}

extern "C" {

int T61R205_SaveGains(int board) {
  // The board is checked first because StoreMirror indexes g_board without checking.
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return StoreMirror(board, kParamSaveCommand, 0);
}

int firm_SetSnapshot(int board, int value) {
  if (BoardAbove3(board)) return ERR_DEVICE_NUMBER;
  return StoreMirror(board, kParamSnapshot, value);
}

// Reads the store only: the read-test flag and the sensor play no part here.
int firm_GetSnapshot(int board, int* value) { return firm_GetParam(board, kParamSnapshot, value); }

}  // extern "C"
