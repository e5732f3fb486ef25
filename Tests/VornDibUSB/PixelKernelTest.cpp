// The row kernels of the pixel operations: every level against the plain
// per-pixel transcription, on rows of every length up to a few vector blocks
// that end where an inaccessible page begins (a read or write past the
// pixels faults), and the luminance on every blue, green, red triple.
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

// Runs the body at each kernel level the processor offers, and puts the
// level back afterwards.
class KernelLevels : public ::testing::Test {
 protected:
  void TearDown() override { kernels::LimitIsa(kernels::Isa::Avx2); }
  std::vector<kernels::Isa> Levels() const {
    std::vector<kernels::Isa> out{kernels::Isa::Plain};
    if (kernels::DetectedIsa() == kernels::Isa::Avx2) out.push_back(kernels::Isa::Avx2);
    return out;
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

TEST_F(KernelLevels, LuminanceOfEveryTriple) {
  // All 2^24 pixels in one row, blue fastest.
  const size_t n = size_t{1} << 24;
  for (size_t step : {3, 4}) {
    std::vector<uint8_t> row(n * step, 0x5A);
    for (size_t i = 0; i < n; ++i) {
      row[i * step] = static_cast<uint8_t>(i);
      row[i * step + 1] = static_cast<uint8_t>(i >> 8);
      row[i * step + 2] = static_cast<uint8_t>(i >> 16);
    }
    for (kernels::Isa isa : Levels()) {
      kernels::LimitIsa(isa);
      std::vector<uint8_t> gray(n);
      kernels::LuminanceRow(row.data(), step, gray.data(), n);
      size_t wrong = 0, first = n;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t expected =
            pixelref::Luminance(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16));
        if (gray[i] != expected && wrong++ == 0) first = i;
      }
      EXPECT_EQ(wrong, 0u) << "step " << step << " level " << static_cast<int>(isa) << " first blue, green, red "
                           << (first & 0xFF) << "," << ((first >> 8) & 0xFF) << "," << (first >> 16);
    }
  }
}

TEST_F(KernelLevels, RowsOfEveryLength) {
  for (kernels::Isa isa : Levels()) {
    kernels::LimitIsa(isa);
    for (size_t n = 0; n <= 100; ++n) {
      const std::string where = "level " + std::to_string(static_cast<int>(isa)) + " n " + std::to_string(n);
      for (size_t step : {3, 4}) {
        const std::vector<uint8_t> pixels = RandomBytes(n * step, static_cast<unsigned>(n + step));
        GuardedRow src(pixels);
        std::vector<uint8_t> expected(n);
        for (size_t x = 0; x < n; ++x)
          expected[x] = pixelref::Luminance(pixels[x * step], pixels[x * step + 1], pixels[x * step + 2]);
        GuardedRow gray(std::vector<uint8_t>(n, 0));
        kernels::LuminanceRow(src.data, step, gray.data, n);
        EXPECT_EQ(std::vector<uint8_t>(gray.data, gray.data + n), expected) << "luminance " << where;

        const std::vector<uint8_t> grayBytes = RandomBytes(n, static_cast<unsigned>(n * 7));
        std::vector<uint8_t> colour = RandomBytes(n * step, static_cast<unsigned>(n * 11));
        std::vector<uint8_t> want = colour;
        for (size_t x = 0; x < n; ++x) want[x * step] = want[x * step + 1] = want[x * step + 2] = grayBytes[x];
        GuardedRow from(grayBytes), to(colour);
        kernels::GrayToColorRow(from.data, to.data, step, n);
        EXPECT_EQ(std::vector<uint8_t>(to.data, to.data + n * step), want) << "gray to colour " << where;
      }
    }
  }
}

TEST_F(KernelLevels, HalvingRowsOfEveryLength) {
  for (kernels::Isa isa : Levels()) {
    kernels::LimitIsa(isa);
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
          EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + n * dstStep), want)
              << "level " << static_cast<int>(isa) << " n " << n << " step " << step << " to " << dstStep;
        }
      }
    }
  }
}

// The reduced row may be written over the first source row it is made from,
// as the in-place shrink does.
TEST_F(KernelLevels, HalvingInPlace) {
  for (kernels::Isa isa : Levels()) {
    kernels::LimitIsa(isa);
    for (size_t step : {1, 3, 4}) {
      const size_t n = 333;
      std::vector<uint8_t> a = RandomBytes(2 * n * step, 1), b = RandomBytes(2 * n * step, 2), want(n * step);
      std::vector<uint8_t> apart(n * step);
      kernels::LimitIsa(kernels::Isa::Plain);
      kernels::HalveRow(a.data(), b.data(), step, want.data(), step, std::min<size_t>(step, 3), n);
      kernels::LimitIsa(isa);
      kernels::HalveRow(a.data(), b.data(), step, a.data(), step, std::min<size_t>(step, 3), n);
      for (size_t x = 0; x < n; ++x)
        for (size_t j = 0; j < std::min<size_t>(step, 3); ++j)
          EXPECT_EQ(a[x * step + j], want[x * step + j]) << "step " << step << " pixel " << x;
    }
  }
}

TEST_F(KernelLevels, RunSearch) {
  std::mt19937 rng(9);
  for (kernels::Isa isa : Levels()) {
    kernels::LimitIsa(isa);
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
      EXPECT_EQ(kernels::FindOtherByte(row.data, from, to, v), other) << n << " " << from << " " << to;
    }
  }
}

}  // namespace
