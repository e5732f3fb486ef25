// Fails a test that leaves a thread it started still running at its end.
//
// Every thread a test starts ends inside the test, waited for by its own
// handle: an event the thread sets just before it returns is not enough. Wine
// fails a process that ends while one of its threads is ending on its own
// (32-bit: a SIGSEGV; both: a kill), after the program's output is complete
// and passing. A thread still running at the end of its test is one that
// could be doing so when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ProcessThreads.h"

namespace testsupport {

class LeftThreadsCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& test) override;
  // Adds a failure to the test for each thread that was not there at its
  // start and has not ended. Listeners hear of a test's end in the reverse
  // order of their appending, so one appended after the default printer
  // reports before it does.
  void OnTestEnd(const testing::TestInfo& test) override;

 private:
  std::vector<ThreadInfo> before_;
};

}  // namespace testsupport
