#include "ConvTestSupport.h"

#include <cstring>

namespace convtest {

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size) {
  const size_t page = 4096, pages = (size + page - 1) / page + 1;
  base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD old;
  VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
  data_ = base_ + (pages - 1) * page - size;
  std::memset(data_, fill, size);
}

GuardedBuffer::~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir) {
  GetCurrentDirectoryA(sizeof saved_, saved_);
  SetCurrentDirectoryA(dir.c_str());
}

ScopedCurrentDir::~ScopedCurrentDir() { SetCurrentDirectoryA(saved_); }

std::vector<conv::Isa> AvailableLevels() {
  std::vector<conv::Isa> levels;
  for (conv::Isa isa : {conv::Isa::Scalar, conv::Isa::Sse2, conv::Isa::Avx2, conv::Isa::Avx512})
    if (isa <= conv::DetectedIsa()) levels.push_back(isa);
  return levels;
}

}  // namespace convtest
