// The wait at the end of every test program: which threads it waits for.
#include <gtest/gtest.h>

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
  ASSERT_NE(worker.thread, nullptr);
  if (!state.suspended) {
    ASSERT_EQ(WaitForSingleObject(worker.running, 5000), WAIT_OBJECT_0);
  }
  if (state.ended) {
    SetEvent(worker.release);
    ASSERT_EQ(WaitForSingleObject(worker.thread, 5000), WAIT_OBJECT_0);
  }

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

}  // namespace
