// The threads of the test program, as the system lists them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Calls `visit` with a handle to each thread of this process that has not
// ended, the calling thread's included, until `visit` returns false. The list
// also holds threads that have ended while a handle keeps them; they are
// left out.
void ForEachLiveThread(const std::function<bool(HANDLE thread)>& visit);

// A thread as a failure message names it.
struct ThreadInfo {
  DWORD id = 0;
  std::string start;  // where its code began: "<module>+0x<offset>"
};

// The threads of this process that have not ended, the calling one left out.
std::vector<ThreadInfo> LiveThreads();
// The threads that have not ended now and were not in `before`.
std::vector<ThreadInfo> StartedSince(const std::vector<ThreadInfo>& before);

}  // namespace testsupport
