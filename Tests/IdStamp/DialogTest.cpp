// The device number writer's dialog, run by its application object on a
// thread of its own against the simulated camera and driven from the test's
// thread as an operator would: read the controls, press the buttons, answer
// the boxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "DeviceAccess.h"
#include "DialogDriver.h"
#include "IdStampApp.h"
#include "IdStampDlg.h"
#include "SimCamera.h"
#include "resource.h"

namespace {

using dialogdriver::Box;
using dialogdriver::ComboItems;
using dialogdriver::ComboSelection;
using dialogdriver::Describe;
using dialogdriver::ItemEnabled;
using dialogdriver::ItemText;
using dialogdriver::kWaitMs;

const wchar_t kMainCaption[] = L"Write Device Number for QDR2719";
const wchar_t kAboutCaption[] = L"test\u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831";
const wchar_t kAboutItem[] = L"test \u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831(&A)...";
const char kAppName[] = "idstamp_dialog_tests";
const char kConfirmation[] = "Are you change Device Number ? ";
const int kLabels[4] = {IDC_DEV1, IDC_DEV2, IDC_DEV3, IDC_DEV4};
// How long the program may take to end once its dialog is closed.
constexpr DWORD kEndMs = 10000;

const char* ButtonName(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "?";
  }
}

// The program's application object on a thread of its own, as WinMain runs it.
class WriterProgram {
 public:
  WriterProgram() {
    // The program-wide dialog state as at a program start, whatever the
    // programs of earlier tests in this process left in it.
    idstamp_state::foundIndex = 0;
    idstamp_state::currentIndex = 0;
    std::thread thread([run = run_] {
      run->threadId = GetCurrentThreadId();
      SetEvent(run->started);
      {
        CIdStampApp app;
        run->exitCode = CWinApp::RunProgram(GetModuleHandleA(nullptr));
      }
      SetEvent(run->ended);
    });
    thread_ = std::move(thread);
    EXPECT_EQ(WaitForSingleObject(run_->started, kWaitMs), WAIT_OBJECT_0) << "the program's thread did not start";
    owner_.threadId = run_->threadId;
  }

  ~WriterProgram() {
    if (!ended_) End();
  }

  // Ends the program as an operator would, and waits a bounded time until it
  // has: every box still open is answered (a failure, unless the test has
  // already reported it), then the main dialog gets WM_CLOSE. A program that
  // does not end then is a failure too, and WM_QUIT, which ends every modal
  // loop, ends it. Returns the program's exit code, or -1 when it did not end
  // by its dialog.
  int End() {
    if (ended_) return exitCode_;
    ended_ = true;
    HWND closed = nullptr;
    bool boxesLeft = false;
    std::vector<HWND> answered;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(run_->ended, 20) == WAIT_TIMEOUT && GetTickCount() - start < kEndMs) {
      // One look at the dialogs: the main dialog and the boxes over it.
      const std::vector<HWND> dialogs = dialogdriver::Dialogs(owner_);
      HWND dialog = IsWindow(main_) ? main_ : nullptr;
      for (HWND window : dialogs)
        if (dialog == nullptr && dialogdriver::TextW(window) == kMainCaption) dialog = window;
      std::vector<HWND> boxes;
      for (HWND window : dialogs)
        if (window != dialog) boxes.push_back(window);
      boxesLeft = !boxes.empty();
      for (HWND box : boxes) {
        if (std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
        answered.push_back(box);
        if (std::find(reported_.begin(), reported_.end(), box) == reported_.end())
          ADD_FAILURE() << "a box was still open at the end: " << Describe(dialogdriver::ReadBox(box));
        dialogdriver::Dismiss(box);
      }
      if (boxes.empty() && dialog != nullptr && dialog != closed) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        closed = dialog;
      }
    }
    const bool ended = WaitForSingleObject(run_->ended, 0) == WAIT_OBJECT_0;
    if (!ended) {
      ADD_FAILURE() << "the program did not end within " << kEndMs / 1000 << " s"
                    << (closed != nullptr ? " after its dialog got WM_CLOSE"
                        : boxesLeft       ? ": its boxes stayed open after they were answered"
                                          : ": its main dialog was not found")
                    << "; its dialogs: " << dialogdriver::Describe(dialogdriver::Dialogs(owner_));
      PostThreadMessageA(run_->threadId, WM_QUIT, 0, 0);
      if (WaitForSingleObject(run_->ended, kEndMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "not even WM_QUIT ended it; its thread is left running until the test program ends";
        thread_.detach();
        presses_.clear();
        return exitCode_;
      }
    }
    thread_.join();
    // A press whose box was answered above returned once its handler did, at
    // the latest when the dialog ended.
    for (dialogdriver::Outcome& press : presses_) {
      if (!press.WaitReturned(kEndMs))
        ADD_FAILURE() << "a button press that met " << Describe(press.box) << " did not return after the program ended";
    }
    presses_.clear();
    if (ended) exitCode_ = run_->exitCode;
    return exitCode_;
  }

  // The main dialog once the test has met it.
  void SetDialog(HWND dialog) { main_ = dialog; }
  // A box that the test has reported as unexpected: End answers it without
  // reporting it again.
  void Reported(HWND box) { reported_.push_back(box); }
  // A button press that met a box and still waits for its handler: End
  // answers the box and waits for the press's thread.
  void Keep(dialogdriver::Outcome press) { presses_.push_back(std::move(press)); }

  const dialogdriver::Owner& owner() const { return owner_; }

 private:
  // What the program's thread shares with the test; it may outlive the
  // program object when the thread does not end.
  struct Run {
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    int exitCode = -1;
    ~Run() {
      CloseHandle(started);
      CloseHandle(ended);
    }
  };

  std::shared_ptr<Run> run_ = std::make_shared<Run>();
  std::thread thread_;
  dialogdriver::Owner owner_;
  HWND main_ = nullptr;
  std::vector<HWND> reported_;
  std::vector<dialogdriver::Outcome> presses_;
  int exitCode_ = -1;
  bool ended_ = false;
};

class WriterDialog : public testing::Test {
 protected:
  void SetUp() override { driver.Reset(); }
  void TearDown() override {
    if (program != nullptr) program->End();
  }

  // Starts the program and waits until its main dialog is up and done with
  // its start; nothing else may come up first.
  void Start() {
    program = std::make_unique<WriterProgram>();
    HWND first = dialogdriver::WaitForNewDialog(program->owner(), {});
    ASSERT_NE(first, nullptr) << "the main dialog did not come within " << kWaitMs / 1000 << " s";
    if (dialogdriver::TextW(first) != kMainCaption) {
      program->Reported(first);
      FAIL() << "met the box " << Describe(dialogdriver::ReadBox(first)) << " instead of the main dialog";
    }
    dialog = first;
    program->SetDialog(dialog);
    ASSERT_TRUE(dialogdriver::WaitIdle(dialog)) << "the main dialog did not answer within " << kWaitMs / 1000 << " s";
  }

  // The next box the dialog opens; `what` names the box awaited, for the
  // failure when none comes. A box that came is reported as met whatever it
  // is: the test checks it, and End does not report it again.
  Box WaitForBox(const char* what) {
    Box box = dialogdriver::ReadBox(dialogdriver::WaitForNewDialog(program->owner(), {dialog}));
    if (box.window == nullptr)
      ADD_FAILURE() << what << " did not come within " << kWaitMs / 1000 << " s";
    else
      program->Reported(box.window);
    return box;
  }

  // Presses one of a box's buttons and waits until the box is gone.
  void Close(const Box& box, int button) {
    ASSERT_NE(box.window, nullptr) << "no box to answer";
    ASSERT_NE(GetDlgItem(box.window, button), nullptr)
        << "the box " << Describe(box) << " has no button " << ButtonName(button);
    dialogdriver::Press(box.window, button);
    ASSERT_TRUE(dialogdriver::WaitGone(box.window))
        << "the box " << Describe(box) << " stayed open after " << ButtonName(button) << " was pressed";
  }

  // Answers a box with one of its buttons and waits until the handler that
  // opened it is done.
  void Answer(const Box& box, int button) {
    ASSERT_NO_FATAL_FAILURE(Close(box, button));
    ASSERT_TRUE(dialogdriver::WaitIdle(dialog)) << "the dialog did not answer within " << kWaitMs / 1000 << " s";
  }

  // Presses a button whose handler opens no box and waits until it is done.
  testing::AssertionResult PressAndWait(int id) {
    dialogdriver::Outcome outcome = dialogdriver::PressAndWait(dialog, id, program->owner());
    if (outcome.returned) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    if (outcome.box.window == nullptr) {
      failure << "the handler of button " << id << " did not return within " << kWaitMs / 1000 << " s";
    } else {
      program->Reported(outcome.box.window);
      failure << "button " << id << " opened the box " << Describe(outcome.box);
    }
    program->Keep(std::move(outcome));
    return failure;
  }

  void Choose(int comboIndex) {
    ASSERT_TRUE(dialogdriver::Choose(dialog, IDC_DEVICE_NUMBER, comboIndex)) << "the combo box did not answer";
  }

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

  // WRITE, then Yes in the confirmation, which it hands back.
  void WriteWithYes(Box* confirmation = nullptr) {
    dialogdriver::Press(dialog, IDC_WRITE);
    Box confirm = WaitForBox("the confirmation");
    if (confirmation != nullptr) *confirmation = confirm;
    ASSERT_THAT(confirm.text, testing::StartsWith(kConfirmation)) << "met " << Describe(confirm);
    ASSERT_NO_FATAL_FAILURE(Answer(confirm, IDYES));
  }

  sim::Driver& driver = sim::Driver::Instance();
  std::unique_ptr<WriterProgram> program;
  HWND dialog = nullptr;
};

TEST_F(WriterDialog, NoCameraShowsNoDeviceAndRefusesToWrite) {
  ASSERT_NO_FATAL_FAILURE(Start());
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
  ASSERT_NO_FATAL_FAILURE(Start());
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
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "CONNECT ONLY ONE DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(Labels(), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 1);
}

TEST_F(WriterDialog, DeviceObjectsBeyondTheFourthAreNotScanned) {
  driver.Plug(4);
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "NO DEVICE");
  EXPECT_EQ(driver.opens(4), 0);
}

TEST_F(WriterDialog, WriteWithYesWritesTheChosenNumberAndReadsItBack) {
  sim::Camera& camera = driver.Plug(0);
  ASSERT_NO_FATAL_FAILURE(Start());
  Choose(1);
  Box confirm;
  ASSERT_NO_FATAL_FAILURE(WriteWithYes(&confirm));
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
  ASSERT_NO_FATAL_FAILURE(Start());
  for (int choice = 0; choice < 4; ++choice) {
    Choose(choice);
    ASSERT_NO_FATAL_FAILURE(WriteWithYes()) << "choice " << choice;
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
  ASSERT_NO_FATAL_FAILURE(Start());
  dialogdriver::Press(dialog, IDC_WRITE);
  Box confirm = WaitForBox("the confirmation");
  EXPECT_THAT(confirm.text, testing::StartsWith(kConfirmation)) << "met " << Describe(confirm);
  ASSERT_NO_FATAL_FAILURE(Answer(confirm, GetParam().button));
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
  ASSERT_NO_FATAL_FAILURE(Start());
  driver.ClearLog();
  GetParam().arrange(camera);
  Choose(3);
  ASSERT_NO_FATAL_FAILURE(WriteWithYes());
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
  ASSERT_NO_FATAL_FAILURE(Start());
  Choose(3);
  driver.camera(0).presence = sim::Presence::Absent;
  driver.Plug(2);
  ASSERT_TRUE(PressAndWait(IDC_REFRESH));
  EXPECT_EQ(ComboSelection(dialog, IDC_DEVICE_NUMBER), 3);
  EXPECT_EQ(Labels(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
  // WRITE now addresses the camera that the scan found.
  Box confirm;
  ASSERT_NO_FATAL_FAILURE(WriteWithYes(&confirm));
  EXPECT_EQ(confirm.text, "Are you change Device Number ? \n\n   [ Dev-3 ]  --->  [ Dev-4 ]");
  EXPECT_EQ(driver.camera(2).deviceNumber, 0x7213);
  EXPECT_EQ(driver.camera(0).deviceNumber, 0xFFFF);
}

TEST_F(WriterDialog, RefreshFollowsCamerasComingAndGoing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  driver.Plug(1);
  ASSERT_TRUE(PressAndWait(IDC_REFRESH));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
  EXPECT_TRUE(ItemEnabled(dialog, IDC_WRITE));
  driver.Plug(2);
  ASSERT_TRUE(PressAndWait(IDC_REFRESH));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "CONNECT ONLY ONE DEVICE");
  EXPECT_FALSE(ItemEnabled(dialog, IDC_WRITE));
  driver.camera(1).presence = sim::Presence::Absent;
  driver.camera(2).presence = sim::Presence::Absent;
  ASSERT_TRUE(PressAndWait(IDC_REFRESH));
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
  ASSERT_NO_FATAL_FAILURE(Start());
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_WRITE, BN_CLICKED), 0);
  Box error = WaitForBox("the index error");
  EXPECT_EQ(error.text, "MAX_DEVICE ERROR dwDev=-1\n") << "met " << Describe(error);
  EXPECT_EQ(error.caption, kAppName);
  ASSERT_NO_FATAL_FAILURE(Close(error, IDOK));
  Box confirm = WaitForBox("the confirmation");
  EXPECT_EQ(confirm.text, "Are you change Device Number ? \n\n   [ Dev-0 ]  --->  [ Dev-1 ]");
  ASSERT_NO_FATAL_FAILURE(Answer(confirm, IDYES));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "A device number is different");
  EXPECT_TRUE(driver.calls().empty());
}

// WRITE after REFRESH addresses the camera that this scan found, also when it
// found none or several (WRITE is disabled then: the command is sent to the
// dialog). The combo box keeps "3", chosen by the first scan; the
// confirmation is cancelled.
struct RescanCase {
  const char* name;
  std::vector<int> before;  // cameras at the start
  std::vector<int> after;   // cameras at REFRESH
  int addressed;            // n of the Dev-n that WRITE names; 0: none found, the index error comes first
};

void PrintTo(const RescanCase& c, std::ostream* os) { *os << c.name; }

class WriterRescan : public WriterDialog, public testing::WithParamInterface<RescanCase> {};

TEST_P(WriterRescan, WriteAddressesWhatTheLastScanFound) {
  const RescanCase& c = GetParam();
  for (int board : c.before) driver.Plug(board);
  ASSERT_NO_FATAL_FAILURE(Start());
  for (int board : c.before) driver.Unplug(board);
  for (int board : c.after) driver.Plug(board);
  ASSERT_TRUE(PressAndWait(IDC_REFRESH));
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_WRITE, BN_CLICKED), 0);
  if (c.addressed == 0) {
    Box error = WaitForBox("the index error");
    EXPECT_EQ(error.text, "MAX_DEVICE ERROR dwDev=-1\n") << "met " << Describe(error);
    ASSERT_NO_FATAL_FAILURE(Close(error, IDOK));
  }
  char expected[128];
  std::snprintf(expected, sizeof expected, "%s\n\n   [ Dev-%d ]  --->  [ Dev-3 ]", kConfirmation, c.addressed);
  Box confirm = WaitForBox("the confirmation");
  EXPECT_EQ(confirm.text, expected) << "met " << Describe(confirm);
  ASSERT_NO_FATAL_FAILURE(Answer(confirm, IDCANCEL));
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "Canceled");
  EXPECT_TRUE(driver.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Cameras, WriterRescan,
                         testing::Values(RescanCase{"Unplugged", {2}, {}, 0},
                                         RescanCase{"SecondPlugged", {2}, {1, 2}, 2},
                                         RescanCase{"MovedToDeviceObject3", {2}, {3}, 4}),
                         [](const testing::TestParamInfo<RescanCase>& info) { return info.param.name; });

// Without a selection in the combo box there is no number to write.
TEST_F(WriterDialog, WriteWithoutASelectionDoesNothing) {
  driver.Plug(0);
  ASSERT_NO_FATAL_FAILURE(Start());
  Choose(-1);
  ASSERT_TRUE(PressAndWait(IDC_WRITE));
  EXPECT_EQ(dialogdriver::Dialogs(program->owner()), (std::vector<HWND>{dialog}));
  EXPECT_TRUE(driver.calls().empty());
  EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
}

TEST_F(WriterDialog, SystemMenuOpensTheAboutBox) {
  ASSERT_NO_FATAL_FAILURE(Start());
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
  ASSERT_NE(about, nullptr) << "the About box did not come within " << kWaitMs / 1000
                            << " s; other boxes: " << Describe(dialogdriver::OtherDialogs(program->owner(), {dialog}));
  EXPECT_EQ(dialogdriver::StaticTexts(about), "test Version 1.0|QDR2719 device number writer");
  EXPECT_EQ(GetWindow(about, GW_OWNER), dialog);
  dialogdriver::Press(about, IDOK);
  EXPECT_TRUE(dialogdriver::WaitGone(about)) << "the About box stayed open after OK was pressed";
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(program->End(), 0);
}

TEST_F(WriterDialog, DialogCarriesItsIcon) {
  ASSERT_NO_FATAL_FAILURE(Start());
  LRESULT big = 0, small = 0, dragIcon = 0;
  ASSERT_TRUE(dialogdriver::Send(dialog, WM_GETICON, ICON_BIG, 0, &big));
  ASSERT_TRUE(dialogdriver::Send(dialog, WM_GETICON, ICON_SMALL, 0, &small));
  ASSERT_TRUE(dialogdriver::Send(dialog, WM_QUERYDRAGICON, 0, 0, &dragIcon));
  ASSERT_NE(big, 0);
  EXPECT_EQ(small, big);
  EXPECT_EQ(dragIcon, big);
}

// The dialog has no OK or Cancel button of its own: Esc, the close box and
// Enter end it through the dialog's default handling.
struct EndCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WriterEnd : public WriterDialog, public testing::WithParamInterface<EndCase> {};

TEST_P(WriterEnd, EndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PostMessageA(dialog, GetParam().message, GetParam().wParam, 0);
  EXPECT_TRUE(dialogdriver::WaitGone(dialog)) << "the dialog stayed open after " << GetParam().name;
  EXPECT_EQ(program->End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WriterEnd,
                         testing::Values(EndCase{"Esc", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
                                         EndCase{"CloseBox", WM_SYSCOMMAND, SC_CLOSE},
                                         EndCase{"Enter", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
