// BMP files read and written by the library's own code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

// The bytes are read little-endian. The top byte is widened to uint32_t before its shift of 24, so
// a value of 128 or more does not shift into int's sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Signed fields such as biHeight are compared as signed values, so a height of -2 reads back as
// -2.
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }

class BmpFiles : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT is used here, so the path is still returned and the test goes on to
  // report the failing read.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
  // A file whose pixel bytes are replaced by `pixels` (rows in file order).
  std::string WriteWithPixels(const std::string& name, BmpSpec spec, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes = BuildBmp(spec);
    std::memcpy(bytes.data() + bytes.size() - pixels.size(), pixels.data(), pixels.size());
    return Write(name, bytes);
  }
  testsupport::TempDir dir_;
};

// ---- Which code reads and writes a path ------------------------------------------------

struct ExtensionCase {
  const char* name;
  const char* file;
  bool bmp;
};

class ExtensionRoute : public ::testing::TestWithParam<ExtensionCase> {};

// Saving to a path ending in .bmp, in any case, must write a file that starts with BM. Saving to
// any other extension must return 0.
TEST_P(ExtensionRoute, BmpInAnyCaseGoesToTheLibrarysOwnCode) {
  const ExtensionCase& c = GetParam();
  testsupport::TempDir dir;
  Dib target(VornDib_Create(2, 2, 3, 4));
  // A missing file is an error for the BMP reader; any other extension is
  // not read at all.
  EXPECT_EQ(VornDib_OpenToDib(dir.File(c.file).c_str(), target.get()), c.bmp ? 1 : 0);

  Dib picture = MakePicture(2, 2, 3);
  std::string path = dir.File(c.file);
  int saved = VornDib_Save(path.c_str(), picture.get());
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (c.bmp) {
    EXPECT_EQ(saved, 1);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "BM");
  } else {
    EXPECT_EQ(saved, 0) << "no GDI+ encoder for this extension";
  }
}

// Only the file name's last extension counts. photo.png.bmp is a BMP, while a .bmp on a folder
// name before either kind of separator is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionRoute,
    ::testing::Values(ExtensionCase{"Lower", "photo.bmp", true}, ExtensionCase{"Upper", "photo.BMP", true},
                      ExtensionCase{"Mixed", "photo.Bmp", true}, ExtensionCase{"TwoDots", "photo.png.bmp", true},
                      ExtensionCase{"Longer", "photo.bmpx", false}, ExtensionCase{"None", "photo", false},
                      ExtensionCase{"DotInFolderOnly", "dir.bmp\\photo", false},
                      ExtensionCase{"DotInFolderBeforeSlash", "dir.bmp/photo", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading -------------------------------------------------------------------------------

TEST_F(BmpFiles, OpenTurnsBottomUpFilesTopDownWhileVerticalDispIsSet) {
  BmpSpec spec;
  spec.width = 6;
  spec.height = 4;
  spec.bitCount = 8;
  spec.paletteEntries = 256;
  spec.seed = 3;
  std::string path = Write("eight.bmp", BuildBmp(spec));
  // The setting is checked on, then off. The VerticalDisp scope holds it for one pass of the loop.
  for (int flag : {1, 0}) {
    VerticalDisp scope(flag);
    Dib dib(VornDib_Open(path.c_str()));
    ASSERT_TRUE(dib);
    // With the flag set, the header's height turns negative, so the picture is top-down in memory.
    EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biHeight, flag ? -4 : 4);
    const BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
    for (int row = 0; row < 4; ++row) {
      // Rows are 8 bytes long (6 pixels padded to 8). With the flag set, memory row 0 holds file
      // row 3, which is the top of the picture as displayed.
      int fileRow = flag ? 3 - row : row;
      for (int x = 0; x < 6; ++x) ASSERT_EQ(pixels[row * 8 + x], PatternByte(fileRow, x, 3)) << flag << " " << row;
    }
    // The returned handle is left locked once.
    EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 1u);
    // Palette entry 5, byte 1 (green), must come from the file's palette, not from a default
    // palette.
    EXPECT_EQ(VornDib_GetLutAddress(dib.get())[4 * 5 + 1], PatternByte(5, 101, 3)) << "the file's palette";
  }
}

TEST_F(BmpFiles, PackedDibWithoutFileHeaderAndSizeImageZero) {
  BmpSpec spec;
  spec.fileHeader = false;
  spec.width = 5;
  spec.height = 3;
  std::string path = Write("packed.bmp", BuildBmp(spec));
  VerticalDisp flag(0);
  Dib dib(VornDib_Open(path.c_str()));
  ASSERT_TRUE(dib);
  // The file gives a size of 0, so the reader works it out: 5 pixels of 3 bytes is 15, padded to
  // 16, times 3 rows is 48.
  EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biSizeImage, 48u) << "16 bytes per row of 5 pixels";
  const BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
  // With the flag off, the rows stay in file order.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(pixels[i], PatternByte(i / 16, i % 16, 0)) << i;
}

TEST_F(BmpFiles, CoreHeaderBecomesInfoHeader) {
  BmpSpec spec;
  spec.headerSize = 12;
  spec.width = 3;
  spec.height = 2;
  spec.bitCount = 8;
  spec.paletteEntries = 256;
  std::string path = Write("core.bmp", BuildBmp(spec));
  VerticalDisp flag(0);
  Dib dib(VornDib_Open(path.c_str()));
  ASSERT_TRUE(dib);
  const BITMAPINFOHEADER& h = *VornDib_GetDibHeaderAddress(dib.get());
  // The 12-byte core header is widened to a 40-byte info header, and its 256 colours are counted
  // as used and important.
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biClrImportant, 256u);
  const BYTE* palette = VornDib_GetLutAddress(dib.get());
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(palette[4 * i + k], PatternByte(i, 100 + k, 0));
    // Core palette entries have 3 bytes, so the fourth byte of each widened entry is 0.
    ASSERT_EQ(palette[4 * i + 3], 0);
  }
  const BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
  // Row 1 starts at byte 4: 3 pixels of 1 byte, padded to 4.
  EXPECT_EQ(pixels[4 + 2], PatternByte(1, 2, 0));
}

TEST_F(BmpFiles, OneBitRowsAreReversedWhole) {
  // Packed rows of 1 bit per pixel move as rows of the file, not as bytes.
  BmpSpec spec;
  spec.width = 40;  // 5 bytes, padded to 8
  spec.height = 3;
  spec.bitCount = 1;
  spec.paletteEntries = 2;
  std::string path = Write("mono.bmp", BuildBmp(spec));
  VerticalDisp flag(1);
  Dib dib(VornDib_Open(path.c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
  const BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
  for (int row = 0; row < 3; ++row) {
    // Memory row r holds file row 2 - r, with all 8 bytes of the row, padding included.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(pixels[row * 8 + i], PatternByte(2 - row, i, 0)) << row;
  }
}

TEST_F(BmpFiles, TopDownFileStaysTopDownInEitherSetting) {
  BmpSpec spec;
  spec.width = 4;
  // A negative height makes this a top-down file, so neither setting has to reorder its rows.
  spec.height = -3;
  spec.bitCount = 24;
  std::string path = Write("topdown.bmp", BuildBmp(spec));
  for (int flag : {1, 0}) {
    VerticalDisp scope(flag);
    Dib dib(VornDib_Open(path.c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biHeight, -3);
    EXPECT_EQ(VornDib_GetYsize(dib.get()), 3);
    // Rows are 12 bytes (4 pixels of 3 bytes), so row 2 starts at byte 24.
    EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[12 * 2 + 5], PatternByte(2, 5, 0)) << "rows as in the file";
  }
}

TEST_F(BmpFiles, CompressedRowsKeepTheFilesOrder) {
  // An 8-bit run-length file: its rows cannot be reordered, so it keeps its
  // bottom-up header and bytes.
  BmpSpec spec;
  spec.width = 4;
  spec.height = 2;
  spec.bitCount = 8;
  spec.compression = BI_RLE8;
  spec.paletteEntries = 256;
  // With no pixel bytes from BuildBmp, the run-length codes appended below are the whole pixel
  // data.
  spec.pixelBytes = 0;
  std::vector<uint8_t> bytes = BuildBmp(spec);
  const uint8_t rle[] = {4, 7, 0, 0, 4, 9, 0, 1};  // row of 7s, end of line, row of 9s, end of bitmap
  bytes.insert(bytes.end(), rle, rle + sizeof rle);
  std::string path = Write("rle.bmp", bytes);
  VerticalDisp flag(1);
  Dib dib(VornDib_Open(path.c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_IsRle(dib.get()), 1);
  // The height stays positive even though the flag is set.
  EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biHeight, 2);
  EXPECT_EQ(std::vector<BYTE>(VornDib_SeekBmpAddress(dib.get()), VornDib_SeekBmpAddress(dib.get()) + 8),
            std::vector<BYTE>(rle, rle + 8));
}

TEST_F(BmpFiles, LargeFileReadInPieces) {
  // 60000 pixel bytes, and rows of 36000 bytes: more than one piece each.
  for (int width : {200, 12000}) {
    // The height is 3 x 12000 / width + 1: 181 rows for width 200 and 4 rows for width 12000.
    Dib picture = MakePicture(width, 3 * 12000 / width + 1, 3, width);
    std::string path = dir_.File("large.bmp");
    ASSERT_EQ(VornDib_Save(path.c_str(), picture.get()), 1);
    Dib back(VornDib_Open(path.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(Compare(Displayed(picture.get()), Displayed(back.get())), "") << width;
    Dib target(VornDib_Create(width, VornDib_GetYsize(picture.get()), 3, 4));
    // OpenToDib returns 0 on success, unlike Open, which returns the picture.
    ASSERT_EQ(VornDib_OpenToDib(path.c_str(), target.get()), 0);
    EXPECT_EQ(Compare(Displayed(picture.get()), Displayed(target.get())), "") << width;
  }
}

// Files that hold something between the palette and the pixels: the pixels
// are where bfOffBits says, for both readers.
struct OffsetCase {
  const char* name;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t paletteEntries;
  std::vector<uint8_t> between;  // bytes between the palette and the pixels
};

class PixelOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(PixelOffset, PixelsAreReadFromBfOffBits) {
  const OffsetCase& c = GetParam();
  testsupport::TempDir dir;
  BmpSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.bitCount = c.bitCount;
  spec.compression = c.compression;
  spec.paletteEntries = c.paletteEntries;
  spec.seed = 7;
  std::vector<uint8_t> bytes = BuildBmp(spec);
  // Rows are padded to 4 bytes. For 5 pixels this gives 16 bytes at 24 bits, 8 at 8 bits, 12 at 16
  // bits and 20 at 32 bits.
  const size_t rowBytes = (size_t{c.bitCount} * 5 + 31) / 32 * 4, pixelBytes = rowBytes * 3;
  const size_t offset = bytes.size() - pixelBytes;
  // The extra bytes go just before the pixels, so everything in front of them stays where BuildBmp
  // put it.
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(offset), c.between.begin(), c.between.end());
  const uint32_t offBits = static_cast<uint32_t>(offset + c.between.size());
  // Offset 10 of the file header is bfOffBits, which now points past the inserted bytes.
  std::memcpy(bytes.data() + 10, &offBits, 4);
  const std::string path = dir.File("offset.bmp");
  ASSERT_TRUE(WriteFileBytes(path, bytes));

  // The file's rows, their first `bytesPerRow` bytes of each.
  const auto expectFileRows = [&](const BYTE* p, size_t bytesPerRow, const char* reader) {
    for (size_t i = 0; i < pixelBytes; ++i) {
      // Bytes past bytesPerRow in each row are padding, and they are not checked.
      if (i % rowBytes >= bytesPerRow) continue;
      ASSERT_EQ(p[i], PatternByte(static_cast<int>(i / rowBytes), static_cast<int>(i % rowBytes), 7))
          << "byte " << i << " read by " << reader;
    }
  };

  VerticalDisp flag(0);
  Dib dib(VornDib_Open(path.c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_GetDibHeaderAddress(dib.get())->biCompression, c.compression);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[0], bytes[offBits]) << "the first pixel byte is the one at bfOffBits";
  expectFileRows(VornDib_SeekBmpAddress(dib.get()), rowBytes, "Open");

  // OpenToDib copies the pixels of each row, not its padding.
  Dib target(VornDib_Create(5, 3, c.bitCount / 8, 4));
  // The target is filled with 0xEE first, so a row that OpenToDib skipped would show.
  std::memset(VornDib_SeekBmpAddress(target.get()), 0xEE, pixelBytes);
  ASSERT_EQ(VornDib_OpenToDib(path.c_str(), target.get()), 0);
  // The target has the file's depth, so each row holds bitCount / 8 x 5 bytes of pixels.
  expectFileRows(VornDib_SeekBmpAddress(target.get()), size_t{c.bitCount} / 8 * 5, "OpenToDib");
}

// The masks of a bit-field file with a 40-byte header: red, green, blue.
const std::vector<uint8_t> kMasks16 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
const std::vector<uint8_t> kMasks32 = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};

// Masks of bit-field files (5-6-5 for 16 bits, one byte per channel for 32 bits) sit where the
// other cases put a gap. The reader must take them as masks and still find the pixels at
// bfOffBits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelOffset,
    ::testing::Values(OffsetCase{"GapBehindTheHeader", 24, BI_RGB, 0, std::vector<uint8_t>(6, 0xAB)},
                      OffsetCase{"GapBehindThePalette", 8, BI_RGB, 256, std::vector<uint8_t>(10, 0xCD)},
                      OffsetCase{"MasksOf16BitFields", 16, BI_BITFIELDS, 0, kMasks16},
                      OffsetCase{"MasksOf32BitFields", 32, BI_BITFIELDS, 0, kMasks32}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading into an existing picture ----------------------------------------------------

struct IntoCase {
  const char* name;
  int fileBits;
  std::vector<uint8_t> filePixel;
  int targetBytes;
  std::vector<BYTE> before, after;
};

class OpenToDibDepth : public ::testing::TestWithParam<IntoCase> {};

TEST_P(OpenToDibDepth, ConvertsOnePixel) {
  const IntoCase& c = GetParam();
  testsupport::TempDir dir;
  BmpSpec spec;
  spec.width = 1;
  spec.height = 1;
  spec.bitCount = static_cast<uint16_t>(c.fileBits);
  spec.paletteEntries = c.fileBits == 8 ? 256 : 0;
  std::vector<uint8_t> bytes = BuildBmp(spec);
  // A 1x1 file has one row of 4 bytes. The test pixel replaces the first bytes of that row, and
  // the rest stays padding.
  std::memcpy(bytes.data() + bytes.size() - 4, c.filePixel.data(), c.filePixel.size());
  ASSERT_TRUE(WriteFileBytes(dir.File("one.bmp"), bytes));
  Dib target(VornDib_Create(1, 1, c.targetBytes, 4));
  std::copy(c.before.begin(), c.before.end(), VornDib_SeekBmpAddress(target.get()));
  ASSERT_EQ(VornDib_OpenToDib(dir.File("one.bmp").c_str(), target.get()), 0);
  const BYTE* p = VornDib_SeekBmpAddress(target.get());
  EXPECT_EQ(std::vector<BYTE>(p, p + c.after.size()), c.after);
}

// Gray results are truncated. Green 255 x 0.5866 = 149.6 gives 149, red 76.2 gives 76 and blue
// 29.2 gives 29. A 32-bit target keeps its fourth byte, and a 16-bit file read into an 8-bit
// target leaves the target byte as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenToDibDepth,
    ::testing::Values(IntoCase{"SameDepth", 24, {1, 2, 3}, 3, {0, 0, 0}, {1, 2, 3}},
                      IntoCase{"GrayToRgb", 8, {200}, 3, {0, 0, 0}, {200, 200, 200}},
                      IntoCase{"GrayToRgb32KeepsFourthByte", 8, {200}, 4, {0, 0, 0, 9}, {200, 200, 200, 9}},
                      // Luminance (green x 0.5866 + red x 0.2989) + blue x 0.1145.
                      IntoCase{"RedToGray", 24, {0, 0, 255}, 1, {0}, {76}},
                      IntoCase{"BlueToGray", 24, {255, 0, 0}, 1, {0}, {29}},
                      IntoCase{"WhiteToGray", 24, {255, 255, 255}, 1, {0}, {255}},
                      IntoCase{"Rgb32GreenToGray", 32, {0, 255, 0, 7}, 1, {0}, {149}},
                      IntoCase{"RgbToRgb32KeepsFourthByte", 24, {1, 2, 3}, 4, {0, 0, 0, 9}, {1, 2, 3, 9}},
                      IntoCase{"Rgb32ToRgb", 32, {1, 2, 3, 4}, 3, {0, 0, 0}, {1, 2, 3}},
                      IntoCase{"OtherPairUnchanged", 16, {1, 2}, 1, {9}, {9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Target row r of a 4-row target after pouring a file of `fileRows` rows of 4
// 8-bit pixels: the file row it holds, or -1 when it keeps its bytes.
struct PlacementCase {
  const char* name;
  int fileRows;
  int verticalDisp;
  std::vector<int> fileRowOfTargetRow;
};

class OpenToDibPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(OpenToDibPlacement, RowsLandByOrientation) {
  const PlacementCase& c = GetParam();
  testsupport::TempDir dir;
  BmpSpec spec;
  spec.width = 4;
  spec.height = c.fileRows;
  spec.bitCount = 8;
  spec.paletteEntries = 256;
  ASSERT_TRUE(WriteFileBytes(dir.File("rows.bmp"), BuildBmp(spec)));
  VerticalDisp flag(c.verticalDisp);
  Dib target(VornDib_Create(4, 4, 1, 4));
  // The value 0xEE marks target bytes that no file row reached; the expected value for such rows
  // is -1.
  std::memset(VornDib_SeekBmpAddress(target.get()), 0xEE, 16);
  ASSERT_EQ(VornDib_OpenToDib(dir.File("rows.bmp").c_str(), target.get()), 0);
  const BYTE* p = VornDib_SeekBmpAddress(target.get());
  for (int r = 0; r < 4; ++r) {
    int fileRow = c.fileRowOfTargetRow[r];
    for (int x = 0; x < 4; ++x) {
      BYTE expected = fileRow < 0 ? 0xEE : PatternByte(fileRow, x, 0);
      ASSERT_EQ(p[r * 4 + x], expected) << "target row " << r << " pixel " << x;
    }
  }
}

// With the flag set, the target's memory is top-down, so the same file rows appear in reverse
// order.
INSTANTIATE_TEST_SUITE_P(Cases, OpenToDibPlacement,
                         ::testing::Values(
                             // A taller file loses its lowest rows.
                             PlacementCase{"TallerIntoBottomUp", 6, 0, {2, 3, 4, 5}},
                             PlacementCase{"TallerIntoTopDown", 6, 1, {5, 4, 3, 2}},
                             // A shorter one fills from the bottom row as displayed.
                             PlacementCase{"ShorterIntoBottomUp", 2, 0, {0, 1, -1, -1}},
                             PlacementCase{"ShorterIntoTopDown", 2, 1, {1, 0, -1, -1}},
                             PlacementCase{"EqualIntoTopDown", 4, 1, {3, 2, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpFiles, OpenToDibWidthsAndShortFile) {
  BmpSpec narrow;
  narrow.width = 2;
  narrow.height = 1;
  narrow.bitCount = 8;
  narrow.paletteEntries = 256;
  Dib target(VornDib_Create(8, 1, 1, 4));
  std::memset(VornDib_SeekBmpAddress(target.get()), 0xEE, 8);
  ASSERT_EQ(VornDib_OpenToDib(Write("narrow.bmp", BuildBmp(narrow)).c_str(), target.get()), 0);
  const BYTE* p = VornDib_SeekBmpAddress(target.get());
  EXPECT_EQ(std::vector<BYTE>(p, p + 8),
            (std::vector<BYTE>{PatternByte(0, 0, 0), PatternByte(0, 1, 0), 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}))
      << "a narrower file leaves the right-hand pixels";

  BmpSpec wide = narrow;
  wide.width = 12;
  Dib small(VornDib_Create(4, 1, 1, 4));
  // A wider file fills the 4 target pixels with its own first 4.
  ASSERT_EQ(VornDib_OpenToDib(Write("wide.bmp", BuildBmp(wide)).c_str(), small.get()), 0);
  p = VornDib_SeekBmpAddress(small.get());
  EXPECT_EQ(p[3], PatternByte(0, 3, 0));

  // A file that ends inside its second row: the bytes it lacks stay as they were.
  BmpSpec rows = narrow;
  rows.width = 4;
  rows.height = 4;
  std::vector<uint8_t> bytes = BuildBmp(rows);
  // The 16 pixel bytes are cut to 6: all of row 0 and 2 bytes of row 1.
  bytes.resize(bytes.size() - 16 + 6);
  VerticalDisp flag(0);
  Dib four(VornDib_Create(4, 4, 1, 4));
  std::memset(VornDib_SeekBmpAddress(four.get()), 0xEE, 16);
  ASSERT_EQ(VornDib_OpenToDib(Write("short.bmp", bytes).c_str(), four.get()), 0);
  p = VornDib_SeekBmpAddress(four.get());
  std::vector<BYTE> expected(16, 0xEE);
  // With the flag off, rows keep file order, so the first 6 target bytes are the file's first 6.
  for (int i = 0; i < 6; ++i) expected[i] = PatternByte(i / 4, i % 4, 0);
  EXPECT_EQ(std::vector<BYTE>(p, p + 16), expected);
}

// Result codes: 1 for a null, empty or missing BMP path; 2 for a null target or a target without
// pixels; 0 for success, and also for a path with another extension, which is not read at all.
TEST_F(BmpFiles, OpenToDibResults) {
  Dib target = MakePicture(2, 2, 3);
  std::string bmp = Write("ok.bmp", BuildBmp(BmpSpec{}));
  EXPECT_EQ(VornDib_OpenToDib(nullptr, target.get()), 1);
  EXPECT_EQ(VornDib_OpenToDib("", target.get()), 1);
  EXPECT_EQ(VornDib_OpenToDib(bmp.c_str(), nullptr), 2);
  Dib noPixels(VornDib_CreateEx(nullptr, 2, 2, 3, 4));
  EXPECT_EQ(VornDib_OpenToDib(bmp.c_str(), noPixels.get()), 2);
  EXPECT_EQ(VornDib_OpenToDib(dir_.File("missing.bmp").c_str(), target.get()), 1);
  Image before = MemoryOrder(target.get());
  // A path that is not a BMP returns 0 and leaves the target as it was.
  EXPECT_EQ(VornDib_OpenToDib(dir_.File("picture.png").c_str(), target.get()), 0);
  EXPECT_EQ(Compare(before, MemoryOrder(target.get())), "") << "nothing read";
}

// Open returns null for a null, empty or missing path, whatever the extension.
TEST_F(BmpFiles, OpenResults) {
  EXPECT_EQ(VornDib_Open(nullptr), nullptr);
  EXPECT_EQ(VornDib_Open(""), nullptr);
  EXPECT_EQ(VornDib_Open(dir_.File("missing.bmp").c_str()), nullptr);
  EXPECT_EQ(VornDib_Open(dir_.File("missing.png").c_str()), nullptr);
}

// ---- Writing -------------------------------------------------------------------------------

TEST_F(BmpFiles, SaveTopDownPictureWritesBottomUpFile) {
  VerticalDisp flag(1);
  Dib picture = MakePicture(3, 2, 3);
  std::string path = dir_.File("td.bmp");
  ASSERT_EQ(VornDib_Save(path.c_str(), picture.get()), 1);
  std::vector<uint8_t> b = ReadFileBytes(path);
  // The file is 78 bytes: a 14-byte file header, a 40-byte info header, and 2 rows of 12 bytes (9
  // bytes of pixels padded to 12).
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(U32(b, 2), 78u);
  // Offset 10 is bfOffBits and offset 14 is biSize, so the pixels follow the headers directly.
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(I32(b, 22), 2);
  // Offset 34 is biSizeImage: 2 rows of 12 bytes.
  EXPECT_EQ(U32(b, 34), 24u);
  const BYTE* pixels = VornDib_SeekBmpAddress(picture.get());
  for (int i = 0; i < 9; ++i) {
    // The picture is top-down in memory with 12-byte rows. The file's first, bottom row is
    // therefore memory row 1 at byte 12.
    EXPECT_EQ(b[54 + i], pixels[12 + i]) << "memory row 1 first";
    EXPECT_EQ(b[66 + i], pixels[i]);
  }
  EXPECT_EQ(b[54 + 9], 0) << "row padding";
  EXPECT_EQ(VornDib_GetDibHeaderAddress(picture.get())->biHeight, -2) << "the picture keeps its header";
}

TEST_F(BmpFiles, SaveEightBitWritesItsPalette) {
  Dib picture = MakePicture(5, 2, 1);
  SetColourPalette(picture.get());
  std::string path = dir_.File("pal.bmp");
  ASSERT_EQ(VornDib_Save(path.c_str(), picture.get()), 1);
  std::vector<uint8_t> b = ReadFileBytes(path);
  // After the 14-byte and 40-byte headers come the 1024 bytes of the palette and 2 rows of 8 pixel
  // bytes.
  ASSERT_EQ(b.size(), 1078u + 16u);
  EXPECT_EQ(U32(b, 10), 1078u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 1078),
            std::vector<uint8_t>(VornDib_GetLutAddress(picture.get()), VornDib_GetLutAddress(picture.get()) + 1024));
}

TEST_F(BmpFiles, SaveRectWritesTheClippedRectangle) {
  VerticalDisp flag(1);
  Dib picture = MakePicture(640, 480, 3, 4);
  std::string path = dir_.File("rect.bmp");
  // The corners are inclusive, so columns 5 to 10 and rows 2 to 20 give 6 x 19 pixels. Each row is
  // 18 bytes padded to 20, so the image is 380 bytes.
  RECT rect{10, 20, 5, 2};  // corners in any order
  ASSERT_EQ(VornDib_SaveRect(path.c_str(), picture.get(), &rect), 1);
  EXPECT_EQ(rect.left, 10) << "the caller's rectangle is only read";
  std::vector<uint8_t> b = ReadFileBytes(path);
  // Offsets 18 and 22 are biWidth and biHeight.
  EXPECT_EQ(I32(b, 18), 6);
  EXPECT_EQ(I32(b, 22), 19);
  EXPECT_EQ(U32(b, 34), 20u * 19u);
  const BYTE* pixels = VornDib_SeekBmpAddress(picture.get());
  const int stride = VornDib_GetXsizeAlign(picture.get());
  for (int i = 0; i < 19; ++i) {
    int memoryRow = 20 - i;  // from the rectangle's lower edge as displayed
    ASSERT_EQ(0, std::memcmp(&b[54 + i * 20], pixels + memoryRow * stride + 5 * 3, 18)) << i;
  }
  EXPECT_EQ(VornDib_GetXsize(picture.get()), 640) << "the picture keeps its header";
  EXPECT_EQ(VornDib_GetDibHeaderAddress(picture.get())->biSizeImage, 640u * 3 * 480);

  std::string whole = dir_.File("whole.bmp");
  // A rectangle larger than the picture is clipped to the whole picture, so this file must match
  // the one written by Save.
  RECT beyond{-5, -5, 700, 500};
  ASSERT_EQ(VornDib_SaveRect(whole.c_str(), picture.get(), &beyond), 1);
  ASSERT_EQ(VornDib_Save(path.c_str(), picture.get()), 1);
  EXPECT_EQ(ReadFileBytes(whole), ReadFileBytes(path));
  // A null rectangle also means the whole picture.
  ASSERT_EQ(VornDib_SaveRect(whole.c_str(), picture.get(), nullptr), 1);
  EXPECT_EQ(ReadFileBytes(whole), ReadFileBytes(path));
}

TEST_F(BmpFiles, SaveRectOutsideThePictureWritesNothing) {
  Dib picture = MakePicture(8, 8, 3);
  RECT outside{20, 0, 30, 4};
  // A rectangle that lies wholly outside the 8x8 picture returns 0 and creates no file.
  EXPECT_EQ(VornDib_SaveRect(dir_.File("none.bmp").c_str(), picture.get(), &outside), 0);
  EXPECT_FALSE(testsupport::FileExists(dir_.File("none.bmp")));
}

TEST_F(BmpFiles, SaveRectOfCallerPixelsReadsNothingBehindThem) {
  // The last row of a wrapped buffer ends at an inaccessible page; the
  // rectangle's padding bytes are not taken from behind the row.
  VerticalDisp flag(1);
  GuardedBuffer buffer(32);  // 5 pixels of 24 bits: 16-byte rows, 2 rows
  for (size_t i = 0; i < 32; ++i) buffer.data()[i] = static_cast<BYTE>(i + 1);
  Dib picture(VornDib_CreateEx(buffer.data(), 5, 2, 3, 4));
  // The rectangle covers columns 2 to 4 and rows 0 to 1, so each row is 9 bytes padded to 12.
  RECT rect{2, 0, 4, 1};
  std::string path = dir_.File("ex.bmp");
  ASSERT_EQ(VornDib_SaveRect(path.c_str(), picture.get(), &rect), 1);
  std::vector<uint8_t> b = ReadFileBytes(path);
  ASSERT_EQ(b.size(), 54u + 24u);
  // The bottom row as displayed is memory row 1, bytes 16 to 31. Columns 2 to 4 start at byte 22,
  // which holds 23, and the 3 padding bytes are zero.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 66),
            (std::vector<uint8_t>{23, 24, 25, 26, 27, 28, 29, 30, 31, 0, 0, 0}));
}

// Save and SaveRect return 0 for a null or empty path, a null picture, a folder that does not
// exist, a picture without pixels, or 5 bytes per pixel.
TEST_F(BmpFiles, SaveResults) {
  Dib picture = MakePicture(2, 2, 3);
  EXPECT_EQ(VornDib_Save(nullptr, picture.get()), 0);
  EXPECT_EQ(VornDib_Save("", picture.get()), 0);
  EXPECT_EQ(VornDib_Save(dir_.File("a.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(VornDib_SaveRect(nullptr, picture.get(), nullptr), 0);
  EXPECT_EQ(VornDib_SaveRect(dir_.File("a.bmp").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(VornDib_Save(dir_.File("no\\such\\folder\\a.bmp").c_str(), picture.get()), 0);
  Dib noPixels(VornDib_CreateEx(nullptr, 2, 2, 3, 4));
  EXPECT_EQ(VornDib_Save(dir_.File("b.bmp").c_str(), noPixels.get()), 0);
  Dib fortyBits(VornDib_Create(2, 2, 5, 4));
  EXPECT_EQ(VornDib_Save(dir_.File("c.bmp").c_str(), fortyBits.get()), 0) << "no BMP depth of 40 bits";
  EXPECT_FALSE(testsupport::FileExists(dir_.File("c.bmp")));
}

TEST_F(BmpFiles, DeepPicturesRoundTrip) {
  // Pictures of 2, 4, 6 and 8 bytes per pixel must save and read back at 16, 32, 48 and 64 bits.
  for (int bpp : {2, 4, 6, 8}) {
    Dib picture = MakePicture(5, 3, bpp, bpp);
    std::string path = dir_.File("deep.bmp");
    ASSERT_EQ(VornDib_Save(path.c_str(), picture.get()), 1) << bpp;
    Dib back(VornDib_Open(path.c_str()));
    ASSERT_TRUE(back) << bpp;
    EXPECT_EQ(VornDib_BitCount(back.get()), bpp * 8);
    // The pixel bytes are compared over 3 rows of the picture's padded stride.
    size_t bytes = static_cast<size_t>(VornDib_GetXsizeAlign(picture.get())) * 3;
    EXPECT_EQ(0, std::memcmp(VornDib_SeekBmpAddress(back.get()), VornDib_SeekBmpAddress(picture.get()), bytes)) << bpp;
  }
}

TEST(JpgQuality, IsAlwaysEighty) {
  EXPECT_EQ(VornDib_GetJpgQuality(), 80);
  // The setter is accepted, but the quality stays at 80.
  VornDib_SetJpgQuality(50);
  EXPECT_EQ(VornDib_GetJpgQuality(), 80);
}

}  // namespace
