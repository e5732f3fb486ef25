/*
 * Records the live threads when each test starts. At the test's end, it adds one failure for each
 * thread started since then that is still running, then clears the record.
 */
#include "LeftThreadsCheck.h"

namespace testsupport {

void LeftThreadsCheck::OnTestStart(const testing::TestInfo&) { before_ = LiveThreads(); }

void LeftThreadsCheck::OnTestEnd(const testing::TestInfo&) {
  for (const ThreadInfo& thread : StartedSince(before_)) {
    ADD_FAILURE() << "thread " << thread.id << " (begun at " << thread.start
                  << "), started during this test, was still running at its end: join every thread a test "
                     "starts by its handle before the test ends";
  }
  before_.clear();
}

}  // namespace testsupport
