// Image files other than BMP, decoded and encoded by GDI+ through its flat
// interface. GDI+ is started and shut down inside every call.
#include <windows.h>
#include <mbstring.h>
#include <objidl.h>  // left out by WIN32_LEAN_AND_MEAN, needed by gdiplus.h

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gdiplus.h>

#include "DibInternal.h"

namespace vorndib {

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

struct MimeEntry {
  const char* extension;
  const wchar_t* mimeType;
};

// Extensions that can be saved and the MIME type of their encoder, searched in
// order up to the empty entry.
constexpr MimeEntry kMimeTable[] = {
    {".bmp", L"image/bmp"}, {".jpg", L"image/jpeg"},  {".jpeg", L"image/jpeg"},
    {".gif", L"image/gif"}, {".tiff", L"image/tiff"}, {".png", L"image/png"},
    {"", nullptr},
};

// Opening: pixel format of the decoded image -> bytes per pixel of the
// picture and the format its pixels are locked in (0: the image's own).
struct OpenFormat {
  PixelFormat image;
  int bytesPerPixel;
  PixelFormat lockAs;
};

constexpr OpenFormat kOpenFormats[] = {
    {PixelFormat1bppIndexed, 1, PixelFormat8bppIndexed},
    {PixelFormat4bppIndexed, 1, PixelFormat8bppIndexed},
    {PixelFormat8bppIndexed, 1, PixelFormat8bppIndexed},
    {PixelFormat16bppRGB555, 3, PixelFormat24bppRGB},
    {PixelFormat16bppRGB565, 3, PixelFormat24bppRGB},
    {PixelFormat16bppARGB1555, 3, PixelFormat24bppRGB},
    {PixelFormat24bppRGB, 3, PixelFormat24bppRGB},
    {PixelFormat32bppRGB, 4, 0},
    {PixelFormat32bppARGB, 4, 0},
    {PixelFormat32bppPARGB, 4, 0},
    {PixelFormat16bppGrayScale, 2, 0},
    {PixelFormat48bppRGB, 6, 0},
    {PixelFormat64bppARGB, 8, 0},
    {PixelFormat64bppPARGB, 8, 0},
};

// Saving: bit count of the picture -> format of the bitmap that is encoded.
PixelFormat SaveFormat(int bitCount) {
  switch (bitCount) {
    case 8:
      return PixelFormat8bppIndexed;
    case 16:
      return PixelFormat16bppGrayScale;
    case 24:
      return PixelFormat24bppRGB;
    case 32:
      return PixelFormat32bppARGB;
    case 48:
      return PixelFormat48bppRGB;
    case 64:
      return PixelFormat64bppARGB;
    default:
      return 0;
  }
}

class GdiPlusSession {
 public:
  GdiPlusSession() {
    GdiplusStartupInput input;  // version 1, no debug callback, background thread, external codecs
    started_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
  }
  ~GdiPlusSession() {
    if (started_) GdiplusShutdown(token_);
  }
  GdiPlusSession(const GdiPlusSession&) = delete;
  GdiPlusSession& operator=(const GdiPlusSession&) = delete;
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

// Disposes of the bitmap before the session shuts GDI+ down.
class BitmapHolder {
 public:
  BitmapHolder() = default;
  ~BitmapHolder() {
    if (bitmap_ != nullptr) GdipDisposeImage(bitmap_);
  }
  BitmapHolder(const BitmapHolder&) = delete;
  BitmapHolder& operator=(const BitmapHolder&) = delete;
  GpBitmap** out() { return &bitmap_; }
  GpBitmap* get() const { return bitmap_; }

 private:
  GpBitmap* bitmap_ = nullptr;
};

std::wstring WidePath(const char* path) {
  int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide.data(), n) != n) return {};
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// Copies `rows` rows between the picture and GDI+'s locked data, each row as
// far as both hold it; `toPicture` gives the direction.
void CopyRows(BYTE* picture, size_t stride, const BitmapData& data, size_t rows, bool toPicture) {
  size_t lockedStride = static_cast<size_t>(data.Stride < 0 ? -static_cast<int64_t>(data.Stride) : data.Stride);
  size_t bytes = std::min(stride, lockedStride);
  BYTE* scan0 = static_cast<BYTE*>(data.Scan0);
  for (size_t r = 0; r < rows; ++r) {
    BYTE* locked = scan0 + static_cast<ptrdiff_t>(r) * data.Stride;
    BYTE* mine = picture + r * stride;
    if (toPicture) {
      std::memcpy(mine, locked, bytes);
    } else {
      std::memcpy(locked, mine, bytes);
    }
  }
}

}  // namespace

int FindEncoder(const char* path, CLSID* out) {
  if (path == nullptr) return -1;
  // Two terminating zeros: a path that ends in the lead byte of a double-byte
  // character makes the lowering take the first zero as that character's
  // second byte, and it must then stop at the next one, inside the copy.
  const size_t length = std::strlen(path);
  std::vector<unsigned char> lowered(length + 2, 0);
  std::memcpy(lowered.data(), path, length);
  _mbslwr(lowered.data());
  char extension[256];
  PathExtension(reinterpret_cast<const char*>(lowered.data()), extension);

  const wchar_t* mimeType = nullptr;
  for (const MimeEntry* e = kMimeTable; e->mimeType != nullptr; ++e) {
    if (std::strcmp(e->extension, extension) == 0) {
      mimeType = e->mimeType;
      break;
    }
  }
  if (mimeType == nullptr) return -1;

  UINT count = 0, size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return -1;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(size);
  } catch (...) {
    return -1;
  }
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GdipGetImageEncoders(count, size, codecs) != Ok) return -1;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
      if (out != nullptr) *out = codecs[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

DibHandle OpenWithGdiPlus(const char* path) {
  GdiPlusSession gdiplus;
  if (!gdiplus.started()) return nullptr;
  std::wstring wide = WidePath(path);
  if (wide.empty()) return nullptr;
  BitmapHolder bitmap;
  if (GdipCreateBitmapFromFile(wide.c_str(), bitmap.out()) != Ok) return nullptr;

  PixelFormat format = 0;
  if (GdipGetImagePixelFormat(bitmap.get(), &format) != Ok) return nullptr;
  const OpenFormat* entry = nullptr;
  for (const OpenFormat& f : kOpenFormats) {
    if (f.image == format) entry = &f;
  }
  if (entry == nullptr) return nullptr;
  PixelFormat lockAs = entry->lockAs != 0 ? entry->lockAs : format;

  UINT width = 0, height = 0;
  if (GdipGetImageHeight(bitmap.get(), &height) != Ok || GdipGetImageWidth(bitmap.get(), &width) != Ok) return nullptr;
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  DibHandle picture = VornDib_Create(static_cast<int>(width), static_cast<int>(height), entry->bytesPerPixel, kAlign);
  if (picture == nullptr) return nullptr;

  Rect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap.get(), &rect, ImageLockModeRead, lockAs, &data) != Ok) {
    VornDib_Destroy(picture);  // nothing to fill it with
    return nullptr;
  }
  {
    DibView view(picture);
    // The first row in memory is the image's top row, whatever the
    // picture's orientation.
    CopyRows(view.Pixels(), static_cast<size_t>(view.Stride()), data, height, true);
  }
  GdipBitmapUnlockBits(bitmap.get(), &data);
  return picture;
}

int SaveWithGdiPlus(const char* path, DibHandle picture) {
  GdiPlusSession gdiplus;
  if (!gdiplus.started()) return 0;
  CLSID encoder;
  if (FindEncoder(path, &encoder) < 0) return 0;
  DibView view(picture);
  if (!view.PixelsUsable()) return 0;
  PixelFormat format = SaveFormat(view.BitCount());
  if (format == 0) return 0;
  std::wstring wide = WidePath(path);
  if (wide.empty()) return 0;

  const int width = view.Width(), height = view.Height();
  BitmapHolder bitmap;
  if (GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, bitmap.out()) != Ok) return 0;

  if (view.BitCount() == 8) {
    INT size = 0;
    GdipGetImagePaletteSize(bitmap.get(), &size);
    size_t needed = offsetof(ColorPalette, Entries) + 256 * sizeof(ARGB);
    std::vector<BYTE> storage(std::max(static_cast<size_t>(size > 0 ? size : 0), needed));
    auto* palette = reinterpret_cast<ColorPalette*>(storage.data());
    palette->Flags = PaletteFlagsGrayScale;
    palette->Count = 256;
    auto* entries = reinterpret_cast<ARGB*>(storage.data() + offsetof(ColorPalette, Entries));
    // Opaque: the PNG encoder writes each entry's alpha into the file, and a
    // palette of alpha 0 would make the whole picture transparent.
    for (UINT i = 0; i < 256; ++i) entries[i] = 0xFF000000u | i * 0x010101u;
    GdipSetImagePalette(bitmap.get(), palette);
  }

  Rect rect(0, 0, width, height);
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap.get(), &rect, ImageLockModeWrite, format, &data) != Ok) return 0;
  // The picture's first row in memory becomes the image's top row.
  CopyRows(view.Pixels(), static_cast<size_t>(view.Stride()), data, static_cast<size_t>(height), false);
  GdipBitmapUnlockBits(bitmap.get(), &data);

  return GdipSaveImageToFile(bitmap.get(), wide.c_str(), &encoder, nullptr) == Ok ? 1 : 0;
}

}  // namespace vorndib
