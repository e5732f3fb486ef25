// The device number writer's driver access against the simulated camera:
// names, open and close, the device number requests as sent, the probe and
// the writer's error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceAccess.h"
#include "DialogDriver.h"
#include "SimCamera.h"
#include "TestSupport.h"
#include "WinApp.h"

namespace {

using idstamp::BoardHandle;

// Each test gets the driver object through Instance and resets it in SetUp, so plugged cameras,
// presences, the call log and handle counts start from the reset state every time.
class DeviceAccess : public testing::Test {
 protected:
  void SetUp() override { driver.Reset(); }

  // Every handle the layer opened is closed again.
  void ExpectNoOpenHandles() {
    // Covers every one of sim::kMaxBoards slots, not only the first four, because OpenBoard here
    // reaches indices up to 11; badCloses must stay at zero as well.
    for (int board = 0; board < sim::kMaxBoards; ++board) EXPECT_EQ(driver.openHandles(board), 0) << board;
    EXPECT_EQ(driver.badCloses(), 0);
  }

  sim::Driver& driver = sim::Driver::Instance();
};

// The writer's handle object and request record as a 32-bit program lays them out.
static_assert(sizeof(void*) == 4, "the device number writer is a 32-bit program");
// BoardHandle is two 4-byte fields, with index second at offset 4; the tests below read both
// device and index from it.
static_assert(sizeof(BoardHandle) == 8 && offsetof(BoardHandle, index) == 4);
// In the 10-byte request blocks compared below, bytes 6-7 carry wValue and bytes 8-9 carry wIndex,
// low byte first: 0x0102 is sent as 2, 1.
static_assert(offsetof(idstamp::VendorRequestBlock, value) == 6 && offsetof(idstamp::VendorRequestBlock, index) == 8);
// The request block, which the SubmitVendorRequest test fills first, is followed by two bytes of
// padding, so data sits at 12; size, bytesReturned and the overlapped pointer follow, 4 bytes
// each, 28 in all.
static_assert(offsetof(idstamp::VendorRequestCall, data) == 12 && offsetof(idstamp::VendorRequestCall, size) == 16 &&
              offsetof(idstamp::VendorRequestCall, bytesReturned) == 20 &&
              offsetof(idstamp::VendorRequestCall, overlapped) == 24 && sizeof(idstamp::VendorRequestCall) == 28);

// Indices 10 and 11 end the name in A and B, so the suffix is one hex digit. Success returns 0.
TEST_F(DeviceAccess, DriverNamesCoverIndicesZeroToEleven) {
  char name[32];
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "Qdr2719Raw-0"}, {3, "Qdr2719Raw-3"}, {10, "Qdr2719Raw-A"}, {11, "Qdr2719Raw-B"}};
  for (const auto& c : cases) {
    EXPECT_EQ(idstamp::MakeDriverName(c.index, name), 0);
    EXPECT_STREQ(name, c.name);
  }
  // Each index outside 0..11, up to the largest int, returns 4; the buffer is filled with
  // "untouched" beforehand to show that nothing is written to it.
  for (int index : {12, -1, 0x7FFFFFFF}) {
    std::strcpy(name, "untouched");
    EXPECT_EQ(idstamp::MakeDriverName(index, name), 4) << index;
    EXPECT_STREQ(name, "untouched");
  }
}

// Index 11, the highest name, opens a real device object; the handle keeps index 11, and
// CloseBoard closes it exactly once.
TEST_F(DeviceAccess, OpenBoardReachesDeviceObjectsBeyondThree) {
  driver.Plug(11);
  BoardHandle* handle = nullptr;
  ASSERT_EQ(idstamp::OpenBoard(11, &handle), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle->device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(handle->index, 11);
  EXPECT_EQ(driver.openHandles(11), 1);
  idstamp::CloseBoard(handle);
  EXPECT_EQ(driver.closes(11), 1);
  ExpectNoOpenHandles();
}

// A rejected index returns 4 without writing the out pointer (it still points at the sentinel) and
// without opening anything, even though a camera is plugged at 12.
TEST_F(DeviceAccess, OpenBoardAboveElevenLeavesTheSlotAlone) {
  driver.Plug(12);
  BoardHandle sentinel = {};
  BoardHandle* handle = &sentinel;
  EXPECT_EQ(idstamp::OpenBoard(12, &handle), 4);
  EXPECT_EQ(handle, &sentinel);
  EXPECT_EQ(idstamp::OpenBoard(-1, &handle), 4);
  EXPECT_EQ(handle, &sentinel);
  EXPECT_EQ(driver.opens(12), 0);
}

// An absent camera and a refused open both return 3 but still hand back an allocated handle whose
// device is INVALID_HANDLE_VALUE, so the caller must still CloseBoard it.
TEST_F(DeviceAccess, FailedOpenStillHandsBackAHandleObject) {
  for (sim::Presence presence : {sim::Presence::Absent, sim::Presence::RefuseOpen}) {
    driver.camera(5).presence = presence;
    BoardHandle* handle = nullptr;
    EXPECT_EQ(idstamp::OpenBoard(5, &handle), 3);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(handle->index, 5);
    idstamp::CloseBoard(handle);  // frees the object without closing a device
  }
  idstamp::CloseBoard(nullptr);
  ExpectNoOpenHandles();
}

// OpenDevicePath returns nonzero and a live handle on success, and 0 with INVALID_HANDLE_VALUE
// when nothing is behind the name; no BoardHandle wraps the handle, so the test closes it through
// the driver.
TEST_F(DeviceAccess, OpenDevicePathBuildsTheDevicePath) {
  driver.Plug(2);
  HANDLE device = nullptr;
  EXPECT_NE(idstamp::OpenDevicePath(&device, "Qdr2719Raw-2"), 0);
  EXPECT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(driver.openHandles(2), 1);
  driver.Close(device);
  EXPECT_EQ(idstamp::OpenDevicePath(&device, "Qdr2719Raw-3"), 0);
  EXPECT_EQ(device, INVALID_HANDLE_VALUE);
}

// The one request the driver saw: its 10-byte block and data stage.
struct SentRequest {
  // The ioctl's input bytes: the 10-byte request block.
  std::vector<uint8_t> block;
  // The ioctl's output buffer: the bytes written, or the buffer a read fills.
  std::vector<uint8_t> data;
  DWORD size;
  bool overlapped;
};

// Expects exactly one vendor request and no other ioctl; with none it returns an empty record, so
// the caller's comparisons fail rather than index an empty vector.
SentRequest OnlyRequest(const sim::Driver& driver) {
  auto calls = driver.callsOf(idstamp::IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(driver.calls().size(), calls.size());  // nothing else was sent
  if (calls.empty()) return {};
  return {calls[0].in, calls[0].out, calls[0].outSize, calls[0].overlapped};
}

TEST_F(DeviceAccess, WriteDeviceNumberSendsTheRequestBytes) {
  sim::Camera& camera = driver.Plug(0);
  uint8_t number[2] = {0x11, 0x72};
  EXPECT_EQ(idstamp::WriteDeviceNumber(0, 4, 2, number), 0);
  // Bytes 0x11, 0x72 end up as device number 0x7211 in the camera, low byte first.
  SentRequest sent = OnlyRequest(driver);
  // OUT, vendor, device, reserved 0, 0xCC, pad 0, wValue 4, wIndex 0.
  EXPECT_EQ(sent.block, (std::vector<uint8_t>{0, 2, 0, 0, 0xCC, 0, 4, 0, 0, 0}));
  EXPECT_EQ(sent.size, 2u);
  EXPECT_EQ(sent.data, (std::vector<uint8_t>{0x11, 0x72}));
  EXPECT_FALSE(sent.overlapped);
  EXPECT_EQ(camera.deviceNumber, 0x7211);
  ExpectNoOpenHandles();
}

TEST_F(DeviceAccess, ReadDeviceNumberSendsTheRequestBytes) {
  sim::Camera& camera = driver.Plug(7);
  camera.deviceNumber = 0x7213;
  uint8_t number[2] = {};
  EXPECT_EQ(idstamp::ReadDeviceNumber(7, 4, 2, number), 0);
  SentRequest sent = OnlyRequest(driver);
  // The read differs from the write only in byte 0 (1 instead of 0) and wIndex (1 instead of 0);
  // the stored 0x7213 comes back low byte first as 0x13, 0x72.
  EXPECT_EQ(sent.block, (std::vector<uint8_t>{1, 2, 0, 0, 0xCC, 0, 4, 0, 1, 0}));
  EXPECT_EQ(sent.size, 2u);
  EXPECT_EQ(number[0], 0x13);
  EXPECT_EQ(number[1], 0x72);
  ExpectNoOpenHandles();
}

TEST_F(DeviceAccess, RequestFieldsComeFromTheCaller) {
  driver.Plug(1);
  uint8_t data[4] = {};
  // wValue is cut to 16 bits, the length to its low 16 bits.
  idstamp::ReadDeviceNumber(1, 0x12345, 0x10003, data);
  SentRequest sent = OnlyRequest(driver);
  // 0x12345 keeps 0x2345, sent as 0x45, 0x23; 0x10003 gives a data size of 3.
  EXPECT_EQ(sent.block, (std::vector<uint8_t>{1, 2, 0, 0, 0xCC, 0, 0x45, 0x23, 1, 0}));
  EXPECT_EQ(sent.size, 3u);
}

// All eight template fields pass through unchanged, even direction, type and recipient, which the
// device number calls always set to 1 or 0, 2 and 0.
TEST_F(DeviceAccess, MakeVendorRequestCallKeepsEveryTemplateField) {
  driver.Plug(0);
  BoardHandle* handle = nullptr;
  ASSERT_EQ(idstamp::OpenBoard(0, &handle), 0);
  const idstamp::VendorRequestBlock block = {1, 3, 1, 0x55, 0xCC, 0, 0x0102, 0x0304};
  uint8_t data[2] = {};
  idstamp::MakeVendorRequestCall(handle, &block, 2, data);
  idstamp::CloseBoard(handle);
  SentRequest sent = OnlyRequest(driver);
  EXPECT_EQ(sent.block, (std::vector<uint8_t>{1, 3, 1, 0x55, 0xCC, 0, 2, 1, 4, 3}));
}

// SubmitVendorRequest returns 0 also for a one-byte reply, so a caller that needs both bytes has
// to check bytesReturned itself.
TEST_F(DeviceAccess, SubmitVendorRequestReportsTheByteCount) {
  sim::Camera& camera = driver.Plug(0);
  camera.deviceNumber = 0x7212;
  BoardHandle* handle = nullptr;
  ASSERT_EQ(idstamp::OpenBoard(0, &handle), 0);
  uint8_t data[2] = {};
  idstamp::VendorRequestCall call = {{1, 2, 0, 0, 0xCC, 0, 4, 1}, data, 2, 0, nullptr};
  EXPECT_EQ(idstamp::SubmitVendorRequest(handle, &call), 0);
  EXPECT_EQ(call.bytesReturned, 2u);
  camera.deviceNumberReplyBytes = 1;
  EXPECT_EQ(idstamp::SubmitVendorRequest(handle, &call), 0);
  EXPECT_EQ(call.bytesReturned, 1u);
  idstamp::CloseBoard(handle);
}

// The codes: 3 when no device opens, 4 for an index outside 0..11 (nothing is opened or sent), and
// 20 when the vendor request fails, whether the camera or the driver refuses it.
TEST_F(DeviceAccess, FailuresCloseEveryHandle) {
  uint8_t data[2] = {0x10, 0x72};
  EXPECT_EQ(idstamp::WriteDeviceNumber(0, 4, 2, data), 3);  // no camera
  EXPECT_EQ(idstamp::ReadDeviceNumber(12, 4, 2, data), 4);
  EXPECT_TRUE(driver.calls().empty());

  sim::Camera& camera = driver.Plug(0);
  camera.FailVendorRequest(0xCC, ERROR_GEN_FAILURE);
  EXPECT_EQ(idstamp::WriteDeviceNumber(0, 4, 2, data), 20);
  driver.FailCode(idstamp::IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(idstamp::ReadDeviceNumber(0, 4, 2, data), 20);
  // The camera refuses a device number request that names another slot.
  EXPECT_EQ(idstamp::WriteDeviceNumber(0, 5, 2, data), 20);
  // No refused write changed the camera's number.
  EXPECT_EQ(camera.deviceNumber, 0xFFFF);
  // Only the three attempts made after the camera is plugged count as opens of board 0.
  EXPECT_EQ(driver.opens(0), 3);
  ExpectNoOpenHandles();
}

// One probe: the cameras plugged, the count passed in, the flags expected for the probed slots,
// and the count expected back.
struct ProbeCase {
  const char* name;
  std::vector<int> plugged;
  int count;  // in
  std::vector<int> present;
  int found;
};

class Probe : public DeviceAccess, public testing::WithParamInterface<ProbeCase> {};

// ProbeBoards only opens device objects and sends no request, opens each at most once, writes
// exactly the expected flags, and leaves every later slot of the 16 untouched.
TEST_P(Probe, OpensEachIndexOnceAndSendsNothing) {
  const ProbeCase& c = GetParam();
  for (int board : c.plugged) driver.Plug(board);
  // -7 marks slots that ProbeBoards must not write.
  std::vector<int> present(16, -7);
  int count = c.count;
  EXPECT_EQ(idstamp::ProbeBoards(&count, present.data()), 0);
  EXPECT_EQ(count, c.found);
  // The cast gives the iterator offset a signed type.
  std::vector<int> probed(present.begin(), present.begin() + static_cast<long>(c.present.size()));
  EXPECT_EQ(probed, c.present);
  for (size_t i = c.present.size(); i < present.size(); ++i) EXPECT_EQ(present[i], -7) << "slot " << i;
  EXPECT_TRUE(driver.calls().empty());
  for (int board : c.plugged) EXPECT_LE(driver.opens(board), 1);
  ExpectNoOpenHandles();
}

// Twelve zeros: the flags for twelve probed slots with no camera.
const std::vector<int> kTwelveAbsent(12, 0);

// A count of 0, a negative count or one above 12 probes twelve slots (board 12 stays unseen); a
// count of 2 probes only slots 0 and 1, so the camera at 3 is not found.
INSTANTIATE_TEST_SUITE_P(
    Cameras, Probe,
    testing::Values(ProbeCase{"None", {}, 4, {0, 0, 0, 0}, 0}, ProbeCase{"OneOnDeviceObject2", {2}, 4, {0, 0, 1, 0}, 1},
                    ProbeCase{"Two", {0, 3}, 4, {1, 0, 0, 1}, 2},
                    ProbeCase{"ZeroProbesTwelve", {11}, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
                    ProbeCase{"ThirteenProbesTwelve", {4, 12}, 13, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1},
                    ProbeCase{"NegativeProbesTwelve", {}, -1, kTwelveAbsent, 0},
                    ProbeCase{"OutsideTheCountUnseen", {3}, 2, {0, 0}, 0}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// A refused open counts as absent: only board 0 is counted, and slot 1 reads 0.
TEST_F(DeviceAccess, ProbeCountsARefusedOpenAsAbsent) {
  driver.Plug(0);
  driver.camera(1).presence = sim::Presence::RefuseOpen;
  int present[4];
  int count = 4;
  idstamp::ProbeBoards(&count, present);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(present[1], 0);
}

// Gets a code's text into a kErrorTextSize buffer as a string.
std::string Text(int code) {
  char text[idstamp::kErrorTextSize];
  idstamp::ErrorText(code, text, sizeof text);
  return text;
}

// Codes without a table entry fall back to "T61R205:Error(" with the code as unsigned 32-bit
// uppercase hex, so 100000 gives 186A0 and -1 gives FFFFFFFF.
TEST(WriterErrorText, DiffersFromTheCameraTableWhereStated) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Normal end"},
      {3, "Device open error"},
      {4, "A device number is different"},
      {20, "Vender class request error"},
      {22, "Anchor download error"},
      {98, "Event2 Connect Err"},
      {97, "I2C read bus error4"},
      {99, "GetGPIO Read Cancel"},
      {101, "T61R205:Error(0065)"},
      {102, "T61R205:Error(0066)"},
      {103, "T61R205:Error(0067)"},
      {104, "T61R205:Error(0068)"},
      {105, "T61R205:Error(0069)"},
      {128, "Picture size changed"},
      {260, "ISO:write pipe error"},
      {261, "T61R205:Error(0105)"},
      {527, "RS232C Uninitialize error"},
      {768, "T61R205:Error(0300)"},
      {769, "T61R205:Error(0301)"},
      {770, "T61R205:Error(0302)"},
      {65, "Isochronous transfer : copy end   error"},
      {-1, "T61R205:Error(FFFFFFFF)"},
      {100000, "T61R205:Error(186A0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.code), c.text) << c.code;
}

TEST(WriterErrorText, TableHoldsOneHundredSeventeenCodes) {
  int withText = 0;
  // rfind(prefix, 0) is 0 only when the text starts with the fallback prefix; every other text is
  // one of the table's.
  for (int code = 0; code < 0x1000; ++code) withText += Text(code).rfind("T61R205:Error(", 0) != 0 ? 1 : 0;
  EXPECT_EQ(withText, 117);
}

// With a size of 8, ErrorText writes the first 7 characters and a terminator and leaves bytes 8 on
// untouched; this holds for a long text (65), a short one (22) and the fallback (12345). A size of
// 0 writes nothing.
TEST(WriterErrorText, NeverWritesPastTheCallersBuffer) {
  for (int code : {65, 22, 12345}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    idstamp::ErrorText(code, buffer, 8);
    EXPECT_EQ(std::strlen(buffer), 7u) << code;
    EXPECT_EQ(Text(code).substr(0, 7), buffer);
    for (size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << code;
  }
  char untouched = '#';
  idstamp::ErrorText(3, &untouched, 0);
  EXPECT_EQ(untouched, '#');
}

// Each box is shown on a thread of its own, so that one that nobody answers
// cannot hold the test.
TEST(WriterErrorText, ShownInTheApplicationsBoxForEveryCodeButZero) {
  // An application object runs first, and its name is checked, because the box is then looked up
  // by that name.
  CWinApp app;
  CWinApp::RunProgram(GetModuleHandleA(nullptr));
  ASSERT_STREQ(app.AppName(), "idstamp_access_tests");

  // Code 0 returns at once: nothing to show.
  dialogdriver::Outcome none = dialogdriver::CallAndWatch([] { idstamp::ShowErrorText(0); }, {}, {});
  EXPECT_TRUE(none.returned) << "code 0 showed the box " << dialogdriver::Describe(none.box);

  dialogdriver::Outcome shown = dialogdriver::CallAndWatch([] { idstamp::ShowErrorText(22); }, {}, {});
  EXPECT_FALSE(shown.returned) << "code 22 showed no box";
  // The box for 22 must carry the table's text; answering it lets the watched call return.
  EXPECT_EQ(testsupport::CloseMessageBox("idstamp_access_tests"), "Anchor download error")
      << "met " << dialogdriver::Describe(shown.box);
  // A box still open was not the one expected: answer it, so that its call ends.
  for (dialogdriver::Outcome* outcome : {&none, &shown}) {
    // A call that already returned needs nothing; otherwise its box is answered and the call is
    // waited for, so no thread is left blocked.
    if (outcome->returned) continue;
    if (IsWindow(outcome->box.window)) dialogdriver::Dismiss(outcome->box.window);
    EXPECT_TRUE(outcome->WaitReturned(dialogdriver::kWaitMs))
        << "the call did not return; its box: " << dialogdriver::Describe(outcome->box);
  }
}

}  // namespace
