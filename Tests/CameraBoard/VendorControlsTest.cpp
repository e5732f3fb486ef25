// The controls that are single vendor requests: the bytes each one sends,
// what the camera then holds, the generic requests with their byte counts,
// the alternate-setting report and the version report.
#include <cstring>
#include <functional>
#include <string>

#include "BoardFixture.h"

namespace {

using VendorControls = BoardTest;

// Shared output buffer for the table's reads, which ask at most 4 bytes. The failure test fills it
// with 0x5A and then checks that no failed call wrote into it.
uint8_t scratch[16];

// Pairs a call of one export with the single request it must log. The name labels each
// expectation, since one test walks the whole table.
struct OneRequest {
  const char* name;
  std::function<int()> call;
  // In table order: direction (1 for reads), request code, value, index and data. A read lists
  // zeros of the length it asks for. Only the low 16 bits of an address become the value: ReadSrom
  // at 0x31000 sends value 0x1000 with index still 1. WriteSromId(0x1A5) sends just 0xA5.
  Request sent;
};

// Every export that is one request, with the request it must send.
const OneRequest kOneRequest[] = {
    {"ReadSrom", [] { return T61R205_ReadSrom(0, 0x1234, 3, scratch); }, {1, 0xC6, 0x1234, 1, Bytes(3, 0)}},
    {"ReadSromAddressCut", [] { return T61R205_ReadSrom(0, 0x31000, 2, scratch); }, {1, 0xC6, 0x1000, 1, Bytes(2, 0)}},
    {"WriteSrom", [] { return T61R205_WriteSrom(0, 0x10, 3, "\x01\x02\x03"); }, {0, 0xC6, 0x10, 0, {1, 2, 3}}},
    {"ReadSromId", [] { return T61R205_ReadSromId(0, scratch); }, {1, 0xCC, 0, 5, Bytes(1, 0)}},
    {"WriteSromId", [] { return T61R205_WriteSromId(0, 0x1A5); }, {0, 0xCC, 0xA5, 4, {0xA5}}},
    {"SetTrigoutPola", [] { return T61R205_SetTrigoutPola(0, 0x10001); }, {0, 0xD7, 1, 0, {}}},
    {"SetTrigoutWidthCnt", [] { return T61R205_SetTrigoutWidthCnt(0, 0x1234); }, {0, 0xD7, 0, 1, {0x34, 0x12}}},
    {"SetTrigoutWidthCntSaturated", [] { return T61R205_SetTrigoutWidthCnt(0, 70000); }, {0, 0xD7, 0, 1, {0xFF, 0xFF}}},
    {"SetTrigoutCancelCount",
     [] { return T61R205_SetTrigoutCancelCount(0, 0x105, 0x010203); },
     {0, 0xD7, 0, 2, {0x05, 0x03, 0x02, 0x01}}},
    {"SetTrigoutCancelCountSaturated",
     [] { return T61R205_SetTrigoutCancelCount(0, 9, 20000000); },
     {0, 0xD7, 0, 2, {0x09, 0xFF, 0xFF, 0xFF}}},
    {"SetTrigoutCancelCountLargest",
     [] { return T61R205_SetTrigoutCancelCount(0, 9, 0xFFFFFFFFu); },
     {0, 0xD7, 0, 2, {0x09, 0xFF, 0xFF, 0xFF}}},
    {"SetVendorRequest",
     [] { return T61R205_SetVendorRequest(0, 0x1C2, 0x10007, 0x10000 + 'P', 0, nullptr); },
     {0, 0xC2, 7, 'P', {}}},
    {"GetVendorRequest",
     [] {
       // The length is the buffer size on entry, so the request asks for 4 bytes.
       unsigned short length = 4;
       return T61R205_GetVendorRequest(0, 0xC3, 0, '*', &length, scratch);
     },
     {1, 0xC3, 0, '*', Bytes(4, 0)}},
    {"ReadAltSettings",
     [] {
       // The logged request carries a 4-byte buffer for four ints: each report byte lands in its
       // own int.
       int values[4];
       return T61R205_ReadAltSettings(0, 4, values);
     },
     {1, 0xE0, 0, 1, Bytes(4, 0)}},
};

// The log is cleared per entry, so only that call's traffic is compared, and no bulk command may
// go out. The saturated entries show clamping: a width of 70000 exceeds 0xFFFF and goes out as FF
// FF, and a count of 20000000 exceeds 0xFFFFFF and goes out as FF FF FF after the selector byte.
TEST_F(VendorControls, EachExportSendsItsOneRequest) {
  for (const OneRequest& r : kOneRequest) {
    driver.ClearLog();
    EXPECT_EQ(r.call(), 0) << r.name;
    EXPECT_EQ(Requests(), std::vector<Request>{r.sent}) << r.name;
    EXPECT_TRUE(Commands().empty()) << r.name;
  }
}

// Control-only mode must log the identical request for each export; bulk commands are not checked
// here.
TEST_F(VendorControls, RequestsGoTheSameWayInControlOnlyMode) {
  ControlOnlyBoard();
  for (const OneRequest& r : kOneRequest) {
    driver.ClearLog();
    EXPECT_EQ(r.call(), 0) << r.name;
    EXPECT_EQ(Requests(), std::vector<Request>{r.sent}) << r.name;
  }
}

TEST_F(VendorControls, FailedRequestGives20AndLeavesOutputsAlone) {
  const uint8_t requests[] = {0xC6, 0xCC, 0xD7, 0xC2, 0xC3, 0xE0};
  for (const OneRequest& r : kOneRequest) {
    // Every request code the table uses is failed up front, so whichever export runs, its only
    // request fails and it must return 20.
    for (uint8_t request : requests) driver.camera(0).FailVendorRequest(request, ERROR_GEN_FAILURE, -1);
    std::memset(scratch, 0x5A, sizeof scratch);
    EXPECT_EQ(r.call(), 20) << r.name;
    for (uint8_t byte : scratch) ASSERT_EQ(byte, 0x5A) << r.name;
    // Reset and a new Plug(0) clear the failures before the next entry.
    driver.Reset();
    driver.Plug(0);
  }
  // After all the failed calls, no board is left with an open count.
  EXPECT_EQ(g_board[0].iOpenCount, 0);
}

// ---- Serial ROM -----------------------------------------------------------------

TEST_F(VendorControls, SerialRomKeepsWhatIsWrittenAndItsId) {
  const uint8_t bytes[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  ASSERT_EQ(T61R205_WriteSrom(0, 0x100, 5, bytes), 0);
  EXPECT_EQ(Bytes(device().rom.bytes.begin() + 0x100, device().rom.bytes.begin() + 0x105), Bytes(bytes, bytes + 5));
  uint8_t back[7];
  // Reading 6 bytes from 0xFF into 7 bytes of 0xEE gives the untouched 0xFF at address 0xFF, then
  // the five written bytes. The seventh byte stays 0xEE, so exactly the length asked is copied.
  std::memset(back, 0xEE, sizeof back);
  ASSERT_EQ(T61R205_ReadSrom(0, 0xFF, 6, back), 0);
  EXPECT_EQ(Bytes(back, back + 7), (Bytes{0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0xEE}));

  // Only the low byte of the id is kept: 0x1A5 is stored as 0xA5.
  ASSERT_EQ(T61R205_WriteSromId(0, 0x1A5), 0);
  EXPECT_EQ(device().rom.id, 0xA5);
  unsigned char id = 0;
  ASSERT_EQ(T61R205_ReadSromId(0, &id), 0);
  EXPECT_EQ(id, 0xA5);

  // Both outlive a power cycle.
  driver.camera(0).PowerCycle();
  // Read back after the power cycle, both the ROM byte and the id are still there.
  ASSERT_EQ(T61R205_ReadSrom(0, 0x100, 1, back), 0);
  EXPECT_EQ(back[0], 0x10);
  ASSERT_EQ(T61R205_ReadSromId(0, &id), 0);
  EXPECT_EQ(id, 0xA5);
}

TEST_F(VendorControls, ZeroLengthRequestsNeedNoBuffer) {
  // With length zero, a null buffer is accepted and no data stage is sent.
  EXPECT_EQ(T61R205_ReadSrom(0, 0, 0, nullptr), 0);
  EXPECT_EQ(T61R205_WriteSrom(0, 0, 0, nullptr), 0);
  unsigned short length = 0;
  EXPECT_EQ(T61R205_GetVendorRequest(0, 0xC6, 0, 1, &length, nullptr), 0);
  EXPECT_EQ(length, 0);
  // A generic 0xD7 request with value 3 and index 0 reaches the same trigger polarity that
  // SetTrigoutPola sets through that request.
  EXPECT_EQ(T61R205_SetVendorRequest(0, 0xD7, 3, 0, 0, nullptr), 0);
  EXPECT_EQ(device().trigger.polarity, 3);
  for (const Request& r : Requests()) EXPECT_TRUE(r.data.empty()) << r;
}

// ---- Generic requests ---------------------------------------------------------

TEST_F(VendorControls, GetVendorRequestReportsTheBytesTheCameraReturned) {
  // 10 bytes from the end of the ROM: the camera answers 10 of the 64.
  const int address = static_cast<int>(sim::SerialRom::kBytes) - 10;
  // Marks the last 10 ROM bytes A0 to A9 so the copied count is visible.
  for (int i = 0; i < 10; ++i) device().rom.bytes[address + i] = static_cast<uint8_t>(0xA0 + i);
  uint8_t data[80];
  std::memset(data, 0xEE, sizeof data);
  unsigned short length = 64;
  // Asks for 64 bytes: the request carries a 64-byte buffer, yet length is rewritten to the 10
  // returned and bytes 10 to 79 keep 0xEE.
  ASSERT_EQ(T61R205_GetVendorRequest(0, 0xC6, address, 1, &length, data), 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(data[9], 0xA9);
  for (size_t i = 10; i < sizeof data; ++i) ASSERT_EQ(data[i], 0xEE) << i;
  EXPECT_EQ(Requests().at(0).data.size(), 64u);

  // A store value answers in its own width.
  length = 4;
  // 0xC3 with index '*' asks 4 bytes and gets 2, taken low byte first to give 284.
  ASSERT_EQ(T61R205_GetVendorRequest(0, 0xC3, 0, '*', &length, data), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(data[0] | data[1] << 8, 284);
}

TEST_F(VendorControls, GetVendorRequestNeverReportsMoreThanItsBuffer) {
  // With OverstateRomRead(100) set, the reported length still stays at the 8 asked and bytes from
  // 8 on are untouched.
  device().OverstateRomRead(100);
  uint8_t data[16];
  std::memset(data, 0xEE, sizeof data);
  unsigned short length = 8;
  ASSERT_EQ(T61R205_GetVendorRequest(0, 0xC6, 0, 1, &length, data), 0);
  EXPECT_EQ(length, 8);
  for (size_t i = 8; i < sizeof data; ++i) ASSERT_EQ(data[i], 0xEE) << i;
}

TEST_F(VendorControls, FailedGetVendorRequestLeavesTheLengthAlone) {
  driver.camera(0).FailVendorRequest(0xC6, ERROR_GEN_FAILURE);
  uint8_t data[8];
  unsigned short length = 8;
  // A failed request returns 20 and leaves the input length 8 in place.
  EXPECT_EQ(T61R205_GetVendorRequest(0, 0xC6, 0, 1, &length, data), 20);
  EXPECT_EQ(length, 8);
}

TEST_F(VendorControls, SetVendorRequestCarriesTheCallersBytes) {
  uint8_t data[4] = {0x07, 0x40, 0xE2, 0x01};  // selector 7, count 123456
  // The four caller bytes go out unchanged as the data stage, and the camera parses them into
  // selector and count.
  ASSERT_EQ(T61R205_SetVendorRequest(0, 0xD7, 0, 2, 4, data), 0);
  EXPECT_EQ(device().trigger.cancelCount[7], 123456u);
  EXPECT_EQ(Requests(), (std::vector<Request>{{0, 0xD7, 0, 2, {0x07, 0x40, 0xE2, 0x01}}}));
}

// Reading 18 bytes from two before the ROM end returns only 12 34. The dump still lists all 18
// bytes asked, 16 per line, and the other 16 are the 0xEE prefill.
TEST_F(VendorControls, DataGoesToTheDumpAtLevel4ForTheLengthAsked) {
  DumpAt(4);
  const int address = static_cast<int>(sim::SerialRom::kBytes) - 2;
  device().rom.bytes[address] = 0x12;
  device().rom.bytes[address + 1] = 0x34;
  uint8_t data[18];
  std::memset(data, 0xEE, sizeof data);
  ASSERT_EQ(T61R205_ReadSrom(0, address, 18, data), 0);
  const std::string body = DumpBody();
  const std::string hex = AsWritten(
      "0000 12 34 EE EE EE EE EE EE EE EE EE EE EE EE EE EE \n"
      "0010 EE EE \n");
  // Only the tail is compared, since the call's own lines come first.
  ASSERT_GE(body.size(), hex.size());
  EXPECT_EQ(body.substr(body.size() - hex.size()), hex);
}

TEST_F(VendorControls, DataStaysOutOfTheDumpBelowLevel4) {
  // At level 3 only the function's name line is written, with no data bytes.
  DumpAt(3);
  uint8_t data[4];
  ASSERT_EQ(T61R205_ReadSrom(0, 0, 4, data), 0);
  EXPECT_EQ(DumpBody(), AsWritten("L_VendorClassRequest\n"));
}

// ---- Trigger output --------------------------------------------------------------

TEST_F(VendorControls, TriggerOutputHoldsTheSaturatedValues) {
  // The device holds the clamped values: 70000 becomes 0xFFFF and 20000000 becomes 0xFFFFFF, while
  // 0x010203 fits in three bytes and is kept.
  ASSERT_EQ(T61R205_SetTrigoutPola(0, 1), 0);
  ASSERT_EQ(T61R205_SetTrigoutWidthCnt(0, 70000), 0);
  ASSERT_EQ(T61R205_SetTrigoutCancelCount(0, 2, 20000000), 0);
  ASSERT_EQ(T61R205_SetTrigoutCancelCount(0, 3, 0x010203), 0);
  EXPECT_EQ(device().trigger.polarity, 1);
  EXPECT_EQ(device().trigger.width, 0xFFFF);
  EXPECT_EQ(device().trigger.cancelCount[2], 0xFFFFFFu);
  EXPECT_EQ(device().trigger.cancelCount[3], 0x010203u);
}

// ---- Alternate-setting report ---------------------------------------------------

TEST_F(VendorControls, AltSettingsFillAtMostFourInts) {
  driver.camera(0).bandwidthRefused = true;
  // The count caps how many report ints are written: 6 still gives 4, 2 gives the first 2, and 0
  // and -3 write none. The unwritten ints keep -1.
  const struct {
    int count;
    int filled;
  } cases[] = {{6, 4}, {4, 4}, {2, 2}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    int values[6] = {-1, -1, -1, -1, -1, -1};
    driver.ClearLog();
    ASSERT_EQ(T61R205_ReadAltSettings(0, c.count, values), 0) << c.count;
    EXPECT_EQ(Requests().size(), 1u) << "the report is read whatever the count";
    const int report[4] = {2, 1, 1, 0};  // two settings, refused, setting 1 selected
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], i < c.filled ? report[i] : -1) << c.count << " int " << i;
  }
  // A zero count with a null array is accepted.
  EXPECT_EQ(T61R205_ReadAltSettings(0, 0, nullptr), 0);
}

// ---- Versions ----------------------------------------------------------------------

TEST_F(VendorControls, VersionsReportLibraryStoreFirmwareAndStoreVersion) {
  driver.camera(0).extension[30] = 0x100;  // read anew, not the version Init cached
  unsigned versions[5] = {};
  ASSERT_EQ(T61R205_GetVersions(0, versions), 0);
  // Slot 0 is a fixed library value, slots 1 and 2 come from store parameters 19 and 18, and slot
  // 3 comes from extension 31.
  EXPECT_EQ(versions[0], 0x01020400u);
  EXPECT_EQ(versions[1], store().current(19));
  EXPECT_EQ(versions[2], store().current(18));
  EXPECT_EQ(versions[3], driver.camera(0).extension[31]);
  EXPECT_EQ(versions[4], 0x100u);
  // The store is read exactly twice, 19 before 18.
  EXPECT_EQ(StoreTraffic(), (Traffic{StoreRead(19), StoreRead(18)}));
}

TEST_F(VendorControls, VersionsKeepWhatWasReadBeforeAFailure) {
  // Marks untouched slots, since a real version can be 0.
  constexpr unsigned kUnset = 0xDDDDDDDD;
  struct Case {
    const char* name;
    std::function<void(sim::Camera&)> fault;
    int result;
    bool filled[5];
  };
  // The filled flags show the read order: slot 0, then slot 4, then 1, 2 and 3. Values read before
  // a failing step stay written. The Firmware case cuts the camera after two vendor requests, the
  // two store reads, so the third read gives 3.
  const Case cases[] = {
      {"StoreVersion",
       [](sim::Camera&) { sim::Driver::Instance().FailCode(IOCTL_VORN_GET_EXTENSION, ERROR_GEN_FAILURE); },
       3,
       {true, false, false, false, false}},
      {"Param19", [](sim::Camera& c) { c.store.FailRequest(0xC3, 19); }, 20, {true, false, false, false, true}},
      {"Param18", [](sim::Camera& c) { c.store.FailRequest(0xC3, 18); }, 20, {true, true, false, false, true}},
      {"Firmware",
       [](sim::Camera& c) { c.UnplugAfter(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, 2); },
       3,
       {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    driver.Reset();
    // Plug returns the camera that the case's failure is set on.
    c.fault(driver.Plug(0));
    unsigned versions[5] = {kUnset, kUnset, kUnset, kUnset, kUnset};
    EXPECT_EQ(T61R205_GetVersions(0, versions), c.result) << c.name;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(versions[i] != kUnset, c.filled[i]) << c.name << " value " << i;
  }
}

TEST_F(VendorControls, VersionsOfABoardAbove3StillGiveTheLibraryVersion) {
  unsigned versions[5] = {};
  // Board 4 fails the board check with 4, yet slot 0 still gets the library version and slot 1
  // stays 0.
  EXPECT_EQ(T61R205_GetVersions(4, versions), 4);
  EXPECT_EQ(versions[0], 0x01020400u);
  EXPECT_EQ(versions[1], 0u);
  // A bad board returns 4 before the null check, and a valid board with null returns 1; neither
  // reaches the driver.
  EXPECT_EQ(T61R205_GetVersions(-1, nullptr), 4);
  EXPECT_EQ(T61R205_GetVersions(0, nullptr), 1);
  EXPECT_TRUE(driver.calls().empty());
}

}  // namespace
