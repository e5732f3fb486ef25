// Native (Linux) benchmark of the camera library's conversion kernels against
// OpenCV and libyuv, all single-threaded in one process on the same frames,
// each also against memcpy of the same number of output bytes:
//  - the plain conversions against OpenCV's cvtColor and libyuv (YUY2 to ARGB
//    to RGB24 over whole frames, and the same two row functions row by row);
//  - T61R205_BayerToRGB's work with gamma 0.45, white balance, or both,
//    against its plain path, at the best kernel level and at AVX2, beside
//    OpenCV's cvtColor followed by cv::LUT;
//  - every kernel level and the plain transcription.
//
// Before timing, every kernel level is checked byte for byte against the
// plain reference transcription used by the tests.
//
// Usage: conv_bench [repetitions]
#include <libyuv.h>
#include <libyuv/row.h>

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
  // Three untimed warm-up calls keep first-touch page faults and cold caches out of the median.
  for (int i = 0; i < 3; ++i) f();
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = Clock::now();
    f();
    // Each call is measured on steady_clock, which wall-clock adjustments cannot move.
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  // The middle element after sorting; with the default 31 runs this is t[15]. With an even count
  // it is the upper of the two middle values.
  return t[t.size() / 2];
}

// Holds every table one conversion set-up needs, so a kernel call gets the same inputs the
// reference derives from gamma, gains and coefficients.
struct Tables {
  uint8_t gamma[256];
  // One channel table per Bayer site, built from the gamma table and that site's gain.
  uint8_t channel[conv::kSiteCount][256];
  int yuv[conv::kYuvTableCount][256];
  int yNorm[256];
  int rgbToYuv[conv::kRgbToYuvTableCount][256];
  conv::YuvPlan plan;
  // The context carries &plan, so it must not outlive this Tables object.
  conv::YuvContext Ctx(int yNormalize = 0) const { return {yuv, &plan, yNormalize, yNorm, rgbToYuv}; }
};

// MakeTables reads coefficients[i] for each YUV table, and the reference YuvToRgb receives this
// same array, so kernel and reference share their coefficients.
const double kDefaultCoefficients[9] = {1.0, 0.0, 1.403, 1.0, -0.344, -0.714, 1.0, 1.773, 0.0};

// The gamma table is built first because every channel table is derived from it. The plan comes
// last because MakeYuvPlan reads the finished YUV tables.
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

// Listed in rising order; both Verify and the level table compare levels against the detected one
// with >.
const conv::Isa kLevels[] = {conv::Isa::Scalar, conv::Isa::Sse2, conv::Isa::Avx2, conv::Isa::Avx512};

// Every kernel level against the reference on odd and even frames.
bool Verify() {
  // Stays true only if every level, size, gamma and mode matches; a mismatch is printed and
  // checking goes on.
  bool ok = true;
  // 333x97 and 65x62 are odd or uneven sizes, so the kernels' edge and tail handling is compared
  // as well as full vector widths.
  const int sizes[][2] = {{640, 480}, {333, 97}, {65, 62}};
  const double gammas[] = {1.0, 0.45};
  for (conv::Isa isa : kLevels) {
    // Levels above what the CPU supports are skipped, and LimitIsa caps dispatch at the level
    // under test.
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
        // The kernels count Bayer layouts from 0 while the reference takes 7 to 10, so conv mode =
        // mode - 7 covers four layouts.
        for (int mode = 7; mode <= 10; ++mode) {
          conv::BayerToRgb(bayer.data(), a.data(), w, h, mode - 7, t.channel);
          // White balance is off and the gains are 1, matching the channel tables MakeTables built
          // from ones.
          ref::BayerToRgb(bayer.data(), b.data(), w, h, mode, gamma, false, ref::WhiteBalanceWindows(w, h));
          if (a != b) std::printf("MISMATCH bayer rgb %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
          conv::BayerToGray(bayer.data(), a.data(), w, h, mode - 7, t.gamma);
          ref::BayerToGray(bayer.data(), b.data(), w, h, mode, gamma);
          // Gray output fills only w * h bytes. The rest of a still holds RGB bytes from the line
          // above, so only the first w * h bytes are compared.
          if (!std::equal(a.begin(), a.begin() + w * h, b.begin()))
            std::printf("MISMATCH bayer gray %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
        }
        // The 6 extra bytes per row make the stride differ from the used width; for w = 65 a row
        // is 136 bytes, of which 130 are read.
        const int pitch = 2 * w + 6;
        const std::vector<uint8_t> yuv = RandomBytes(size_t(pitch) * h, 9);
        // Seven YUV modes, each with both output orders.
        for (int mode = 0; mode <= 6; ++mode)
          for (int bgr = 0; bgr < 2; ++bgr) {
            conv::YuvToRgb(yuv.data(), pitch, a.data(), w, h, mode, bgr, t.Ctx());
            ref::YuvToRgb(yuv.data(), pitch, b.data(), w, h, mode, bgr, kDefaultCoefficients, 0);
            if (a != b) std::printf("MISMATCH yuv %s %dx%d mode %d\n", conv::IsaName(isa), w, h, mode), ok = false;
          }
      }
  }
  // Restores the top level so the timings in main start unrestricted.
  conv::LimitIsa(conv::kTopIsa);
  return ok;
}

// What T61R205_BayerToRGB does per call in mode 7: the white-balance gains when
// asked, the four channel tables, the kernel.
void BayerExport(const uint8_t* in, uint8_t* out, int w, int h, const uint8_t gamma[256], bool whiteBalance,
                 const conv::Window windows[conv::kWindowCount]) {
  // The gains stay 1 when white balance is off.
  float gains[conv::kSiteCount] = {1, 1, 1, 1};
  if (whiteBalance) conv::ComputeWhiteBalanceGains(in, w, h, 0, windows, gains);
  uint8_t tables[conv::kSiteCount][256];
  // The four tables are rebuilt on every call, so their cost is in each timing, as it is for the
  // export.
  for (int s = 0; s < conv::kSiteCount; ++s) conv::BuildChannelTable(gamma, gains[s], tables[s]);
  conv::BayerToRgb(in, out, w, h, 0, tables);
}

// libyuv's row functions one row at a time, the ARGB row staying in cache:
// the way its own planar conversions to RGB24 work.
void LibyuvRowPath(const uint8_t* yuy2, uint8_t* out, uint8_t* argbRow, int w, int h) {
  // argbRow is reused for every row and only its first 4 * w bytes are touched, so the
  // intermediate stays in cache.
  for (int y = 0; y < h; ++y) {
    // Row offsets of 2 * w and 3 * w bytes assume unpadded input and output rows. These AVX2 row
    // functions are called only after the AVX2 check in main.
    libyuv::YUY2ToARGBRow_Any_AVX2(yuy2 + size_t(2) * w * y, argbRow, &libyuv::kYuvI601Constants, w);
    libyuv::ARGBToRGB24Row_Any_AVX2(argbRow, out + size_t(3) * w * y, w);
  }
}

// One line of the first table; the ratios are worked out only when it is printed.
struct PeerRow {
  std::string size, conversion;
  double ours, memcpyMs, peer;
  std::string peerName;
};

// Each setting is timed at the best level and at AVX2, each beside its own plain baseline, plus
// the OpenCV peer.
struct SettingRow {
  std::string size, setting;
  double ours, plain, oursAvx2, plainAvx2, opencv;
};

// Where the time of the gamma and white-balance paths goes.
struct ProfileRow {
  std::string size;
  // lookups and lookupsAvx2 are derived values, the gamma 0.45 time less the plain time, not
  // separate measurements.
  double plain, gains, lookups, lookupsAvx2;
};

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 31;
  // OpenCV is held to one thread, to match the single-threaded kernels.
  cv::setNumThreads(1);
  const conv::Isa best = conv::DetectedIsa();
  std::printf("kernel level: %s; OpenCV %s; threads: 1; median of %d runs\n", conv::IsaName(best), CV_VERSION, reps);
  // If any level differs from the reference, the program exits with 1 before any timing.
  if (!Verify()) {
    std::printf("kernels differ from the reference\n");
    return 1;
  }
  std::printf("all kernel levels match the reference\n\n");

  const int sizes[][2] = {{640, 480}, {1280, 1024}, {2560, 1920}};
  std::vector<PeerRow> peers;
  std::vector<SettingRow> settings;
  std::vector<ProfileRow> profile;
  std::vector<std::string> levels;
  for (auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    const std::vector<uint8_t> bayer = RandomBytes(size_t(w) * h, 1);
    const std::vector<uint8_t> yuy2 = RandomBytes(size_t(2) * w * h, 2);
    // src is the memcpy source only. argb holds libyuv's full intermediate frame at 4 bytes per
    // pixel, and the row path uses its first row.
    std::vector<uint8_t> out(size_t(3) * w * h), src(out.size()), argb(size_t(4) * w * h);
    const float ones[4] = {1, 1, 1, 1};
    Tables t;
    // Gamma 1.0 and unit gains give the plain path's tables.
    MakeTables(t, 1.0, ones);

    const double copyRgb = TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), out.size()); });
    const double copyGray = TimeMs(reps, [&] { std::memcpy(out.data(), src.data(), size_t(w) * h); });

    // Wraps the Bayer bytes without a copy. The const_cast is needed because cv::Mat takes a
    // non-const pointer; cvtColor only reads this input.
    cv::Mat cvIn(h, w, CV_8UC1, const_cast<uint8_t*>(bayer.data()));
    cv::Mat cvRgb(h, w, CV_8UC3), cvGray(h, w, CV_8UC1), cvMapped(h, w, CV_8UC3);

    const double oursRgb = TimeMs(reps, [&] { conv::BayerToRgb(bayer.data(), out.data(), w, h, 0, t.channel); });
    // BayerBG corresponds to kernel mode 0, so both sides demosaic the same layout.
    const double cvRgbMs = TimeMs(reps, [&] { cv::cvtColor(cvIn, cvRgb, cv::COLOR_BayerBG2BGR); });
    peers.push_back(
        {name, "BayerToRGB (gamma 1.0, white balance off)", oursRgb, copyRgb, cvRgbMs, "OpenCV cvtColor BayerBG2BGR"});

    const double oursGray = TimeMs(reps, [&] { conv::BayerToGray(bayer.data(), out.data(), w, h, 0, t.gamma); });
    const double cvGrayMs = TimeMs(reps, [&] { cv::cvtColor(cvIn, cvGray, cv::COLOR_BayerBG2GRAY); });
    peers.push_back({name, "BayerToGRAY", oursGray, copyGray, cvGrayMs, "OpenCV cvtColor BayerBG2GRAY"});

    const conv::YuvContext ctx = t.Ctx();
    // Pitch 2 * w, mode 0, with bgr true, so the output has the same B,G,R byte order as libyuv's
    // RGB24.
    const double oursYuv = TimeMs(reps, [&] { conv::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, ctx); });
    // libyuv writes and rereads a whole ARGB frame, and that round trip is part of its time.
    const double yuvMs = TimeMs(reps, [&] {
      libyuv::YUY2ToARGB(yuy2.data(), 2 * w, argb.data(), 4 * w, w, h);
      libyuv::ARGBToRGB24(argb.data(), 4 * w, out.data(), 3 * w, w, h);
    });
    peers.push_back({name, "YUVtoRGB (YUY2 to B,G,R)", oursYuv, copyRgb, yuvMs, "libyuv YUY2ToARGB + ARGBToRGB24"});
    // Without AVX2 this peer row is left out for the size, so the table can have fewer rows.
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
      const double rowMs = TimeMs(reps, [&] { LibyuvRowPath(yuy2.data(), out.data(), argb.data(), w, h); });
      peers.push_back({name, "YUVtoRGB (YUY2 to B,G,R)", oursYuv, copyRgb, rowMs,
                       "libyuv row path: YUY2ToARGBRow + ARGBToRGB24Row (AVX2)"});
    }

    // Gamma and white balance as the export runs them, against its plain path,
    // at the best level and at the AVX2 level; the OpenCV peer demosaics and
    // then maps the picture through a table (one for gamma, one per channel
    // for the gains, which it does not estimate).
    conv::Window windows[conv::kWindowCount];
    // The windows are computed once, outside every timing, and shared by all BayerExport calls for
    // this size.
    conv::ComputeWhiteBalanceWindows(w, h, windows);
    uint8_t identity[256], gamma045[256];
    conv::BuildGammaTable(1.0, identity);
    conv::BuildGammaTable(0.45, gamma045);
    float gains[conv::kSiteCount];
    // The gains are estimated once, only to build OpenCV's tables; the OpenCV peer never pays for
    // the estimation, while BayerExport with white balance does on every call.
    conv::ComputeWhiteBalanceGains(bayer.data(), w, h, 0, windows, gains);
    // lutGamma wraps gamma045 as one table that cv::LUT applies to all three channels; the other
    // two hold one table per channel.
    cv::Mat lutGamma(1, 256, CV_8UC1, gamma045), lutBalance(1, 256, CV_8UC3), lutBoth(1, 256, CV_8UC3);
    // Channel c of OpenCV's B,G,R output takes its gain from the B, Gr and R sites; the Gb gain is
    // not used in these tables.
    const int channelSite[3] = {conv::kSiteB, conv::kSiteGr, conv::kSiteR};
    for (int c = 0; c < 3; ++c) {
      uint8_t balance[256], both[256];
      // The identity table gives the gain alone, and gamma045 gives gamma and gain together.
      conv::BuildChannelTable(identity, gains[channelSite[c]], balance);
      conv::BuildChannelTable(gamma045, gains[channelSite[c]], both);
      for (int i = 0; i < 256; ++i) {
        lutBalance.at<cv::Vec3b>(0, i)[c] = balance[i];
        lutBoth.at<cv::Vec3b>(0, i)[c] = both[i];
      }
    }
    struct Setting {
      const char* name;
      const uint8_t* gamma;
      bool whiteBalance;
      const cv::Mat* lut;
    };
    const Setting cases[] = {{"gamma 0.45", gamma045, false, &lutGamma},
                             {"white balance", identity, true, &lutBalance},
                             {"gamma 0.45 and white balance", gamma045, true, &lutBoth}};
    // Restores the top level after each timing, so a later call is never left capped at AVX2.
    const auto timeAt = [&](conv::Isa isa, const uint8_t* gammaTable, bool wb) {
      conv::LimitIsa(isa);
      const double ms = TimeMs(reps, [&] { BayerExport(bayer.data(), out.data(), w, h, gammaTable, wb, windows); });
      conv::LimitIsa(conv::kTopIsa);
      return ms;
    };
    // The plain baselines are measured once per size and shared by all three settings rows.
    const double plain = timeAt(best, identity, false);
    const double plainAvx2 = timeAt(conv::Isa::Avx2, identity, false);
    for (const Setting& c : cases) {
      const double opencv = TimeMs(reps, [&] {
        cv::cvtColor(cvIn, cvRgb, cv::COLOR_BayerBG2BGR);
        cv::LUT(cvRgb, *c.lut, cvMapped);
      });
      settings.push_back({name, c.name, timeAt(best, c.gamma, c.whiteBalance), plain,
                          timeAt(conv::Isa::Avx2, c.gamma, c.whiteBalance), plainAvx2, opencv});
    }
    // The gains alone; the look-ups as the gamma path's time beyond the plain path's.
    const double gainsMs = TimeMs(reps, [&] { conv::ComputeWhiteBalanceGains(bayer.data(), w, h, 0, windows, gains); });
    // settings.size() - 3 is this size's first setting, gamma 0.45 without white balance, so its
    // time less plain is the look-up cost; for example 5.0 ms against 3.2 ms gives 1.8 ms.
    profile.push_back({name, plain, gainsMs, settings[settings.size() - 3].ours - plain,
                       settings[settings.size() - 3].oursAvx2 - plainAvx2});

    // Every kernel level, and the plain per-pixel transcription for scale.
    char line[256];
    // One cell per level, each holding four times separated by slashes.
    std::string row = "| " + name + " |";
    for (conv::Isa isa : kLevels) {
      // A level above the detected one gets "-" so the columns stay aligned.
      if (isa > best) {
        row += " - |";
        continue;
      }
      conv::LimitIsa(isa);
      // a and b run the same kernel and differ only in the gamma table used to build the channel
      // tables.
      const double a = TimeMs(reps, [&] { BayerExport(bayer.data(), out.data(), w, h, identity, false, windows); });
      const double b = TimeMs(reps, [&] { BayerExport(bayer.data(), out.data(), w, h, gamma045, false, windows); });
      const double c = TimeMs(reps, [&] { conv::BayerToGray(bayer.data(), out.data(), w, h, 0, t.gamma); });
      const double d = TimeMs(reps, [&] { conv::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, ctx); });
      std::snprintf(line, sizeof line, " %.2f / %.2f / %.2f / %.2f |", a, b, c, d);
      row += line;
    }
    // Dispatch is unrestricted again before the reference runs.
    conv::LimitIsa(conv::kTopIsa);
    const ref::Windows win = ref::WhiteBalanceWindows(w, h);
    // Only 3 timed runs, after TimeMs's 3 warm-up calls; reference mode 7 is the layout that
    // kernel mode 0 uses above.
    const double refRgb = TimeMs(3, [&] { ref::BayerToRgb(bayer.data(), out.data(), w, h, 7, 1.0, false, win); });
    const double refYuv =
        TimeMs(3, [&] { ref::YuvToRgb(yuy2.data(), 2 * w, out.data(), w, h, 0, true, kDefaultCoefficients, 0); });
    // The reference is timed only for BayerToRGB plain and YUVtoRGB, so the other two cells get
    // "-".
    std::snprintf(line, sizeof line, " %.2f / - / - / %.2f |", refRgb, refYuv);
    levels.push_back(row + line);
  }

  std::printf("Conversions against their peers (ms per frame)\n\n");
  std::printf("| size | conversion | ours ms | ours / memcpy | peer | peer ms | peer / memcpy | peer / ours |\n");
  std::printf("|---|---|---:|---:|---|---:|---:|---:|\n");
  for (const PeerRow& r : peers)
    std::printf("| %s | %s | %.2f | %.2f | %s | %.2f | %.2f | %.2f |\n", r.size.c_str(), r.conversion.c_str(), r.ours,
                r.ours / r.memcpyMs, r.peerName.c_str(), r.peer, r.peer / r.memcpyMs, r.peer / r.ours);

  std::printf(
      "\nT61R205_BayerToRGB with gamma and white balance against its plain path (gamma 1.0, white balance\n"
      "off); each as the export runs it: gains, channel tables, kernel (ms per frame)\n\n");
  std::printf(
      "| size | setting | ours ms (%s) | plain ms | ours / plain | ours ms (avx2) | plain ms (avx2) | "
      "ours / plain (avx2) | OpenCV cvtColor + LUT ms | OpenCV / ours |\n",
      conv::IsaName(best));
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const SettingRow& r : settings)
    std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.size.c_str(),
                r.setting.c_str(), r.ours, r.plain, r.ours / r.plain, r.oursAvx2, r.plainAvx2, r.oursAvx2 / r.plainAvx2,
                r.opencv, r.opencv / r.ours);

  std::printf(
      "\nWhere the time goes (ms per frame): the plain path, the white-balance gains alone, and the\n"
      "channel-table look-ups (the gamma 0.45 path less the plain path)\n\n");
  std::printf(
      "| size | plain path | white-balance gains | look-ups (%s) | look-ups (avx2) |\n|---|---:|---:|---:|---:|\n",
      conv::IsaName(best));
  for (const ProfileRow& r : profile)
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f |\n", r.size.c_str(), r.plain, r.gains, r.lookups, r.lookupsAvx2);

  std::printf("\nKernel levels, ms: BayerToRGB plain / BayerToRGB gamma 0.45 / BayerToGRAY / YUVtoRGB\n\n");
  std::printf("| size |");
  for (conv::Isa isa : kLevels) std::printf(" %s |", conv::IsaName(isa));
  std::printf(" plain transcription |\n|---|");
  // The <= prints one more separator than there are levels, for the plain transcription column: 4
  // levels give 5, after the size column's "---|".
  for (size_t i = 0; i <= std::size(kLevels); ++i) std::printf("---|");
  std::printf("\n");
  for (const std::string& l : levels) std::printf("%s\n", l.c_str());
  return 0;
}
