// Copies of the isochronous packet descriptors that the driver leaves behind
// the packet data of a filled acquisition buffer wrapped as a DibHandle.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Driver/BoardTable.h"
#include "Diagnostics/ErrorText.h"
#include "QDR2719.h"

namespace {

constexpr uint32_t kDibExMarker = 56;

// Bytes of the palette that follows the header of a DIB block.
uint16_t PaletteBytes(const uint8_t* block) {
  uint32_t headerSize;
  std::memcpy(&headerSize, block, 4);
  uint32_t entries = 0;
  uint16_t bitCount;
  if (headerSize == 12) {
    std::memcpy(&bitCount, block + 10, 2);
  } else {
    uint32_t clrUsed;
    std::memcpy(&clrUsed, block + 32, 4);
    std::memcpy(&bitCount, block + 14, 2);
    entries = clrUsed & 0xFFFF;
  }
  if (entries == 0) entries = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  const uint32_t perEntry = headerSize == 40 ? 4 : 3;
  return static_cast<uint16_t>(entries * perEntry);
}

// The pixels of a DibHandle, found as the image library finds them. Null when
// the handle cannot be locked.
const uint8_t* DibPixels(DibHandle dib) {
  const auto* block = static_cast<const uint8_t*>(GlobalLock(dib));
  if (block == nullptr) return nullptr;
  uint32_t marker;
  std::memcpy(&marker, block, 4);
  const uint8_t* pixels;
  if (marker == kDibExMarker) {
    std::memcpy(&pixels, block + 24, sizeof pixels);
  } else {
    uintptr_t address = reinterpret_cast<uintptr_t>(block) + 40 + PaletteBytes(block);
    pixels = reinterpret_cast<const uint8_t*>((address + 15) & ~static_cast<uintptr_t>(15));
  }
  GlobalUnlock(dib);
  return pixels;
}

// Copies board 0's count of descriptors from behind the packet data.
// Returns 0, 1 (no handle, or one that cannot be locked) or 63 (no memory).
int TakeDescriptors(DibHandle dib, IsoDescriptor** out, uint32_t* count) {
  if (dib == nullptr) return ERR_PARAMETER;
  const uint8_t* pixels = DibPixels(dib);
  if (pixels == nullptr) return ERR_PARAMETER;
  const uint32_t packetCount = static_cast<uint32_t>(g_board[0].isoParam.packetCount);
  const uint32_t offset = packetCount * static_cast<uint32_t>(g_board[0].isoParam.packetSize);
  auto* copy = new (std::nothrow) IsoDescriptor[packetCount];
  if (copy == nullptr) return ERR_MEMORY;
  if (packetCount != 0) std::memcpy(copy, pixels + offset, packetCount * sizeof(IsoDescriptor));
  *out = copy;
  *count = packetCount;
  return 0;
}

}  // namespace

extern "C" {

int T61R205_TakeIsoDescriptor(DibHandle dib, int, IsoDescriptor** out) {
  if (dib == nullptr || out == nullptr) return ERR_PARAMETER;
  uint32_t count = 0;
  return TakeDescriptors(dib, out, &count);
}

void T61R205_ReleaseIsoDescriptor(IsoDescriptor* descriptors) { delete[] descriptors; }

int T61R205_IsoDescriptortDump(DibHandle dib, const char* fileName, int) {
  if (dib == nullptr) return ERR_PARAMETER;
  if (fileName == nullptr || fileName[0] == '\0') return ERR_FILE_NAME;
  FILE* file = std::fopen(fileName, "wt");
  if (file == nullptr) return ERR_FILE_OPEN;
  IsoDescriptor* copy = nullptr;
  uint32_t count = 0;
  int result = TakeDescriptors(dib, &copy, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 2 == 0) std::fprintf(file, "\n[%04u] :", i);
    std::fprintf(file, " %08X %08X %08X", copy[i].value[0], copy[i].value[1], copy[i].value[2]);
  }
  delete[] copy;
  if (std::fclose(file) != 0 && result == 0) result = ERR_FILE_CLOSE;
  return result;
}

}  // extern "C"
