// The row kernels of the pixel operations: every level against the plain
// per-pixel transcription, on rows of every length up to a few vector blocks
// that end where an inaccessible page begins (a read or write past the
// pixels faults), and the luminance on every blue, green, red triple. Each
// test runs at one level and checks that its kernels ran at that level.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "PixelKernels.h"
#include "PixelReference.h"

using dibtest::GuardedBuffer;
namespace kernels = vorndib::kernels;

namespace {

const char* LevelName(kernels::Isa isa) { return isa == kernels::Isa::Plain ? "plain" : "avx2"; }

// Runs the body at one kernel level, the parameter: skips where the processor
// lacks it, else caps the level there and puts it back afterwards.
class KernelLevels : public ::testing::TestWithParam<kernels::Isa> {
 protected:
  void SetUp() override {
    if (GetParam() > kernels::DetectedIsa())
      GTEST_SKIP() << "this processor lacks the " << LevelName(GetParam()) << " level";
    kernels::LimitIsa(GetParam());
    kernels::ForgetUsedIsa();
  }
  void TearDown() override { kernels::LimitIsa(kernels::Isa::Avx2); }

  // Whether the kernels run at the test's level: ActiveIsa is that level, and
  // the last kernel call since the previous check chose its code by it.
  // Forgets that call's level, so that the next check sees only what runs
  // after it.
  static ::testing::AssertionResult RanAtLevel() {
    const kernels::Isa isa = GetParam(), active = kernels::ActiveIsa();
    const int used = kernels::UsedIsa();
    kernels::ForgetUsedIsa();
    if (active != isa)
      return ::testing::AssertionFailure()
             << "capped at " << LevelName(isa) << ", the kernels are at " << LevelName(active);
    if (used == -1)
      return ::testing::AssertionFailure() << "capped at " << LevelName(isa) << ", no kernel chose its level";
    if (used != static_cast<int>(isa))
      return ::testing::AssertionFailure()
             << "capped at " << LevelName(isa) << ", the kernel ran at " << LevelName(static_cast<kernels::Isa>(used));
    return ::testing::AssertionSuccess();
  }
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// `bytes` at the end of a guarded buffer.
struct GuardedRow {
  explicit GuardedRow(const std::vector<uint8_t>& bytes) : buffer(bytes.size() + 1) {
    data = buffer.data() + 1;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  }
  GuardedBuffer buffer;
  uint8_t* data;
};

TEST_P(KernelLevels, LuminanceOfEveryTriple) {
  // All 2^24 pixels in one row, blue fastest.
  const size_t n = size_t{1} << 24;
  for (size_t step : {3, 4}) {
    std::vector<uint8_t> row(n * step, 0x5A);
    for (size_t i = 0; i < n; ++i) {
      row[i * step] = static_cast<uint8_t>(i);
      row[i * step + 1] = static_cast<uint8_t>(i >> 8);
      row[i * step + 2] = static_cast<uint8_t>(i >> 16);
    }
    std::vector<uint8_t> gray(n);
    kernels::LuminanceRow(row.data(), step, gray.data(), n);
    ASSERT_TRUE(RanAtLevel()) << "step " << step;
    size_t wrong = 0, first = n;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t expected =
          pixelref::Luminance(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16));
      if (gray[i] != expected && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "step " << step << " first blue, green, red " << (first & 0xFF) << ","
                         << ((first >> 8) & 0xFF) << "," << (first >> 16);
  }
}

TEST_P(KernelLevels, RowsOfEveryLength) {
  for (size_t n = 0; n <= 100; ++n) {
    const std::string where = "n " + std::to_string(n);
    for (size_t step : {3, 4}) {
      const std::vector<uint8_t> pixels = RandomBytes(n * step, static_cast<unsigned>(n + step));
      GuardedRow src(pixels);
      std::vector<uint8_t> expected(n);
      for (size_t x = 0; x < n; ++x)
        expected[x] = pixelref::Luminance(pixels[x * step], pixels[x * step + 1], pixels[x * step + 2]);
      GuardedRow gray(std::vector<uint8_t>(n, 0));
      kernels::LuminanceRow(src.data, step, gray.data, n);
      ASSERT_TRUE(RanAtLevel()) << "luminance " << where;
      EXPECT_EQ(std::vector<uint8_t>(gray.data, gray.data + n), expected) << "luminance " << where;

      const std::vector<uint8_t> grayBytes = RandomBytes(n, static_cast<unsigned>(n * 7));
      std::vector<uint8_t> colour = RandomBytes(n * step, static_cast<unsigned>(n * 11));
      std::vector<uint8_t> want = colour;
      for (size_t x = 0; x < n; ++x) want[x * step] = want[x * step + 1] = want[x * step + 2] = grayBytes[x];
      GuardedRow from(grayBytes), to(colour);
      kernels::GrayToColorRow(from.data, to.data, step, n);
      ASSERT_TRUE(RanAtLevel()) << "gray to colour " << where;
      EXPECT_EQ(std::vector<uint8_t>(to.data, to.data + n * step), want) << "gray to colour " << where;
    }
  }
}

TEST_P(KernelLevels, HalvingRowsOfEveryLength) {
  for (size_t n = 0; n <= 80; ++n) {
    for (size_t step : {1, 2, 3, 4}) {
      for (size_t dstStep : {step, size_t{3}, size_t{4}}) {
        const size_t channels = std::min({step, dstStep, size_t{3}});
        const std::vector<uint8_t> a = RandomBytes(2 * n * step, static_cast<unsigned>(n)),
                                   b = RandomBytes(2 * n * step, static_cast<unsigned>(n + 1000));
        std::vector<uint8_t> before = RandomBytes(n * dstStep, static_cast<unsigned>(n + 2000)), want = before;
        for (size_t x = 0; x < n; ++x)
          for (size_t j = 0; j < channels; ++j)
            want[x * dstStep + j] = static_cast<uint8_t>(
                (a[2 * x * step + j] + a[(2 * x + 1) * step + j] + b[2 * x * step + j] + b[(2 * x + 1) * step + j]) >>
                2);
        GuardedRow ra(a), rb(b), out(before);
        kernels::HalveRow(ra.data, rb.data, step, out.data, dstStep, channels, n);
        ASSERT_TRUE(RanAtLevel()) << "n " << n << " step " << step << " to " << dstStep;
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + n * dstStep), want)
            << "n " << n << " step " << step << " to " << dstStep;
      }
    }
  }
}

// The reduced row may be written over the first source row it is made from,
// as the in-place shrink does.
TEST_P(KernelLevels, HalvingInPlace) {
  for (size_t step : {1, 3, 4}) {
    const size_t n = 333;
    std::vector<uint8_t> a = RandomBytes(2 * n * step, 1), b = RandomBytes(2 * n * step, 2), want(n * step);
    kernels::LimitIsa(kernels::Isa::Plain);
    kernels::HalveRow(a.data(), b.data(), step, want.data(), step, std::min<size_t>(step, 3), n);
    kernels::LimitIsa(GetParam());
    kernels::ForgetUsedIsa();
    kernels::HalveRow(a.data(), b.data(), step, a.data(), step, std::min<size_t>(step, 3), n);
    ASSERT_TRUE(RanAtLevel()) << "step " << step;
    for (size_t x = 0; x < n; ++x)
      for (size_t j = 0; j < std::min<size_t>(step, 3); ++j)
        EXPECT_EQ(a[x * step + j], want[x * step + j]) << "step " << step << " pixel " << x;
  }
}

TEST_P(KernelLevels, RunSearch) {
  std::mt19937 rng(9);
  for (int round = 0; round < 2000; ++round) {
    const size_t n = rng() % 140;
    std::vector<uint8_t> bytes(n);
    // Long runs of one value with a few others.
    for (auto& b : bytes) b = rng() % 23 == 0 ? static_cast<uint8_t>(rng() % 3) : 7;
    GuardedRow row(bytes);
    const size_t from = n == 0 ? 0 : rng() % (n + 1), to = from + (n == from ? 0 : rng() % (n - from + 1));
    const uint8_t v = static_cast<uint8_t>(rng() % 2 == 0 ? 7 : rng() % 3);
    size_t equal = to, other = to;
    for (size_t i = to; i-- > from;) {
      if (bytes[i] == v) equal = i;
      if (bytes[i] != v) other = i;
    }
    EXPECT_EQ(kernels::FindByte(row.data, from, to, v), equal) << n << " " << from << " " << to;
    ASSERT_TRUE(RanAtLevel()) << "find byte";
    EXPECT_EQ(kernels::FindOtherByte(row.data, from, to, v), other) << n << " " << from << " " << to;
    ASSERT_TRUE(RanAtLevel()) << "find other byte";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevels, ::testing::Values(kernels::Isa::Plain, kernels::Isa::Avx2),
                         [](const ::testing::TestParamInfo<kernels::Isa>& info) {
                           return std::string(LevelName(info.param));
                         });

}  // namespace
