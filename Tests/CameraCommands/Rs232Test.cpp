// RS-232 pass-through against the camera's serial channel.
#include <string>

#include "CommandFixture.h"

namespace {

class Rs232Test : public CommandTest {
 protected:
  // The channel selected and set up, as an application starts it.
  void Ready() {
    // Only the low byte of each setting reaches the camera: 0x103, 0x08 and 0x201 become 3, 8 and
    // 1.
    const Rs232Config config = {{0x103, 0x08, 0x201}};
    ASSERT_EQ(T61R205_232SetConfig(0, &config), 0);
    ASSERT_EQ(T61R205_232Enable(0), 0);
  }
  // Counts commands that are exactly the single byte 0x2B, the read check that a timed read sends
  // while it waits.
  int Polls() const {
    int n = 0;
    for (const Bytes& c : Commands()) n += c == Bytes{0x2B};
    return n;
  }
  // True when any command started with 0x2C, the code whose reply the read tests edit.
  bool AnyRead() const {
    for (const Bytes& c : Commands())
      if (c[0] == 0x2C) return true;
    return false;
  }
  // The data are filled with 0xEE so that tests can tell which bytes a call wrote.
  static Rs232Transfer Wanted(unsigned count) {
    Rs232Transfer t = {};
    t.count = count;
    std::memset(t.data, 0xEE, sizeof t.data);
    return t;
  }
  // Text uses t.count, so after a short read it shows only what was delivered.
  static std::string Text(const Rs232Transfer& t) { return std::string(t.data, t.data + t.count); }
};

TEST_F(Rs232Test, SettingsRoundTripInTheirLowBytes) {
  Ready();
  EXPECT_EQ(Bytes(camera().rs232.settings, camera().rs232.settings + 3), Bytes({0x03, 0x08, 0x01}));
  Rs232Config back = {{-1, -1, -1}};
  ASSERT_EQ(T61R205_232GetConfig(0, &back), 0);
  EXPECT_EQ(back.setting[0], 3);
  EXPECT_EQ(back.setting[1], 8);
  EXPECT_EQ(back.setting[2], 1);

  // With the 0x29 reply retagged 0x28, GetConfig still returns 0 but writes nothing into the
  // config.
  camera().EditReply(0x29, [](Bytes& r) { r[0] = 0x28; });
  Rs232Config untouched = {{-1, -1, -1}};
  EXPECT_EQ(T61R205_232GetConfig(0, &untouched), 0);
  EXPECT_EQ(untouched.setting[0], -1);
}

TEST_F(Rs232Test, WriteGoesOutOfThePort) {
  Ready();
  // The channel's status byte is copied into the transfer after a successful write.
  camera().rs232.status = 0x21;
  Rs232Transfer t = Wanted(5);
  std::memcpy(t.data, "hello", 5);
  ASSERT_EQ(T61R205_232Write(0, &t), 0);
  EXPECT_EQ(std::string(camera().rs232.sent.begin(), camera().rs232.sent.end()), "hello");
  EXPECT_EQ(t.status, 0x21u);
}

TEST_F(Rs232Test, WriteToAChannelNotSetUpGives527WithItsStatus) {
  camera().rs232.status = 0x33;
  Rs232Transfer t = Wanted(2);
  // Without Ready(), the write returns 527 and still copies the status, but nothing leaves the
  // port.
  EXPECT_EQ(T61R205_232Write(0, &t), 527);
  EXPECT_EQ(t.status, 0x33u);
  EXPECT_TRUE(camera().rs232.sent.empty());

  // A reply with another code leaves the status alone.
  camera().EditReply(0x2A, [](Bytes& r) { r = {0x2B, 0x44, '0'}; });
  t.status = 7;
  EXPECT_EQ(T61R205_232Write(0, &t), 0);
  EXPECT_EQ(t.status, 7u);
}

TEST_F(Rs232Test, ReadCheckCountsHeldBytes) {
  camera().rs232.Receive({1, 2, 3, 4});
  camera().rs232.status = 0x05;
  int count = -1;
  // The status pointer may be null, in which case only the count is written.
  ASSERT_EQ(T61R205_232ReadCheck(0, &count, nullptr), 0);
  EXPECT_EQ(count, 4);
  unsigned char status = 0;
  ASSERT_EQ(T61R205_232ReadCheck(0, &count, &status), 0);
  EXPECT_EQ(status, 0x05);

  // A malformed reply still delivers what it says.
  camera().EditReply(0x2B, [](Bytes& r) { r = {0x00, 0x09, 0x07}; });
  EXPECT_EQ(T61R205_232ReadCheck(0, &count, &status), 514);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(status, 0x09);
}

TEST_F(Rs232Test, ShortReadDeliversWhatCame) {
  camera().rs232.Receive({'a', 'b', 'c'});
  Rs232Transfer t = Wanted(5);
  // Three of the five wanted bytes arrive: the call returns 525, lowers t.count to 3, and leaves
  // data[3] untouched.
  EXPECT_EQ(T61R205_232ReadSub(0, &t), 525);
  EXPECT_EQ(t.count, 3u);
  EXPECT_EQ(Text(t), "abc");
  EXPECT_EQ(t.data[3], 0xEE);
}

TEST_F(Rs232Test, MalformedReadLeavesTheRecord) {
  camera().rs232.Receive({'a', 'b'});
  // A read reply retagged 0x2B returns 512 and changes neither count, status nor data.
  camera().EditReply(0x2C, [](Bytes& r) { r[0] = 0x2B; });
  Rs232Transfer t = Wanted(2);
  t.status = 9;
  EXPECT_EQ(T61R205_232ReadSub(0, &t), 512);
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(t.status, 9u);
  EXPECT_EQ(t.data[0], 0xEE);
}

// A camera that claims more bytes than its reply carries: only the bytes
// that came are delivered and counted.
TEST_F(Rs232Test, ReadNeverDeliversMoreThanArrived) {
  camera().rs232.Receive({'a', 'b'});
  // The reply's byte 2 is raised to 40 while it still carries only the two held bytes.
  camera().EditReply(0x2C, [](Bytes& r) { r[2] = 40; });
  Rs232Transfer t = Wanted(5);
  EXPECT_EQ(T61R205_232ReadSub(0, &t), 525);
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(Text(t), "ab");
  EXPECT_EQ(t.data[2], 0xEE);
}

TEST_F(Rs232Test, ReadOfNothingWantedTakesAllHeld) {
  camera().rs232.Receive({'w', 'x', 'y', 'z'});
  // A wanted count of 0 takes every held byte and empties the camera's buffer.
  Rs232Transfer t = Wanted(0);
  ASSERT_EQ(T61R205_232Read(0, &t, 1000), 0);
  EXPECT_EQ(Text(t), "wxyz");
  EXPECT_EQ(camera().rs232.held(), 0u);
}

// More than one read carries: the read takes what fits and leaves the rest
// in the camera for the next read.
TEST_F(Rs232Test, ReadOfNothingWantedTakesAtMostOneReply) {
  // One hundred bytes 0..99 are held, and one read delivers the first 61, leaving 100 - 61 = 39.
  Bytes held(100);
  for (size_t i = 0; i < held.size(); ++i) held[i] = static_cast<uint8_t>(i);
  camera().rs232.Receive(held);
  Rs232Transfer t = Wanted(0);
  ASSERT_EQ(T61R205_232Read(0, &t, 1000), 0);
  EXPECT_EQ(t.count, 61u);
  EXPECT_EQ(Bytes(t.data, t.data + 61), Bytes(held.begin(), held.begin() + 61));
  EXPECT_EQ(camera().rs232.held(), 39u);
}

TEST_F(Rs232Test, ReadWaitsForTheBytesToArrive) {
  // The bytes are received with a second argument of 3, and the read must poll three times before
  // it reads them.
  camera().rs232.Receive({'o', 'k'}, 3);
  Rs232Transfer t = Wanted(2);
  ASSERT_EQ(T61R205_232Read(0, &t, 5000), 0);
  EXPECT_EQ(Text(t), "ok");
  EXPECT_EQ(Polls(), 3);
}

// With only 4 of the 10 wanted bytes held, the read returns 515 after at least 90 ms. It sends no
// read command, keeps t.count at 10 and leaves the 4 bytes held.
TEST_F(Rs232Test, ReadTimesOutWithoutReading) {
  camera().rs232.Receive({1, 2, 3, 4});
  Rs232Transfer t = Wanted(10);
  const DWORD start = GetTickCount();
  EXPECT_EQ(T61R205_232Read(0, &t, 100), 515);
  EXPECT_GE(GetTickCount() - start, 90u);
  // Polls every tenth of the time-out: about ten of them.
  EXPECT_GE(Polls(), 3);
  EXPECT_LE(Polls(), 20);
  EXPECT_FALSE(AnyRead());
  EXPECT_EQ(t.count, 10u);
  EXPECT_EQ(camera().rs232.held(), 4u);
}

// A zero time-out checks once and returns 515 without reading.
TEST_F(Rs232Test, ReadWithNoTimeOutPollsOnce) {
  Rs232Transfer t = Wanted(0);
  EXPECT_EQ(T61R205_232Read(0, &t, 0), 515);
  EXPECT_EQ(Polls(), 1);
  EXPECT_FALSE(AnyRead());
}

// Reset empties the held bytes and is counted once.
TEST_F(Rs232Test, ResetDropsHeldBytes) {
  camera().rs232.Receive({1, 2, 3});
  ASSERT_EQ(T61R205_232Reset(0), 0);
  EXPECT_EQ(camera().rs232.held(), 0u);
  EXPECT_EQ(camera().rs232.resets, 1);
}

}  // namespace
