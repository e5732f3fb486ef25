// The device number writer's dialog, run by its application object on a
// thread of its own against the simulated camera and driven from the test's
// thread as an operator would: read the controls, press the buttons, answer
// the boxes.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "DeviceAccess.h"
#include "DialogDriver.h"
#include "IdStampApp.h"
#include "SimCamera.h"
#include "resource.h"

namespace {

using dialogdriver::ComboItems;
using dialogdriver::ComboSelection;
using dialogdriver::ItemEnabled;
using dialogdriver::ItemText;

const wchar_t kMainCaption[] = L"Write Device Number for QDR2719";
const wchar_t kAboutCaption[] = L"test\u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831";
const wchar_t kAboutItem[] = L"test \u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831(&A)...";
const char kAppName[] = "idstamp_dialog_tests";
const int kLabels[4] = {IDC_DEV1, IDC_DEV2, IDC_DEV3, IDC_DEV4};

// The program's application object on a thread of its own, as WinMain runs it.
class WriterProgram {
 public:
  WriterProgram() {
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, started] {
      threadId_ = GetCurrentThreadId();
      SetEvent(started);
      CIdStampApp app;
      exitCode_ = CWinApp::RunProgram(GetModuleHandleA(nullptr));
    });
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    owner_.threadId = threadId_;
  }

  ~WriterProgram() {
    if (!ended_) End();
  }

  // Closes the dialog with its close box and waits for the program to end.
  int End() {
    if (HWND dialog = Dialog(0)) PostMessageA(dialog, WM_CLOSE, 0, 0);
    thread_.join();
    ended_ = true;
    return exitCode_;
  }

  // The main dialog once it is up and done with its start.
  HWND Dialog(DWORD timeoutMs = dialogdriver::kWaitMs) {
    HWND dialog = dialogdriver::WaitForDialog(owner_, kMainCaption, timeoutMs);
    if (dialog != nullptr) dialogdriver::WaitIdle(dialog);
    return dialog;
  }

  const dialogdriver::Owner& owner() const { return owner_; }

 private:
  std::thread thread_;
  DWORD threadId_ = 0;
  dialogdriver::Owner owner_;
  int exitCode_ = -1;
  bool ended_ = false;
};

// A box that the dialog opened: its caption and text, and how to answer it.
struct Box {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::string caption;
  std::string text;
};

class WriterDialog : public testing::Test {
 protected:
  void SetUp() override { driver.Reset(); }

  void Start() {
    program = std::make_unique<WriterProgram>();
    dialog = program->Dialog();
    ASSERT_NE(dialog, nullptr) << "the main dialog did not appear";
  }

  Box WaitForBox() {
    Box box;
    box.window = dialogdriver::WaitForNewDialog(program->owner(), {dialog});
    if (box.window != nullptr) {
      box.owner = GetWindow(box.window, GW_OWNER);
      box.caption = dialogdriver::Text(box.window);
      box.text = dialogdriver::StaticTexts(box.window);
    }
    return box;
  }

  // Answers a box with one of its buttons and waits until the handler that
  // opened it is done.
  void Answer(const Box& box, int button) {
    ASSERT_NE(box.window, nullptr);
    dialogdriver::Press(box.window, button);
    ASSERT_TRUE(dialogdriver::WaitGone(box.window));
    dialogdriver::WaitIdle(dialog);
  }

  void Choose(int comboIndex) { SendDlgItemMessageA(dialog, IDC_DEVICE_NUMBER, CB_SETCURSEL, comboIndex, 0); }

  std::vector<bool> Labels() {
    std::vector<bool> enabled;
    for (int id : kLabels) enabled.push_back(ItemEnabled(dialog, id));
    return enabled;
  }

  std::vector<sim::IoctlCall> Requests() { return driver.callsOf(idstamp::IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST); }

  void ExpectNoOpenHandles() {
    for (int board = 0; board < 4; ++board) EXPECT_EQ(driver.openHandles(board), 0) << board;
    EXPECT_EQ(driver.badCloses(), 0);
  }

  // WRITE, then Yes in the confirmation; returns the confirmation.
  Box WriteWithYes() {
    dialogdriver::Press(dialog, IDC_WRITE);
    Box confirm = WaitForBox();
    Answer(confirm, IDYES);
    return confirm;
  }

  sim::Driver& driver = sim::Driver::Instance();
  std::unique_ptr<WriterProgram> program;
  HWND dialog = nullptr;
};

TEST_F(WriterDialog, NoCameraShowsNoDeviceAndRefusesToWrite) {
  Start();
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "NO DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_TRUE(ItemEnabled(dialog, IDC_REFRESH));
  EXPECT_EQ(Labels(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(ComboItems(dialog, IDC_DEVICE_NUMBER), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 0);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(program->End(), 0);
}

TEST_F(WriterDialog, OneCameraOnDeviceObject2IsPreselected) {
  driver.Plug(2);
  Start();
  EXPECT_EQ(Labels(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 2);
  // The scan only opens the device objects.
  EXPECT_TRUE(driver.calls().empty());
  ExpectNoOpenHandles();
}

TEST_F(WriterDialog, TwoCamerasAreRefused) {
  driver.Plug(1);
  driver.Plug(3);
  Start();
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "CONNECT ONLY ONE DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(Labels(), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 1);
}

TEST_F(WriterDialog, DeviceObjectsBeyondTheFourthAreNotScanned) {
  driver.Plug(4);
  Start();
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "NO DEVICE");
  EXPECT_EQ(driver.opens(4), 0);
}

TEST_F(WriterDialog, WriteWithYesWritesTheChosenNumberAndReadsItBack) {
  sim::Camera& camera = driver.Plug(0);
  Start();
  Choose(1);
  Box confirm = WriteWithYes();
  EXPECT_EQ(confirm.caption, kAppName);
  EXPECT_EQ(confirm.owner, dialog);
  EXPECT_EQ(confirm.text, "Are you change Device Number ? \n\n   [ Dev-1 ]  --->  [ Dev-2 ]");
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "WRITE OK");
  EXPECT_EQ(camera.deviceNumber, 0x7211);

  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].in, (std::vector<uint8_t>{0, 2, 0, 0, 0xCC, 0, 4, 0, 0, 0}));
  EXPECT_EQ(requests[0].out, (std::vector<uint8_t>{0x11, 0x72}));
  EXPECT_EQ(requests[1].in, (std::vector<uint8_t>{1, 2, 0, 0, 0xCC, 0, 4, 0, 1, 0}));
  EXPECT_EQ(requests[1].outSize, 2u);
  EXPECT_EQ(driver.calls().size(), 2u);
  ExpectNoOpenHandles();
  // WRITE does not scan again: the buttons keep their state.
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
}

TEST_F(WriterDialog, EachChoiceWritesItsNumber) {
  sim::Camera& camera = driver.Plug(3);
  Start();
  for (int choice = 0; choice < 4; ++choice) {
    Choose(choice);
    WriteWithYes();
    EXPECT_EQ(camera.deviceNumber, 0x7210 + choice);
    EXPECT_EQ(ItemText(dialog, IDC_STATUS), "WRITE OK");
  }
}

struct RefusalCase {
  const char* name;
  int button;
};

class WriterConfirmation : public WriterDialog, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WriterConfirmation, AnyAnswerButYesSendsNothing) {
  sim::Camera& camera = driver.Plug(1);
  Start();
  dialogdriver::Press(dialog, IDC_WRITE);
  Answer(WaitForBox(), GetParam().button);
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "Canceled");
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(camera.deviceNumber, 0xFFFF);
  ExpectNoOpenHandles();
}

INSTANTIATE_TEST_SUITE_P(Answers, WriterConfirmation,
                         testing::Values(RefusalCase{"Cancel", IDCANCEL}, RefusalCase{"No", IDNO}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// What goes wrong after the scan, and the status line it leaves.
struct FaultCase {
  const char* name;
  void (*arrange)(sim::Camera& camera);
  const char* status;
  size_t requests;  // device number requests that reached the camera
};

class WriterFault : public WriterDialog, public testing::WithParamInterface<FaultCase> {};

TEST_P(WriterFault, ShowsItsStatusAndClosesEveryHandle) {
  sim::Camera& camera = driver.Plug(1);
  Start();
  driver.ClearLog();
  GetParam().arrange(camera);
  Choose(3);
  WriteWithYes();
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), GetParam().status);
  EXPECT_EQ(Requests().size(), GetParam().requests);
  ExpectNoOpenHandles();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriterFault,
    testing::Values(FaultCase{"CameraGoneBeforeWrite", [](sim::Camera& c) { c.presence = sim::Presence::Absent; },
                              "Device open error", 0},
                    FaultCase{"CameraGoneBeforeReadBack",
                              [](sim::Camera& c) { c.UnplugAfter(idstamp::IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST); },
                              "Device open error", 1},
                    FaultCase{"WriteRefused", [](sim::Camera& c) { c.FailVendorRequest(0xCC, ERROR_GEN_FAILURE); },
                              "Vender class request error", 1},
                    FaultCase{"NumberNotKept", [](sim::Camera& c) { c.deviceNumberLocked = true; }, "WRITE NG", 2},
                    // The camera answers the read-back with one byte of the two: the
                    // byte that never came must not count as a match.
                    FaultCase{"ShortReadBack",
                              [](sim::Camera& c) {
                                c.deviceNumberReplyBytes = 1;
                                c.deviceNumber = 0x7213;
                              },
                              "WRITE NG", 2}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(WriterDialog, RefreshKeepsTheOperatorsChoice) {
  driver.Plug(0);
  Start();
  Choose(3);
  driver.camera(0).presence = sim::Presence::Absent;
  driver.Plug(2);
  dialogdriver::PressAndWait(dialog, IDC_REFRESH);
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 3);
  EXPECT_EQ(Labels(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
  // WRITE now addresses the camera that the scan found.
  Box confirm = WriteWithYes();
  EXPECT_EQ(confirm.text, "Are you change Device Number ? \n\n   [ Dev-3 ]  --->  [ Dev-4 ]");
  EXPECT_EQ(driver.camera(2).deviceNumber, 0x7213);
  EXPECT_EQ(driver.camera(0).deviceNumber, 0xFFFF);
}

TEST_F(WriterDialog, RefreshFollowsCamerasComingAndGoing) {
  Start();
  driver.Plug(1);
  dialogdriver::PressAndWait(dialog, IDC_REFRESH);
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
  driver.Plug(2);
  dialogdriver::PressAndWait(dialog, IDC_REFRESH);
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "CONNECT ONLY ONE DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  driver.camera(1).presence = sim::Presence::Absent;
  driver.camera(2).presence = sim::Presence::Absent;
  dialogdriver::PressAndWait(dialog, IDC_REFRESH);
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "NO DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(Labels(), (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(driver.calls().empty());
  ExpectNoOpenHandles();
}

// WRITE reached while no camera was found (the button is disabled then, so
// only a command sent to the dialog gets here): the index error is shown,
// the confirmation follows, and the write is refused before anything is sent.
TEST_F(WriterDialog, WriteWithoutAFoundCameraReportsTheIndex) {
  Start();
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_WRITE, BN_CLICKED), 0);
  Box error = WaitForBox();
  EXPECT_EQ(error.text, "MAX_DEVICE ERROR dwDev=-1\n");
  dialogdriver::Press(error.window, IDOK);
  ASSERT_TRUE(dialogdriver::WaitGone(error.window));
  Box confirm = WaitForBox();
  EXPECT_EQ(confirm.text, "Are you change Device Number ? \n\n   [ Dev-0 ]  --->  [ Dev-1 ]");
  Answer(confirm, IDYES);
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "A device number is different");
  EXPECT_TRUE(driver.calls().empty());
}

// Without a selection in the combo box there is no number to write.
TEST_F(WriterDialog, WriteWithoutASelectionDoesNothing) {
  driver.Plug(0);
  Start();
  Choose(-1);
  dialogdriver::PressAndWait(dialog, IDC_WRITE);
  EXPECT_EQ(dialogdriver::Dialogs(program->owner()), (std::vector<HWND>{dialog}));
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
}

TEST_F(WriterDialog, SystemMenuOpensTheAboutBox) {
  Start();
  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
  wchar_t item[128] = {};
  GetMenuStringW(menu, count - 1, item, 128, MF_BYPOSITION);
  EXPECT_STREQ(item, kAboutItem);
  EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);

  PostMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  HWND about = dialogdriver::WaitForDialog(program->owner(), kAboutCaption);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(dialogdriver::StaticTexts(about), "test Version 1.0|QDR2719 device number writer");
  EXPECT_EQ(GetWindow(about, GW_OWNER), dialog);
  dialogdriver::Press(about, IDOK);
  EXPECT_TRUE(dialogdriver::WaitGone(about));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(program->End(), 0);
}

TEST_F(WriterDialog, DialogCarriesItsIcon) {
  Start();
  HICON big = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
  HICON small = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(small, big);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0)), big);
}

TEST_F(WriterDialog, EscEndsTheProgram) {
  Start();
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(dialogdriver::WaitGone(dialog));
  EXPECT_EQ(program->End(), 0);
}

}  // namespace
