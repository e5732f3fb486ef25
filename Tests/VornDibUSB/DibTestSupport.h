// Helpers of the image library's tests: handle ownership, reading pictures
// back as displayed colours, building BMP files byte by byte, and the
// independent decoder (Pillow, run as a host program).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VornDibUSB.h"

#include "TestSupport.h"

namespace dibtest {

// Owns a picture and destroys it.
class Dib {
 public:
  Dib() = default;
  explicit Dib(DibHandle h) : h_(h) {}
  ~Dib() { VornDib_Destroy(h_); }
  Dib(Dib&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Dib& operator=(Dib&& other) noexcept {
    if (this != &other) {
      VornDib_Destroy(h_);
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  DibHandle get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  DibHandle h_ = nullptr;
};

// Sets the vertical-display flag for a scope and puts the old one back.
class VerticalDisp {
 public:
  explicit VerticalDisp(int flag) : old_(VornDib_SetVerticalDisp(flag)) {}
  ~VerticalDisp() { VornDib_SetVerticalDisp(old_); }

 private:
  int old_;
};

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// An image as rows of colours, row 0 first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;
  Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The picture as it is displayed (top row first), colours through the palette
// for 1, 4 and 8 bits; byte 3 of 32-bit pixels as alpha, else 255.
Image Displayed(DibHandle dib);
// The same colours in memory row order (row 0 = first row in memory).
Image MemoryOrder(DibHandle dib);

// Fills every pixel byte of a picture from a formula of (row, byte in row).
void FillPattern(DibHandle dib, int seed = 0);
uint8_t PatternByte(int row, int column, int seed);

// A picture made with VornDib_Create and filled with the pattern.
Dib MakePicture(int width, int height, int bytesPerPixel, int seed = 0);

// Sets an 8-bit picture's palette to colours that are not gray.
void SetColourPalette(DibHandle dib);

// First mismatch between two images, or an empty string; `tolerance` per channel.
std::string Compare(const Image& expected, const Image& actual, int tolerance = 0, bool alpha = false);

// `size` bytes that end where an inaccessible page begins: reading or writing
// behind them faults. The start is 16-byte aligned when size is a multiple of 16.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  BYTE* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  BYTE* base_ = nullptr;
  BYTE* data_ = nullptr;
  size_t size_ = 0;
};

// ---- BMP files built byte by byte -------------------------------------------

struct BmpSpec {
  bool fileHeader = true;
  uint32_t headerSize = 40;  // 12 for a core header
  int32_t width = 4;
  int32_t height = 3;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;  // written as given
  uint32_t clrUsed = 0;
  uint32_t paletteEntries = 0;  // entries written behind the header
  int64_t offBits = -1;         // -1: just behind the palette
  int64_t pixelBytes = -1;      // -1: packed rows x |height|
  int seed = 0;                 // pixel and palette byte pattern
};

std::vector<uint8_t> BuildBmp(const BmpSpec& spec);

// ---- Files and the host's decoder ------------------------------------------------

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

using testsupport::UnixPath;

// Runs the test suite's Pillow script with the given arguments (Windows paths
// are converted by the caller). Returns its exit code.
int RunPillow(const std::vector<std::string>& args);

// Decodes image files with Pillow into RGBA images, top row first. An image
// that Pillow cannot decode comes back empty.
std::vector<Image> PillowDecode(const std::vector<std::string>& windowsPaths);

// Reads a dump written by the Pillow script.
Image ReadDump(const std::string& windowsPath);

}  // namespace dibtest
