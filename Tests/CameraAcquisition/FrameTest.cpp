// What an acquisition leaves in the application's buffer: the frame, its
// packet descriptors behind the packet data, and the frame geometry that the
// parameters ask for.
#include "AcquisitionFixture.h"

namespace {

// A DibHandle of the image library's wrapping kind over the buffer: the
// 56-byte descriptor whose word at offset 24 is the caller's pixel pointer.
class WrappedBuffer {
 public:
  explicit WrappedBuffer(void* pixels) : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 56)) {
    auto* block = static_cast<uint8_t*>(GlobalLock(handle_));
    const uint32_t marker = 56;
    std::memcpy(block, &marker, 4);
    std::memcpy(block + 24, &pixels, sizeof pixels);
  }
  ~WrappedBuffer() {
    while (GlobalUnlock(handle_)) {
    }
    GlobalFree(handle_);
  }
  WrappedBuffer(const WrappedBuffer&) = delete;
  WrappedBuffer& operator=(const WrappedBuffer&) = delete;
  DibHandle get() const { return handle_; }

 private:
  HGLOBAL handle_;
};

using Frame = AcquisitionTest;

// Checks that the buffer holds frame `frame` of `frameBytes` bytes and that
// the descriptors taken through a DibHandle are the stream's.
void ExpectFrame(const std::vector<uint8_t>& buffer, uint32_t frame, uint32_t frameBytes) {
  uint32_t number;
  std::memcpy(&number, buffer.data(), sizeof number);
  EXPECT_EQ(number, frame);
  size_t wrong = 0;
  for (uint32_t i = 4; i < frameBytes; ++i) wrong += buffer[i] != static_cast<uint8_t>(i * 7 + frame);
  EXPECT_EQ(wrong, 0u) << "bytes of frame " << frame << " differ";

  WrappedBuffer dib(const_cast<uint8_t*>(buffer.data()));
  IsoDescriptor* descriptors = nullptr;
  ASSERT_EQ(T61R205_TakeIsoDescriptor(dib.get(), 0, &descriptors), 0);
  ASSERT_NE(descriptors, nullptr);
  const uint32_t fullPackets = frameBytes / kPacketSize;
  for (uint32_t p = 0; p < kPacketCount; ++p) {
    const uint32_t carried = p < fullPackets ? kPacketSize : p == fullPackets ? frameBytes % kPacketSize : 0;
    const IsoDescriptor& d = descriptors[p];
    if (d.value[0] == p * kPacketSize && d.value[1] == carried && d.value[2] == frame) continue;
    ADD_FAILURE() << "descriptor " << p << " of frame " << frame << ": " << d.value[0] << " " << d.value[1] << " "
                  << d.value[2];
    break;
  }
  T61R205_ReleaseIsoDescriptor(descriptors);
}

TEST_F(Frame, ArrivesInTheBufferWithItsDescriptors) {
  ASSERT_EQ(NameBuffer(), 0);
  // The driver keeps the buffer it was given, with its size.
  EXPECT_EQ(camera().stream.buffer(), buffer.data());
  EXPECT_EQ(camera().stream.bufferSize(), kBufferBytes);
  EXPECT_EQ(driver.callsOf(IOCTL_VORN_SET_ISO_BUFFER).at(0).in,
            (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));

  AcqCountOutput counters = {};
  ASSERT_EQ(Acquire(true, 1000, &counters), 0);
  ExpectFrame(buffer, 1, 308224);
  // 308224 bytes travel in 101 packets; one frame complete and copied.
  EXPECT_EQ(counters.counters[0], 101u);
  EXPECT_EQ(counters.counters[1], 1u);
  EXPECT_EQ(counters.counters[2], 1u);
  // The packet data behind the frame is left alone.
  EXPECT_EQ(buffer[308224], kFill);
  EXPECT_EQ(buffer[kPacketArea - 1], kFill);
  // One-shot mode stops the stream at the end of every acquisition.
  EXPECT_FALSE(camera().stream.running());

  ASSERT_EQ(Acquire(true, 1000, &counters), 0);
  ExpectFrame(buffer, 2, 308224);
  EXPECT_EQ(counters.counters[1], 2u);
  EXPECT_EQ(CaptureCommands(), (std::vector<Bytes>{{0x01, 0x80}, {0x01, 0x80}}));
}

TEST_F(Frame, IsWrittenOnlyAsFarAsTheBufferReaches) {
  struct Limit {
    uint32_t size;
    uint32_t frameBytes;   // frame bytes that fit
    uint32_t descriptors;  // whole descriptors that fit
  };
  const Limit limits[] = {
      {100000, 100000, 0},
      {kPacketArea + 5, 308224, 0},
      {kPacketArea + 10 * 12 + 11, 308224, 10},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.size);
    std::fill(buffer.begin(), buffer.end(), kFill);
    ASSERT_EQ(NameBuffer(limit.size), 0);
    ASSERT_EQ(Acquire(true, 1000), 0);
    const uint32_t frame = camera().stream.framesDelivered();
    EXPECT_EQ(FrameNumberInBuffer(), frame);
    EXPECT_EQ(buffer[limit.frameBytes - 1], static_cast<uint8_t>((limit.frameBytes - 1) * 7 + frame));
    for (uint32_t p = 0; p < limit.descriptors; ++p) {
      uint32_t status;
      std::memcpy(&status, buffer.data() + kPacketArea + p * 12 + 8, sizeof status);
      EXPECT_EQ(status, frame) << p;
    }
    // Nothing behind the named size: checked for every byte by the fixture.
    for (size_t i = limit.size; i < buffer.size(); ++i) {
      if (buffer[i] == kFill) continue;
      ADD_FAILURE() << "byte " << i << " written";
      break;
    }
  }
}

// ---- Frame geometry ---------------------------------------------------------------

struct GeometryCase {
  const char* name;
  int sizeA, sizeB, padMode, padValue;
  uint32_t pad;
  uint32_t frameBytes;
  uint16_t vmaker;
};

const GeometryCase kGeometries[] = {
    {"Vga_PadTo1024", 640, 480, 2, 0, 1024, 308224, 1024},
    {"Wide_PadTo1024", 752, 480, 2, 0, 512, 361472, 512},
    {"Odd_PadTo1024", 641, 480, 2, 0, 544, 308224, 544},
    {"Vga_WidthAsVMaker", 640, 480, 1, 0, 0, 307200, 640},
    {"Vga_GivenVMaker", 640, 480, 3, 0x1234, 0, 307200, 0x1234},
    {"Vga_NoPad", 640, 480, 0, 0, 0, 307200, 0},
    {"Vga_UnknownMode", 640, 480, 7, 0, 0, 307200, 0},
    // The V-maker value travels as 16 bits.
    {"LongRow_WidthAsVMaker", 70000, 4, 1, 0, 0, 280000, 70000 & 0xFFFF},
};

class PaddedFrame : public AcquisitionTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(PaddedFrame, SetsStreamAndVMaker) {
  const GeometryCase& c = GetParam();
  AcquireParam param = {};
  param.sizeA = c.sizeA;
  param.sizeB = c.sizeB;
  param.PadMode = c.padMode;
  param.padValue = c.padValue;
  const FrameGeometry geometry = FrameGeometryOf(param);
  EXPECT_EQ(geometry.pad, c.pad);
  EXPECT_EQ(geometry.frameBytes, c.frameBytes);
  EXPECT_EQ(geometry.vmakerValue, c.vmaker);

  ASSERT_EQ(NameBuffer(), 0);
  camera().commands.registers[0x39] = 0xA5;
  ASSERT_EQ(Acquire(true, 1000, nullptr, param), 0);
  const IsoStreamStartInput start = camera().stream.startRecord();
  EXPECT_EQ(start.pipe, 2u);
  EXPECT_EQ(start.packetSize, kPacketSize);
  EXPECT_EQ(start.packetCount, kPacketCount);
  EXPECT_EQ(start.framesPerBuffer, 32u);
  EXPECT_EQ(start.bufferCount, 2u);
  EXPECT_EQ(start.frameBytes, c.frameBytes);
  EXPECT_EQ(camera().commands.vmakerMode, 2);
  EXPECT_EQ(camera().commands.vmakerValue, c.vmaker);
  EXPECT_EQ(camera().commands.registers[0x39], 0);
  // The stream wrote exactly the frame's bytes.
  EXPECT_EQ(buffer[c.frameBytes - 1], static_cast<uint8_t>((c.frameBytes - 1) * 7 + 1));
  EXPECT_EQ(buffer[c.frameBytes], kFill);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddedFrame, testing::ValuesIn(kGeometries),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

}  // namespace
