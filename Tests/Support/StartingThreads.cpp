#include "StartingThreads.h"

#include <atomic>

#include "ProcessThreads.h"

namespace testsupport {
namespace {

// The threads that have passed the loader's thread attach and not yet its
// detach. A fixed table of IDs: the callback that fills it runs under the
// loader lock of every thread start and end, so it neither allocates nor
// needs anything that a static destructor could have taken away. 0 is a free
// slot; no thread has the ID 0.
constexpr int kSlots = 4096;
std::atomic<DWORD> started[kSlots];

void Add(DWORD id) {
  for (auto& slot : started) {
    DWORD free_slot = 0;
    if (slot.compare_exchange_strong(free_slot, id)) return;
  }
  // Table full: the thread stays unknown and the wait runs to its limit.
}

void Remove(DWORD id) {
  for (auto& slot : started) {
    DWORD mine = id;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

bool Known(DWORD id) {
  for (auto& slot : started) {
    if (slot.load() == id) return true;
  }
  return false;
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) Add(GetCurrentThreadId());
  if (reason == DLL_THREAD_DETACH) Remove(GetCurrentThreadId());
}

// The loader calls the program's TLS callbacks at every thread attach and
// detach; the linker gathers them from the .CRT$XL* sections.
__attribute__((section(".CRT$XLK"), used)) const PIMAGE_TLS_CALLBACK kThreadEventCallback = OnThreadEvent;

// True when a live thread of this process has not passed the thread attach.
// A thread between its detach and its end counts as starting for that
// moment.
bool AnyStarting() {
  const DWORD self = GetCurrentThreadId();
  bool starting = false;
  ForEachLiveThread([&](HANDLE thread) {
    const DWORD id = GetThreadId(thread);
    starting = id != self && !Known(id);
    return !starting;
  });
  return starting;
}

}  // namespace

bool WaitForStartingThreads(DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (AnyStarting()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace testsupport
