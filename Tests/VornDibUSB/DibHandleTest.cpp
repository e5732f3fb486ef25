// Pictures in global memory: their records, headers, layout, accessors and
// palettes.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

// Records whose layout applications and the camera library rely on.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// The wrapping descriptor is 56 bytes: the marker at 0, the header block's handle at 8, a reserved
// 8-byte field at 16, the caller's pixel pointer at 24, and 24 reserved bytes from 32 to the end.
// The CreateEx test below checks each of these.
static_assert(sizeof(DibExDescriptor) == 56);
static_assert(offsetof(DibExDescriptor, marker) == 0);
static_assert(offsetof(DibExDescriptor, header) == 8);
static_assert(offsetof(DibExDescriptor, reserved1) == 16);
static_assert(offsetof(DibExDescriptor, pixels) == 24);
static_assert(offsetof(DibExDescriptor, reserved2) == 32);
// DibInfo is six 4-byte fields followed by the 8-byte pixel pointer at 24, so 6 x 4 + 8 = 32
// bytes.
static_assert(sizeof(DibInfo) == 32);
static_assert(offsetof(DibInfo, width) == 0);
static_assert(offsetof(DibInfo, height) == 4);
static_assert(offsetof(DibInfo, align) == 8);
static_assert(offsetof(DibInfo, stride) == 12);
static_assert(offsetof(DibInfo, bitCount) == 16);
static_assert(offsetof(DibInfo, topDown) == 20);
static_assert(offsetof(DibInfo, pixels) == 24);
// PaintParams holds two 8-byte values, dc and dib, then two 16-byte regions at 16 and 32, for 48
// bytes in all.
static_assert(sizeof(PaintParams) == 48);
static_assert(offsetof(PaintParams, dc) == 0);
static_assert(offsetof(PaintParams, dib) == 8);
static_assert(offsetof(PaintParams, dst) == 16);
static_assert(offsetof(PaintParams, src) == 32);

// Reads the header through the library's address export. The handle must not be null, since that
// export gives null for it and this dereferences the result.
const BITMAPINFOHEADER& Header(DibHandle dib) { return *VornDib_GetDibHeaderAddress(dib); }

// ---- Header of a new picture ------------------------------------------------------

struct CreateCase {
  const char* name;
  // Arguments to VornDib_Create, plus the vertical-display flag in force while it runs.
  int width, height, bytesPerPixel, align, verticalDisp;
  // Expected header fields. biHeight is negative exactly when the flag was 1, whatever the sign of
  // the requested height.
  LONG biWidth, biHeight;
  WORD bitCount;
  DWORD clrUsed, sizeImage;
  // Expected VornDib_GetXsizeAlign result, the row distance the library uses, which can differ
  // from the padding that sized biSizeImage.
  int stride;
  SIZE_T allocation;  // 0: not checked
};

class CreateHeader : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateHeader, FieldsStrideAndAllocation) {
  const CreateCase& c = GetParam();
  // Holds the orientation flag at the case's value for the VornDib_Create call below.
  VerticalDisp flag(c.verticalDisp);
  Dib dib(VornDib_Create(c.width, c.height, c.bytesPerPixel, c.align));
  ASSERT_TRUE(dib);
  const BITMAPINFOHEADER& h = Header(dib.get());
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, c.biWidth);
  EXPECT_EQ(h.biHeight, c.biHeight);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, c.bitCount);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, c.sizeImage);
  EXPECT_EQ(h.biClrUsed, c.clrUsed);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(VornDib_GetXsizeAlign(dib.get()), c.stride);
  // IsTopDown follows the sign of biHeight, so it is 1 for every case created with the flag at 1.
  EXPECT_EQ(VornDib_IsTopDown(dib.get()), c.biHeight < 0 ? 1 : 0);
  // The allocation is compared only where the case gives a nonzero value.
  if (c.allocation != 0) {
    EXPECT_EQ(GlobalSize(dib.get()), c.allocation);
  }

  // Rows of the library's stride lie inside the allocation, whatever
  // alignment sized biSizeImage, and start zeroed on a 16-byte boundary.
  const BYTE* block = reinterpret_cast<const BYTE*>(VornDib_GetDibHeaderAddress(dib.get()));
  const BYTE* pixels = VornDib_SeekBmpAddress(dib.get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % 16, 0u);
  size_t rows = static_cast<size_t>(c.stride) * VornDib_GetYsize(dib.get());
  // Asserted before the comparison below, which reads every row byte and would otherwise run past
  // the block.
  ASSERT_LE(static_cast<size_t>(pixels - block) + rows, GlobalSize(dib.get()));
  EXPECT_EQ(std::vector<BYTE>(pixels, pixels + rows), std::vector<BYTE>(rows, 0));
}

// Worked example for Vga8TopDown: 640 one-byte pixels give a 640-byte stride, biSizeImage is 640 x
// 480 = 307200, and the block is 40 header + 1024 palette + 307200 + 48 = 308312. For -5 x -3 at 3
// bytes, 15 row bytes pad to 16, so biSizeImage is 16 x 3 = 48. AlignEight pads 10 bytes to 16 for
// biSizeImage (32), while the stride stays 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateHeader,
    ::testing::Values(CreateCase{"Vga8TopDown", 640, 480, 1, 4, 1, 640, -480, 8, 256, 307200, 640, 308312},
                      CreateCase{"NegativeSizesCountByValue", -5, -3, 3, 4, 1, 5, -3, 24, 0, 48, 16, 0},
                      CreateCase{"NegativeSizesBottomUp", -5, -3, 3, 4, 0, 5, 3, 24, 0, 48, 16, 0},
                      CreateCase{"BytesPerPixelZeroIsGray", 7, 2, 0, 4, 1, 7, -2, 8, 256, 16, 8, 0},
                      CreateCase{"Gray16HasNoPalette", 7, 2, 2, 4, 1, 7, -2, 16, 0, 32, 16, 0},
                      CreateCase{"Rgb32", 3, 3, 4, 4, 1, 3, -3, 32, 0, 36, 12, 0},
                      CreateCase{"Rgb48", 3, 2, 6, 4, 1, 3, -2, 48, 0, 40, 20, 0},
                      CreateCase{"Rgb64", 3, 2, 8, 4, 1, 3, -2, 64, 0, 48, 24, 0},
                      CreateCase{"FortyBits", 3, 2, 5, 4, 1, 3, -2, 40, 0, 32, 16, 0},
                      // Align 0 sizes biSizeImage to unpadded rows; the allocation still
                      // holds the rows that every operation addresses 12 bytes apart.
                      CreateCase{"AlignZero", 10, 2, 1, 0, 1, 10, -2, 8, 256, 20, 12, 40 + 1024 + 24 + 48},
                      CreateCase{"AlignZeroManyRows", 10, 100, 1, 0, 1, 10, -100, 8, 256, 1000, 12,
                                 40 + 1024 + 1200 + 48},
                      CreateCase{"AlignEight", 10, 2, 1, 8, 1, 10, -2, 8, 256, 32, 12, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the 256 entries holds its index in all four bytes, the reserved byte included, so entry
// 7 is 7, 7, 7, 7.
TEST(CreatePicture, EightBitGetsGrayPaletteWithReservedByte) {
  Dib dib(VornDib_Create(4, 4, 1, 4));
  const BYTE* palette = VornDib_GetLutAddress(dib.get());
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 4; ++k) ASSERT_EQ(palette[4 * i + k], i) << i;
  }
}

// Pixels follow the 40-byte header, plus the 1024-byte palette at 8 bits, rounded up to the next
// 16-byte address.
TEST(CreatePicture, PixelsStartBehindHeaderAndPaletteOnSixteenBytes) {
  for (int bpp : {1, 3}) {
    Dib dib(VornDib_Create(8, 8, bpp, 4));
    auto block = reinterpret_cast<uintptr_t>(VornDib_GetDibHeaderAddress(dib.get()));
    auto pixels = reinterpret_cast<uintptr_t>(VornDib_SeekBmpAddress(dib.get()));
    uintptr_t behind = block + 40 + (bpp == 1 ? 1024 : 0);
    EXPECT_EQ(pixels, (behind + 15) & ~uintptr_t{15}) << bpp;
    // Fixed offsets hold only when the block itself is 16-byte aligned: 40 + 1024 = 1064 rounds up
    // to 1072, and 40 rounds up to 48.
    if (block % 16 == 0) {
      EXPECT_EQ(pixels - block, bpp == 1 ? 1072u : 48u);
    }
  }
}

// A picture keeps one lock on its block for its whole life. An accessor locks and unlocks in a
// pair, so the count is back at 1 afterwards.
TEST(CreatePicture, StandingLockIsOne) {
  Dib dib(VornDib_Create(4, 4, 3, 4));
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 1u);
  VornDib_GetXsize(dib.get());
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 1u) << "accessors release their own lock";
}

struct RefusedCase {
  const char* name;
  int width, height, bytesPerPixel, align;
  // Chooses VornDib_CreateEx over the stack buffer instead of VornDib_Create.
  bool ex;
};

class CreateRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CreateRefused, GivesNull) {
  const RefusedCase& c = GetParam();
  BYTE buffer[64];
  DibHandle dib = c.ex ? VornDib_CreateEx(buffer, c.width, c.height, c.bytesPerPixel, c.align)
                       : VornDib_Create(c.width, c.height, c.bytesPerPixel, c.align);
  EXPECT_EQ(dib, nullptr);
  // Destroy is called even with the null result, which it must accept.
  VornDib_Destroy(dib);
}

// RowBytesOverflow: INT_MAX pixels of 8 bytes overflow the row size. MinimumIntWidth has no
// positive counterpart as an int. AlignOverflow rounds 16 up to an INT_MAX boundary.
// ExBitCountBeyondByte asks for 16 x 8 = 128 bits, one above a signed byte's 127.
INSTANTIATE_TEST_SUITE_P(Cases, CreateRefused,
                         ::testing::Values(RefusedCase{"WidthZero", 0, 100, 3, 4, false},
                                           RefusedCase{"HeightZero", 100, 0, 3, 4, false},
                                           RefusedCase{"ExWidthZero", 0, 100, 3, 4, true},
                                           RefusedCase{"ExNegativeAlign", 100, 100, 3, -1, true},
                                           RefusedCase{"NegativeAlign", 100, 100, 3, -1, false},
                                           RefusedCase{"NegativeBytesPerPixel", 10, 10, -1, 4, false},
                                           // 65536 x 65536 x 4 bytes does not fit the 32-bit sizes.
                                           RefusedCase{"ImageBytesOverflow", 65536, 65536, 4, 4, false},
                                           RefusedCase{"ExImageBytesOverflow", 65536, 65536, 4, 4, true},
                                           RefusedCase{"RowBytesOverflow", INT_MAX, 1, 8, 4, false},
                                           RefusedCase{"MinimumIntWidth", INT_MIN, 1, 1, 4, false},
                                           RefusedCase{"AlignOverflow", 16, 1, 1, INT_MAX, false},
                                           // The descriptor's header keeps the bit count in a signed byte.
                                           RefusedCase{"ExBitCountBeyondByte", 4, 4, 16, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerticalDispFlag, ReturnsPreviousAndOrientsNewPictures) {
  // Keeps the flag as found and puts it back below; each call returns the value it replaces.
  int before = VornDib_SetVerticalDisp(0);
  EXPECT_EQ(VornDib_SetVerticalDisp(0), 0);
  Dib bottomUp(VornDib_Create(4, 3, 3, 4));
  EXPECT_EQ(VornDib_SetVerticalDisp(1), 0);
  Dib topDown(VornDib_Create(4, 3, 3, 4));
  VornDib_SetVerticalDisp(before);
  // Flag 0 gives a bottom-up header with positive biHeight; flag 1 gives a top-down one with
  // negative biHeight.
  EXPECT_EQ(Header(bottomUp.get()).biHeight, 3);
  EXPECT_EQ(Header(topDown.get()).biHeight, -3);
  EXPECT_EQ(Header(bottomUp.get()).biHeight, 3) << "existing pictures keep their orientation";
}

TEST(VerticalDispFlag, IsOneWhenLoaded) {
  // Each test runs in a fresh process; other tests put the flag back.
  EXPECT_EQ(VornDib_SetVerticalDisp(1), 1);
}

// ---- Pictures over the caller's pixels ----------------------------------------------

TEST(CreateEx, DescriptorLayoutAndCallerPixels) {
  // Eight one-byte pixels already fill a 4-byte-aligned row, so the caller's 24 bytes equal
  // biSizeImage.
  std::vector<BYTE> pixels(8 * 3, 0x5A);
  DibHandle dib = VornDib_CreateEx(pixels.data(), 8, 3, 1, 4);
  ASSERT_NE(dib, nullptr);
  // The handle is only the 56-byte descriptor; no pixels are copied into it.
  EXPECT_EQ(GlobalSize(dib), 56u);
  // A wrapping picture's descriptor carries two standing locks, unlike the single lock of a
  // picture that owns its pixels.
  EXPECT_EQ(GlobalFlags(dib) & GMEM_LOCKCOUNT, 2u);
  // This lock raises the descriptor's count only for the reads below and is released by the
  // GlobalUnlock(dib) that ends them.
  const auto* d = static_cast<const DibExDescriptor*>(GlobalLock(dib));
  EXPECT_EQ(d->marker, 56u);
  EXPECT_EQ(d->reserved0, 0u);
  EXPECT_EQ(d->reserved1, 0u);
  EXPECT_EQ(d->pixels, pixels.data());
  EXPECT_EQ(std::vector<BYTE>(d->reserved2, d->reserved2 + 24), std::vector<BYTE>(24, 0));
  ASSERT_NE(d->header, nullptr);
  EXPECT_EQ(GlobalSize(d->header), 40u + 1024u) << "header and palette, no pixels";
  EXPECT_EQ(GlobalFlags(d->header) & GMEM_LOCKCOUNT, 1u);
  // The header address export yields the header block's memory, not the descriptor's.
  EXPECT_EQ(reinterpret_cast<const void*>(VornDib_GetDibHeaderAddress(dib)), GlobalLock(d->header));
  GlobalUnlock(d->header);
  GlobalUnlock(dib);

  EXPECT_EQ(VornDib_IsDibEx(dib), 1);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib), pixels.data());
  // The palette follows the 40-byte header directly in the header block, with no padding, since
  // the pixels lie elsewhere.
  EXPECT_EQ(VornDib_GetLutAddress(dib), reinterpret_cast<BYTE*>(VornDib_GetDibHeaderAddress(dib)) + 40);
  EXPECT_EQ(Header(dib).biSizeImage, 24u);
  EXPECT_EQ(VornDib_GetXsize(dib), 8);
  EXPECT_EQ(VornDib_GetYsize(dib), 3);
  VornDib_Destroy(dib);
  EXPECT_EQ(pixels, std::vector<BYTE>(8 * 3, 0x5A)) << "the caller's pixels stay untouched";
}

// A null pixel pointer is accepted and handed back by SeekBmpAddress rather than refused.
TEST(CreateEx, NullPixelPointerIsKept) {
  Dib dib(VornDib_CreateEx(nullptr, 4, 4, 3, 4));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get()), nullptr);
  EXPECT_EQ(VornDib_IsDibEx(dib.get()), 1);
}

// Destroy gives back every global block of a picture: a wrapping picture's
// header block as well as its descriptor, so that a capture loop that wraps
// and destroys each frame keeps nothing. A freed block is no handle any more.
struct DestroyCase {
  const char* name;
  // Builds the picture, over the given buffer for the wrapping kinds. WrappedNull ignores the
  // buffer and wraps a null pointer.
  DibHandle (*make)(void* pixels);
};

class DestroyFrees : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyFrees, EveryBlockOfThePicture) {
  // 96 bytes cover 6 x 4 pixels at up to 4 bytes each.
  std::vector<BYTE> pixels(4 * 6 * 4, 0x5A);
  DibHandle dib = GetParam().make(pixels.data());
  ASSERT_NE(dib, nullptr);
  std::vector<HGLOBAL> blocks{dib};
  // A wrapping picture's header block is read from the descriptor before Destroy frees it.
  if (VornDib_IsDibEx(dib)) {
    blocks.push_back(static_cast<const DibExDescriptor*>(GlobalLock(dib))->header);
    GlobalUnlock(dib);
    ASSERT_NE(blocks.back(), nullptr);
  }
  // GlobalFlags returns GMEM_INVALID_HANDLE for a handle that is not allocated, so every block is
  // checked live before Destroy and freed after it.
  for (HGLOBAL block : blocks) ASSERT_NE(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
  VornDib_Destroy(dib);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(GlobalFlags(blocks[i]), static_cast<UINT>(GMEM_INVALID_HANDLE))
        << (i == 0 ? "the picture's handle" : "the header block") << " is still allocated";
  }
  EXPECT_EQ(pixels, std::vector<BYTE>(4 * 6 * 4, 0x5A)) << "the caller's pixels stay untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DestroyFrees,
    ::testing::Values(DestroyCase{"OwnPixels", [](void*) { return VornDib_Create(6, 4, 3, 4); }},
                      DestroyCase{"WrappedGray", [](void* p) { return VornDib_CreateEx(p, 6, 4, 1, 4); }},
                      DestroyCase{"WrappedColour", [](void* p) { return VornDib_CreateEx(p, 6, 4, 3, 4); }},
                      DestroyCase{"WrappedNull", [](void*) { return VornDib_CreateEx(nullptr, 6, 4, 4, 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading exports ------------------------------------------------------------------

TEST(Accessors, NullHandleGivesZeros) {
  DibInfo info;
  // Filling with 0x77 exposes any field that GetInfo leaves unwritten for a null handle.
  std::memset(&info, 0x77, sizeof info);
  VornDib_GetInfo(nullptr, &info);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  EXPECT_EQ(info.align, 0);
  EXPECT_EQ(info.stride, 0);
  EXPECT_EQ(info.bitCount, 0);
  EXPECT_EQ(info.topDown, 0);
  EXPECT_EQ(info.pixels, nullptr);
  EXPECT_EQ(VornDib_GetXsize(nullptr), 0);
  EXPECT_EQ(VornDib_GetYsize(nullptr), 0);
  EXPECT_EQ(VornDib_GetXsizeAlign(nullptr), 0);
  EXPECT_EQ(VornDib_BitCount(nullptr), 0);
  EXPECT_EQ(VornDib_IsColor(nullptr), 0);
  EXPECT_EQ(VornDib_IsRle(nullptr), 0);
  EXPECT_EQ(VornDib_IsDibEx(nullptr), 0);
  EXPECT_EQ(VornDib_IsTopDown(nullptr), 0);
  EXPECT_EQ(VornDib_SeekBmpAddress(nullptr), nullptr);
  EXPECT_EQ(VornDib_GetDibHeaderAddress(nullptr), nullptr);
  EXPECT_EQ(VornDib_GetLutAddress(nullptr), nullptr);
  int table[256] = {};
  EXPECT_EQ(VornDib_GetLut(nullptr, table), 0);
  EXPECT_EQ(VornDib_SetLut(nullptr, table), 0);
  EXPECT_EQ(VornDib_ReverseHeader(nullptr), 0);
  EXPECT_EQ(VornDib_DispHeader(nullptr), 0);
  EXPECT_EQ(VornDib_CreateCompatible(nullptr, 4, 4), nullptr);
  VornDib_Destroy(nullptr);
  // The alignment export needs no picture and gives 4.
  EXPECT_EQ(VornDib_GetAlign(), 4);
}

TEST(Accessors, InfoOfAPicture) {
  VerticalDisp flag(1);
  Dib dib(VornDib_Create(5, 3, 3, 4));
  DibInfo info;
  VornDib_GetInfo(dib.get(), &info);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.align, 4);
  // 5 pixels x 3 bytes = 15, padded to 16.
  EXPECT_EQ(info.stride, 16);
  EXPECT_EQ(info.bitCount, 24);
  EXPECT_EQ(info.topDown, 1);
  EXPECT_EQ(info.pixels, VornDib_SeekBmpAddress(dib.get()));
  EXPECT_EQ(VornDib_IsRle(dib.get()), 0);
  EXPECT_EQ(VornDib_IsDibEx(dib.get()), 0);
}

TEST(Accessors, CoreHeaderBlockMadeElsewhere) {
  // A packed DIB with a 12-byte header, as another program may hand one over.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12 + 3 * 256 + 64);
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  // Core header fields: size 12, 16-bit width 300 and height 200, one plane, 8 bits. Sizes must be
  // read from this smaller layout.
  BITMAPCOREHEADER core{12, 300, 200, 1, 8};
  std::memcpy(p, &core, sizeof core);
  GlobalUnlock(block);
  EXPECT_EQ(VornDib_GetXsize(block), 300);
  EXPECT_EQ(VornDib_GetYsize(block), 200);
  GlobalFree(block);
}

// A block made elsewhere whose rows, one 4-byte stride apart from the pixel
// address, end exactly at the block's end, or one byte past it. Only the
// first is used; the other is refused by the operations that read or write
// pixels.
struct BlockEndCase {
  const char* name;
  // Depth written to the header; each pixel is rounded up to whole bytes when sizing rows.
  WORD bitCount;
  int width, height;
  int pastEnd;  // bytes by which the last row passes the block's end
};

class RowsAtTheBlockEnd : public ::testing::TestWithParam<BlockEndCase> {};

TEST_P(RowsAtTheBlockEnd, AreUsedOnlyInsideTheBlock) {
  const BlockEndCase& c = GetParam();
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = c.width;
  header.biHeight = c.height;
  header.biPlanes = 1;
  header.biBitCount = c.bitCount;
  // Rows pad to 4 bytes. Rgb24 5 x 3 gives 15 bytes, padded to 16, times 3 = 48. Gray8 6 x 4 gives
  // 8 x 4 = 32.
  const size_t rows = static_cast<size_t>((c.width * ((c.bitCount + 7) / 8) + 3) / 4 * 4) * c.height;
  // Sized twice: the pixel offset depends on where the block lies.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2048 + rows);
  ASSERT_NE(block, nullptr);
  // Each round writes the header, measures the pixel offset the library computes, and resizes the
  // block so its rows end pastEnd bytes beyond it. A second round is needed because a resize can
  // move the block and change that offset.
  for (int round = 0; round < 2; ++round) {
    std::memcpy(GlobalLock(block), &header, sizeof header);
    GlobalUnlock(block);
    const auto* start = static_cast<const BYTE*>(GlobalLock(block));
    const size_t offset = static_cast<size_t>(VornDib_SeekBmpAddress(block) - start);
    GlobalUnlock(block);
    // pastEnd 1 leaves the block one byte short of the last row's end.
    const size_t wanted = offset + rows - c.pastEnd;
    if (GlobalSize(block) == wanted) break;
    HGLOBAL resized = GlobalReAlloc(block, wanted, GMEM_MOVEABLE);
    ASSERT_NE(resized, nullptr);
    block = resized;
  }
  {
    const auto* start = static_cast<const BYTE*>(GlobalLock(block));
    const size_t offset = static_cast<size_t>(VornDib_SeekBmpAddress(block) - start);
    GlobalUnlock(block);
    // Confirms the final layout after the loop, whichever round it ended in.
    ASSERT_EQ(GlobalSize(block), offset + rows - c.pastEnd);
  }
  const bool usable = c.pastEnd <= 0;
  testsupport::TempDir dir;
  // any.png need not exist. The expected codes are 0 for an in-bounds block and 2 for one whose
  // rows overrun.
  EXPECT_EQ(VornDib_OpenToDib(dir.File("any.png").c_str(), block), usable ? 0 : 2);
  // Save gives 1 when it writes the picture and 0 when it refuses.
  EXPECT_EQ(VornDib_Save(dir.File("out.bmp").c_str(), block), usable ? 1 : 0);
  GlobalFree(block);
}

const BlockEndCase kBlockEnds[] = {
    {"Rgb24EndsAtTheBlockEnd", 24, 5, 3, 0},
    {"Rgb24EndsOneBytePastIt", 24, 5, 3, 1},
    {"Gray8EndsAtTheBlockEnd", 8, 6, 4, 0},
    {"Gray8EndsOneBytePastIt", 8, 6, 4, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, RowsAtTheBlockEnd, ::testing::ValuesIn(kBlockEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Accessors, ReverseHeaderTwiceRestores) {
  Dib dib(VornDib_Create(4, 3, 3, 4));
  LONG height = Header(dib.get()).biHeight;
  // Each call negates biHeight and returns 1, so two calls restore the original.
  EXPECT_EQ(VornDib_ReverseHeader(dib.get()), 1);
  EXPECT_EQ(Header(dib.get()).biHeight, -height);
  EXPECT_EQ(VornDib_ReverseHeader(dib.get()), 1);
  EXPECT_EQ(Header(dib.get()).biHeight, height);
}

TEST(Accessors, CreateCompatibleTakesDepthNotPalette) {
  Dib model(VornDib_Create(2, 2, 3, 4));
  // The copy takes the model's 24-bit depth, and a negative height counts by its value.
  Dib copy(VornDib_CreateCompatible(model.get(), 7, -5));
  ASSERT_TRUE(copy);
  EXPECT_EQ(VornDib_BitCount(copy.get()), 24);
  EXPECT_EQ(VornDib_GetXsize(copy.get()), 7);
  EXPECT_EQ(VornDib_GetYsize(copy.get()), 5);
  EXPECT_EQ(VornDib_CreateCompatible(model.get(), 0, 5), nullptr);
  EXPECT_EQ(VornDib_CreateCompatible(model.get(), 5, 0), nullptr);
}

// ---- Palettes ------------------------------------------------------------------------------

TEST(Palette, ColourAndGray) {
  Dib rgb(VornDib_Create(4, 4, 3, 4));
  Dib gray(VornDib_Create(4, 4, 1, 4));
  // A 24-bit picture has no palette to be coloured, and a fresh gray palette is not coloured
  // either.
  EXPECT_EQ(VornDib_IsColor(rgb.get()), 0) << "no palette";
  EXPECT_EQ(VornDib_IsColor(gray.get()), 0);
  // Byte 2 of entry 7 is its red byte, since entries are stored blue, green, red, reserved. One
  // differing byte makes the palette coloured.
  VornDib_GetLutAddress(gray.get())[4 * 7 + 2] = 8;  // entry 7 = (7, 7, 8)
  EXPECT_EQ(VornDib_IsColor(gray.get()), 1);
  int table[256] = {};
  // The look-up table exports refuse a coloured palette with 0.
  EXPECT_EQ(VornDib_GetLut(gray.get(), table), 0);
  EXPECT_EQ(VornDib_SetLut(gray.get(), table), 0);
}

TEST(Palette, GetLutReadsRedBytesAndLeavesDeepPicturesAlone) {
  Dib gray(VornDib_Create(4, 4, 1, 4));
  int table[256];
  for (int& v : table) v = -1;
  ASSERT_EQ(VornDib_GetLut(gray.get(), table), 1);
  // Each table value is the red byte of its entry, here the index itself.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);

  Dib rgb(VornDib_Create(4, 4, 3, 4));
  for (int& v : table) v = -1;
  // Deep pictures are reported as done, but the table is left untouched.
  EXPECT_EQ(VornDib_GetLut(rgb.get(), table), 1);
  EXPECT_EQ(table[0], -1);
}

TEST(Palette, SetLutWritesAllFourBytesAndStaysGray) {
  Dib gray(VornDib_Create(4, 4, 1, 4));
  int table[256];
  // Values above 255 keep only their low byte: entry 0 gets 256 + 255 = 511, which stores 255.
  for (int i = 0; i < 256; ++i) table[i] = 256 + (255 - i);
  ASSERT_EQ(VornDib_SetLut(gray.get(), table), 1);
  // All four bytes get the value, so the palette stays gray and a second set is not refused as
  // coloured.
  ASSERT_EQ(VornDib_SetLut(gray.get(), table), 1) << "a palette so set can be set again";
  const BYTE* palette = VornDib_GetLutAddress(gray.get());
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 4; ++k) ASSERT_EQ(palette[4 * i + k], 255 - i) << i;
  }
  Dib deep(VornDib_Create(4, 4, 2, 4));
  EXPECT_EQ(VornDib_SetLut(deep.get(), table), 1) << "bit counts other than 8: nothing to set";
}

TEST(Palette, OneBitPictureFillsTwoEntries) {
  testsupport::TempDir dir;
  BmpSpec spec;
  spec.width = 9;
  spec.height = 2;
  spec.bitCount = 1;
  spec.paletteEntries = 2;
  std::vector<uint8_t> file = BuildBmp(spec);
  // A 14-byte file header and a 40-byte info header put entry 0 at byte 54 and entry 1 at byte 58.
  std::memset(file.data() + 54, 0, 4);     // entry 0 black
  std::memset(file.data() + 58, 0xFF, 3);  // entry 1 white
  ASSERT_TRUE(WriteFileBytes(dir.File("one.bmp"), file));
  Dib dib(VornDib_Open(dir.File("one.bmp").c_str()));
  ASSERT_TRUE(dib);
  // Only two entries exist, so only table[0] and table[1] are filled.
  int table[4] = {-1, -1, -1, -1};
  EXPECT_EQ(VornDib_GetLut(dib.get(), table), 1);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 255);
  EXPECT_EQ(table[2], -1);
}

TEST(Palette, ShortPaletteOfAnEightBitFileIsNotOverrun) {
  // biClrUsed 2 on an 8-bit file: the picture holds two entries, and the
  // look-up table exports stay inside them.
  testsupport::TempDir dir;
  BmpSpec spec;
  spec.width = 1;
  spec.height = 1;
  spec.bitCount = 8;
  spec.clrUsed = 2;
  spec.paletteEntries = 2;
  ASSERT_TRUE(WriteFileBytes(dir.File("short.bmp"), BuildBmp(spec)));
  Dib dib(VornDib_Open(dir.File("short.bmp").c_str()));
  ASSERT_TRUE(dib);
  BYTE* palette = VornDib_GetLutAddress(dib.get());
  // Two 4-byte entries of 9 keep the palette gray.
  std::memset(palette, 9, 8);  // two gray entries
  int table[256];
  for (int& v : table) v = -1;
  EXPECT_EQ(VornDib_GetLut(dib.get(), table), 1);
  EXPECT_EQ(table[1], 9);
  EXPECT_EQ(table[2], -1);
  for (int& v : table) v = 77;
  // The first pixel byte lies right after the two-entry palette, and SetLut must leave it alone.
  const BYTE before = VornDib_SeekBmpAddress(dib.get())[0];
  EXPECT_EQ(VornDib_SetLut(dib.get(), table), 1);
  EXPECT_EQ(VornDib_SeekBmpAddress(dib.get())[0], before) << "the pixels behind the palette are not entries";
}

// ---- Header message box --------------------------------------------------------------------

std::string ShowHeader(DibHandle dib, int* result) {
  std::string text;
  std::thread closer([&] { text = testsupport::CloseMessageBox("VornDib_DispHeader"); });
  *result = VornDib_DispHeader(dib);
  closer.join();
  return text;
}

TEST(DispHeader, ShowsHeaderAndLockCount) {
  VerticalDisp flag(1);
  Dib dib(VornDib_Create(640, 480, 1, 4));
  const std::string expected =
      "BITMAPINFOHEADER Information\nbiSize            : 40\nbiWidth           : 640\n"
      "biHeight          : -480\nbiPlanes          : 1\nbiBitCount        : 8\nbiCompression     : 0\n"
      "biSizeImage       : 307200\nLock Count        : 1\n";
  // Shown twice: each display releases the lock it takes, so the count reads 1 both times.
  for (int round = 0; round < 2; ++round) {
    int result = 0;
    EXPECT_EQ(ShowHeader(dib.get(), &result), expected) << "round " << round;
    EXPECT_EQ(result, 1);
  }
  // Afterwards only the standing lock remains.
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 1u);
}

TEST(DispHeader, DescriptorShowsItsHeaderBlockAndTwoLocks) {
  // Flag 0 makes the wrapped header bottom-up, so biHeight reads 2.
  VerticalDisp flag(0);
  std::vector<BYTE> pixels(12 * 2);
  Dib dib(VornDib_CreateEx(pixels.data(), 4, 2, 3, 4));
  int result = 0;
  std::string text = ShowHeader(dib.get(), &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(text.find("biHeight          : 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("biBitCount        : 24\n"), std::string::npos) << text;
  // The count shown is the descriptor's two standing locks, not the header block's one.
  EXPECT_NE(text.find("Lock Count        : 2\n"), std::string::npos) << text;
}

}  // namespace
