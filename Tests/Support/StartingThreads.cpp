#include "StartingThreads.h"

#include <atomic>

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

// Walks the threads of this process, in the order the system lists them.
using NextThreadFunction = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access, ULONG attributes,
                                        ULONG flags, HANDLE* next);

// True when a live thread of this process has not passed the thread attach.
// The list also holds threads that have ended while a handle keeps them; they
// are not starting. A thread between its detach and its end counts as
// starting for that moment.
bool AnyStarting() {
  static const auto next_thread = reinterpret_cast<NextThreadFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtGetNextThread")));
  if (next_thread == nullptr) return false;
  const DWORD self = GetCurrentThreadId();
  bool starting = false;
  HANDLE thread = nullptr;
  HANDLE next = nullptr;
  while (!starting && next_thread(GetCurrentProcess(), thread, THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, 0, 0,
                                   &next) == 0) {
    if (thread != nullptr) CloseHandle(thread);
    thread = next;
    const DWORD id = GetThreadId(thread);
    starting = id != self && !Known(id) && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
  }
  if (thread != nullptr) CloseHandle(thread);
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
