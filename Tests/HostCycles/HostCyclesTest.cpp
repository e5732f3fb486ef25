// Each shipped DLL inside a host that loads it, uses it from its main thread
// and from a worker thread that lives across every unload, and unloads it
// again, cycle after cycle. After some warm-up cycles, what the process holds
// (free TLS slots, open handles, busy heap bytes) must not grow with further
// cycles.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "QDR2719.h"
#include "TestSupport.h"
#include "VornDibUSB.h"
#include "VornUtilUSB.h"

namespace {

// ---- What the process holds --------------------------------------------------

// The TLS slots still free: taken until none is left, then given back. The
// process has about 1,088.
int FreeTlsSlots() {
  static DWORD taken[4096];
  int count = 0;
  while (count < static_cast<int>(sizeof taken / sizeof taken[0])) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) break;
    taken[count++] = index;
  }
  for (int i = 0; i < count; ++i) TlsFree(taken[i]);
  return count;
}

// Open handles of the process. GetProcessHandleCount gives 0 under Wine, so
// handle values are probed one by one. Wine hands out the lowest free value,
// so the open handles lie close together: the probe ends after a long run of
// values that are not open.
int OpenHandles() {
  constexpr uintptr_t kStep = 4, kUnusedRun = 1024;
  int count = 0;
  uintptr_t unused = 0;
  for (uintptr_t value = kStep; unused < kUnusedRun; value += kStep) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      unused = 0;
    } else {
      ++unused;
    }
  }
  return count;
}

// Bytes of every busy block of every heap of the process.
int64_t HeapBusyBytes() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(sizeof heaps / sizeof heaps[0], heaps);
  int64_t busy = 0;
  for (DWORD i = 0; i < count && i < sizeof heaps / sizeof heaps[0]; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += static_cast<int64_t>(entry.cbData);
    HeapUnlock(heaps[i]);
  }
  return busy;
}

struct Holdings {
  int freeTlsSlots;
  int handles;
  int64_t heapBytes;
};

Holdings Measure() {
  Holdings h;
  h.freeTlsSlots = FreeTlsSlots();
  h.handles = OpenHandles();
  h.heapBytes = HeapBusyBytes();
  return h;
}

// ---- A worker thread that outlives every unload -------------------------------

// Uses a loaded library on one thread. `file` is a path in the test's
// temporary folder that only this thread writes.
using UseFunction = bool (*)(HMODULE module, const std::string& file);

// Created once per test, before the first load, and handed each cycle's work
// through events.
class Worker {
 public:
  Worker() {
    work_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, nullptr);
  }
  ~Worker() {
    if (thread_ != nullptr) {
      job_ = nullptr;
      SetEvent(work_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    if (work_ != nullptr) CloseHandle(work_);
    if (done_ != nullptr) CloseHandle(done_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool ok() const { return work_ != nullptr && done_ != nullptr && thread_ != nullptr; }

  // Runs use(module, file) on the worker thread and returns its result.
  bool Run(UseFunction use, HMODULE module, const std::string& file) {
    job_ = use;
    module_ = module;
    file_ = &file;
    SetEvent(work_);
    WaitForSingleObject(done_, INFINITE);
    return result_;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* w = static_cast<Worker*>(self);
    for (;;) {
      WaitForSingleObject(w->work_, INFINITE);
      if (w->job_ == nullptr) return 0;
      w->result_ = w->job_(w->module_, *w->file_);
      SetEvent(w->done_);
    }
  }

  HANDLE work_ = nullptr;
  HANDLE done_ = nullptr;
  HANDLE thread_ = nullptr;
  UseFunction job_ = nullptr;
  HMODULE module_ = nullptr;
  const std::string* file_ = nullptr;
  bool result_ = false;
};

// ---- What each library is used for in a cycle ----------------------------------

template <class Function>
bool Resolve(HMODULE module, const char* name, Function* out) {
  *out = testsupport::GetProc<Function>(module, name);
  return *out != nullptr;
}

#define KIT_RESOLVE(module, function) \
  decltype(&function) function##_ = nullptr; \
  if (!Resolve(module, #function, &function##_)) return false

bool UseNothing(HMODULE, const std::string&) { return true; }

// With the dump on (debugger output: no file is written), boards are opened
// (which fails: there is no camera driver here, and the failure is logged)
// and a decoded driver call checks the thread's dump level. Then a Bayer and
// a YUV frame are converted.
bool UseCamera(HMODULE m, const std::string&) {
  KIT_RESOLVE(m, T61R205_SetIoDumpMode);
  KIT_RESOLVE(m, T61R205_Init);
  KIT_RESOLVE(m, T61R205_reg_inp);
  KIT_RESOLVE(m, T61R205_DumpIoCtrl);
  KIT_RESOLVE(m, T61R205_SetImageSize);
  KIT_RESOLVE(m, T61R205_SetInputMode);
  KIT_RESOLVE(m, T61R205_BayerToRGB);
  KIT_RESOLVE(m, T61R205_YUVtoRGB);
  const IoDumpMode mode = {0, 3, 1};
  T61R205_SetIoDumpMode_(&mode);
  if (T61R205_Init_(0) == 0) return false;
  T61R205_SetIoDumpMode_(&mode);  // Init switched the dump off
  unsigned char value = 0;
  if (T61R205_reg_inp_(0, 0x10, &value) == 0) return false;
  // An anchor download, whose data is dumped from level 4 on.
  const unsigned char offset[2] = {0x00, 0x1F};
  unsigned char data[3] = {1, 2, 3};
  T61R205_DumpIoCtrl_(0, 0x22206D, offset, sizeof offset, data, sizeof data, 0, 1);

  constexpr int kWidth = 32, kHeight = 8;
  static unsigned char in[(kHeight + 1) * kWidth * 2];
  static unsigned char out[3 * kWidth * kHeight];
  if (T61R205_SetImageSize_(kWidth, kHeight, 2 * kWidth) != 1) return false;
  T61R205_SetInputMode_(7);
  T61R205_BayerToRGB_(in, out, 1);
  T61R205_SetInputMode_(0);
  T61R205_YUVtoRGB_(in, out, 0);
  return true;
}

// A 24-bit picture saved as a PNG file and opened again, both through GDI+:
// the same size, depth and pixels come back.
bool RoundTripPng(HMODULE m, const std::string& file) {
  KIT_RESOLVE(m, VornDib_Create);
  KIT_RESOLVE(m, VornDib_Destroy);
  KIT_RESOLVE(m, VornDib_Save);
  KIT_RESOLVE(m, VornDib_Open);
  KIT_RESOLVE(m, VornDib_SeekBmpAddress);
  KIT_RESOLVE(m, VornDib_GetXsize);
  KIT_RESOLVE(m, VornDib_GetYsize);
  KIT_RESOLVE(m, VornDib_BitCount);
  // Rows of 16 pixels of 3 bytes need no padding, so the pixels are one run
  // of bytes. The library is freshly loaded: both pictures are top-down.
  constexpr int kWidth = 16, kHeight = 4;
  constexpr size_t kBytes = kWidth * 3 * kHeight;
  DibHandle saved = VornDib_Create_(kWidth, kHeight, 3, 4);
  if (saved == nullptr) return false;
  BYTE* pixels = VornDib_SeekBmpAddress_(saved);
  for (size_t i = 0; i < kBytes; ++i) pixels[i] = static_cast<BYTE>(7 * i + 1);  // blue, green, red all differ
  DibHandle opened = VornDib_Save_(file.c_str(), saved) == 1 ? VornDib_Open_(file.c_str()) : nullptr;
  const bool same = opened != nullptr && VornDib_GetXsize_(opened) == kWidth && VornDib_GetYsize_(opened) == kHeight &&
                    VornDib_BitCount_(opened) == 24 &&
                    std::memcmp(VornDib_SeekBmpAddress_(opened), pixels, kBytes) == 0;
  VornDib_Destroy_(opened);
  VornDib_Destroy_(saved);
  return same;
}

// Depth-changing copies both ways, a luminance by an out-of-range channel, a
// shrink, a seed fill and a PNG file written and read back.
bool UseImage(HMODULE m, const std::string& file) {
  KIT_RESOLVE(m, VornDib_Create);
  KIT_RESOLVE(m, VornDib_Destroy);
  KIT_RESOLVE(m, VornDib_Compose);
  KIT_RESOLVE(m, VornDib_ComposeEx);
  KIT_RESOLVE(m, VornDib_GrayFromColor);
  KIT_RESOLVE(m, VornDib_Shrink);
  KIT_RESOLVE(m, VornDib_FillColor3);
  DibHandle gray = VornDib_Create_(64, 16, 1, 4);
  DibHandle colour = VornDib_Create_(64, 16, 3, 4);
  bool ok = gray != nullptr && colour != nullptr;
  if (ok) {
    ok = VornDib_Compose_(colour, gray) == 1 && VornDib_Compose_(gray, colour) == 1 &&
         VornDib_ComposeEx_(colour, gray, nullptr, nullptr, 0) == 1 &&
         VornDib_ComposeEx_(gray, colour, nullptr, nullptr, 1) == 1 && VornDib_GrayFromColor_(gray, colour, 3) == 0 &&
         VornDib_Shrink_(colour, 1) == 1;
    const POINT seed = {3, 3};
    ok = VornDib_FillColor3_(gray, &seed, 255) == 1 && ok;
  }
  VornDib_Destroy_(gray);
  VornDib_Destroy_(colour);
  return RoundTripPng(m, file) && ok;
}

// Figures of every kind are stored; VornUtil_Fini is never called.
bool DrawFigures(HMODULE m, const std::string&) {
  KIT_RESOLVE(m, VornUtil_DrawLine);
  KIT_RESOLVE(m, VornUtil_DrawRectangle);
  KIT_RESOLVE(m, VornUtil_DrawCircle);
  KIT_RESOLVE(m, VornUtil_DrawCross);
  KIT_RESOLVE(m, VornUtil_DrawPoint);
  KIT_RESOLVE(m, VornUtil_DrawText);
  const RECT box = {1, 2, 30, 40};
  VornUtil_DrawLine_(0, 0, 10, 10, RGB(255, 0, 0));
  VornUtil_DrawRectangle_(&box, RGB(0, 255, 0));
  VornUtil_DrawCircle_(&box, RGB(0, 0, 255));
  VornUtil_DrawCross_(5, 5, 4, RGB(1, 2, 3));
  VornUtil_DrawPoint_(7, 7, RGB(4, 5, 6));
  VornUtil_DrawText_(3, 3, "text", RGB(7, 8, 9));
  return true;
}

bool UseUtility(HMODULE m, const std::string& file) {
  KIT_RESOLVE(m, VornUtil_Init);
  if (VornUtil_Init_() != 0) return false;
  return DrawFigures(m, file);
}

#undef KIT_RESOLVE

// ---- The cycles ------------------------------------------------------------------

struct HostCase {
  const char* name;
  const char* dll;  // beside the test program
  UseFunction onMain;
  UseFunction onWorker;
  int warmUpCycles;  // one-time allocations of the loader and of the test itself
  int cycles;        // measured
};

// Heap bytes a cycle may leave behind: far below the 1 KB that the check must
// catch; the empty library, loaded and unloaded the same way, leaves none.
constexpr int64_t kHeapBytesPerCycle = 64;

const HostCase kCases[] = {
    {"EmptyLibrary", "HostCyclesEmpty.dll", UseNothing, UseNothing, 20, 300},
    {"Camera", "QDR2719_x64.dll", UseCamera, UseCamera, 20, 300},
    {"Image", "VornDibUSB_x64.dll", UseImage, UseImage, 20, 300},
    // VornUtil_Init calibrates for about a second: a few cycles, the worker
    // draws only.
    {"Utility", "VornUtilUSB_x64.dll", UseUtility, DrawFigures, 2, 3},
};

class HostCycles : public testing::TestWithParam<HostCase> {};

TEST_P(HostCycles, KeepNothingPerCycle) {
  const HostCase& c = GetParam();
  const std::string path = testsupport::ModuleDir() + "\\" + c.dll;
  // Each thread's file, rewritten every cycle; the folder goes at the end.
  const testsupport::TempDir dir;
  const std::string mainFile = dir.File("main.png"), workerFile = dir.File("worker.png");
  Worker worker;
  ASSERT_TRUE(worker.ok());
  // One cycle: load, use on both threads, unload. The library must be gone
  // afterwards, or the next cycle would not load it anew.
  auto cycle = [&]() -> bool {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    const bool used = c.onMain(module, mainFile) && worker.Run(c.onWorker, module, workerFile);
    const bool freed = FreeLibrary(module) != FALSE;
    return used && freed && GetModuleHandleA(c.dll) == nullptr;
  };
  for (int i = 0; i < c.warmUpCycles; ++i) ASSERT_TRUE(cycle()) << "warm-up cycle " << i;
  const Holdings before = Measure();
  for (int i = 0; i < c.cycles; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
  const Holdings after = Measure();

  EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots) << "free TLS slots after " << c.cycles << " cycles";
  EXPECT_EQ(after.handles, before.handles) << "open handles after " << c.cycles << " cycles";
  const int64_t grown = after.heapBytes - before.heapBytes;
  EXPECT_LE(grown, kHeapBytesPerCycle * c.cycles)
      << "busy heap bytes grew by " << grown << " in " << c.cycles << " cycles (" << grown / c.cycles << " per cycle)";
}

INSTANTIATE_TEST_SUITE_P(Libraries, HostCycles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

}  // namespace
