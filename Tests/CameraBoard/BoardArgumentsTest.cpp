// Board numbers, initialisation, failed opens, null pointers and lengths for
// every vendor-request control, board control and default or reload export.
#include <climits>

#include "BoardFixture.h"

namespace {

using BoardArguments = BoardTest;

// Scratch outputs at namespace scope, so the captureless lambdas in the tables can give every
// export somewhere to write; the same buffers serve every entry and no test here reads back what
// lands in them.
uint8_t bytes[8];
int ints[6];
unsigned versions[5];
unsigned short length;
unsigned char id;
CaptureMode mode;

// One export with the arguments it is called with, plus whether the board must be initialised
// first; that flag alone decides what OnlyPrivacyAndDefaultsNeedAnInitialisedBoard expects of the
// call.
struct BoardExport {
  ExportCall e;
  bool initialised;  // needs an initialised board
};

// Every entry passes well-formed arguments, so only the board number or the board's state can make
// a call fail; SetPrivacy, GetPrivacy and DefaultGains are the three flagged as needing
// initialisation.
const BoardExport kExports[] = {
    {{"ReadSrom", [](int b) { return T61R205_ReadSrom(b, 0, 4, bytes); }}, false},
    {{"WriteSrom", [](int b) { return T61R205_WriteSrom(b, 0, 4, bytes); }}, false},
    {{"ReadSromId", [](int b) { return T61R205_ReadSromId(b, &id); }}, false},
    {{"WriteSromId", [](int b) { return T61R205_WriteSromId(b, 1); }}, false},
    {{"SetVendorRequest", [](int b) { return T61R205_SetVendorRequest(b, 0xD7, 1, 0, 0, nullptr); }}, false},
    {{"GetVendorRequest",
      [](int b) {
        // Set to 4 before each call because the export gets it by pointer, so the length passed in
        // never depends on what an earlier call may have left there.
        length = 4;
        return T61R205_GetVendorRequest(b, 0xE0, 0, 1, &length, bytes);
      }},
     false},
    {{"SetLed", [](int b) { return T61R205_SetLed(b, 1); }}, false},
    {{"GetLed", [](int b) { return T61R205_GetLed(b, ints); }}, false},
    {{"SetTrigoutPola", [](int b) { return T61R205_SetTrigoutPola(b, 1); }}, false},
    {{"SetTrigoutWidthCnt", [](int b) { return T61R205_SetTrigoutWidthCnt(b, 10); }}, false},
    {{"SetTrigoutCancelCount", [](int b) { return T61R205_SetTrigoutCancelCount(b, 0, 10); }}, false},
    {{"SetPrivacy", [](int b) { return T61R205_SetPrivacy(b, 1); }}, true},
    {{"GetPrivacy", [](int b) { return T61R205_GetPrivacy(b, ints); }}, true},
    {{"ReadAltSettings", [](int b) { return T61R205_ReadAltSettings(b, 4, ints); }}, false},
    {{"GetVersions", [](int b) { return T61R205_GetVersions(b, versions); }}, false},
    {{"SetSensorClock", [](int b) { return T61R205_SetSensorClock(b, 52); }}, false},
    {{"GetSensorClock", [](int b) { return T61R205_GetSensorClock(b, ints); }}, false},
    {{"SetRegulator", [](int b) { return T61R205_SetRegulator(b, 8, 0, 7, 0); }}, false},
    {{"GetRegulator", [](int b) { return T61R205_GetRegulator(b, ints, ints + 1, ints + 2, ints + 3); }}, false},
    {{"ImageReset", [](int b) { return T61R205_ImageReset(b, 1); }}, false},
    {{"SetCaptureMode", [](int b) { return T61R205_SetCaptureMode(b, &mode); }}, false},
    {{"SetTrigSensorMode", [](int b) { return T61R205_SetTrigSensorMode(b, 0); }}, false},
    {{"SetXferBitWidth", [](int b) { return T61R205_SetXferBitWidth(b, 1, 0); }}, false},
    {{"SetSyncPola", [](int b) { return T61R205_SetSyncPola(b, 0, 0, 0); }}, false},
    {{"DefaultGains", [](int b) { return T61R205_DefaultGains(b); }}, true},
    {{"LoadGains", [](int b) { return T61R205_LoadGains(b); }}, false},
};

// Each table entry goes through the same fixture check, so an export added to kExports is covered
// here with no further code.
TEST_F(BoardArguments, BoardsAbove3GiveFourWithoutTraffic) {
  for (const BoardExport& x : kExports) ExpectBoardsAbove3Refused(x.e);
}

TEST_F(BoardArguments, OnlyPrivacyAndDefaultsNeedAnInitialisedBoard) {
  // Board 1 is plugged in but never initialised: a flagged export must answer 102 without opening
  // the driver, and every other one must open it at least once and answer anything but 102.
  driver.Plug(1);
  for (const BoardExport& x : kExports) {
    // Taken per export, so the open check covers that one call alone.
    const int opens = driver.opens(1);
    const int result = x.e.call(1);
    if (x.initialised) {
      EXPECT_EQ(result, 102) << x.e.name;
      EXPECT_EQ(driver.opens(1), opens) << x.e.name;
    } else {
      EXPECT_NE(result, 102) << x.e.name;
      EXPECT_GT(driver.opens(1), opens) << x.e.name << " opens the driver";
    }
  }
}

TEST_F(BoardArguments, RefusedOpenGivesThree) {
  driver.Plug(1);
  // With the board initialised, the flagged exports cannot answer 102, so the 3 expected of every
  // export comes from the open that RefusingBoard1 makes fail.
  ASSERT_EQ(T61R205_Init(1), 0);
  RefusingBoard1();
  // Cleared after the initialisation, so the empty log afterwards shows that no export got a
  // request through, and an open count of 0 shows no failed open left the board counted as open.
  driver.ClearLog();
  for (const BoardExport& x : kExports) EXPECT_EQ(x.e.call(1), 3) << x.e.name;
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(g_board[1].iOpenCount, 0);
}

TEST_F(BoardArguments, NullPointersAndBadLengthsGiveOneWithoutTraffic) {
  // Each entry breaks exactly one argument, a null pointer or a length that is negative (down to
  // INT_MIN) or 0x10000 and above, while the rest stay valid; GetRegulator gets one null among
  // three valid pointers.
  const ExportCall calls[] = {
      {"ReadSromNoData", [](int b) { return T61R205_ReadSrom(b, 0, 4, nullptr); }},
      {"ReadSromNegative", [](int b) { return T61R205_ReadSrom(b, 0, -1, bytes); }},
      {"ReadSromTooLong", [](int b) { return T61R205_ReadSrom(b, 0, 0x10000, bytes); }},
      {"WriteSromNoData", [](int b) { return T61R205_WriteSrom(b, 0, 4, nullptr); }},
      {"WriteSromNegative", [](int b) { return T61R205_WriteSrom(b, 0, INT_MIN, bytes); }},
      {"WriteSromTooLong", [](int b) { return T61R205_WriteSrom(b, 0, 70000, bytes); }},
      {"ReadSromId", [](int b) { return T61R205_ReadSromId(b, nullptr); }},
      {"SetVendorRequestNoData", [](int b) { return T61R205_SetVendorRequest(b, 0xD7, 0, 1, 2, nullptr); }},
      {"SetVendorRequestNegative", [](int b) { return T61R205_SetVendorRequest(b, 0xD7, 0, 1, -2, bytes); }},
      {"SetVendorRequestTooLong", [](int b) { return T61R205_SetVendorRequest(b, 0xD7, 0, 1, 0x10000, bytes); }},
      {"GetVendorRequestNoLength", [](int b) { return T61R205_GetVendorRequest(b, 0xE0, 0, 1, nullptr, bytes); }},
      {"GetVendorRequestNoData",
       [](int b) {
         length = 4;
         return T61R205_GetVendorRequest(b, 0xE0, 0, 1, &length, nullptr);
       }},
      {"GetLed", [](int b) { return T61R205_GetLed(b, nullptr); }},
      {"GetPrivacy", [](int b) { return T61R205_GetPrivacy(b, nullptr); }},
      {"ReadAltSettings", [](int b) { return T61R205_ReadAltSettings(b, 1, nullptr); }},
      {"GetVersions", [](int b) { return T61R205_GetVersions(b, nullptr); }},
      {"GetSensorClock", [](int b) { return T61R205_GetSensorClock(b, nullptr); }},
      {"GetRegulator", [](int b) { return T61R205_GetRegulator(b, ints, ints, nullptr, ints); }},
      {"SetCaptureMode", [](int b) { return T61R205_SetCaptureMode(b, nullptr); }},
  };
  for (const ExportCall& c : calls) ExpectRefusedWithoutTraffic(c, 1);
}

}  // namespace
