/*
 * Test helpers for pictures. They read a picture's pixels into RGBA images in displayed or memory
 * order, fill pictures with a repeatable byte pattern, build BMP file bytes, compare images within
 * a tolerance, provide a buffer that ends at an inaccessible page, and decode files through a host
 * Python script. Rows walks each row at RowDistance and converts each pixel through PixelAt, using
 * the palette for indexed depths. PatternByte feeds both FillPattern and BuildBmp, so expected
 * bytes can be recomputed anywhere. PillowDecode passes each path with a companion .rgba path,
 * then parses those companions with ReadDump.
 */
#include "DibTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TestSupport.h"

namespace dibtest {

namespace {

// Rows below 8 bits are packed and padded to 32 bits from the bit count; for example, 1 bit x 9
// pixels gives (9 + 31) / 32 x 4 = 4 bytes. Deeper rows use the library's stride.
int RowDistance(DibHandle dib) {
  int bits = VornDib_BitCount(dib);
  if (bits < 8) return (bits * VornDib_GetXsize(dib) + 31) / 32 * 4;  // packed rows
  return VornDib_GetXsizeAlign(dib);
}

// Palette entries are stored blue, green, red, reserved, so red is byte 2, and indexed pixels get
// alpha 255. Depths not listed give an all-zero pixel.
Rgba PixelAt(DibHandle dib, const uint8_t* row, int x) {
  const uint8_t* palette = VornDib_GetLutAddress(dib);
  int bits = VornDib_BitCount(dib);
  auto fromPalette = [&](int index) {
    return Rgba{palette[4 * index + 2], palette[4 * index + 1], palette[4 * index], 255};
  };
  switch (bits) {
    case 1:
      // Most significant bit first: x = 9 reads byte 1, bit 6.
      return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      // Even x takes the high nibble, odd x the low one.
      return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8:
      return fromPalette(row[x]);
    case 24:
      return Rgba{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case 32:
      // 32-bit pixels take alpha from their fourth byte.
      return Rgba{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    default:
      return Rgba{0, 0, 0, 0};
  }
}

Image Rows(DibHandle dib, bool displayed) {
  Image image;
  image.width = VornDib_GetXsize(dib);
  image.height = VornDib_GetYsize(dib);
  const uint8_t* pixels = VornDib_SeekBmpAddress(dib);
  // Without pixels the sizes are dropped too, giving an empty image.
  if (pixels == nullptr) return Image{};
  const int distance = RowDistance(dib);
  // Displayed order flips only bottom-up pictures, so image row 0 is memory row height - 1.
  const bool reverse = displayed && !VornDib_IsTopDown(dib);
  image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    int memoryRow = reverse ? image.height - 1 - y : y;
    const uint8_t* row = pixels + static_cast<size_t>(memoryRow) * distance;
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(PixelAt(dib, row, x));
  }
  return image;
}

}  // namespace

Image Displayed(DibHandle dib) { return Rows(dib, true); }
Image MemoryOrder(DibHandle dib) { return Rows(dib, false); }

uint8_t PatternByte(int row, int column, int seed) {
  // For example, row 1, column 2, seed 0 gives 31 + 14 + 0 + 2 = 47; the sum is cut to its low
  // byte.
  return static_cast<uint8_t>(row * 31 + column * 7 + seed * 13 + (row * column) % 5);
}

void FillPattern(DibHandle dib, int seed) {
  uint8_t* pixels = VornDib_SeekBmpAddress(dib);
  int stride = VornDib_GetXsizeAlign(dib);
  // Only pixel bytes are written, leaving row padding untouched: a 24-bit row of 5 pixels fills 15
  // of its 16 bytes.
  int rowBytes = VornDib_GetXsize(dib) * ((VornDib_BitCount(dib) + 7) / 8);
  for (int y = 0; y < VornDib_GetYsize(dib); ++y) {
    for (int i = 0; i < rowBytes; ++i) pixels[static_cast<size_t>(y) * stride + i] = PatternByte(y, i, seed);
  }
}

Dib MakePicture(int width, int height, int bytesPerPixel, int seed) {
  // Alignment is 4; a refused picture comes back empty and unfilled.
  Dib dib(VornDib_Create(width, height, bytesPerPixel, 4));
  if (dib) FillPattern(dib.get(), seed);
  return dib;
}

void SetColourPalette(DibHandle dib) {
  uint8_t* palette = VornDib_GetLutAddress(dib);
  for (int i = 0; i < 256; ++i) {
    // Blue, green and red differ within each entry, for example entry 1 is 3, 254, 8, so the
    // palette is not gray.
    palette[4 * i] = static_cast<uint8_t>(i * 3);
    palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[4 * i + 2] = static_cast<uint8_t>(i * 7 + 1);
    palette[4 * i + 3] = 0;
  }
}

// Returns an empty string on a match; otherwise it describes the size mismatch or the first
// differing pixel in row order. Alpha counts only when asked for.
std::string Compare(const Image& expected, const Image& actual, int tolerance, bool alpha) {
  char text[200];
  if (expected.width != actual.width || expected.height != actual.height) {
    std::snprintf(text, sizeof text, "size %dx%d expected, got %dx%d", expected.width, expected.height, actual.width,
                  actual.height);
    return text;
  }
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      Rgba e = expected.at(x, y), a = actual.at(x, y);
      bool same = std::abs(e.r - a.r) <= tolerance && std::abs(e.g - a.g) <= tolerance &&
                  std::abs(e.b - a.b) <= tolerance && (!alpha || std::abs(e.a - a.a) <= tolerance);
      if (!same) {
        std::snprintf(text, sizeof text, "pixel (%d,%d): expected %d,%d,%d,%d got %d,%d,%d,%d", x, y, e.r, e.g, e.b,
                      e.a, a.r, a.g, a.b, a.a);
        return text;
      }
    }
  }
  return {};
}

GuardedBuffer::GuardedBuffer(size_t size) : size_(size) {
  const size_t page = 4096;
  // Reserves one page more than the size needs. The last page is made inaccessible and data_ ends
  // right at it, so reading data_[size] faults. For 5000 bytes: 3 pages, guard at 8192, data_ at
  // 3192.
  const size_t pages = (size + page - 1) / page + 1;
  base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (base_ == nullptr) return;
  DWORD old = 0;
  BYTE* guard = base_ + (pages - 1) * page;
  VirtualProtect(guard, page, PAGE_NOACCESS, &old);
  data_ = guard - size;
}

GuardedBuffer::~GuardedBuffer() {
  if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
}

// ---- BMP files -------------------------------------------------------------------

namespace {

// Little-endian, low byte first.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpSpec& spec) {
  std::vector<uint8_t> info;
  // A 12-byte core header stores sizes in 16 bits and uses 3-byte palette entries.
  if (spec.headerSize == 12) {
    Put32(info, 12);
    Put16(info, static_cast<uint32_t>(spec.width));
    Put16(info, static_cast<uint32_t>(spec.height));
    Put16(info, spec.planes);
    Put16(info, spec.bitCount);
  } else {
    Put32(info, spec.headerSize);
    Put32(info, static_cast<uint32_t>(spec.width));
    Put32(info, static_cast<uint32_t>(spec.height));
    Put16(info, spec.planes);
    Put16(info, spec.bitCount);
    Put32(info, spec.compression);
    Put32(info, spec.sizeImage);
    // Horizontal and vertical resolution fields.
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, spec.clrUsed);
    Put32(info, 0);
    while (info.size() < spec.headerSize) info.push_back(0);
  }
  const size_t perEntry = spec.headerSize == 12 ? 3 : 4;
  for (uint32_t i = 0; i < spec.paletteEntries; ++i) {
    for (size_t k = 0; k < perEntry; ++k)
      info.push_back(k == 3 ? 0 : PatternByte(static_cast<int>(i), static_cast<int>(k) + 100, spec.seed));
  }
  int64_t rows = spec.height < 0 ? -static_cast<int64_t>(spec.height) : spec.height;
  // Rows pad to 32 bits: 8 bits x width 1 gives 4 bytes.
  int64_t rowBytes = (static_cast<int64_t>(spec.bitCount) * spec.width + 31) / 32 * 4;
  // A non-negative pixelBytes overrides the computed size.
  int64_t pixelBytes = spec.pixelBytes >= 0 ? spec.pixelBytes : rowBytes * rows;
  std::vector<uint8_t> out;
  if (spec.fileHeader) {
    uint32_t offBits =
        spec.offBits >= 0 ? static_cast<uint32_t>(spec.offBits) : static_cast<uint32_t>(14 + info.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(14 + info.size() + pixelBytes));
    Put32(out, 0);
    Put32(out, offBits);
  }
  out.insert(out.end(), info.begin(), info.end());
  for (int64_t i = 0; i < pixelBytes; ++i) {
    // A zero row size puts every byte in row 0, at column i.
    int64_t row = rowBytes > 0 ? i / rowBytes : 0;
    int64_t column = rowBytes > 0 ? i % rowBytes : i;
    out.push_back(PatternByte(static_cast<int>(row), static_cast<int>(column), spec.seed));
  }
  return out;
}

// ---- Files and the host's decoder ------------------------------------------------

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return testsupport::WriteBytes(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) { return testsupport::ReadBytes(path); }

int RunPillow(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", PILLOW_SCRIPT};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunHostProgram(argv);
}

Image ReadDump(const std::string& windowsPath) {
  std::vector<uint8_t> bytes = ReadFileBytes(windowsPath);
  Image image;
  size_t newline = 0;
  while (newline < bytes.size() && bytes[newline] != '\n') ++newline;
  if (newline >= bytes.size()) return image;
  std::string first(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(newline));
  int w = 0, h = 0;
  // The first line must hold a positive width and height.
  if (std::sscanf(first.c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0) return image;
  size_t need = static_cast<size_t>(w) * h * 4;
  // The rest must be exactly w x h x 4 RGBA bytes, or the image stays empty.
  if (bytes.size() - newline - 1 != need) return image;
  image.width = w;
  image.height = h;
  const uint8_t* p = bytes.data() + newline + 1;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
    image.pixels.push_back(Rgba{p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]});
  return image;
}

std::vector<Image> PillowDecode(const std::vector<std::string>& windowsPaths) {
  std::vector<std::string> args = {"decode"};
  for (const std::string& path : windowsPaths) {
    args.push_back(UnixPath(path));
    args.push_back(UnixPath(path + ".rgba"));
  }
  std::vector<Image> images;
  // If the script fails, each path still gets an empty image, keeping the results aligned with the
  // paths.
  if (RunPillow(args) != 0) return std::vector<Image>(windowsPaths.size());
  for (const std::string& path : windowsPaths) images.push_back(ReadDump(path + ".rgba"));
  return images;
}

}  // namespace dibtest
