// Copies between pictures: the reversed copy and the depth-converting copy.
#include <algorithm>
#include <cstring>

#include "DibInternal.h"
#include "Kernels/PixelKernels.h"

namespace vorndib {

// A new picture of the source's size and bytes per pixel whose row i is source row height - 1 - i;
// null when the source has no usable pixels or no new picture can be made.
DibHandle FlipCopyDib(DibHandle source) {
  DibView from(source);
  if (!from.PixelsUsable()) return nullptr;
  const int width = from.Width(), height = from.Height();
  DibHandle copy = VornDib_Create(width, height, from.BytesPerPixel(), kAlign);
  if (copy == nullptr) return nullptr;
  DibView to(copy);
  // The shorter of the two strides, so each row copy stays inside both rows.
  const size_t rowBytes = static_cast<size_t>(std::min(from.Stride(), to.Stride()));
  for (int i = 0; i < height; ++i) {
    std::memcpy(to.Pixels() + static_cast<size_t>(i) * to.Stride(),
                from.Pixels() + static_cast<size_t>(height - 1 - i) * from.Stride(), rowBytes);
  }
  return copy;
}

// Copies the overlap of both pictures (smaller height, smaller width) row by row from the top,
// converting each pixel by the two byte depths.
void ConvertCopy(DibHandle destination, DibHandle source) {
  if (destination == nullptr || source == nullptr) return;
  DibView to(destination), from(source);
  if (!to.PixelsUsable() || !from.PixelsUsable()) return;
  const size_t rows = static_cast<size_t>(std::min(to.Height(), from.Height()));
  const size_t n = static_cast<size_t>(std::min(to.Width(), from.Width()));
  const size_t bs = static_cast<size_t>(from.BytesPerPixel()), bd = static_cast<size_t>(to.BytesPerPixel());
  const size_t keep = std::min(bs, bd);
  for (size_t r = 0; r < rows; ++r) {
    const BYTE* s = from.Pixels() + r * static_cast<size_t>(from.Stride());
    BYTE* d = to.Pixels() + r * static_cast<size_t>(to.Stride());
    if (bs == 1 && bd == 1) {
      std::memmove(d, s, n);
    } else if (bs == 1 && (bd == 3 || bd == 4)) {
      kernels::GrayToColorRow(s, d, bd, n);
    } else if (bs == bd) {
      std::memmove(d, s, n * bs);
    } else if ((bs == 3 || bs == 4) && bd == 1) {
      kernels::LuminanceRow(s, bs, d, n);
    } else {
      // Other pairs keep the first min(bs, bd) bytes: 4 to 3 drops the fourth byte, while 3 to 4
      // leaves it as it was.
      for (size_t x = 0; x < n; ++x) std::memmove(d + x * bd, s + x * bs, keep);
    }
  }
}

}  // namespace vorndib

// Returns 1 even when a picture is missing and nothing is copied.
extern "C" int VornDib_Compose(DibHandle dst, DibHandle src) {
  vorndib::ConvertCopy(dst, src);
  return 1;
}
