// Copies of the isochronous packet descriptors that the driver leaves behind
// the packet data of a filled acquisition buffer wrapped as a DibHandle.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "DibLayout.h"
#include "Diagnostics/ErrorText.h"
#include "Driver/BoardTable.h"
#include "QDR2719.h"

namespace {

// Where board 0's descriptors lie behind the packet data of a picture's
// pixels, and how many there are. Not readable when the handle cannot be
// locked, when it wraps a null pixel pointer and there is something to read,
// or when it owns its pixels in a block that ends before the last
// descriptor. Pixels wrapped from the caller's memory have no size the
// library could check: the caller passes a buffer of board 0's geometry.
struct DescriptorPlace {
  bool readable;
  const uint8_t* at;
  uint32_t count;
};

DescriptorPlace LocateDescriptors(DibHandle dib) {
  const uint32_t count = static_cast<uint32_t>(g_board[0].isoParam.packetCount);
  const uint32_t offset = count * static_cast<uint32_t>(g_board[0].isoParam.packetSize);
  DescriptorPlace place = {false, nullptr, count};
  const auto* block = static_cast<const uint8_t*>(GlobalLock(dib));
  if (block == nullptr) return place;
  const size_t size = GlobalSize(dib);
  if (diblayout::IsDescriptor(block, size)) {
    const uint8_t* pixels = diblayout::DescriptorPixels(block);
    place.readable = pixels != nullptr || count == 0;
    if (pixels != nullptr) place.at = pixels + offset;
  } else if (size >= diblayout::kInfoHeaderBytes) {
    const uint8_t* pixels = diblayout::PixelAddress(block);
    const uint64_t end = static_cast<uint64_t>(pixels - block) + offset + uint64_t{count} * sizeof(IsoDescriptor);
    place.readable = end <= size;
    if (place.readable) place.at = pixels + offset;
  }
  GlobalUnlock(dib);  // the picture's own standing lock keeps the address valid
  return place;
}

// A copy of the descriptors. 0, 1 (not readable) or 63 (no memory).
int TakeDescriptors(const DescriptorPlace& place, IsoDescriptor** out) {
  if (!place.readable) return ERR_PARAMETER;
  auto* copy = new (std::nothrow) IsoDescriptor[place.count];
  if (copy == nullptr) return ERR_MEMORY;
  if (place.count != 0) std::memcpy(copy, place.at, place.count * sizeof(IsoDescriptor));
  *out = copy;
  return ERR_NORMAL_END;
}

}  // namespace

extern "C" {

int T61R205_TakeIsoDescriptor(DibHandle dib, int, IsoDescriptor** out) {
  if (dib == nullptr || out == nullptr) return ERR_PARAMETER;
  return TakeDescriptors(LocateDescriptors(dib), out);
}

void T61R205_ReleaseIsoDescriptor(IsoDescriptor* descriptors) { delete[] descriptors; }

int T61R205_IsoDescriptortDump(DibHandle dib, const char* fileName, int) {
  if (dib == nullptr) return ERR_PARAMETER;
  if (fileName == nullptr || fileName[0] == '\0') return ERR_FILE_NAME;
  // A picture whose descriptors cannot be read leaves no file behind.
  const DescriptorPlace place = LocateDescriptors(dib);
  if (!place.readable) return ERR_PARAMETER;
  FILE* file = std::fopen(fileName, "wt");
  if (file == nullptr) return ERR_FILE_OPEN;
  IsoDescriptor* copy = nullptr;
  int result = TakeDescriptors(place, &copy);
  const uint32_t count = result == ERR_NORMAL_END ? place.count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 2 == 0) std::fprintf(file, "\n[%04u] :", i);
    std::fprintf(file, " %08X %08X %08X", copy[i].value[0], copy[i].value[1], copy[i].value[2]);
  }
  delete[] copy;
  if (std::fclose(file) != 0 && result == ERR_NORMAL_END) result = ERR_FILE_CLOSE;
  return result;
}

}  // extern "C"
