/*
 * Test helpers built on Win32 calls: buffers that end flush against a no-access page, seeded
 * random bytes, a current-directory switch that its destructor undoes, and checks on which kernel
 * level a conversion ran at. RanAt reads ActiveIsa and UsedIsa and then resets the used level. Two
 * checks in a row therefore see only the conversions made between them, and ScopedIsa in the
 * header does the same reset when it sets a cap.
 */
#include "ConvTestSupport.h"

#include <cstring>

namespace convtest {

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size) {
  // One page more than the size needs: for size 5000, pages = 2 + 1 = 3, so 12288 bytes are
  // committed and the third page becomes the guard.
  const size_t page = 4096, pages = (size + page - 1) / page + 1;
  base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD old;
  VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
  // data_ starts size bytes before the guard page, so data_[size] is its first byte. With size
  // 5000 and 3 pages, data_ = base_ + 8192 - 5000 = base_ + 3192.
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

std::vector<conv::Isa> AllLevels() { return {conv::Isa::Scalar, conv::Isa::Sse2, conv::Isa::Avx2, conv::Isa::Avx512}; }

void SkipWhereMissing(conv::Isa isa) {
  // Levels compare in enum order, so any level above the detected one counts as missing.
  if (isa > conv::DetectedIsa())
    GTEST_SKIP() << "this processor lacks the " << conv::IsaName(isa) << " level (it offers "
                 << conv::IsaName(conv::DetectedIsa()) << ")";
}

::testing::AssertionResult RanAt(conv::Isa isa) {
  const conv::Isa active = conv::ActiveIsa();
  const int used = conv::UsedIsa();
  // The reset comes before the checks, so a failed check also leaves the next RanAt a clean slate.
  conv::ForgetUsedIsa();
  if (active != isa)
    return ::testing::AssertionFailure() << "capped at " << conv::IsaName(isa) << ", the kernels are at "
                                         << conv::IsaName(active);
  // -1 means no conversion has recorded a level since the last reset.
  if (used == -1)
    return ::testing::AssertionFailure() << "capped at " << conv::IsaName(isa)
                                         << ", no conversion took its level from DispatchIsa";
  if (used != static_cast<int>(isa))
    return ::testing::AssertionFailure() << "capped at " << conv::IsaName(isa) << ", the conversion ran at "
                                         << conv::IsaName(static_cast<conv::Isa>(used));
  return ::testing::AssertionSuccess();
}

}  // namespace convtest
