// The camera's parameter store: request bytes, value widths, the store
// mirror of every setting and the version that switches it off, the HDR
// block, and values that outlive a power cycle only once saved.
#include "SettingsFixture.h"
#include "Settings/ParamStore.h"

namespace {

using ParamStoreTest = SettingsTest;

// Reads go out as request 0xC3 with a zeroed four-byte buffer, and the number of bytes the store
// returns sets the decoding: one byte as is, two as a little-endian unsigned short (C8 01 gives
// 456), four as a signed int, any other count as the first two bytes unsigned with missing bytes
// left zero, so '*' cut to one byte gives 0xC8 and cut to none gives 0.
TEST_F(ParamStoreTest, ValueWidthFollowsTheReplyLength) {
  const struct {
    uint16_t id;
    uint32_t stored;
    int cut;  // reply cut to this many bytes; -1: the id's own width
    int value;
  } cases[] = {
      {'+', 0xC8, -1, 200},             // 1 byte
      {'*', 0x01C8, -1, 456},           // 2 bytes C8 01
      {0x12, 0xFFFFFFFF, -1, -1},       // 4 bytes
      {0x12, 0x80000000, -1, INT_MIN},  //
      {0x12, 0x00ABCDEF, 3, 0xCDEF},    // any other count: the first two bytes, unsigned
      {0x12, 0xFFFFFFFF, 2, 0xFFFF},    //
      {'*', 0x01C8, 1, 0xC8},           //
      {'*', 0x01C8, 0, 0},              //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.cut);
    store().SetCurrent(c.id, c.stored);
    if (c.cut >= 0) store().CutReply(c.id, static_cast<DWORD>(c.cut));
    driver.ClearLog();
    // Starting from 12345 shows that even a zero-byte reply overwrites the output with 0.
    int value = 12345;
    ASSERT_EQ(firm_GetParam(0, c.id, &value), 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Requests(), (std::vector<Request>{{1, 0xC3, 0, c.id, Bytes(4, 0)}}));
  }
}

// A stalled read returns 20 and leaves the caller's int as it was, both for the snapshot id 'p'
// and for an id the store does not hold.
TEST_F(ParamStoreTest, FailedReadLeavesTheOutputAlone) {
  store().FailRequest(0xC3, 'p', ERROR_GEN_FAILURE);
  int value = -7;
  EXPECT_EQ(firm_GetSnapshot(0, &value), 20);
  EXPECT_EQ(value, -7);
  // An id the camera does not keep stalls too.
  EXPECT_EQ(firm_GetParam(0, 0x7E, &value), 20);
  EXPECT_EQ(value, -7);
}

// The setter puts the value's low 16 bits in the request's value field with no data stage, so
// 0x12345 goes out as 0x2345 and -1 as 0xFFFF; reading back gives only the low byte, 0x45 or 0xFF.
TEST_F(ParamStoreTest, SnapshotTravelsAsTheLow16BitsWithoutData) {
  driver.Plug(1);  // the board need not be initialised
  for (int value : {5, 0x12345, -1}) {
    driver.ClearLog();
    ASSERT_EQ(firm_SetSnapshot(1, value), 0);
    const uint16_t sent = static_cast<uint16_t>(value);
    EXPECT_EQ(Requests(), (std::vector<Request>{{0, 0xC2, sent, 'p', {}}}));
    int back = -1;
    ASSERT_EQ(firm_GetSnapshot(1, &back), 0);
    EXPECT_EQ(back, sent & 0xFF) << "the camera keeps one byte";
  }
}

// Each setting's store traffic; at store version 0x100 only the reads and
// the offsets remain.
struct MirrorCase {
  const char* name;
  // Runs one setting on board 0 and returns its code; the same table is replayed for every store
  // version.
  std::function<int()> call;
  // Expected store traffic, in order, at any version other than 0x100.
  Traffic traffic;
  bool always;  // sent whatever the store version
};

// Fields wider than a byte (0x102, 0x208) show which ones the 14-byte HDR block cuts to their low
// byte; 0x1234 and 0xABCD are the two kept whole.
const ExposureHdr kHdr = {1, 0x102, 3, 0x1234, 0xABCD, 6, 7, 1, 0x208, 9, 10, 11};

// Settings that touch only the sensor (SetExposureReg, SetMaster, SetCameraSize) expect no store
// traffic; SetFrameRateCtrl reads 'W' before writing.
const MirrorCase kMirrors[] = {
    {"SetExposure", [] { return T61R205_SetExposure(0, 300); }, {StoreWrite('*', 300)}, false},
    {"SetExposureEx",
     [] { return T61R205_SetExposureEx(0, 300, 1, 9); },
     {StoreWrite('U', 1), StoreWrite('V', 9), StoreWrite('*', 300)},
     false},
    {"SetAnalogGain", [] { return T61R205_SetAnalogGain(0, 40); }, {StoreWrite('<', 40)}, false},
    {"SetDigitalGain", [] { return T61R205_SetDigitalGain(0, 0); }, {StoreWrite('>', 0)}, false},
    {"SetAutoExposure", [] { return T61R205_SetAutoExposure(0, 0); }, {StoreWrite('+', 0)}, false},
    {"SetAnalogAutoGain", [] { return T61R205_SetAnalogAutoGain(0, 7); }, {StoreWrite('=', 7)}, false},
    {"SetFlip", [] { return T61R205_SetFlip(0, 1); }, {StoreWrite('0', 1)}, false},
    {"SetMirror", [] { return T61R205_SetMirror(0, 1); }, {StoreWrite('1', 1)}, false},
    {"SetStrobeCtrl", [] { return T61R205_SetStrobeCtrl(0, 0, 1); }, {StoreWrite('Q', 0), StoreWrite('R', 1)}, false},
    {"SetExposureHDR",
     [] { return T61R205_SetExposureHDR(0, &kHdr); },
     {StoreWrite(91, 0, {0x01, 0x02, 0x03, 0x34}), StoreWrite(92, 0, {0x12, 0xCD, 0xAB, 0x06}),
      StoreWrite(93, 0, {0x07, 0x01, 0x08, 0x09}), StoreWrite(94, 0, {0x0A, 0x0B})},
     false},
    {"SetFrameRateCtrl", [] { return T61R205_SetFrameRateCtrl(0, 1, 2); }, {StoreRead('W'), StoreWrite('T', 2)}, false},
    {"SetExposureReg",
     [] {
       double time;
       return T61R205_SetExposureReg(0, 100, &time);
     },
     {},
     false},
    {"SetMaster", [] { return T61R205_SetMaster(0, 1, 0, 0, 1); }, {}, false},
    {"SetCameraSize", [] { return T61R205_SetCameraSize(0, 1); }, {}, false},
    {"SetOffset", [] { return T61R205_SetOffset(0, 5, -3); }, {StoreWrite(0x60, 5), StoreWrite('a', 0xFFFD)}, true},
    {"SaveGains", [] { return T61R205_SaveGains(0); }, {StoreWrite(0x40, 0)}, false},
    {"SetSnapshot", [] { return firm_SetSnapshot(0, 0x12345); }, {StoreWrite('p', 0x2345)}, false},
};

// Version 0x0100 drops every store write except the offsets but keeps reads, so SetFrameRateCtrl
// still reads 'W' while SaveGains and SetSnapshot send nothing; versions 0 and 0x200 keep all
// traffic.
TEST_F(ParamStoreTest, EverySettingMirrorsIntoTheStoreUnlessTheVersionIs0x100) {
  for (uint16_t version : {0x0200, 0x0000, 0x0100}) {
    StoreVersion(version);
    for (const MirrorCase& m : kMirrors) {
      SCOPED_TRACE(testing::Message() << m.name << " version " << version);
      driver.ClearLog();
      ASSERT_EQ(m.call(), 0);
      Traffic expected;
      // Strings ending in '?' are the store reads, which survive the 0x100 filter.
      for (const std::string& t : m.traffic)
        if (version != 0x100 || m.always || t.back() == '?') expected.push_back(t);
      EXPECT_EQ(StoreTraffic(), expected);
    }
  }
  // The sensor side still happens.
  EXPECT_TRUE(sensor().flipped());
  // 64 is the register value SetAnalogGain(40) maps to, written even when the store copy is
  // dropped.
  EXPECT_EQ(sensor().reg[0x35], 64);
}

// Saving is request 0xC2 with id 0x40, value 0 and no data; a failed save returns 20 and the
// simulated store counts no second save.
TEST_F(ParamStoreTest, SaveGainsAsksTheCameraToSave) {
  ASSERT_EQ(T61R205_SaveGains(0), 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{{0, 0xC2, 0, 0x40, {}}}));
  EXPECT_EQ(store().saves, 1);
  store().FailRequest(0xC2, 0x40, ERROR_GEN_FAILURE);
  EXPECT_EQ(T61R205_SaveGains(0), 20);
  EXPECT_EQ(store().saves, 1);
}

// Only what the store held at SaveGains survives: gain 9 and the saved HDR record come back, while
// the later gain 20, the flip and the unsaved record are lost.
TEST_F(ParamStoreTest, OnlySavedSettingsOutliveAPowerCycle) {
  const ExposureHdr saved = {1, 0, 1, 300, 400, 1, 2, 0, 0, 0, 0, 0};
  const ExposureHdr unsaved = {0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(T61R205_SetAnalogGain(0, 9), 0);
  ASSERT_EQ(T61R205_SetExposureHDR(0, &saved), 0);
  ASSERT_EQ(T61R205_SaveGains(0), 0);
  ASSERT_EQ(T61R205_SetAnalogGain(0, 20), 0);
  ASSERT_EQ(T61R205_SetFlip(0, 1), 0);
  ASSERT_EQ(T61R205_SetExposureHDR(0, &unsaved), 0);

  driver.camera(0).PowerCycle();
  EXPECT_EQ(sensor().reg[0x35], 16) << "the sensor starts from its power-on values";
  int gain = 0, flip = -1;
  // The read-test flag is off, so the gain is read from the store's saved copy.
  ASSERT_EQ(T61R205_GetAnalogGain(0, &gain), 0);
  EXPECT_EQ(gain, 9);
  ASSERT_EQ(T61R205_GetFlip(0, &flip), 0);
  EXPECT_EQ(flip, 0);
  ExposureHdr hdr = {};
  ASSERT_EQ(firm_GetExposureHDR(0, &hdr), 0);
  EXPECT_EQ(std::memcmp(&hdr, &saved, sizeof hdr), 0);
}

// One byte per field except value08 and value09, which are little-endian pairs, so 0x102 is kept
// as 0x02 and 0x208 as 0x08; the read is one 0xC3 request for id 63 with a 14-byte buffer.
TEST_F(ParamStoreTest, HdrBlockKeepsTheLowBytesOfEachField) {
  ASSERT_EQ(T61R205_SetExposureHDR(0, &kHdr), 0);
  const uint8_t block[14] = {0x01, 0x02, 0x03, 0x34, 0x12, 0xCD, 0xAB, 0x06, 0x07, 0x01, 0x08, 0x09, 0x0A, 0x0B};
  EXPECT_EQ(Bytes(store().hdrCurrent, store().hdrCurrent + 14), Bytes(block, block + 14));

  driver.ClearLog();
  ExposureHdr hdr;
  ASSERT_EQ(firm_GetExposureHDR(0, &hdr), 0);
  const ExposureHdr expected = {1, 2, 3, 0x1234, 0xABCD, 6, 7, 1, 8, 9, 10, 11};
  EXPECT_EQ(std::memcmp(&hdr, &expected, sizeof hdr), 0);
  EXPECT_EQ(Requests(), (std::vector<Request>{{1, 0xC3, 0, 63, Bytes(14, 0)}}));
}

// A short reply fills the record from the front and zeroes the rest: 4 bytes give only 0x34 of
// value08, 5 complete it, 13 miss the last knee.
TEST_F(ParamStoreTest, ShortHdrReplyLeavesTheRestOfTheRecordZero) {
  ASSERT_EQ(T61R205_SetExposureHDR(0, &kHdr), 0);
  const struct {
    DWORD bytes;
    ExposureHdr hdr;
  } cases[] = {
      {5, {1, 2, 3, 0x1234, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, {1, 2, 3, 0x34, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, {}},
      {13, {1, 2, 3, 0x1234, 0xABCD, 6, 7, 1, 8, 9, 10, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    store().CutReply(63, c.bytes);
    ExposureHdr hdr;
    // The 0xAA fill shows the getter clears the record before copying the reply.
    std::memset(&hdr, 0xAA, sizeof hdr);
    ASSERT_EQ(firm_GetExposureHDR(0, &hdr), 0);
    EXPECT_EQ(std::memcmp(&hdr, &c.hdr, sizeof hdr), 0);
  }
  // A failed read returns 20 and leaves the record untouched, enable still 0xAAAA.
  store().FailRequest(0xC3, 63);
  ExposureHdr hdr;
  std::memset(&hdr, 0xAA, sizeof hdr);
  EXPECT_EQ(firm_GetExposureHDR(0, &hdr), 20);
  EXPECT_EQ(hdr.enable, 0xAAAA);
}

// The getter reads the sensor registers first and asks the store only when one fails, here 0x33,
// then returning the whole stored record; kneeSet has no register and reads 0 from the sensor.
TEST_F(ParamStoreTest, HdrReadsTheStoreOnlyWhenTheSensorFails) {
  const ExposureHdr stored = {1, 1, 0, 500, 600, 3, 4, 1, 50, 40, 30, 20};
  ASSERT_EQ(T61R205_SetExposureHDR(0, &stored), 0);
  sensor().reg[0x08] = 777;

  ExposureHdr hdr;
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetExposureHDR(0, &hdr), 0);
  EXPECT_EQ(hdr.value08, 777) << "the sensor answers first";
  EXPECT_EQ(hdr.kneeSet, 0);
  EXPECT_TRUE(StoreTraffic().empty());

  bus().FailRegister(0x33, sim::RegisterAccess::kRead);
  driver.ClearLog();
  ASSERT_EQ(T61R205_GetExposureHDR(0, &hdr), 0);
  EXPECT_EQ(std::memcmp(&hdr, &stored, sizeof hdr), 0);
  EXPECT_EQ(StoreTraffic(), (Traffic{StoreRead(63)}));

  // With the read-test flag the sensor's error stands.
  T61R205_SetCamReadTest(0, 1);
  // With the read-test flag on, the sensor's failure code 71 is returned and the store is not
  // asked.
  bus().FailRegister(0x0F, sim::RegisterAccess::kRead);
  driver.ClearLog();
  EXPECT_EQ(T61R205_GetExposureHDR(0, &hdr), 71);
  EXPECT_TRUE(StoreTraffic().empty());
}

}  // namespace
