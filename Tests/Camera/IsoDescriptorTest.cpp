// Copying and dumping the packet descriptors behind a frame held by a DibHandle
// of either kind (wrapping descriptor or pixel-owning block).
#include <cstdint>
#include <vector>

#include "Driver/BoardTable.h"
#include "CameraFixture.h"

namespace {

// A DibHandle of the image library's wrapping kind: 56-byte descriptor whose
// word at offset 24 is the caller's pixel pointer.
HGLOBAL WrapPixels(void* pixels) {
  // The block is 56 zeroed bytes; the first dword holds 56 and the dword at offset 24 holds the
  // pixel pointer.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 56);
  auto* block = static_cast<uint8_t*>(GlobalLock(h));
  const uint32_t marker = 56;
  std::memcpy(block, &marker, 4);
  std::memcpy(block + 24, &pixels, sizeof pixels);
  return h;  // stays locked, as the image library keeps its handles
}

// A header size of 40 selects the longer header layout and 12 the short one. paletteBytes is the
// room MakeBlock leaves between the 40 header bytes and the pixels.
struct BlockKind {
  const char* name;
  uint32_t headerSize;
  uint16_t bitCount;
  uint32_t clrUsed;
  size_t paletteBytes;
};

// A pixel-owning block: header, palette, pixels at the next 16-byte boundary.
HGLOBAL MakeBlock(const BlockKind& kind, size_t pixelBytes, uint8_t** pixelsOut) {
  // The 48 spare bytes cover the up to 15 bytes lost when the pixels are rounded up to a 16-byte
  // boundary.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + kind.paletteBytes + pixelBytes + 48);
  auto* block = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(block, &kind.headerSize, 4);
  // The 12-byte header keeps the bit count at offset 10; the 40-byte header keeps it at offset 14
  // and the used-colour count at offset 32.
  if (kind.headerSize == 12) {
    std::memcpy(block + 10, &kind.bitCount, 2);
  } else {
    std::memcpy(block + 14, &kind.bitCount, 2);
    std::memcpy(block + 32, &kind.clrUsed, 4);
  }
  uintptr_t address = reinterpret_cast<uintptr_t>(block) + 40 + kind.paletteBytes;
  *pixelsOut = reinterpret_cast<uint8_t*>((address + 15) & ~static_cast<uintptr_t>(15));
  return h;
}

void DestroyHandle(HGLOBAL h) {
  // Both helpers leave their handles locked, so the handle is unlocked until its lock count
  // reaches zero and only then freed.
  while (GlobalUnlock(h)) {
  }
  GlobalFree(h);
}

// Record i is three dwords: 0xA0000000 + i, 0xB0000000 + i and 3 * i. Records are packed 12 bytes
// apart.
void PutDescriptors(uint8_t* at, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t values[3] = {0xA0000000u + i, 0xB0000000u + i, i * 3};
    std::memcpy(at + i * 12, values, 12);
  }
}

class IsoDescriptorTest : public CameraTest {
 protected:
  // Only board 0's packet count and packet size change; the descriptors are expected right after
  // packetCount * packetSize pixel bytes.
  void SetGeometry(int packetCount, int packetSize) {
    g_board[0].isoParam.packetCount = packetCount;
    g_board[0].isoParam.packetSize = packetSize;
  }
  void ExpectCopy(HGLOBAL dib, uint32_t count) {
    IsoDescriptor* copy = nullptr;
    ASSERT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 0);
    ASSERT_NE(copy, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(copy[i].value[0], 0xA0000000u + i);
      EXPECT_EQ(copy[i].value[1], 0xB0000000u + i);
      EXPECT_EQ(copy[i].value[2], i * 3);
    }
    T61R205_ReleaseIsoDescriptor(copy);
  }
};

TEST_F(IsoDescriptorTest, WrappedBufferOfTheDefaultGeometry) {
  SetGeometry(384, 3072);
  std::vector<uint8_t> buffer(384 * 3072 + 384 * 12 + 64, 0xEE);
  // 384 packets of 3072 bytes come to 1179648, so the descriptors start that far behind the
  // pixels.
  PutDescriptors(buffer.data() + 1179648, 384);
  HGLOBAL dib = WrapPixels(buffer.data());
  ExpectCopy(dib, 384);
  DestroyHandle(dib);
}

TEST_F(IsoDescriptorTest, PixelOwningBlocksOfEveryHeaderKind) {
  const BlockKind kinds[] = {
      {"gray8", 40, 8, 0, 1024}, {"rgb24", 40, 24, 0, 0},  {"used3", 40, 8, 3, 12},         {"mono1", 40, 1, 0, 8},
      {"core8", 12, 8, 0, 768},  {"core24", 12, 24, 0, 0}, {"used65539", 40, 8, 65539, 12},
  };
  SetGeometry(3, 8);
  for (const BlockKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    uint8_t* pixels = nullptr;
    HGLOBAL dib = MakeBlock(kind, 3 * 8 + 3 * 12, &pixels);
    PutDescriptors(pixels + 24, 3);
    ExpectCopy(dib, 3);
    DestroyHandle(dib);
  }
}

// A block that owns its pixels has a size the system knows: descriptors that
// would lie beyond its end are refused (1) instead of read, by both exports.
struct BlockEndCase {
  const char* name;
  int pastEnd;  // bytes by which the last descriptor passes the block's end
  int result;
};

class DescriptorsAtTheBlockEnd : public IsoDescriptorTest, public testing::WithParamInterface<BlockEndCase> {};

TEST_P(DescriptorsAtTheBlockEnd, AreReadOnlyInsideTheBlock) {
  const BlockEndCase& c = GetParam();
  uint8_t* pixels = nullptr;
  HGLOBAL dib = MakeBlock({"rgb24", 40, 24, 0, 0}, 64, &pixels);
  // GlobalSize can exceed the size requested, so the block's end is measured instead of computed.
  const size_t size = GlobalSize(dib);
  const size_t pixelOffset = static_cast<size_t>(pixels - static_cast<uint8_t*>(GlobalLock(dib)));
  GlobalUnlock(dib);
  // One packet: its descriptor lies at pixels + packetSize.
  const int packetSize = static_cast<int>(size - pixelOffset - 12) + c.pastEnd;
  SetGeometry(1, packetSize);
  // The descriptor is only written when it fits inside the block.
  if (c.result == 0) PutDescriptors(pixels + packetSize, 1);

  // The sentinel shows whether a refused call wrote to the output.
  auto* sentinel = reinterpret_cast<IsoDescriptor*>(0x10);
  IsoDescriptor* copy = sentinel;
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), c.result);
  if (c.result == 0) {
    ASSERT_NE(copy, sentinel);
    EXPECT_EQ(copy[0].value[0], 0xA0000000u);
    EXPECT_EQ(copy[0].value[2], 0u);
    T61R205_ReleaseIsoDescriptor(copy);
  } else {
    EXPECT_EQ(copy, sentinel);
  }
  testsupport::TempDir dir;
  const std::string file = dir.File("iso.txt");
  // The dump export gives the same result and creates its file only when it succeeds.
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, file.c_str(), 0), c.result);
  EXPECT_EQ(testsupport::FileExists(file), c.result == 0);
  DestroyHandle(dib);
}

const BlockEndCase kBlockEnds[] = {
    {"EndsAtTheBlockEnd", 0, 0},
    {"EndsOneBytePastIt", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, DescriptorsAtTheBlockEnd, testing::ValuesIn(kBlockEnds),
                         [](const testing::TestParamInfo<BlockEndCase>& info) { return info.param.name; });

TEST_F(IsoDescriptorTest, PictureSmallerThanTheBufferIsRefused) {
  // A 640 x 480 gray picture (308312 bytes) where a whole buffer of the
  // default geometry is expected: its descriptors would start 1179648 bytes
  // behind the pixels.
  SetGeometry(384, 3072);
  uint8_t* pixels = nullptr;
  HGLOBAL dib = MakeBlock({"gray8", 40, 8, 0, 1024}, 640 * 480, &pixels);
  // 40 header bytes, 1024 palette bytes, 307200 pixel bytes and 48 spare bytes make 308312.
  ASSERT_EQ(GlobalSize(dib), 308312u);
  auto* sentinel = reinterpret_cast<IsoDescriptor*>(0x10);
  IsoDescriptor* copy = sentinel;
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 1);
  EXPECT_EQ(copy, sentinel);
  DestroyHandle(dib);
}

TEST_F(IsoDescriptorTest, WrappedNullPixelsAreReadOnlyWhenThereIsNothingToRead) {
  HGLOBAL dib = WrapPixels(nullptr);
  IsoDescriptor* copy = nullptr;
  // With no packets, there is nothing to read behind the null pixels, so the copy succeeds.
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 0) << "no packets yet";
  T61R205_ReleaseIsoDescriptor(copy);
  SetGeometry(3, 8);
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 1);
  DestroyHandle(dib);
}

TEST_F(IsoDescriptorTest, DumpFileHoldsTwoRecordsALineAndNoFinalLineEnd) {
  SetGeometry(3, 4);
  std::vector<uint8_t> buffer(3 * 4 + 3 * 12);
  // With 3 packets of 4 bytes, the descriptors start at byte 12.
  PutDescriptors(buffer.data() + 12, 3);
  HGLOBAL dib = WrapPixels(buffer.data());
  testsupport::TempDir dir;
  const std::string file = dir.File("iso.txt");
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, file.c_str(), 0), 0);
  // Each line starts with CRLF and the index of its first record as four hex digits in brackets.
  // Then come two records, each as three 8-digit hex words, and the last line has no line end.
  EXPECT_EQ(testsupport::ReadText(file),
            "\r\n[0000] : A0000000 B0000000 00000000 A0000001 B0000001 00000003"
            "\r\n[0002] : A0000002 B0000002 00000006");
  DestroyHandle(dib);
}

TEST_F(IsoDescriptorTest, BeforeBoard0IsInitialisedTheCopyIsEmpty) {
  uint8_t pixels[16] = {};
  HGLOBAL dib = WrapPixels(pixels);
  IsoDescriptor* copy = nullptr;
  // Board 0 has not been initialised in this test; both exports still return 0, and the dump file
  // is created but left empty.
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 0);
  T61R205_ReleaseIsoDescriptor(copy);
  testsupport::TempDir dir;
  const std::string file = dir.File("empty.txt");
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, file.c_str(), 0), 0);
  EXPECT_TRUE(testsupport::FileExists(file));
  EXPECT_EQ(testsupport::ReadText(file), "");
  DestroyHandle(dib);
}

TEST_F(IsoDescriptorTest, BadArguments) {
  auto* sentinel = reinterpret_cast<IsoDescriptor*>(0x10);
  IsoDescriptor* copy = sentinel;
  // A null handle is refused with 1, and the output is left as it was.
  EXPECT_EQ(T61R205_TakeIsoDescriptor(nullptr, 0, &copy), 1);
  EXPECT_EQ(copy, sentinel);
  T61R205_ReleaseIsoDescriptor(nullptr);

  testsupport::TempDir dir;
  const std::string file = dir.File("never.txt");
  EXPECT_EQ(T61R205_IsoDescriptortDump(nullptr, file.c_str(), 0), 1);
  uint8_t pixels[16] = {};
  HGLOBAL dib = WrapPixels(pixels);
  // An empty or null file name gives 18, and a file in a missing folder gives 10; none of these
  // creates a file.
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, "", 0), 18);
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, nullptr, 0), 18);
  EXPECT_EQ(T61R205_IsoDescriptortDump(dib, (dir.path() + "\\missing\\x.txt").c_str(), 0), 10);
  EXPECT_FALSE(testsupport::FileExists(file));
  // A readable picture with nowhere to put the copy: refused.
  SetGeometry(1, 4);
  PutDescriptors(pixels + 4, 1);
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, nullptr), 1);
  // A freed handle cannot be locked: refused, nothing written.
  DestroyHandle(dib);
  copy = sentinel;
  EXPECT_EQ(T61R205_TakeIsoDescriptor(dib, 0, &copy), 1);
  EXPECT_EQ(copy, sentinel);
}

}  // namespace
