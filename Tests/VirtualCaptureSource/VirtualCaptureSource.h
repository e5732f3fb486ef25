// A virtual video capture source for tests: an in-process COM filter that
// DirectShow lists as a video input device once its DLL is registered.
//
// It offers one RGB24 output pin (category capture) with a stream
// configuration of several sizes, and pushes frames of a known pattern from
// a worker thread while the graph runs. A process that loads it can change
// its behaviour through environment variables (below); it writes what it was
// asked to do into a log file when one is named.
#pragma once

#include <windows.h>

namespace vcs {

// {064E47F5-B940-4E09-BC16-2B0F75C00109}
inline constexpr GUID kClsid = {0x064e47f5, 0xb940, 0x4e09, {0xbc, 0x16, 0x2b, 0x0f, 0x75, 0xc0, 0x01, 0x09}};
inline constexpr wchar_t kClsidText[] = L"{064E47F5-B940-4E09-BC16-2B0F75C00109}";
inline constexpr wchar_t kFriendlyName[] = L"Kit Virtual Capture Source";
inline constexpr char kDllName[] = "VirtualCaptureSource.dll";

// Path of a file to which every stream configuration request and state change
// is appended, one line each (see the log lines below).
inline constexpr char kLogVariable[] = "KIT_VCS_LOG";
// Capability record size reported by IAMStreamConfig::GetNumberOfCapabilities
// (decimal); the real record size when unset.
inline constexpr char kRecordSizeVariable[] = "KIT_VCS_RECORD_SIZE";
// "1": the media types report biSizeImage 0 (allowed for uncompressed RGB);
// the samples still carry whole frames.
inline constexpr char kZeroImageSizeVariable[] = "KIT_VCS_ZERO_IMAGE_SIZE";
// "1": the device never delivers a frame; it connects, runs and stops as
// always.
inline constexpr char kNoFramesVariable[] = "KIT_VCS_NO_FRAMES";

// The format the device starts with, before any SetFormat.
inline constexpr int kDefaultWidth = 320;
inline constexpr int kDefaultHeight = 240;

// The capabilities, in index order. Entry 1 is described with a
// VIDEOINFOHEADER2 format block; all others with VIDEOINFOHEADER. The rows of
// a 322 pixel wide frame (966 bytes) are the only ones that need padding to
// 4 bytes.
struct Capability {
  int width;
  int height;
  bool videoInfo2;
};
inline constexpr Capability kCapabilities[] = {
    {320, 240, false}, {640, 480, true}, {640, 480, false}, {800, 600, false}, {322, 240, false}};
inline constexpr int kCapabilityCount = sizeof kCapabilities / sizeof kCapabilities[0];
inline constexpr int kVideoInfoCapabilityCount = 4;

// Log lines (without the line end):
//   "SetFormat <w>x<h> accepted" or "SetFormat <w>x<h> rejected"
//   "Run", "Stop", "Destroyed" (the filter object was freed)

// Pixel (x, y) of frame `frame`, counted from the top-left corner of the
// picture as shown: blue and green carry the position, red the frame number.
struct Bgr {
  BYTE b, g, r;
};
inline Bgr PatternPixel(int x, int y, unsigned frame) {
  return Bgr{static_cast<BYTE>(x), static_cast<BYTE>(y + (x >> 8) * 64), static_cast<BYTE>(frame)};
}

}  // namespace vcs
