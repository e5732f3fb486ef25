// Files other than BMP, through GDI+: which extensions save, which pictures
// are refused, the pixel formats a file opens as, and the row order under
// both vertical-display settings. (Pillow checks the saved files' pixels in
// PillowTest.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

struct SaveCase {
  const char* name;
  const char* file;
  int result;
};

class GdiPlusSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(GdiPlusSave, EncoderChosenByExtension) {
  const SaveCase& c = GetParam();
  testsupport::TempDir dir;
  Dib picture = MakePicture(8, 6, 1);
  std::string path = dir.File(c.file);
  EXPECT_EQ(VornDib_Save(path.c_str(), picture.get()), c.result);
  EXPECT_EQ(testsupport::FileExists(path), c.result == 1) << "a refused save writes no file";
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiPlusSave,
                         ::testing::Values(SaveCase{"Png", "a.png", 1}, SaveCase{"PngUpper", "a.PNG", 1},
                                           SaveCase{"Jpg", "a.jpg", 1}, SaveCase{"JpgUpper", "a.JPG", 1},
                                           SaveCase{"Jpeg", "a.jpeg", 1}, SaveCase{"Tiff", "a.tiff", 1},
                                           SaveCase{"Gif", "a.gif", 1}, SaveCase{"TifIsNotInTheTable", "a.tif", 0},
                                           SaveCase{"Unknown", "a.xyz", 0}, SaveCase{"NoExtension", "a", 0},
                                           SaveCase{"BmpLookalike", "a.bmpx", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiPlusSaveRefused, PicturesWithoutAFormatOrPlace) {
  testsupport::TempDir dir;
  Dib fortyBits(VornDib_Create(4, 4, 5, 4));
  EXPECT_EQ(VornDib_Save(dir.File("forty.png").c_str(), fortyBits.get()), 0);
  EXPECT_FALSE(testsupport::FileExists(dir.File("forty.png")));
  Dib noPixels(VornDib_CreateEx(nullptr, 4, 4, 3, 4));
  EXPECT_EQ(VornDib_Save(dir.File("none.png").c_str(), noPixels.get()), 0);
  Dib picture = MakePicture(4, 4, 3);
  EXPECT_EQ(VornDib_Save(dir.File("missing\\folder\\a.png").c_str(), picture.get()), 0);
}

TEST(GdiPlusOpenRefused, MissingOrUndecodableFiles) {
  testsupport::TempDir dir;
  EXPECT_EQ(VornDib_Open(dir.File("missing.png").c_str()), nullptr);
  ASSERT_TRUE(WriteFileBytes(dir.File("text.png"), std::vector<uint8_t>(200, 'x')));
  EXPECT_EQ(VornDib_Open(dir.File("text.png").c_str()), nullptr);
}

// Bytes of the picture's rows in memory order, without row padding.
std::vector<BYTE> RowBytes(DibHandle dib) {
  const int bytes = VornDib_GetXsize(dib) * VornDib_BitCount(dib) / 8;
  std::vector<BYTE> out;
  for (int y = 0; y < VornDib_GetYsize(dib); ++y) {
    const BYTE* row = VornDib_SeekBmpAddress(dib) + static_cast<size_t>(y) * VornDib_GetXsizeAlign(dib);
    out.insert(out.end(), row, row + bytes);
  }
  return out;
}

TEST(GdiPlusOpen, IndexedImageGivesIndicesUnderTheGrayPalette) {
  // An 8-bit BMP under another extension is decoded by GDI+ as 8-bit indexed.
  testsupport::TempDir dir;
  VerticalDisp flag(1);
  Dib picture = MakePicture(11, 5, 1, 3);
  SetColourPalette(picture.get());
  ASSERT_EQ(VornDib_Save(dir.File("indexed.bmp").c_str(), picture.get()), 1);
  ASSERT_TRUE(CopyFileA(dir.File("indexed.bmp").c_str(), dir.File("indexed.dib").c_str(), FALSE));
  for (int setting : {1, 0}) {
    VerticalDisp scope(setting);
    Dib dib(VornDib_Open(dir.File("indexed.dib").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_BitCount(dib.get()), 8);
    EXPECT_EQ(VornDib_IsColor(dib.get()), 0);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), setting);
    // Whatever the orientation, the first row in memory is the image's top row.
    EXPECT_EQ(RowBytes(dib.get()), RowBytes(picture.get())) << "setting " << setting;
  }
}

TEST(GdiPlusOpen, AlphaImageKeepsAlphaInTheFourthByte) {
  testsupport::TempDir dir;
  Dib picture = MakePicture(9, 4, 4, 5);
  ASSERT_EQ(VornDib_Save(dir.File("alpha.png").c_str(), picture.get()), 1);
  Dib dib(VornDib_Open(dir.File("alpha.png").c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_BitCount(dib.get()), 32);
  EXPECT_EQ(RowBytes(dib.get()), RowBytes(picture.get()));
}

TEST(GdiPlusOpen, ColourImageOpensTopDownOrStoredTopFirst) {
  testsupport::TempDir dir;
  Dib original;
  {
    VerticalDisp flag(1);
    original = MakePicture(13, 7, 3, 2);
  }
  ASSERT_EQ(VornDib_Save(dir.File("a.png").c_str(), original.get()), 1);
  {
    VerticalDisp flag(1);
    Dib dib(VornDib_Open(dir.File("a.png").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_BitCount(dib.get()), 24);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
    EXPECT_EQ(Compare(Displayed(original.get()), Displayed(dib.get())), "");
  }
  {
    // Bottom-up, yet the first row in memory is the image's top row: it
    // displays upside down, and saving it again keeps the file's orientation.
    VerticalDisp flag(0);
    Dib dib(VornDib_Open(dir.File("a.png").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), 0);
    EXPECT_EQ(Compare(Displayed(original.get()), MemoryOrder(dib.get())), "");
    ASSERT_EQ(VornDib_Save(dir.File("b.png").c_str(), dib.get()), 1);
  }
  VerticalDisp flag(1);
  Dib again(VornDib_Open(dir.File("b.png").c_str()));
  ASSERT_TRUE(again);
  EXPECT_EQ(Compare(Displayed(original.get()), Displayed(again.get())), "");
}

}  // namespace
