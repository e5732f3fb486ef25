// Freeing the DirectShow media types that COM interfaces hand out.
#pragma once

#include <dshow.h>

// Frees the format block and the extra object of a media type and zeroes it.
inline void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat != nullptr) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk != nullptr) mt.pUnk->Release();
  mt = AM_MEDIA_TYPE{};
}

// Frees a media type that was itself allocated with CoTaskMemAlloc.
inline void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}
