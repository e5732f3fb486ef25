// Entry point of every test program: runs the tests as GoogleTest's own main
// does, fails a test that leaves a thread it started running, and returns
// only once no thread of the process is still starting.
//
// Wine fails a process whose threads are starting or ending on their own
// while it ends: the signal that ends the process reaches such a thread at a
// moment Wine's signal handler cannot cope with (on 32-bit it faults, and
// the process dies with SIGSEGV; a 64-bit one is killed). The program's
// output is complete and passing, its exit code says it crashed.
// - A thread ending on its own: every thread a test starts ends inside the
//   test, joined by its handle. The check after each test sees any that is
//   still running.
// - A thread starting: GoogleTest starts one (the watcher of its per-thread
//   registry) when a thread first uses SCOPED_TRACE, ASSERT_NO_FATAL_FAILURE
//   or a failed assertion, often only milliseconds before the last test
//   ends. This is a fault of Wine's, not of the tests, so the wait for it sits
//   here, outside every test; with no thread starting it takes one look at the
//   process's threads.
// The wait runs before the static destructors, so a crash in one of them
// still fails the program.

#include <gtest/gtest.h>

#include <cstdio>

#include "LeftThreadsCheck.h"
#include "StartingThreads.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The main thread's watcher, started now rather than by the first test
  // that needs it: it waits until the program ends, and the check must not
  // count it as a thread of that test. The watcher of any other thread ends
  // with that thread, so the check counts it.
  { testing::ScopedTrace start_main_watcher(__FILE__, __LINE__, ""); }
  testing::UnitTest::GetInstance()->listeners().Append(new testsupport::LeftThreadsCheck);
  const int result = RUN_ALL_TESTS();
  if (!testsupport::WaitForStartingThreads(5000)) {
    std::fputs("a thread of this test program was still starting 5 s after its tests ended\n", stderr);
  }
  return result;
}
