// The thread checks of every test program: which threads the wait at its end
// waits for, and which threads the check after each test reports as left.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "LeftThreadsCheck.h"
#include "StartingThreads.h"

namespace {

struct ThreadState {
  const char* name;
  bool suspended;  // created suspended and not resumed: it has not started
  bool ended;      // ran to its end; its handle is still open
  bool starting;   // what the wait should find
};

const ThreadState kStates[] = {
    {"SuspendedAtCreation", true, false, true},
    {"Running", false, false, false},
    {"Ended", false, true, false},
};

// A thread that says it runs and then waits to be released. However a test
// ends, the thread is released, resumed if it never ran, and joined.
struct Worker {
  HANDLE running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread;

  explicit Worker(bool suspended)
      : thread(CreateThread(nullptr, 0, Main, this, suspended ? CREATE_SUSPENDED : 0, nullptr)) {}
  ~Worker() {
    if (thread != nullptr) {
      SetEvent(release);
      ResumeThread(thread);
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    CloseHandle(running);
    CloseHandle(release);
  }

  // Brings the thread to a state: running unless it was created suspended,
  // and with `end`, released and waited for by its handle.
  testing::AssertionResult Settle(bool suspended, bool end) {
    if (thread == nullptr) return testing::AssertionFailure() << "no thread: error " << GetLastError();
    if (!suspended && WaitForSingleObject(running, 5000) != WAIT_OBJECT_0)
      return testing::AssertionFailure() << "the thread did not run";
    if (end) {
      SetEvent(release);
      if (WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) return testing::AssertionFailure() << "the thread did not end";
    }
    return testing::AssertionSuccess();
  }

  static DWORD WINAPI Main(void* self) {
    auto* worker = static_cast<Worker*>(self);
    SetEvent(worker->running);
    WaitForSingleObject(worker->release, INFINITE);
    return 0;
  }
};

class StartingThreads : public testing::TestWithParam<ThreadState> {};

TEST_P(StartingThreads, WaitFindsOnlyAThreadThatHasNotStarted) {
  const ThreadState& state = GetParam();
  Worker worker(state.suspended);
  ASSERT_TRUE(worker.Settle(state.suspended, state.ended));

  EXPECT_EQ(testsupport::WaitForStartingThreads(200), !state.starting)
      << (state.starting ? "the wait did not see the thread that has not started"
                         : "the wait took a started thread for one that is starting");

  if (state.suspended) {
    ResumeThread(worker.thread);
    EXPECT_TRUE(testsupport::WaitForStartingThreads(5000)) << "the thread still counts as starting once it runs";
  }
}

INSTANTIATE_TEST_SUITE_P(States, StartingThreads, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<ThreadState>& info) { return std::string(info.param.name); });

struct LeftCase {
  const char* name;
  bool suspended;  // created suspended and not resumed
  bool joined;     // released and waited for by its handle before the check
  bool left;       // what the check should report
};

const LeftCase kLeftCases[] = {
    {"Joined", false, true, false},
    {"Running", false, false, true},
    {"NeverResumed", true, false, true},
};

class LeftThreads : public testing::TestWithParam<LeftCase> {};

// The check around a thread that this test starts, its report caught.
TEST_P(LeftThreads, CheckReportsAThreadTheTestLeftRunning) {
  const LeftCase& c = GetParam();
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  testsupport::LeftThreadsCheck check;
  check.OnTestStart(test);
  Worker worker(c.suspended);
  ASSERT_TRUE(worker.Settle(c.suspended, c.joined));
  testing::TestPartResultArray reports;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reports);
    check.OnTestEnd(test);
  }

  if (!c.left) {
    EXPECT_EQ(reports.size(), 0) << reports.GetTestPartResult(0).message();
    return;
  }
  ASSERT_EQ(reports.size(), 1) << "the check did not report the thread the test left";
  const testing::TestPartResult& report = reports.GetTestPartResult(0);
  EXPECT_TRUE(report.nonfatally_failed());
  const std::string thread = "thread " + std::to_string(GetThreadId(worker.thread)) + " (begun at ";
  EXPECT_THAT(report.message(), testing::HasSubstr(thread));
  EXPECT_THAT(report.message(), testing::HasSubstr("was still running at its end"));
  // A thread that ran names the function it was started at, in this program.
  if (!c.suspended) {
    EXPECT_THAT(report.message(), testing::HasSubstr("(begun at test_support_tests.exe+0x"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftThreads, testing::ValuesIn(kLeftCases),
                         [](const testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

}  // namespace
