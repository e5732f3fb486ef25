/*
 * Builds the RGB24 media types the capture source offers, copies media types for callers, and
 * draws the test frames. MakeVideoType fills a VIDEOINFOHEADER or VIDEOINFOHEADER2 block whose
 * bitmap header comes from FillHeader. Both size the image with FrameBytes, so the type, its
 * sample size and the buffer a frame fills all agree. CopyMediaType and NewMediaType make deep
 * copies that callers free with FreeMediaType or DeleteMediaType. ReadVideoSize reads back only
 * plain VIDEOINFOHEADER types, and FillFrame writes PatternPixel values into a padded bottom-up
 * buffer.
 */
#include "Formats.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>

#include "VirtualCaptureSource.h"

namespace vcs {

namespace {

void FillHeader(BITMAPINFOHEADER* header, int width, int height, bool zeroImageSize) {
  header->biSize = sizeof *header;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  // With zeroImageSize the image size stays 0, which is allowed for BI_RGB. Otherwise it is the
  // padded frame size: 322x240 gives 968 x 240 = 232320 bytes.
  header->biSizeImage = zeroImageSize ? 0 : FrameBytes(width, height);
}

}  // namespace

// Each row is rounded up to a multiple of 4 bytes. Width 322 gives 966 + 3 = 969, which the mask
// cuts to 968; width 320 gives 960 unchanged.
DWORD FrameBytes(int width, int height) { return static_cast<DWORD>((width * 3 + 3) & ~3) * height; }

HRESULT MakeVideoType(AM_MEDIA_TYPE* mt, int width, int height, bool videoInfo2, bool zeroImageSize) {
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = MEDIASUBTYPE_RGB24;
  mt->bFixedSizeSamples = TRUE;
  mt->lSampleSize = zeroImageSize ? 0 : FrameBytes(width, height);
  mt->formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  mt->cbFormat = videoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  // If this allocation fails, cbFormat is reset to 0 so the type, now with a null block, can still
  // be passed to FreeMediaType.
  mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt->cbFormat));
  if (mt->pbFormat == nullptr) {
    mt->cbFormat = 0;
    return E_OUTOFMEMORY;
  }
  std::memset(mt->pbFormat, 0, mt->cbFormat);
  if (videoInfo2) {
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(mt->pbFormat);
    info->AvgTimePerFrame = kFrameInterval;
    // The picture aspect ratio is the pixel size itself (640:480 for 640x480), which means square
    // pixels.
    info->dwPictAspectRatioX = width;
    info->dwPictAspectRatioY = height;
    FillHeader(&info->bmiHeader, width, height, zeroImageSize);
  } else {
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    info->AvgTimePerFrame = kFrameInterval;
    FillHeader(&info->bmiHeader, width, height, zeroImageSize);
  }
  return S_OK;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source) {
  *target = source;
  // The block pointer and size are cleared before anything can fail. The target then never shares
  // the source's block and can be freed after a failed copy.
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  // The copy takes its own reference on pUnk, because the source keeps its reference too.
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (target->pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
    target->cbFormat = source.cbFormat;
  }
  return S_OK;
}

AM_MEDIA_TYPE* NewMediaType(const AM_MEDIA_TYPE& source) {
  // The struct itself comes from task memory, so callers can free it with DeleteMediaType. After a
  // failed copy it is freed here in the same way and null is returned.
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (mt == nullptr) return nullptr;
  if (FAILED(CopyMediaType(mt, source))) {
    DeleteMediaType(mt);
    return nullptr;
  }
  return mt;
}

bool ReadVideoSize(const AM_MEDIA_TYPE& mt, int* width, int* height) {
  // VIDEOINFOHEADER2 types return false here, so SetFormat cannot select the VIDEOINFOHEADER2
  // capability.
  if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_RGB24 || mt.formattype != FORMAT_VideoInfo ||
      mt.pbFormat == nullptr || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return false;
  }
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  *width = info->bmiHeader.biWidth;
  *height = info->bmiHeader.biHeight;
  return true;
}

void FillFrame(BYTE* pixels, int width, int height, unsigned frame) {
  // This is the same padded stride as FrameBytes, so a buffer of that size is filled exactly. The
  // padding bytes at the end of each row are left as they were.
  const int stride = (width * 3 + 3) & ~3;
  for (int row = 0; row < height; ++row) {
    BYTE* p = pixels + static_cast<size_t>(row) * stride;
    const int y = height - 1 - row;  // bottom-up: the last row in memory is the top one
    for (int x = 0; x < width; ++x, p += 3) {
      Bgr c = PatternPixel(x, y, frame);
      // DIB pixels are stored blue, green, red.
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
}

}  // namespace vcs
