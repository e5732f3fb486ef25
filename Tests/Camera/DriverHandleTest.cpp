// Board numbers, device names and the opening and closing of driver handles.
#include "Driver/BoardTable.h"
#include "CameraFixture.h"

namespace {

using DriverHandleTest = CameraTest;

TEST_F(DriverHandleTest, DeviceNameIsHexBoardNumber) {
  char out[32];
  // Boards 0 to 3 are valid; below 10 the hex name equals std::to_string.
  for (int board = 0; board < 4; ++board) {
    ASSERT_EQ(T61R205_GetDeviceName(board, out), 0);
    EXPECT_EQ(std::string(out), "Qdr2719Raw-" + std::to_string(board));
  }
  // Out-of-range boards, INT_MIN included, return 4 and leave the output buffer untouched.
  for (int board : {4, 10, -1, INT_MIN}) {
    std::memcpy(out, "untouched", 10);
    EXPECT_EQ(T61R205_GetDeviceName(board, out), 4) << board;
    EXPECT_STREQ(out, "untouched");
  }
}

TEST_F(DriverHandleTest, OpenOfAValidBoardOpensItsDevicePath) {
  driver.Plug(3);
  BoardHandle* h = nullptr;
  ASSERT_EQ(T61R205_OpenDriver(3, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->board, 3);
  // The open shows in both the driver's handle count and the library's per-board count, and
  // closing drops both to 0.
  EXPECT_NE(h->device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(driver.openHandles(3), 1);
  EXPECT_EQ(g_board[3].iOpenCount, 1);
  T61R205_CloseDriver(h);
  EXPECT_EQ(driver.openHandles(3), 0);
  EXPECT_EQ(g_board[3].iOpenCount, 0);
}

TEST_F(DriverHandleTest, BoardOutOfRangeGives4AndLeavesTheSlot) {
  for (int board : {4, 16, -1}) {
    // A non-null sentinel shows that a failed range check does not write the handle slot.
    auto* sentinel = reinterpret_cast<BoardHandle*>(0x1);
    BoardHandle* h = sentinel;
    EXPECT_EQ(T61R205_OpenDriver(board, &h), 4);
    EXPECT_EQ(h, sentinel);
    int error = 0;
    EXPECT_EQ(T61R205_OpenDriver2(board, &error), nullptr);
    EXPECT_EQ(error, 4);
  }
  // No open reaches the simulated driver for an out-of-range board.
  for (int b = 0; b < sim::kMaxBoards; ++b) EXPECT_EQ(driver.opens(b), 0);
}

TEST_F(DriverHandleTest, FailedOpenStillHandsOutAHandleToClose) {
  DumpToFile(1);
  BoardHandle* h = nullptr;
  // Board 1 was never plugged, so the open returns 3, yet a handle still comes back carrying
  // INVALID_HANDLE_VALUE and its board.
  ASSERT_EQ(T61R205_OpenDriver(1, &h), 3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(h->board, 1);
  EXPECT_EQ(g_board[1].iOpenCount, 0);
  T61R205_CloseDriver(h);
  EXPECT_EQ(g_board[1].iOpenCount, 0);
  // Closing that handle does not change the open count and is not counted as a close of a handle
  // the driver never opened.
  EXPECT_EQ(driver.badCloses(), 0);
  // The system's text of ERROR_FILE_NOT_FOUND, then the library's own line.
  std::string body = DumpBody(1);
  const std::string last = "Failed to Open Driver 1\r\n";
  ASSERT_GT(body.size(), last.size());
  EXPECT_EQ(body.substr(body.size() - last.size()), last) << body;
}

TEST_F(DriverHandleTest, OpenDriver2ReturnsTheHandleAndTheResult) {
  driver.Plug(0);
  int error = -1;
  BoardHandle* h = T61R205_OpenDriver2(0, &error);
  EXPECT_EQ(error, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->device, INVALID_HANDLE_VALUE);
  T61R205_CloseDriver(h);

  h = T61R205_OpenDriver2(2, &error);
  EXPECT_EQ(error, 3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->device, INVALID_HANDLE_VALUE);
  T61R205_CloseDriver(h);
}

TEST_F(DriverHandleTest, RefusedOpenLogsTheSystemText) {
  driver.camera(0).presence = sim::Presence::RefuseOpen;
  // RefuseOpen makes the open fail with the chosen error, and that error's system text must lead
  // the dump.
  driver.camera(0).refuseError = ERROR_SHARING_VIOLATION;
  DumpToFile(1);
  BoardHandle* h = nullptr;
  EXPECT_EQ(T61R205_OpenDriver(0, &h), 3);
  T61R205_CloseDriver(h);
  char* system = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_SHARING_VIOLATION, LANG_USER_DEFAULT, reinterpret_cast<char*>(&system), 0, nullptr);
  ASSERT_NE(system, nullptr);
  std::string expected = std::string(system) + "\nFailed to Open Driver 0\n";
  LocalFree(system);
  // The file is written in text mode: every line end becomes CR LF.
  std::string crlf;
  // The expected text gets the same LF to CR LF conversion as the file.
  for (char c : expected) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(DumpBody(0), crlf);
}

TEST_F(DriverHandleTest, SecondHandleOfABoardIsCountedInTheDump) {
  driver.Plug(0);
  DumpToFile(1);
  BoardHandle* a = nullptr;
  BoardHandle* b = nullptr;
  ASSERT_EQ(T61R205_OpenDriver(0, &a), 0);
  ASSERT_EQ(T61R205_OpenDriver(0, &b), 0);
  T61R205_CloseDriver(a);
  T61R205_CloseDriver(b);
  // Only the second open (count 2) and the close that leaves one handle are logged; the first open
  // and the last close add no line.
  EXPECT_EQ(DumpBody(0), "iOpenCount[00] Open : 2\r\niOpenCount[00] Close : 1\r\n");
  EXPECT_EQ(driver.openHandles(0), 0);
}

TEST_F(DriverHandleTest, CloseOfNullDoesNothing) {
  // A null handle reaches no driver close.
  T61R205_CloseDriver(nullptr);
  EXPECT_EQ(driver.badCloses(), 0);
}

TEST_F(DriverHandleTest, LoadLeavesEveryBoardIdleInControlOnlyMode) {
  // Loading alone leaves every board uninitialized, in control-only mode, unopened and without an
  // acquisition event.
  for (const BoardState& b : g_board) {
    EXPECT_EQ(b.iInitialized, 0);
    EXPECT_EQ(b.iControlOnly, 1);
    EXPECT_EQ(b.iAcqMode, 0);
    EXPECT_EQ(b.iOpenCount, 0);
    EXPECT_EQ(b.hAcquireEvent, nullptr);
  }
}

}  // namespace
