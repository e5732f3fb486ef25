// The camera's parameter store: values under one-byte ids, each with a
// current value (what the camera works with) and a saved one (what it starts
// with after power-on). Vendor request 0xC2 (OUT) writes the low 16 bits of
// wValue to the id in wIndex, or the data stage to a piece of the HDR block
// (ids 91 to 94); ids 0x40 (save every current value) and 'Z' (back to the
// saved values) are commands. Vendor request 0xC3 (IN) answers an id's value
// in its own width, little-endian, cut to the data stage. Ids the camera does
// not keep stall both requests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "QDR2719.h"

namespace sim {

class ParameterStore {
 public:
  static constexpr uint8_t kRequestWrite = 0xC2;
  static constexpr uint8_t kRequestRead = 0xC3;
  static constexpr uint16_t kSave = 0x40;
  static constexpr uint16_t kReload = 'Z';
  static constexpr uint16_t kHdrBlock = 63;
  static constexpr uint16_t kHdrFirstPiece = 91;  // 91 to 94: bytes 0-3, 4-7, 8-11, 12-13
  static constexpr size_t kHdrBlockBytes = 14;

  // One value the camera keeps: its width in bytes (1, 2 or 4).
  struct Slot {
    uint8_t width;
    uint32_t current;
    uint32_t saved;
  };

  // Every id with its factory value, current and saved.
  ParameterStore();

  std::map<uint16_t, Slot> slots;
  uint8_t hdrCurrent[kHdrBlockBytes] = {};
  uint8_t hdrSaved[kHdrBlockBytes] = {};
  int saves = 0;
  int reloads = 0;

  // The current value of an id the camera keeps (0 for any other).
  uint32_t current(uint16_t id) const;
  uint32_t saved(uint16_t id) const;
  // Sets the current value of a kept id, cut to its width.
  void SetCurrent(uint16_t id, uint32_t value);

  // Power off and on: every current value becomes the saved one.
  void PowerCycle();

  // ---- Fault hooks: each hits the next `times` matching requests (-1: all) ----
  // A request (0xC2 or 0xC3) for this id stalls with `error`; nothing changes.
  void FailRequest(uint8_t request, uint16_t id, DWORD error = ERROR_GEN_FAILURE, int times = 1);
  // The answer to a read of this id is cut to `bytes`.
  void CutReply(uint16_t id, DWORD bytes, int times = 1);
  void ClearFaults();

  // True for 0xC2 and 0xC3.
  static bool Serves(uint8_t request);
  DWORD Request(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned);

 private:
  struct Fault {
    uint8_t request;
    uint16_t id;
    DWORD value;  // the error, or the byte count of a cut reply
    int remaining;
  };

  static bool Take(std::vector<Fault>& faults, uint8_t request, uint16_t id, DWORD* value);
  DWORD Write(uint16_t id, uint16_t value, const uint8_t* data, DWORD size);
  DWORD Read(uint16_t id, uint8_t* data, DWORD size, DWORD* returned);

  std::vector<Fault> faults_;
  std::vector<Fault> cuts_;
};

}  // namespace sim
