// Where the pieces of a picture lie in the global memory block behind a
// DibHandle. The image library makes these blocks and the camera library
// reads them; neither links the other, so both follow this one header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace diblayout {

// A block of at least 56 bytes whose first 32-bit word is 56 describes pixels
// that belong to the caller: the handle of a header block at offset 8, the
// caller's first pixel row at offset 24.
constexpr uint32_t kDescriptorMarker = 56;
constexpr size_t kDescriptorBytes = 56;
constexpr size_t kDescriptorHeaderOffset = 8;
constexpr size_t kDescriptorPixelsOffset = 24;

// Any other block owns its pixels. It starts with a 40-byte info header (or,
// in a block made elsewhere, a 12-byte core header) and its palette; the pixel
// rows start at the first 16-byte address behind 40 + the palette bytes, 40
// whatever the header's own size.
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uintptr_t kPixelAlignment = 16;

inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// True for a descriptor block of `size` bytes (see above).
inline bool IsDescriptor(const uint8_t* block, size_t size) {
  return size >= kDescriptorBytes && ReadU32(block) == kDescriptorMarker;
}

// The caller's first pixel row that a descriptor block holds.
inline uint8_t* DescriptorPixels(const uint8_t* block) {
  uint8_t* pixels;
  std::memcpy(&pixels, block + kDescriptorPixelsOffset, sizeof pixels);
  return pixels;
}

// Palette entries implied by a bit count: 2, 16 or 256 for 1, 4 or 8 bits, else 0.
inline unsigned EntriesForBits(unsigned bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// Entries of the palette behind the header at the start of `block`: a core
// header's by its bit count (at offset 10); any other header's from the low
// 16 bits of biClrUsed, or else by biBitCount. Reads the first 40 bytes.
inline unsigned PaletteEntries(const uint8_t* block) {
  if (ReadU32(block) == kCoreHeaderBytes) return EntriesForBits(ReadU16(block + 10));
  const unsigned used = ReadU32(block + 32) & 0xFFFF;
  return used != 0 ? used : EntriesForBits(ReadU16(block + 14));
}

// Bytes of that palette: 4 per entry behind a 40-byte header, 3 otherwise. A
// 16-bit count, as the layout keeps it.
inline uint16_t PaletteBytes(const uint8_t* block) {
  const unsigned perEntry = ReadU32(block) == kInfoHeaderBytes ? 4 : 3;
  return static_cast<uint16_t>(PaletteEntries(block) * perEntry);
}

// First pixel row of a block that owns its pixels (rounded on the absolute
// address, not the offset). Reads the first 40 bytes of the block.
inline uint8_t* PixelAddress(uint8_t* block) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(block) + kInfoHeaderBytes + PaletteBytes(block);
  return reinterpret_cast<uint8_t*>((address + kPixelAlignment - 1) & ~(kPixelAlignment - 1));
}

inline const uint8_t* PixelAddress(const uint8_t* block) { return PixelAddress(const_cast<uint8_t*>(block)); }

}  // namespace diblayout
