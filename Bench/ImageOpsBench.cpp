// Times the image library's hot pixel operations in the shipped
// VornDibUSB_x64.dll (loaded from beside this program) on 2560 x 1920 frames,
// each against memcpy of its output bytes in the same run.
// Usage: image_ops_bench [repetitions]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "BenchSupport.h"

namespace {

using DibHandle = HGLOBAL;

// Filled one export at a time by Get in main; Api api{} starts every pointer at null.
struct Api {
  DibHandle (*create)(int, int, int, int);
  void (*destroy)(DibHandle);
  BYTE* (*pixels)(DibHandle);
  int (*compose)(DibHandle, DibHandle);
  DibHandle (*resize)(DibHandle, int, int);
  DibHandle (*replice)(DibHandle);
  int (*shrink)(DibHandle, int);
  int (*fill)(DibHandle, int);
  int (*fill3)(DibHandle, const POINT*, int);
};

template <class F>
bool Get(HMODULE dll, const char* name, F& out) {
  // The cast goes through void* so that GetProcAddress's result can become any function-pointer
  // type F; when the lookup fails, out is null and the missing name is printed.
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  if (out == nullptr) std::printf("the DLL lacks %s\n", name);
  return out != nullptr;
}

DibHandle RandomPicture(const Api& api, int w, int h, int bytes, unsigned seed) {
  DibHandle dib = api.create(w, h, bytes, 4);
  std::mt19937 rng(seed);
  BYTE* p = api.pixels(dib);
  // Rows are rounded up to a multiple of 4 bytes and the padding is filled too; for w = 2561 at 3
  // bytes a row takes 7684 bytes, not 7683.
  const size_t n = size_t((w * bytes + 3) / 4 * 4) * h;
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(rng());
  return dib;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = bench::Repetitions(argc, argv, 31);
  HMODULE dll = bench::LoadBeside("VornDibUSB_x64.dll");
  if (!dll) return 1;
  Api api{};
  // The || chain stops at the first missing export, so only that one is reported before exiting
  // with 1.
  if (!Get(dll, "VornDib_Create", api.create) || !Get(dll, "VornDib_Destroy", api.destroy) ||
      !Get(dll, "VornDib_SeekBmpAddress", api.pixels) || !Get(dll, "VornDib_Compose", api.compose) ||
      !Get(dll, "VornDib_Resize", api.resize) || !Get(dll, "VornDib_Replice", api.replice) ||
      !Get(dll, "VornDib_Shrink", api.shrink) || !Get(dll, "VornDib_FillColor", api.fill) ||
      !Get(dll, "VornDib_FillColor3", api.fill3)) {
    return 1;
  }
  const int w = 2560, h = 1920;
  DibHandle rgb = RandomPicture(api, w, h, 3, 1), gray = RandomPicture(api, w, h, 1, 2);
  DibHandle rgbOut = api.create(w, h, 3, 4), grayOut = api.create(w, h, 1, 4);
  // Both buffers are sized for the largest output, 3 * w * h bytes, so every item's baseline copy
  // fits.
  std::vector<BYTE> from(size_t(3) * w * h), to(from.size());
  const auto copyMs = [&](size_t bytes) {
    return bench::TimeMs(reps, [&] { std::memcpy(to.data(), from.data(), bytes); });
  };

  struct Item {
    const char* name;
    size_t outputBytes;
    std::function<void()> prepare, op, finish;
  };
  // Holds the picture made by an item's prepare or op. drop destroys it after each run, so
  // repeated runs do not pile up pictures.
  DibHandle work = nullptr;
  const auto none = [] {};
  const auto drop = [&] {
    api.destroy(work);
    work = nullptr;
  };
  const POINT centre{w / 2, h / 2};
  // For the shrink items the output bytes are for half the width and height: 1280 x 960 x 3 =
  // 3686400 bytes at 24 bits.
  const Item items[] = {
      {"VornDib_Compose 24 -> 8 bits (luminance)", size_t(w) * h, none, [&] { api.compose(grayOut, rgb); }, none},
      {"VornDib_Compose 8 -> 24 bits", size_t(3) * w * h, none, [&] { api.compose(rgbOut, gray); }, none},
      {"VornDib_Resize 24 bits, same size", size_t(3) * w * h, none, [&] { work = api.resize(rgb, w, h); }, drop},
      {"VornDib_Shrink n = 1, 24 bits", size_t(3) * (w / 2) * (h / 2), [&] { work = api.replice(rgb); },
       [&] { api.shrink(work, 1); }, drop},
      {"VornDib_Shrink n = 1, 8 bits", size_t(w / 2) * (h / 2), [&] { work = api.replice(gray); },
       [&] { api.shrink(work, 1); }, drop},
      {"VornDib_FillColor3 whole frame, 8 bits", size_t(w) * h, [&] { api.fill(grayOut, 0); },
       [&] { api.fill3(grayOut, &centre, 1); }, none},
  };
  // A new picture's first writes fault its pages in; this is what memcpy
  // pays for the same bytes into memory that was just allocated.
  void* fresh = nullptr;
  // Every run allocates, copies into and releases new memory, so each copy meets pages that were
  // never written.
  const double freshCopy = bench::TimeMs(
      reps, [&] { fresh = VirtualAlloc(nullptr, size_t(3) * w * h, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); },
      [&] { std::memcpy(fresh, from.data(), size_t(3) * w * h); }, [&] { VirtualFree(fresh, 0, MEM_RELEASE); });
  std::printf("VornDibUSB_x64.dll under Wine, %dx%d, median of %d runs\n\n", w, h, reps);
  std::printf("| operation | ms | memcpy of the output bytes, ms | ratio to memcpy |\n|---|---:|---:|---:|\n");
  for (const Item& it : items) {
    // Each item's memcpy baseline is measured just before the item, for exactly its output bytes.
    const double copy = copyMs(it.outputBytes);
    const double ms = bench::TimeMs(reps, it.prepare, it.op, it.finish);
    std::printf("| %s | %.2f | %.2f | %.2f |\n", it.name, ms, copy, ms / copy);
  }
  std::printf("\nmemcpy of %d bytes into newly allocated memory: %.2f ms\n", 3 * w * h, freshCopy);
  // All four pictures are destroyed before the DLL is freed, because VornDib_Destroy is one of its
  // exports.
  api.destroy(rgb);
  api.destroy(gray);
  api.destroy(rgbOut);
  api.destroy(grayOut);
  FreeLibrary(dll);
  return 0;
}
