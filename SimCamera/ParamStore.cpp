/*
 * Serves the parameter store's vendor requests. Request first looks for a stall fault, then sends
 * an OUT 0xC2 to Write and an IN 0xC3 to Read, and stalls every other form. Write fills a piece of
 * the HDR block, runs the save or reload command, or sets a slot's current value cut to its width.
 * Read answers a slot's bytes or the whole HDR block, shortened by a cut fault and then by the
 * data stage. The fault hooks live in two lists that Take uses up one match at a time.
 */
#include "ParamStore.h"

#include <cstring>

namespace sim {

namespace {

// A write must come as OUT and a read as IN; a request with the other direction stalls with
// ERROR_GEN_FAILURE.
constexpr uint8_t kDirectionOut = 0;
constexpr uint8_t kDirectionIn = 1;

// The values a camera leaves the factory with, and their widths.
struct Factory {
  uint16_t id;
  uint8_t width;
  uint32_t value;
};
// Each entry seeds one slot. Its width later cuts written values and sets the length of a read's
// reply.
constexpr Factory kFactory[] = {
    {0x12, 4, 0x00010005},                 // version values
    {0x13, 4, 0x00020001}, {'*', 2, 284},  // exposure, 100 us units
    {'+', 1, 1},                           // auto exposure
    {'0', 1, 0},                           // flip
    {'1', 1, 0},                           // mirror
    {'2', 1, 0},                           // privacy
    {'<', 2, 1},                           // analog gain
    {'=', 1, 1},                           // auto gain
    {'>', 2, 4},                           // digital gain
    {'P', 1, 0},                           // LED mode
    {'Q', 1, 1},                           // strobe enabled
    {'R', 1, 0},                           // strobe polarity
    {'S', 1, 3},                           // frame rate of size mode 0
    {'T', 1, 3},                           // frame rate of size mode 1
    {'U', 1, 0},                           // exposure from the range table
    {'V', 1, 0},                           // range table index
    {'W', 2, 640},                         // image width
    {0x60, 2, 1},                          // offsets
    {'a', 2, 4},           {'p', 1, 0},    // trigger sensor mode
};

// A width of 4 keeps the value whole, which also avoids a 32-bit shift. A width of 1 turns 0x1234
// into 0x34.
uint32_t CutToWidth(uint32_t value, uint8_t width) { return width >= 4 ? value : value & ((1u << (8 * width)) - 1); }

}  // namespace

ParameterStore::ParameterStore() {
  // Current and saved both start at the factory value; the two HDR arrays stay zero.
  for (const Factory& f : kFactory) slots[f.id] = {f.width, f.value, f.value};
}

uint32_t ParameterStore::current(uint16_t id) const {
  auto it = slots.find(id);
  return it != slots.end() ? it->second.current : 0;
}

uint32_t ParameterStore::saved(uint16_t id) const {
  auto it = slots.find(id);
  return it != slots.end() ? it->second.saved : 0;
}

void ParameterStore::SetCurrent(uint16_t id, uint32_t value) {
  auto it = slots.find(id);
  if (it != slots.end()) it->second.current = CutToWidth(value, it->second.width);
}

void ParameterStore::PowerCycle() {
  for (auto& [id, slot] : slots) slot.current = slot.saved;
  std::memcpy(hdrCurrent, hdrSaved, kHdrBlockBytes);
}

void ParameterStore::FailRequest(uint8_t request, uint16_t id, DWORD error, int times) {
  faults_.push_back({request, id, error, times});
}

void ParameterStore::CutReply(uint16_t id, DWORD bytes, int times) {
  cuts_.push_back({kRequestRead, id, bytes, times});
}

void ParameterStore::ClearFaults() {
  faults_.clear();
  cuts_.clear();
}

bool ParameterStore::Serves(uint8_t request) { return request == kRequestWrite || request == kRequestRead; }

// The first entry matching request and id wins. A positive count drops by one and the entry is
// erased at zero; a count of -1, or any count not above 0, is never used up.
bool ParameterStore::Take(std::vector<Fault>& faults, uint8_t request, uint16_t id, DWORD* value) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->request != request || it->id != id) continue;
    *value = it->value;
    if (it->remaining > 0 && --it->remaining == 0) faults.erase(it);
    return true;
  }
  return false;
}

DWORD ParameterStore::Request(const VendorRequestBlock& block, uint8_t* data, DWORD size, DWORD* returned) {
  *returned = 0;
  if (size > 0 && data == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD error = 0;
  // A stall fault is checked before direction or data, so the store is left untouched and the
  // error is returned as the fault gave it.
  if (Take(faults_, block.request, block.index, &error)) return error;
  if (block.request == kRequestWrite && block.direction == kDirectionOut) {
    const DWORD result = Write(block.index, block.value, data, size);
    if (result == ERROR_SUCCESS) *returned = size;
    return result;
  }
  if (block.request == kRequestRead && block.direction == kDirectionIn) return Read(block.index, data, size, returned);
  return ERROR_GEN_FAILURE;
}

DWORD ParameterStore::Write(uint16_t id, uint16_t value, const uint8_t* data, DWORD size) {
  if (id >= kHdrFirstPiece && id < kHdrFirstPiece + 4) {
    const size_t offset = 4u * (id - kHdrFirstPiece);
    // Pieces 91 to 93 take 4 bytes at offsets 0, 4 and 8. Piece 94 sits at offset 12, where 12 + 4
    // > 14, so it takes the last 2 bytes. The data stage must be exactly that long.
    const size_t length = offset + 4 <= kHdrBlockBytes ? 4 : kHdrBlockBytes - offset;
    if (size != length) return ERROR_GEN_FAILURE;
    std::memcpy(hdrCurrent + offset, data, length);
    return ERROR_SUCCESS;
  }
  // Values and commands carry no data stage.
  if (size != 0) return ERROR_GEN_FAILURE;
  if (id == kSave) {
    for (auto& [key, slot] : slots) slot.saved = slot.current;
    std::memcpy(hdrSaved, hdrCurrent, kHdrBlockBytes);
    saves += 1;
    return ERROR_SUCCESS;
  }
  if (id == kReload) {
    PowerCycle();
    reloads += 1;
    return ERROR_SUCCESS;
  }
  auto it = slots.find(id);
  if (it == slots.end()) return ERROR_GEN_FAILURE;
  // wValue carries only 16 bits, so through this path a 4-byte slot never gets more than its low
  // 16 bits.
  it->second.current = CutToWidth(value, it->second.width);
  return ERROR_SUCCESS;
}

DWORD ParameterStore::Read(uint16_t id, uint8_t* data, DWORD size, DWORD* returned) {
  uint8_t reply[kHdrBlockBytes] = {};
  DWORD length = 0;
  if (id == kHdrBlock) {
    std::memcpy(reply, hdrCurrent, kHdrBlockBytes);
    length = kHdrBlockBytes;
  } else {
    auto it = slots.find(id);
    if (it == slots.end()) return ERROR_GEN_FAILURE;
    // Little-endian in the slot's width: 640 in a 2-byte slot answers {0x80, 0x02}.
    for (uint8_t i = 0; i < it->second.width; ++i) reply[i] = static_cast<uint8_t>(it->second.current >> (8 * i));
    length = it->second.width;
  }
  DWORD cut = 0;
  // A cut only shortens the reply, never lengthens it. The data stage then cuts it again, so a
  // size of 1 for that slot returns just 0x80.
  if (Take(cuts_, kRequestRead, id, &cut) && cut < length) length = cut;
  if (length > size) length = size;
  if (length > 0) std::memcpy(data, reply, length);
  *returned = length;
  return ERROR_SUCCESS;
}

}  // namespace sim
