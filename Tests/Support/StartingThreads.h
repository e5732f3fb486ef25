// Knows which threads of the test program have finished starting.
#pragma once

#include <windows.h>

namespace testsupport {

// Waits until every thread of this process has finished starting, at most
// `limit_ms` milliseconds. A thread has finished starting once the loader has
// run its thread attach, which every thread runs before its own code. True when
// no thread is still starting; false when one still was at the limit.
bool WaitForStartingThreads(DWORD limit_ms);

}  // namespace testsupport
