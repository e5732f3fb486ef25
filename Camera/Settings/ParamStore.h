// The camera's parameter store: values kept inside the camera under one-byte
// ids, written with vendor request 0xC2 and read with 0xC3, and the two rules
// by which the setting exports use it (the store mirror after a setting, the
// store-first read of a Get).
#pragma once

#include <cstdint>

#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "QDR2719.h"

constexpr uint8_t VR_PARAM_WRITE = 0xC2;
constexpr uint8_t VR_PARAM_READ = 0xC3;

// Parameter ids.
enum ParamId : uint16_t {
  kParamVersion18 = 0x12,
  kParamVersion19 = 0x13,
  kParamExposure = '*',
  kParamAutoExposure = '+',
  kParamFlip = '0',
  kParamMirror = '1',
  kParamPrivacy = '2',
  kParamAnalogGain = '<',
  kParamAutoGain = '=',
  kParamDigitalGain = '>',
  kParamHdrBlock = 63,
  kParamSaveCommand = 0x40,
  kParamLed = 'P',
  kParamStrobeEnable = 'Q',
  kParamStrobePolarity = 'R',
  kParamRateSizeMode0 = 'S',
  kParamRateSizeMode1 = 'T',
  kParamUseRange = 'U',
  kParamRangeIndex = 'V',
  kParamWidth = 'W',
  kParamReloadCommand = 'Z',
  kParamHdrBlock0 = 91,  // bytes 0-3 of the HDR block; 92, 93 and 94 follow
  kParamOffset1 = 0x60,
  kParamOffset2 = 'a',
  kParamSnapshot = 'p',
};

// The store version of a camera whose store receives no writes.
constexpr uint16_t kStoreVersionNoWrites = 0x100;

// The 14 bytes under which the camera keeps an ExposureHdr.
constexpr unsigned kHdrStoreBlockBytes = 14;
struct HdrStoreBlock {
  uint8_t bytes[kHdrStoreBlockBytes];
};
HdrStoreBlock PackHdrStoreBlock(const ExposureHdr& hdr);
ExposureHdr UnpackHdrStoreBlock(const HdrStoreBlock& block);

// The process-wide read-test flag of T61R205_SetCamReadTest: while it is not
// 0 the Get exports of the sensor settings read the sensor, not the store.
extern int g_camReadTest;

// True when the board's store takes writes (its version is not 0x100). The
// board must be 0 to 3.
inline bool StoreWritable(int board) { return g_board[board].wStoreVersion != kStoreVersionNoWrites; }

// One store write on a handle of its own: the low 16 bits of value in the
// request's value field and the id as its index, with size data bytes (none
// for a plain value). 0, 4, 3 or 20. Sent whatever the store version.
int StoreWrite(int board, uint16_t id, int value, const void* data = nullptr, unsigned size = 0);
// The store mirror of one id: the store write, or 0 with nothing sent while
// the board's store takes no writes. The board must be 0 to 3.
int StoreMirror(int board, uint16_t id, int value);

// One VR_PARAM_READ of an id into size bytes of buffer. The buffer is zeroed
// first and every byte beyond the reply is zero again afterwards, so a short
// reply never leaves stale bytes behind. *received: the bytes of the reply.
// 0, 4, 3 or 20.
int firm_ReadParam(int board, uint16_t id, uint8_t* buffer, unsigned size, unsigned* received);

// The store mirror of one id after a hardware step that gave `result`: that
// result when it is not 0, else the mirror's.
inline int MirrorAfter(int board, int result, uint16_t id, int value) {
  if (result != ERR_NORMAL_END) return result;
  return StoreMirror(board, id, value);
}

// Reads one value; its width follows the byte count of the camera's reply (1
// byte, 4 bytes little-endian signed, otherwise 2 bytes little-endian
// unsigned). 0, 4, 3 or 20; *value is written only on success.
int firm_GetParam(int board, uint16_t id, int* value);

// The store-first read of a Get export: while the read-test flag is 0 the id
// is read from the store, and a successful read is the answer. Otherwise (or
// when the read fails) sensorSide() answers.
template <class SensorSide>
int StoreFirstRead(int board, uint16_t id, int* out, SensorSide sensorSide) {
  if (g_camReadTest == 0) {
    int value = 0;
    if (firm_GetParam(board, id, &value) == ERR_NORMAL_END) {
      *out = value;
      return ERR_NORMAL_END;
    }
  }
  return sensorSide();
}

// The HDR record into the store as ids 91 to 94 (4, 4, 4 and 2 bytes, value
// 0), stopping at the first failure; 0 with nothing sent while the board's
// store takes no writes. The board must be 0 to 3.
int firm_SetExposureHDR(int board, const ExposureHdr* hdr);
// The HDR record from the store's block (id 63); *hdr is written only on
// success. Bytes that a short reply does not cover read as 0.
int firm_GetExposureHDR(int board, ExposureHdr* hdr);
