// The simulated camera's driver side: device paths, presence, handle
// counting, request log and injected failures.
#include <gtest/gtest.h>

#include "SimCamera.h"

namespace {

struct PathCase {
  const char* path;
  int board;
};

class DevicePath : public testing::TestWithParam<PathCase> {};

// Each case hands its path straight to sim::BoardFromPath. The expected boards show that one
// character after the full prefix is read, and uppercase hex letters count ("B" gives 11). A
// lowercase letter, a missing or extra character, another prefix, a missing "\\.\" start or a null
// path each give -1.
TEST_P(DevicePath, NamesTheBoardOrNothing) { EXPECT_EQ(sim::BoardFromPath(GetParam().path), GetParam().board); }

INSTANTIATE_TEST_SUITE_P(Paths, DevicePath,
                         testing::Values(PathCase{"\\\\.\\Qdr2719Raw-0", 0}, PathCase{"\\\\.\\Qdr2719Raw-3", 3},
                                         PathCase{"\\\\.\\Qdr2719Raw-B", 11}, PathCase{"\\\\.\\Qdr2719Raw-b", -1},
                                         PathCase{"\\\\.\\Qdr2719Raw-", -1}, PathCase{"\\\\.\\Qdr2719Raw-10", -1},
                                         PathCase{"\\\\.\\Other-0", -1}, PathCase{"Qdr2719Raw-0", -1},
                                         PathCase{nullptr, -1}));

class SimDriver : public testing::Test {
 protected:
  // Every test here shares the one driver instance, so each test begins with Reset. The counts
  // checked below, such as opens and badCloses, assume the test starts from that point.
  void SetUp() override { driver.Reset(); }
  sim::Driver& driver = sim::Driver::Instance();
};

TEST_F(SimDriver, OpenFollowsPresence) {
  // An unplugged board fails to open, and the last error is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(driver.Open("\\\\.\\Qdr2719Raw-1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // With RefuseOpen presence, Open fails with refuseError instead. A refused open does not add to
  // opens.
  driver.camera(1).presence = sim::Presence::RefuseOpen;
  driver.camera(1).refuseError = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(driver.Open("\\\\.\\Qdr2719Raw-1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(driver.opens(1), 0);

  driver.Plug(1);
  // Two opens of one board give distinct handles, and both stay counted until closed. Closing a
  // again fails and counts only in badCloses, so opens and closes both end at 2 and openHandles at
  // 0.
  HANDLE a = driver.Open("\\\\.\\Qdr2719Raw-1");
  HANDLE b = driver.Open("\\\\.\\Qdr2719Raw-1");
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);
  EXPECT_EQ(driver.openHandles(1), 2);
  EXPECT_TRUE(driver.Close(a));
  EXPECT_FALSE(driver.Close(a));
  EXPECT_TRUE(driver.Close(b));
  EXPECT_EQ(driver.opens(1), 2);
  EXPECT_EQ(driver.closes(1), 2);
  EXPECT_EQ(driver.openHandles(1), 0);
  EXPECT_EQ(driver.badCloses(), 1);
}

TEST_F(SimDriver, UnknownCodeFailsAndIsRecorded) {
  driver.Plug(0);
  HANDLE h = driver.Open("\\\\.\\Qdr2719Raw-0");
  unsigned char in[3] = {1, 2, 3};
  unsigned char out[4] = {};
  // returned starts at 99, so the check below shows that the failed call writes 0 into it.
  DWORD returned = 99;
  // The code matches no model, so the call fails with ERROR_INVALID_FUNCTION and the code lands in
  // unknownCodes. The call is still logged with its three input bytes, an output size of 4 and ok
  // false.
  EXPECT_FALSE(driver.Ioctl(h, 0x22FFFC, in, sizeof in, out, sizeof out, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(returned, 0u);
  ASSERT_EQ(driver.unknownCodes().size(), 1u);
  EXPECT_EQ(driver.unknownCodes()[0], 0x22FFFCu);
  auto calls = driver.callsOf(0x22FFFC);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].in, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(calls[0].outSize, 4u);
  EXPECT_FALSE(calls[0].ok);
  driver.Close(h);
}

TEST_F(SimDriver, InjectedFailuresCountDownAndMatchTheBoard) {
  // A code no camera model knows: once the injected failures are used up the
  // model's own answer (ERROR_INVALID_FUNCTION) shows through.
  constexpr DWORD kCode = 0x22FFF0;
  driver.Plug(0);
  driver.Plug(2);
  HANDLE h0 = driver.Open("\\\\.\\Qdr2719Raw-0");
  HANDLE h2 = driver.Open("\\\\.\\Qdr2719Raw-2");
  // Failures are injected only for board 2. Board 0's call first gets the model's own answer.
  // Board 2 then gets ERROR_CRC on its first two calls and the model's answer on the third.
  driver.FailCode(kCode, ERROR_CRC, 2, 2);
  DWORD returned = 0;
  unsigned char out[8];
  EXPECT_FALSE(driver.Ioctl(h0, kCode, nullptr, 0, out, sizeof out, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(driver.Ioctl(h2, kCode, nullptr, 0, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  }
  EXPECT_FALSE(driver.Ioctl(h2, kCode, nullptr, 0, out, sizeof out, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  // Injected failures never reach the model, so they are not unknown codes.
  EXPECT_EQ(driver.unknownCodes().size(), 2u);
  driver.Close(h0);
  driver.Close(h2);
}

// A request hook sees each open with its board and may refuse it; the
// opens it lets through count, and none of them is logged as a request.
TEST_F(SimDriver, RequestHookSeesOpensAndMayFailThem) {
  driver.Plug(1);
  driver.Plug(2);
  std::vector<std::pair<int, DWORD>> seen;
  // The hook receives each open as an IoctlCall whose code is kOpenRequest. Returning anything but
  // ERROR_SUCCESS makes Open fail with that value as the last error.
  driver.SetRequestHook([&seen](const sim::IoctlCall& request) -> DWORD {
    seen.emplace_back(request.board, request.code);
    return request.board == 2 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  });
  HANDLE h1 = driver.Open("\\\\.\\Qdr2719Raw-1");
  EXPECT_NE(h1, INVALID_HANDLE_VALUE);
  EXPECT_EQ(driver.Open("\\\\.\\Qdr2719Raw-2"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The hook holds seen by reference while the shared driver outlives this test, so the hook is
  // removed before seen goes out of scope.
  driver.SetRequestHook(nullptr);
  EXPECT_EQ(seen, (std::vector<std::pair<int, DWORD>>{{1, sim::Driver::kOpenRequest}, {2, sim::Driver::kOpenRequest}}));
  EXPECT_EQ(driver.opens(1), 1);
  // The refused open on board 2 is not counted, and neither open shows up in calls().
  EXPECT_EQ(driver.opens(2), 0);
  EXPECT_TRUE(driver.calls().empty());
  driver.Close(h1);
}

TEST_F(SimDriver, StrayHandleIsRefused) {
  DWORD returned = 0;
  // A handle that Open never returned fails with ERROR_INVALID_HANDLE and leaves no entry in the
  // log.
  EXPECT_FALSE(driver.Ioctl(reinterpret_cast<HANDLE>(0x1234), 0x222000, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(driver.calls().empty());
}

}  // namespace
