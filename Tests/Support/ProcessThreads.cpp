/*
 * Lists the threads of the test process through ntdll functions looked up by name at run time.
 * ForEachLiveThread walks them with NtGetNextThread, getting a new handle at each step, closing
 * the one before it, and skipping threads that have ended. LiveThreads records each other thread's
 * id with its start place from StartOf. StartOf gives the module file name plus an offset, a bare
 * address when no module holds the start, or "?" when the query fails. StartedSince compares by id
 * alone and returns the live threads absent from an earlier list.
 */
#include "ProcessThreads.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {
namespace {

// Walks the threads of a process, in the order the system lists them.
using NextThreadFunction = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access, ULONG attributes,
                                        ULONG flags, HANDLE* next);
using QueryThreadFunction = LONG(NTAPI*)(HANDLE thread, int information_class, void* information, ULONG size,
                                         ULONG* returned);
// The address a thread was started at.
constexpr int kThreadStartAddress = 9;

template <class Function>
Function NtFunction(const char* name) {
  // When ntdll lacks the name, GetProcAddress returns null and the cast keeps it null, so every
  // caller checks for that.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

std::string StartOf(HANDLE thread) {
  // The static looks the function up once per process; later calls reuse the pointer.
  static const auto query = NtFunction<QueryThreadFunction>("NtQueryInformationThread");
  void* start = nullptr;
  if (query == nullptr || query(thread, kThreadStartAddress, &start, sizeof start, nullptr) != 0) return "?";
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT finds the module without adding a reference, so nothing has to free it
  // afterwards.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const char*>(start), &module)) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", start);
    return address;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, sizeof path);
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  char offset[32];
  // For example, a module loaded at 0x10000000 with a thread started at 0x10001A20 gives "+0x1a20"
  // after the file name.
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(static_cast<const char*>(start) - reinterpret_cast<const char*>(module)));
  return std::string(name) + offset;
}

}  // namespace

void ForEachLiveThread(const std::function<bool(HANDLE thread)>& visit) {
  static const auto next_thread = NtFunction<NextThreadFunction>("NtGetNextThread");
  if (next_thread == nullptr) return;
  bool more = true;
  HANDLE thread = nullptr;
  HANDLE next = nullptr;
  // The first call, with a null thread, starts the walk; each later call continues from the
  // previous handle. THREAD_QUERY_INFORMATION serves the id and start queries, and SYNCHRONIZE
  // serves the wait.
  while (more && next_thread(GetCurrentProcess(), thread, THREAD_QUERY_INFORMATION | SYNCHRONIZE, 0, 0, &next) == 0) {
    // The previous handle is closed only after the next one is obtained, because NtGetNextThread
    // needs it to find its successor.
    if (thread != nullptr) CloseHandle(thread);
    thread = next;
    // A zero-timeout wait returns WAIT_TIMEOUT only while the thread runs. Ended threads that some
    // handle still keeps in the list are therefore skipped.
    if (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) more = visit(thread);
  }
  // This closes the last handle, whether visit stopped the walk or the list ran out.
  if (thread != nullptr) CloseHandle(thread);
}

std::vector<ThreadInfo> LiveThreads() {
  const DWORD self = GetCurrentThreadId();
  std::vector<ThreadInfo> threads;
  ForEachLiveThread([&](HANDLE thread) {
    const DWORD id = GetThreadId(thread);
    // The calling thread is left out of the list.
    if (id != self) threads.push_back({id, StartOf(thread)});
    return true;
  });
  return threads;
}

std::vector<ThreadInfo> StartedSince(const std::vector<ThreadInfo>& before) {
  std::vector<ThreadInfo> started = LiveThreads();
  // A thread counts as old when any entry in before has its id; the start text is not compared.
  std::erase_if(started, [&](const ThreadInfo& thread) {
    return std::any_of(before.begin(), before.end(), [&](const ThreadInfo& old) { return old.id == thread.id; });
  });
  return started;
}

}  // namespace testsupport
