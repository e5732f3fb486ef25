// Helpers of the conversion tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Conversions/Kernels/ConvKernels.h"

namespace convtest {

// size bytes that end right before an inaccessible page, so a kernel that
// reads or writes past the end faults instead of passing unnoticed.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size, uint8_t fill = 0);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

// Runs the block with the current directory set to `dir`.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  char saved_[MAX_PATH * 2] = {};
};

// Every kernel level, for parameterised tests; a test at a level that the
// processor lacks skips (SkipWhereMissing).
std::vector<conv::Isa> AllLevels();

// For the SetUp of a test at one level: skips the test, naming the level, where
// the processor lacks it.
void SkipWhereMissing(conv::Isa isa);

// Caps the kernel level for one test and lifts the cap again. Forgets the
// level of the conversions before it (RanAt).
class ScopedIsa {
 public:
  explicit ScopedIsa(conv::Isa isa) {
    conv::LimitIsa(isa);
    conv::ForgetUsedIsa();
  }
  ~ScopedIsa() { conv::LimitIsa(conv::kTopIsa); }
};

// Whether the kernels run at `isa` now that the level is capped there:
// ActiveIsa is `isa`, and the last conversion since the previous check chose
// its code at `isa`. Forgets that conversion's level, so that the next check
// sees only what runs after it.
::testing::AssertionResult RanAt(conv::Isa isa);

}  // namespace convtest
