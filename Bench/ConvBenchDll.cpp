// Times the conversion exports of the shipped QDR2719_x64.dll (loaded from
// beside this program) per frame, each against memcpy of its output bytes.
// Usage: conv_bench_dll [repetitions]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "BenchSupport.h"

namespace {

// Each call with the same seed yields the same bytes, so every run times the same frame for each
// size; only the low 8 bits of each 32-bit draw are kept.
std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // 31 is passed as the fallback count, used when no repetitions argument is given.
  const int reps = bench::Repetitions(argc, argv, 31);
  // If the DLL cannot be loaded, the program exits with 1 before any export is looked up.
  HMODULE dll = bench::LoadBeside("QDR2719_x64.dll");
  if (!dll) return 1;
  // A missing export comes back as null; all six are checked together below before any is called.
  const auto get = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
  const auto setImageSize = reinterpret_cast<int (*)(int, int, int)>(get("T61R205_SetImageSize"));
  const auto setInputMode = reinterpret_cast<void (*)(int)>(get("T61R205_SetInputMode"));
  const auto setGamma = reinterpret_cast<void (*)(double)>(get("T61R205_SetGammaAdjust"));
  const auto bayerToRgb =
      reinterpret_cast<void (*)(const unsigned char*, unsigned char*, int)>(get("T61R205_BayerToRGB"));
  const auto bayerToGray = reinterpret_cast<void (*)(const unsigned char*, unsigned char*)>(get("T61R205_BayerToGRAY"));
  const auto yuvToRgb = reinterpret_cast<void (*)(const unsigned char*, unsigned char*, int)>(get("T61R205_YUVtoRGB"));
  if (!setImageSize || !setInputMode || !setGamma || !bayerToRgb || !bayerToGray || !yuvToRgb) {
    std::printf("the DLL lacks a conversion export\n");
    return 1;
  }
  std::printf("QDR2719_x64.dll under Wine, median of %d runs; mode 7 for Bayer, mode 0 for YUV\n\n", reps);
  std::printf(
      "| size | export | ms | memcpy ms | ratio to memcpy | ratio to T61R205_BayerToRGB plain |\n"
      "|---|---|---:|---:|---:|---:|\n");
  const int sizes[][2] = {{640, 480}, {1280, 1024}, {2560, 1920}};
  for (auto& s : sizes) {
    const int w = s[0], h = s[1];
    // Seeds 1 and 2 give two different frames: one byte per pixel for Bayer and two per pixel for
    // YUY2, so 640x480 has 307200 and 614400 bytes.
    const std::vector<unsigned char> bayer = RandomBytes(size_t(w) * h, 1), yuy2 = RandomBytes(size_t(2) * w * h, 2);
    std::vector<unsigned char> out(size_t(3) * w * h), src(out.size());
    // The baselines copy 3 bytes per pixel for the RGB outputs and 1 for gray, so 640x480 copies
    // 921600 and 307200 bytes.
    const double copyRgb = bench::TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), out.size()); });
    const double copyGray = bench::TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), size_t(w) * h); });
    // The third argument is 2 * w, the byte width of a YUY2 row here; the same setting stays in
    // force for the Bayer items.
    setImageSize(w, h, 2 * w);
    setInputMode(7);  // R G / G B: the layout of OpenCV's BayerBG
    struct Item {
      const char* name;
      double copy;
      double gamma;
      std::function<void()> run;
    };
    const Item items[] = {
        {"T61R205_BayerToRGB (gamma 1.0, white balance off)", copyRgb, 1.0,
         [&] { bayerToRgb(bayer.data(), out.data(), 0); }},
        {"T61R205_BayerToRGB (gamma 0.45)", copyRgb, 0.45, [&] { bayerToRgb(bayer.data(), out.data(), 0); }},
        {"T61R205_BayerToRGB (white balance on)", copyRgb, 1.0, [&] { bayerToRgb(bayer.data(), out.data(), 1); }},
        {"T61R205_BayerToRGB (gamma 0.45, white balance on)", copyRgb, 0.45,
         [&] { bayerToRgb(bayer.data(), out.data(), 1); }},
        {"T61R205_BayerToGRAY", copyGray, 1.0, [&] { bayerToGray(bayer.data(), out.data()); }},
        {"T61R205_YUVtoRGB (mode 0, B,G,R)", copyRgb, 1.0,
         [&] {
           // The mode changes sit inside the timed closure, so they count in this item's time.
           // Switching back to 7 means later items still see the Bayer mode.
           setInputMode(0);
           yuvToRgb(yuy2.data(), out.data(), 1);
           setInputMode(7);
         }},
    };
    // plain is 0 until the first item has run. That item, the plain BayerToRGB, becomes the
    // divisor of the last column, and its own ratio prints as 1.00.
    double plain = 0;
    for (const Item& it : items) {
      // Gamma is set outside the timed call, so only the conversion is measured.
      setGamma(it.gamma);
      const double ms = bench::TimeMs(reps, it.run);
      if (plain == 0) plain = ms;
      std::printf("| %dx%d | %s | %.2f | %.2f | %.2f | %.2f |\n", w, h, it.name, ms, it.copy, ms / it.copy, ms / plain);
    }
    // Leaves the DLL's gamma at 1.0 once each size's items are done.
    setGamma(1.0);
  }
  FreeLibrary(dll);
  return 0;
}
