// Media types of the virtual capture source: RGB24 frames, bottom-up.
#pragma once

#include <dshow.h>

#include "MediaType.h"  // FreeMediaType, DeleteMediaType

namespace vcs {

// Time between two frames, in 100 ns units: 30 frames a second.
constexpr REFERENCE_TIME kFrameInterval = 333333;

// Bytes of one frame: rows of 3 bytes per pixel padded to 4 bytes.
DWORD FrameBytes(int width, int height);

// Fills `mt` with an RGB24 type of the size; its format block comes from
// CoTaskMemAlloc. With `zeroImageSize` biSizeImage and lSampleSize are 0.
HRESULT MakeVideoType(AM_MEDIA_TYPE* mt, int width, int height, bool videoInfo2, bool zeroImageSize);

// Deep copy of `source` into `target` (format block from CoTaskMemAlloc);
// `target` can be freed with FreeMediaType even when the copy failed.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source);
// A copy in memory from CoTaskMemAlloc, for interfaces that hand one out.
AM_MEDIA_TYPE* NewMediaType(const AM_MEDIA_TYPE& source);

// Width and height of an RGB24 video type with a VIDEOINFOHEADER block.
bool ReadVideoSize(const AM_MEDIA_TYPE& mt, int* width, int* height);

// One frame of the test pattern, as a bottom-up DIB.
void FillFrame(BYTE* pixels, int width, int height, unsigned frame);

}  // namespace vcs
