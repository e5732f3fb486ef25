// The independent decoder: files that Pillow writes are opened by the
// library, and files that the library writes (BMP by its own code; PNG, TIFF
// and JPEG through GDI+) are decoded by Pillow. Pixels must agree exactly,
// JPEG within a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

// The files of `pillow_tool.py fixtures`, written once per test program.
class PillowFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    status_ = RunPillow({"fixtures", UnixPath(dir_->path())});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << "pillow_tool.py fixtures failed (python3-pil installed?)"; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static Image Expected(const std::string& name) { return ReadDump(File(name) + ".rgba"); }

  static testsupport::TempDir* dir_;
  static int status_;
};

testsupport::TempDir* PillowFiles::dir_ = nullptr;
int PillowFiles::status_ = -1;

// Sub-image of rows y0..y1 and columns x0..x1 (inclusive).
Image Crop(const Image& image, int x0, int y0, int x1, int y1) {
  Image out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) out.pixels.push_back(image.at(x, y));
  }
  return out;
}

// ---- Files that Pillow writes ------------------------------------------------------------

const char* const kPillowBmps[] = {"rgb24",       "rgb24_topdown", "rgb24_core", "pal8",  "pal8_topdown",  "pal8_core",
                                   "pal8_packed", "gray8",         "rgba32",     "mono1", "mono1_topdown", "big24"};

class PillowBmp : public PillowFiles, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(PillowBmp, OpensAsPillowDecodesIt) {
  const std::string name = std::string(std::get<0>(GetParam())) + ".bmp";
  const int flag = std::get<1>(GetParam());
  VerticalDisp scope(flag);
  Dib dib(VornDib_Open(File(name).c_str()));
  ASSERT_TRUE(dib);
  Image expected = Expected(name);
  ASSERT_GT(expected.width, 0);
  EXPECT_EQ(Compare(expected, Displayed(dib.get())), "");
  bool fileTopDown = name.find("topdown") != std::string::npos;
  EXPECT_EQ(VornDib_IsTopDown(dib.get()), flag != 0 || fileTopDown ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PillowBmp,
                         ::testing::Combine(::testing::ValuesIn(kPillowBmps), ::testing::Values(1, 0)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_TopDown" : "_BottomUp");
                         });

TEST_F(PillowFiles, PouredIntoColourPictures) {
  // Depth conversion into 24-bit targets of either orientation; gray files
  // become blue = green = red.
  for (const char* base : {"rgb24", "rgb24_topdown", "rgb24_core", "rgba32", "gray8", "big24"}) {
    const std::string name = std::string(base) + ".bmp";
    Image expected = Expected(name);
    for (int flag : {1, 0}) {
      VerticalDisp scope(flag);
      Dib target(VornDib_Create(expected.width, expected.height, 3, 4));
      ASSERT_EQ(VornDib_OpenToDib(File(name).c_str(), target.get()), 0) << name;
      EXPECT_EQ(Compare(expected, Displayed(target.get())), "") << name << " flag " << flag;
    }
  }
}

TEST_F(PillowFiles, OpenedThroughGdiPlus) {
  // Other extensions go to GDI+. A BMP named otherwise decodes there too.
  ASSERT_TRUE(CopyFileA(File("rgb24.bmp").c_str(), File("rgb24.bmpx").c_str(), FALSE));
  struct Case {
    const char* file;
    const char* expected;
    bool alpha;
  } cases[] = {{"rgb24.png", "rgb24.png", false},
               {"rgb24.tiff", "rgb24.tiff", false},
               {"rgba32.png", "rgba32.png", true},
               {"rgb24.bmpx", "rgb24.bmp", false}};
  VerticalDisp flag(1);
  for (const Case& c : cases) {
    Dib dib(VornDib_Open(File(c.file).c_str()));
    ASSERT_TRUE(dib) << c.file;
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
    EXPECT_EQ(Compare(Expected(c.expected), Displayed(dib.get()), 0, c.alpha), "") << c.file;
  }
}

// ---- Files that the library writes ----------------------------------------------------------

struct Written {
  std::string file;
  Image expected;
  int tolerance = 0;
  bool alpha = false;
};

void CheckWithPillow(const std::vector<Written>& written) {
  std::vector<std::string> paths;
  for (const Written& w : written) paths.push_back(w.file);
  std::vector<Image> decoded = PillowDecode(paths);
  ASSERT_EQ(decoded.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_GT(decoded[i].width, 0) << written[i].file << ": Pillow cannot decode it";
    EXPECT_EQ(Compare(written[i].expected, decoded[i], written[i].tolerance, written[i].alpha), "") << written[i].file;
  }
}

TEST_F(PillowFiles, LibraryBmpsDecodeInPillow) {
  std::vector<Written> written;
  std::vector<Dib> keep;
  auto save = [&](const std::string& name, DibHandle dib, const RECT* rect, Image expected) {
    std::string path = File(name);
    int ok = rect ? VornDib_SaveRect(path.c_str(), dib, rect) : VornDib_Save(path.c_str(), dib);
    ASSERT_EQ(ok, 1) << name;
    written.push_back({path, std::move(expected)});
  };
  {
    VerticalDisp flag(1);
    Dib rgb = MakePicture(13, 7, 3, 1);
    save("out_rgb_td.bmp", rgb.get(), nullptr, Displayed(rgb.get()));
    RECT rect{9, 5, 2, 1};
    save("out_rgb_rect.bmp", rgb.get(), &rect, Crop(Displayed(rgb.get()), 2, 1, 9, 5));
    Dib pal = MakePicture(11, 5, 1, 2);
    SetColourPalette(pal.get());
    save("out_pal.bmp", pal.get(), nullptr, Displayed(pal.get()));
    RECT palRect{1, 1, 6, 3};
    save("out_pal_rect.bmp", pal.get(), &palRect, Crop(Displayed(pal.get()), 1, 1, 6, 3));
    Dib gray = MakePicture(10, 6, 1, 3);
    save("out_gray.bmp", gray.get(), nullptr, Displayed(gray.get()));
    Dib rgb32 = MakePicture(9, 4, 4, 4);
    save("out_rgb32.bmp", rgb32.get(), nullptr, Displayed(rgb32.get()));
    // A 1-bit picture read from a file is written with packed rows.
    Dib mono(VornDib_Open(File("mono1.bmp").c_str()));
    ASSERT_TRUE(mono);
    save("out_mono.bmp", mono.get(), nullptr, Displayed(mono.get()));
    RECT monoRect{3, 1, 17, 4};
    save("out_mono_rect.bmp", mono.get(), &monoRect, Crop(Displayed(mono.get()), 3, 1, 17, 4));
  }
  {
    VerticalDisp flag(0);
    Dib rgb = MakePicture(13, 7, 3, 5);
    save("out_rgb_bu.bmp", rgb.get(), nullptr, Displayed(rgb.get()));
    // Rectangle rows are memory rows: rows 0..2 of a bottom-up picture are
    // its lowest three rows as displayed.
    RECT rect{2, 0, 9, 2};
    save("out_rgb_bu_rect.bmp", rgb.get(), &rect, Crop(Displayed(rgb.get()), 2, 4, 9, 6));
    // Rows without padding lie in memory as the file lists them.
    Dib whole = MakePicture(12, 7, 3, 7);
    save("out_rgb_bu_whole.bmp", whole.get(), nullptr, Displayed(whole.get()));
    RECT band{0, 2, 11, 5};
    save("out_rgb_bu_band.bmp", whole.get(), &band, Crop(Displayed(whole.get()), 0, 1, 11, 4));
    Dib gray = MakePicture(8, 5, 1, 8);
    save("out_gray_bu.bmp", gray.get(), nullptr, Displayed(gray.get()));
    // Rectangles from column 0 whose rows need no padding but are narrower
    // than the picture: each row ends before the stride does, so its rows do
    // not follow one another in memory.
    Dib gray8x4 = MakePicture(8, 4, 1, 10);
    RECT narrowGray{0, 0, 3, 1};
    save("out_gray_bu_narrow.bmp", gray8x4.get(), &narrowGray, Crop(Displayed(gray8x4.get()), 0, 2, 3, 3));
    RECT narrowRgb{0, 1, 3, 4};
    save("out_rgb_bu_narrow.bmp", rgb.get(), &narrowRgb, Crop(Displayed(rgb.get()), 0, 2, 3, 5));
    Dib rgb32 = MakePicture(9, 4, 4, 11);
    RECT narrowRgb32{0, 0, 4, 2};
    save("out_rgb32_bu_narrow.bmp", rgb32.get(), &narrowRgb32, Crop(Displayed(rgb32.get()), 0, 1, 4, 3));
  }
  CheckWithPillow(written);
}

// A picture without sharp edges, for the lossy encoder.
Dib SmoothPicture(int width, int height) {
  Dib dib(VornDib_Create(width, height, 3, 4));
  BYTE* p = VornDib_SeekBmpAddress(dib.get());
  const int stride = VornDib_GetXsizeAlign(dib.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* px = p + y * stride + 3 * x;
      px[0] = static_cast<BYTE>(60 + 100 * x / width);
      px[1] = static_cast<BYTE>(40 + 150 * y / height);
      px[2] = static_cast<BYTE>(128 + 60 * std::sin((x + y) / 10.0));
    }
  }
  return dib;
}

TEST_F(PillowFiles, GdiPlusSavesDecodeInPillow) {
  std::vector<Written> written;
  auto save = [&](const std::string& name, DibHandle dib, Image expected, int tolerance = 0, bool alpha = false) {
    std::string path = File(name);
    ASSERT_EQ(VornDib_Save(path.c_str(), dib), 1) << name;
    written.push_back({path, std::move(expected), tolerance, alpha});
  };
  std::vector<Dib> keep;
  {
    VerticalDisp flag(1);
    keep.push_back(MakePicture(13, 7, 3, 1));
    save("gdi_rgb.png", keep.back().get(), Displayed(keep.back().get()));
    save("gdi_rgb.tiff", keep.back().get(), Displayed(keep.back().get()));
    save("gdi_rgb.PNG", keep.back().get(), Displayed(keep.back().get()));

    keep.push_back(SmoothPicture(64, 48));
    save("gdi_rgb.jpg", keep.back().get(), Displayed(keep.back().get()), 16);
    save("gdi_rgb.JPEG", keep.back().get(), Displayed(keep.back().get()), 16);

    // An 8-bit picture is saved with the gray palette, whatever its own, and
    // every entry opaque.
    keep.push_back(MakePicture(11, 5, 1, 2));
    SetColourPalette(keep.back().get());
    Image grayLevels = MemoryOrder(keep.back().get());
    const BYTE* p = VornDib_SeekBmpAddress(keep.back().get());
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 11; ++x) {
        BYTE v = p[y * VornDib_GetXsizeAlign(keep.back().get()) + x];
        grayLevels.pixels[y * 11 + x] = Rgba{v, v, v, 255};
      }
    }
    for (const char* name : {"gdi_gray.png", "gdi_gray.gif", "gdi_gray.tiff"})
      save(name, keep.back().get(), grayLevels, 0, true);

    // 32 bits: byte 3 is alpha.
    keep.push_back(MakePicture(9, 4, 4, 4));
    save("gdi_argb.png", keep.back().get(), Displayed(keep.back().get()), 0, true);
  }
  {
    // A bottom-up picture is handed over first memory row first: the image's
    // top row is memory row 0, so it is saved upside down.
    VerticalDisp flag(0);
    keep.push_back(MakePicture(13, 7, 3, 6));
    save("gdi_bottomup.png", keep.back().get(), MemoryOrder(keep.back().get()));
  }
  CheckWithPillow(written);
}

}  // namespace
