// Enumerators of the filter's pin and of the pin's media type.
#pragma once

#include <dshow.h>

namespace vcs {

// Lists the one pin; holds a reference to it (and so to its filter).
HRESULT CreatePinEnumerator(IPin* pin, IEnumPins** out);

// Lists one media type (copied).
HRESULT CreateMediaTypeEnumerator(const AM_MEDIA_TYPE& type, IEnumMediaTypes** out);

}  // namespace vcs
