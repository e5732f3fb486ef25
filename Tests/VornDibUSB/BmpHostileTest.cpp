// BMP files from anywhere: crafted headers that lie, and a few thousand
// corrupted variants of valid files. The reader must refuse or read each one
// without touching memory outside its allocations, and every picture it
// returns must have consistent geometry.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

unsigned EntriesForBits(unsigned bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// The most pixel bytes the reader allocates for one file: 256 MiB.
constexpr uint64_t kReaderPixelLimit = 256ull << 20;

// Empty when the picture's header, palette, pixels and allocation agree;
// otherwise what is wrong.
std::string GeometryProblem(DibHandle dib) {
  if ((GlobalFlags(dib) & GMEM_LOCKCOUNT) != 1) return "standing lock count is not 1";
  const SIZE_T size = GlobalSize(dib);
  const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
  if (block == nullptr) return "cannot be locked";
  GlobalUnlock(dib);
  if (size < 40) return "block smaller than a header";
  BITMAPINFOHEADER h;
  std::memcpy(&h, block, sizeof h);
  if (h.biSize != 40) return "header size " + std::to_string(h.biSize);
  if (h.biWidth <= 0 || h.biHeight == 0) return "empty size";
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
    case 64:
      break;
    default:
      return "bit count " + std::to_string(h.biBitCount);
  }
  const uint64_t width = static_cast<uint64_t>(h.biWidth);
  const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  const uint64_t entries = (h.biClrUsed & 0xFFFF) != 0 ? (h.biClrUsed & 0xFFFF) : EntriesForBits(h.biBitCount);
  const uint64_t palette = 4 * entries;
  const uint64_t stride = (width * ((h.biBitCount + 7u) / 8u) + 3) / 4 * 4;
  const uint64_t packed = (width * h.biBitCount + 31) / 32 * 4;
  const BYTE* pixels = VornDib_SeekBmpAddress(dib);
  const uint64_t offset = static_cast<uint64_t>(pixels - block);
  if (reinterpret_cast<uintptr_t>(pixels) % 16 != 0) return "pixels not 16-byte aligned";
  if (offset < 40 + palette || offset > 40 + palette + 15) return "pixels not behind the palette";
  uint64_t need = std::max({stride * rows, packed * rows, static_cast<uint64_t>(h.biSizeImage)});
  if (offset + need > size) return "pixel rows reach beyond the allocation";
  if (size > 40 + 0xFFFF + kReaderPixelLimit + 48) return "allocation beyond the reader's limit";
  if (VornDib_GetXsize(dib) != h.biWidth || static_cast<uint64_t>(VornDib_GetYsize(dib)) != rows ||
      static_cast<uint64_t>(VornDib_GetXsizeAlign(dib)) != stride || VornDib_BitCount(dib) != h.biBitCount) {
    return "accessors disagree with the header";
  }
  return {};
}

// Targets of VornDib_OpenToDib over caller buffers that end at an
// inaccessible page, with a marked zone in front: a write outside faults or
// changes the zone.
class GuardedTarget {
 public:
  GuardedTarget(int width, int height, int bytesPerPixel, int verticalDisp)
      : stride_((width * bytesPerPixel + 3) / 4 * 4),
        bytes_(static_cast<size_t>(stride_) * height),
        buffer_((kZone + bytes_ + 15) / 16 * 16) {
    std::memset(buffer_.data(), kMark, buffer_.size());
    pixels_ = buffer_.data() + buffer_.size() - bytes_;
    VerticalDisp flag(verticalDisp);
    dib_ = Dib(VornDib_CreateEx(pixels_, width, height, bytesPerPixel, 4));
  }
  DibHandle get() const { return dib_.get(); }
  bool ZoneIntact() const {
    for (const BYTE* p = buffer_.data(); p < pixels_; ++p) {
      if (*p != kMark) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kZone = 64;
  static constexpr BYTE kMark = 0xA5;
  int stride_;
  size_t bytes_;
  GuardedBuffer buffer_;
  BYTE* pixels_ = nullptr;
  Dib dib_;
};

// ---- Crafted files --------------------------------------------------------------------

struct CraftedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  bool opens;  // VornDib_Open gives a picture, VornDib_OpenToDib 0; else null and 1
};

std::vector<uint8_t> Spec(const std::function<void(BmpSpec&)>& change) {
  BmpSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.bitCount = 8;
  spec.paletteEntries = 256;
  change(spec);
  return BuildBmp(spec);
}

// A header of many pixels in a small file: 64 bytes of them.
std::vector<uint8_t> LargeHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t paletteEntries) {
  return Spec([&](BmpSpec& s) {
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.paletteEntries = paletteEntries;
    s.pixelBytes = 64;
  });
}

std::vector<uint8_t> Truncated(size_t size) {
  std::vector<uint8_t> bytes = Spec([](BmpSpec&) {});
  bytes.resize(size);
  return bytes;
}

const CraftedCase kCrafted[] = {
    {"EmptyFile", [] { return std::vector<uint8_t>(); }, false},
    {"FileHeaderOnly", [] { return Truncated(14); }, false},
    {"InfoHeaderCut", [] { return Truncated(14 + 20); }, false},
    {"PaletteCut", [] { return Truncated(14 + 40 + 100); }, true},
    {"PixelsCut", [] { return Truncated(14 + 40 + 1024 + 9); }, true},
    {"HeaderSize108", [] { return Spec([](BmpSpec& s) { s.headerSize = 108; }); }, false},
    {"HeaderSize124", [] { return Spec([](BmpSpec& s) { s.headerSize = 124; }); }, false},
    {"HeaderSize0", [] { return Spec([](BmpSpec& s) { s.headerSize = 0; }); }, false},
    {"CoreHeaderShorterThan40",
     [] {
       return Spec([](BmpSpec& s) {
         s.headerSize = 12;
         s.paletteEntries = 0;
         s.width = 1;
         s.height = 1;
       });
     },
     false},
    {"WidthZero", [] { return Spec([](BmpSpec& s) { s.width = 0; }); }, false},
    {"WidthNegative", [] { return Spec([](BmpSpec& s) { s.width = -5; }); }, false},
    {"HeightZero", [] { return Spec([](BmpSpec& s) { s.height = 0; }); }, false},
    {"HeightMinimumInt",
     [] {
       return Spec([](BmpSpec& s) {
         s.height = INT_MIN;
         s.pixelBytes = 16;
       });
     },
     false},
    {"HeightNegativeIsTopDown", [] { return Spec([](BmpSpec& s) { s.height = -3; }); }, true},
    {"BitCountZero",
     [] {
       return Spec([](BmpSpec& s) {
         s.bitCount = 0;
         s.pixelBytes = 16;
       });
     },
     false},
    {"BitCountTwo", [] { return Spec([](BmpSpec& s) { s.bitCount = 2; }); }, false},
    {"BitCountSeven", [] { return Spec([](BmpSpec& s) { s.bitCount = 7; }); }, false},
    {"BitCount33", [] { return Spec([](BmpSpec& s) { s.bitCount = 33; }); }, false},
    {"PaletteCount65535", [] { return Spec([](BmpSpec& s) { s.clrUsed = 0xFFFF; }); }, false},
    {"PaletteCountBeyond16BitBytes",
     [] {
       return Spec([](BmpSpec& s) {
         s.clrUsed = 16384;
         s.bitCount = 24;
         s.paletteEntries = 0;
       });
     },
     false},
    {"PaletteCountLargestAccepted",
     [] {
       return Spec([](BmpSpec& s) {
         s.clrUsed = 16383;
         s.bitCount = 24;
         s.paletteEntries = 0;
       });
     },
     true},
    {"PaletteCountHighBitsOnly", [] { return Spec([](BmpSpec& s) { s.clrUsed = 0xFFFF0000; }); }, true},
    {"SizeImageHuge", [] { return Spec([](BmpSpec& s) { s.sizeImage = 0xFFFFFFFF; }); }, false},
    {"SizeImageBeyondLimit", [] { return Spec([](BmpSpec& s) { s.sizeImage = 0x10000001; }); }, false},
    {"SizeImageLargerThanFile", [] { return Spec([](BmpSpec& s) { s.sizeImage = 100000; }); }, true},
    // The rows' byte count wraps to a small number in 32-bit arithmetic:
    // 8 bits x 0x40000001 pixels.
    {"RowBytesWrapIn32Bits",
     [] {
       return Spec([](BmpSpec& s) {
         s.width = 0x40000001;
         s.height = 4;
         s.pixelBytes = 64;
       });
     },
     false},
    // 65536 x 65536 pixels of 32 bits: 16 GiB.
    {"PixelBytesOverflow",
     [] {
       return Spec([](BmpSpec& s) {
         s.width = 65536;
         s.height = 65536;
         s.bitCount = 32;
         s.paletteEntries = 0;
         s.pixelBytes = 64;
       });
     },
     false},
    {"WidthTimesBitsOverflow",
     [] {
       return Spec([](BmpSpec& s) {
         s.width = INT_MAX;
         s.height = 1;
         s.bitCount = 64;
         s.paletteEntries = 0;
         s.pixelBytes = 64;
       });
     },
     false},
    // Packed rows within the limit (64 MiB, 156 MiB), but the rows of one
    // byte per pixel that the other operations address would take 512 MiB
    // and 312 MiB.
    {"OneBitRowsBeyondLimitOnceOneBytePerPixel", [] { return LargeHeader(65536, 8192, 1, 2); }, false},
    {"FourBitRowsBeyondLimitOnceOneBytePerPixel", [] { return LargeHeader(40000, 8192, 4, 16); }, false},
    {"CoreHeaderLargest",
     [] {
       return Spec([](BmpSpec& s) {
         s.headerSize = 12;
         s.width = 65535;
         s.height = 65535;
         s.bitCount = 24;
         s.paletteEntries = 0;
         s.pixelBytes = 64;
       });
     },
     false},
    {"PixelOffsetBeyondEnd", [] { return Spec([](BmpSpec& s) { s.offBits = 1 << 30; }); }, true},
    {"PixelOffsetInsideHeader", [] { return Spec([](BmpSpec& s) { s.offBits = 3; }); }, true},
    {"PlanesZero", [] { return Spec([](BmpSpec& s) { s.planes = 0; }); }, true},
    {"RunLengthGarbage",
     [] {
       return Spec([](BmpSpec& s) {
         s.compression = BI_RLE8;
         s.sizeImage = 40;
       });
     },
     true},
    {"BitfieldsWithoutMasks",
     [] {
       return Spec([](BmpSpec& s) {
         s.compression = BI_BITFIELDS;
         s.bitCount = 16;
         s.paletteEntries = 0;
       });
     },
     true},
    {"NotABitmapAtAll", [] { return std::vector<uint8_t>(300, 0x41); }, false},
};

class CraftedBmp : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedBmp, RefusedOrReadConsistently) {
  const CraftedCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.File("crafted.bmp");
  ASSERT_TRUE(WriteFileBytes(path, c.build()));
  for (int flag : {1, 0}) {
    VerticalDisp scope(flag);
    Dib dib(VornDib_Open(path.c_str()));
    EXPECT_EQ(static_cast<bool>(dib), c.opens) << "vertical display " << flag;
    if (dib) {
      EXPECT_EQ(GeometryProblem(dib.get()), "");
    }
  }
  for (int bpp : {1, 3}) {
    GuardedTarget target(13, 7, bpp, bpp == 1 ? 0 : 1);
    EXPECT_EQ(VornDib_OpenToDib(path.c_str(), target.get()), c.opens ? 0 : 1) << bpp;
    EXPECT_TRUE(target.ZoneIntact()) << bpp;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedBmp, ::testing::ValuesIn(kCrafted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CraftedBmpPixels, MissingBytesAreZero) {
  testsupport::TempDir dir;
  std::vector<uint8_t> bytes = Spec([](BmpSpec& s) {
    s.width = 4;
    s.height = 4;
  });
  bytes.resize(bytes.size() - 16 + 6);  // first row and two bytes of the second
  ASSERT_TRUE(WriteFileBytes(dir.File("short.bmp"), bytes));
  VerticalDisp flag(0);
  Dib dib(VornDib_Open(dir.File("short.bmp").c_str()));
  ASSERT_TRUE(dib);
  const BYTE* p = VornDib_SeekBmpAddress(dib.get());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i < 6 ? PatternByte(i / 4, i % 4, 0) : 0) << i;
}

TEST(CraftedBmpPixels, HugePaletteIsReadWhereTheFileHasIt) {
  testsupport::TempDir dir;
  std::vector<uint8_t> bytes = Spec([](BmpSpec& s) {
    s.clrUsed = 300;
    s.paletteEntries = 300;
    s.width = 4;
    s.height = 1;
  });
  ASSERT_TRUE(WriteFileBytes(dir.File("pal.bmp"), bytes));
  Dib dib(VornDib_Open(dir.File("pal.bmp").c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(GeometryProblem(dib.get()), "");
  EXPECT_EQ(VornDib_GetLutAddress(dib.get())[4 * 299 + 1], PatternByte(299, 101, 0));
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[3], PatternByte(0, 3, 0));
}

// ---- Mutation ---------------------------------------------------------------------------

// splitmix64: the same variants on every run.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

std::vector<std::vector<uint8_t>> ValidFiles() {
  std::vector<std::vector<uint8_t>> files;
  auto add = [&](const std::function<void(BmpSpec&)>& change) {
    BmpSpec spec;
    change(spec);
    files.push_back(BuildBmp(spec));
  };
  add([](BmpSpec& s) {
    s.width = 7;
    s.height = 5;
    s.bitCount = 8;
    s.paletteEntries = 256;
  });
  add([](BmpSpec& s) {
    s.width = 5;
    s.height = 4;
    s.bitCount = 24;
  });
  add([](BmpSpec& s) {
    s.width = 3;
    s.height = -3;
    s.bitCount = 32;
  });
  add([](BmpSpec& s) {
    s.width = 17;
    s.height = 3;
    s.bitCount = 1;
    s.paletteEntries = 2;
  });
  add([](BmpSpec& s) {
    s.width = 9;
    s.height = 4;
    s.bitCount = 4;
    s.paletteEntries = 16;
  });
  add([](BmpSpec& s) {
    s.headerSize = 12;
    s.width = 6;
    s.height = 3;
    s.bitCount = 8;
    s.paletteEntries = 256;
  });
  add([](BmpSpec& s) {
    s.headerSize = 12;
    s.width = 6;
    s.height = 5;
    s.bitCount = 24;
  });
  add([](BmpSpec& s) {
    s.fileHeader = false;
    s.width = 4;
    s.height = 4;
    s.bitCount = 24;
  });
  add([](BmpSpec& s) {
    s.width = 6;
    s.height = 2;
    s.bitCount = 16;
    s.compression = BI_BITFIELDS;
    s.paletteEntries = 3;
    s.clrUsed = 0;
  });
  add([](BmpSpec& s) {
    s.width = 8;
    s.height = 4;
    s.bitCount = 8;
    s.compression = BI_RLE8;
    s.paletteEntries = 256;
    s.pixelBytes = 40;
  });
  return files;
}

void Mutate(std::vector<uint8_t>& file, Random& random) {
  static const uint32_t kExtremes[] = {0,      1,       2,          0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                                       0xFFFF, 0x10000, 0x8000,     0x40000000, 0x3FFFFFFF, 12,
                                       40,     108,     0xFFFFFF00, 0x01000000, 65535 * 4,  1000000};
  static const size_t kFields[] = {2, 6, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50, 0, 4, 8, 16, 20, 32};
  const size_t headerEnd = std::min<size_t>(file.size(), 14 + 40 + 16);
  const int kind = static_cast<int>(random.Below(5));
  if (kind == 0 || kind == 4) {  // a few bits of the headers
    for (size_t n = 1 + random.Below(4); n > 0; --n) {
      if (headerEnd > 0) file[random.Below(headerEnd)] ^= static_cast<uint8_t>(1u << random.Below(8));
    }
  }
  if (kind == 1 || kind == 4) {  // a header field set to an extreme value
    size_t at = kFields[random.Below(std::size(kFields))];
    uint32_t v =
        random.Below(4) == 0 ? static_cast<uint32_t>(random.Next()) : kExtremes[random.Below(std::size(kExtremes))];
    size_t width = random.Below(3) == 0 ? 2 : 4;
    for (size_t k = 0; k < width && at + k < file.size(); ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  if (kind == 2 || kind == 4) {  // cut short
    file.resize(random.Below(file.size() + 1));
  }
  if (kind == 3) {  // a few bytes anywhere
    for (size_t n = 1 + random.Below(8); n > 0 && !file.empty(); --n)
      file[random.Below(file.size())] = static_cast<uint8_t>(random.Next());
  }
}

TEST(MutatedBmp, ThousandsOfVariantsAreRefusedOrReadConsistently) {
  testsupport::TempDir dir;
  const std::string path = dir.File("variant.bmp");
  const std::string again = dir.File("again.bmp");
  const std::vector<std::vector<uint8_t>> valid = ValidFiles();
  GuardedTarget gray(13, 7, 1, 0), colour(13, 7, 3, 1);
  Random random(20240611);
  int opened = 0, refused = 0;
  const DWORD start = GetTickCount();
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> file = valid[random.Below(valid.size())];
    Mutate(file, random);
    ASSERT_TRUE(WriteFileBytes(path, file));
    VerticalDisp flag(i % 3 == 0 ? 0 : 1);
    Dib dib(VornDib_Open(path.c_str()));
    if (dib) {
      ++opened;
      ASSERT_EQ(GeometryProblem(dib.get()), "") << "variant " << i;
      // What the library reads, it can write and read again (small pictures
      // only: the headers can name up to 256 MiB of pixels).
      const BITMAPINFOHEADER* h = VornDib_GetDibHeaderAddress(dib.get());
      const bool small =
          static_cast<uint64_t>(VornDib_GetXsizeAlign(dib.get())) * VornDib_GetYsize(dib.get()) < (1u << 20);
      if (small && h->biCompression == BI_RGB) {
        ASSERT_EQ(VornDib_Save(again.c_str(), dib.get()), 1) << "variant " << i;
        Dib back(VornDib_Open(again.c_str()));
        ASSERT_TRUE(back) << "variant " << i;
        ASSERT_EQ(VornDib_GetXsize(back.get()), VornDib_GetXsize(dib.get())) << "variant " << i;
        ASSERT_EQ(VornDib_GetYsize(back.get()), VornDib_GetYsize(dib.get())) << "variant " << i;
      }
    } else {
      ++refused;
    }
    int g = VornDib_OpenToDib(path.c_str(), gray.get());
    int c = VornDib_OpenToDib(path.c_str(), colour.get());
    ASSERT_TRUE((g == 0 || g == 1) && g == c) << "variant " << i << ": " << g << " " << c;
    ASSERT_EQ(g == 0, static_cast<bool>(dib)) << "variant " << i << ": both readers judge a file alike";
  }
  EXPECT_TRUE(gray.ZoneIntact());
  EXPECT_TRUE(colour.ZoneIntact());
  EXPECT_GT(opened, 500);
  EXPECT_GT(refused, 500);
  std::printf("%d variants opened, %d refused, %lu ms\n", opened, refused, GetTickCount() - start);
}

}  // namespace
