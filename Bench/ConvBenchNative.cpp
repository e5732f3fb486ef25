// Native (Linux) benchmark of the camera library's conversion kernels against
// OpenCV and libyuv, all single-threaded in one process on the same frames,
// each also against memcpy of the same number of output bytes.
//
// Before timing, every kernel level is checked byte for byte against the
// plain reference transcription used by the tests.
//
// Usage: conv_bench [repetitions]
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "Conversions/Kernels/ConvKernels.h"
#include "Reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median time of one call in milliseconds.
double TimeMs(int reps, const std::function<void()>& f) {
  for (int i = 0; i < 3; ++i) f();
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Tables {
  uint8_t gamma[256];
  uint8_t channel[conv::kSiteCount][256];
  int yuv[conv::kYuvTableCount][256];
  int yNorm[256];
  int rgbToYuv[conv::kRgbToYuvTableCount][256];
  conv::YuvPlan plan;
  conv::YuvContext Ctx(int yNormalize = 0) const { return {yuv, &plan, yNormalize, yNorm, rgbToYuv}; }
};

const double kDefaultCoefficients[9] = {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0};

void MakeTables(Tables& t, double gamma, const float gains[4], const double* coefficients = kDefaultCoefficients) {
  conv::BuildGammaTable(gamma, t.gamma);
  for (int s = 0; s < conv::kSiteCount; ++s) conv::BuildChannelTable(t.gamma, gains[s], t.channel[s]);
  for (int i = 0; i < conv::kYuvTableCount; ++i) conv::BuildYuvTable(i, coefficients[i], t.yuv[i]);
  conv::BuildYNormalizeTable(t.yNorm);
  conv::BuildRgbToYuvTables(t.rgbToYuv);
  t.plan = conv::MakeYuvPlan(t.yuv);
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

const conv::Isa kLevels[] = {conv::Isa::Scalar, conv::Isa::Sse2, conv::Isa::Avx2, conv::Isa::Avx512};

// Every kernel level against the reference on odd and even frames.
bool Verify() {
  bool ok = true;
  const int sizes[][2] = {{640, 480}, {333, 97}, {65, 62}};
  const double gammas[] = {1.0, 0.45};
  for (conv::Isa isa : kLevels) {
    if (isa > conv::DetectedIsa()) continue;
    conv::LimitIsa(isa);
    for (auto& sz : sizes)
      for (double gamma : gammas) {
        const int w = sz[0], h = sz[1];
        const std::vector<uint8_t> bayer = RandomBytes(size_t(w) * h, 7);
        std::vector<uint8_t> a(size_t(3) * w * h), b(a.size());
        const float ones[4] = {1, 1, 1, 1};
        Tables t;
        MakeTables(t, gamma, ones);
        for (int mode = 7; mode <= 10; ++mode) {
          conv::BayerToRgb(bayer.data(), a.data(), w, h, mode - 7, t.channel);
          ref::BayerToRgb(bayer.data(), b.data(), w, h, mode, gamma, false, ref::WhiteBalanceWindows(w, h));
          if (a != b) std::printf("MISMATCH bayer rgb %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
          conv::BayerToGray(bayer.data(), a.data(), w, h, mode - 7, t.gamma);
          ref::BayerToGray(bayer.data(), b.data(), w, h, mode, gamma);
          if (!std::equal(a.begin(), a.begin() + w * h, b.begin()))
            std::printf("MISMATCH bayer gray %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
        }
        const int pitch = 2 * w + 6;
        const std::vector<uint8_t> yuv = RandomBytes(size_t(pitch) * h, 9);
        for (int mode = 0; mode <= 6; ++mode)
          for (int bgr = 0; bgr < 2; ++bgr) {
            conv::YuvToRgb(yuv.data(), pitch, a.data(), w, h, mode, bgr, t.Ctx());
            ref::YuvToRgb(yuv.data(), pitch, b.data(), w, h, mode, bgr, kDefaultCoefficients, 0);
            if (a != b) std::printf("MISMATCH yuv %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
          }
      }
  }
  conv::LimitIsa(conv::kTopIsa);
  return ok;
}

struct Row {
  std::string size, conversion;
  double ours, memcpyMs, other;
  std::string otherName;
};

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 31;
  cv::setNumThreads(1);
  std::printf("kernel level: %s; OpenCV %s; threads: 1; median of %d runs\n", conv::IsaName(conv::DetectedIsa()),
              CV_VERSION, reps);
  if (!Verify()) {
    std::printf("kernels differ from the reference\n");
    return 1;
  }
  std::printf("all kernel levels match the reference\n\n");

  const int sizes[][2] = {{640, 480}, {1280, 1024}, {2560, 1920}};
  std::vector<Row> rows;
  std::vector<std::string> extra;
  for (auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    const std::vector<uint8_t> bayer = RandomBytes(size_t(w) * h, 1);
    const std::vector<uint8_t> yuy2 = RandomBytes(size_t(2) * w * h, 2);
    std::vector<uint8_t> out(size_t(3) * w * h), src(out.size()), argb(size_t(4) * w * h);
    const float ones[4] = {1, 1, 1, 1};
    Tables t;
    MakeTables(t, 1.0, ones);

    const double copyRgb = TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), out.size()); });
    const double copyGray = TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), size_t(w) * h); });

    cv::Mat cvIn(h, w, CV_8UC1, const_cast<uint8_t*>(bayer.data()));
    cv::Mat cvRgb(h, w, CV_8UC3), cvGray(h, w, CV_8UC1);

    const double oursRgb = TimeMs(reps, [&] { conv::BayerToRgb(bayer.data(), out.data(), w, h, 0, t.channel); });
    const double cvRgbMs = TimeMs(reps, [&] { cv::cvtColor(cvIn, cvRgb, cv::COLOR_BayerBG2BGR); });
    rows.push_back({name, "BayerToRGB (white balance off)", oursRgb, copyRgb, cvRgbMs, "OpenCV BayerBG2BGR"});

    const double oursGray = TimeMs(reps, [&] { conv::BayerToGray(bayer.data(), out.data(), w, h, 0, t.gamma); });
    const double cvGrayMs = TimeMs(reps, [&] { cv::cvtColor(cvIn, cvGray, cv::COLOR_BayerBG2GRAY); });
    rows.push_back({name, "BayerToGRAY", oursGray, copyGray, cvGrayMs, "OpenCV BayerBG2GRAY"});

    const conv::YuvContext ctx = t.Ctx();
    const double oursYuv = TimeMs(reps, [&] { conv::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, ctx); });
    const double yuvMs = TimeMs(reps, [&] {
      libyuv::YUY2ToARGB(yuy2.data(), 2 * w, argb.data(), 4 * w, w, h);
      libyuv::ARGBToRGB24(argb.data(), 4 * w, out.data(), 3 * w, w, h);
    });
    rows.push_back({name, "YUVtoRGB (YUY2, B,G,R)", oursYuv, copyRgb, yuvMs, "libyuv YUY2ToARGB+ARGBToRGB24"});

    // Other settings and kernel levels, for the record.
    Tables g;
    MakeTables(g, 0.45, ones);
    char line[256];
    const double gammaRgb = TimeMs(reps, [&] { conv::BayerToRgb(bayer.data(), out.data(), w, h, 0, g.channel); });
    const double gammaGray = TimeMs(reps, [&] { conv::BayerToGray(bayer.data(), out.data(), w, h, 0, g.gamma); });
    float gains[4];
    const double wbRgb = TimeMs(reps, [&] {
      conv::Window win[conv::kWindowCount];
      conv::ComputeWhiteBalanceWindows(w, h, win);
      conv::ComputeWhiteBalanceGains(bayer.data(), w, h, 0, win, gains);
      Tables wb;
      MakeTables(wb, 1.0, gains);
      conv::BayerToRgb(bayer.data(), out.data(), w, h, 0, wb.channel);
    });
    std::snprintf(line, sizeof line, "| %s | gamma 0.45: RGB %.2f ms, GRAY %.2f ms; white balance on: RGB %.2f ms |",
                  name.c_str(), gammaRgb, gammaGray, wbRgb);
    extra.push_back(line);
    std::string levels = "| " + name + " | levels (RGB / GRAY / YUV ms):";
    for (conv::Isa isa : kLevels) {
      if (isa > conv::DetectedIsa()) continue;
      conv::LimitIsa(isa);
      const double a = TimeMs(reps, [&] { conv::BayerToRgb(bayer.data(), out.data(), w, h, 0, t.channel); });
      const double b = TimeMs(reps, [&] { conv::BayerToGray(bayer.data(), out.data(), w, h, 0, t.gamma); });
      const double c = TimeMs(reps, [&] { conv::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, ctx); });
      std::snprintf(line, sizeof line, " %s %.2f / %.2f / %.2f;", conv::IsaName(isa), a, b, c);
      levels += line;
    }
    conv::LimitIsa(conv::kTopIsa);
    // The plain per-pixel transcription of the tests, for scale.
    const ref::Windows win = ref::WhiteBalanceWindows(w, h);
    const double refRgb = TimeMs(3, [&] { ref::BayerToRgb(bayer.data(), out.data(), w, h, 7, 1.0, false, win); });
    const double refYuv =
        TimeMs(3, [&] { ref::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, kDefaultCoefficients, 0); });
    std::snprintf(line, sizeof line, " transcription %.2f / - / %.2f;", refRgb, refYuv);
    extra.push_back(levels + line + " |");
  }

  std::printf("| size | conversion | ours ms | ours / memcpy | other | other ms | other / memcpy | other / ours |\n");
  std::printf("|---|---|---:|---:|---|---:|---:|---:|\n");
  for (const Row& r : rows)
    std::printf("| %s | %s | %.2f | %.2f | %s | %.2f | %.2f | %.2f |\n", r.size.c_str(), r.conversion.c_str(), r.ours,
                r.ours / r.memcpyMs, r.otherName.c_str(), r.other, r.other / r.memcpyMs, r.other / r.ours);
  std::printf("\n| size | more |\n|---|---|\n");
  for (const std::string& e : extra) std::printf("%s\n", e.c_str());
  return 0;
}
