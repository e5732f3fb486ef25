// Entry point of every test program: runs the tests as GoogleTest's own main
// does, then returns only once no thread of the process is still starting.
//
// 32-bit Wine kills a process with SIGSEGV when it ends while one of its
// threads is still starting: the signal that ends the process reaches the
// thread before its segment register is set up, and Wine's signal handler
// faults on it. The program's output is complete and passing, its exit code
// says it crashed. GoogleTest starts such a thread (the watcher of its
// per-thread registry) when a thread first uses SCOPED_TRACE or an assertion
// fails, often only milliseconds before the last test ends. This is a fault
// of Wine's, not of the tests, so the wait sits here, outside every test; with
// no thread starting it takes one look at the process's threads. It runs
// before the static destructors, so a crash in one of them still fails the
// program.

#include <gtest/gtest.h>

#include <cstdio>

#include "StartingThreads.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!testsupport::WaitForStartingThreads(5000)) {
    std::fputs("a thread of this test program was still starting 5 s after its tests ended\n", stderr);
  }
  return result;
}
