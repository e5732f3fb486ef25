// Reading BMP files: into a new picture (VornDib_Open) or into an existing
// one while converting the depth (VornDib_OpenToDib).
//
// Files come from anywhere, so the header is checked before anything is sized
// from it: the width must be positive, the height not 0, the bit count one the
// library knows, the palette small enough for the 16-bit palette size, and the
// pixel area, computed in 64 bits, at most kMaxFilePixelBytes. Everything that
// follows relies on those checks for its arithmetic.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "DibInternal.h"

namespace vorndib {

namespace {

constexpr WORD kBmpType = 0x4D42;  // "BM"
constexpr DWORD kCoreHeaderBytes = 12;
constexpr DWORD kMaxPaletteEntries = 0xFFFF / 4;

class FileHandle {
 public:
  explicit FileHandle(const char* path)
      : handle_(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD count) {
  DWORD got = 0;
  return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

bool Seek(HANDLE file, LONGLONG offset, DWORD method) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return SetFilePointerEx(file, distance, nullptr, method) != FALSE;
}

// Padded row of the file format: bits x width rounded up to 32 bits.
uint64_t FileRowBytes(const BITMAPINFOHEADER& h) {
  return (static_cast<uint64_t>(h.biBitCount) * static_cast<uint64_t>(h.biWidth) + 31) / 32 * 4;
}

uint64_t AbsHeight(const BITMAPINFOHEADER& h) {
  int64_t v = h.biHeight;
  return static_cast<uint64_t>(v < 0 ? -v : v);
}

// The checks of the file comment above.
bool HeaderIsSound(const BITMAPINFOHEADER& h, unsigned entries) {
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (!IsKnownBitCount(h.biBitCount)) return false;
  if (entries > kMaxPaletteEntries) return false;
  uint64_t rows = AbsHeight(h);
  uint64_t packed = FileRowBytes(h) * rows;
  uint64_t strided = static_cast<uint64_t>(StrideOf(h.biWidth, h.biBitCount)) * rows;
  return packed <= kMaxFilePixelBytes && strided <= kMaxFilePixelBytes && h.biSizeImage <= kMaxFilePixelBytes;
}

// Reads the file header (when there is one), the info header and the palette
// into a new unlocked block of 40 + 4 x entries bytes, and leaves the file at
// the pixel data. Null when the file is refused.
HGLOBAL ReadBmpHeader(HANDLE file) {
  LARGE_INTEGER zero = {};
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, zero, &start, FILE_CURRENT)) return nullptr;

  WORD type = 0;
  BYTE fileHeader[12] = {};
  DWORD got = 0;
  if (!ReadFile(file, &type, sizeof type, &got, nullptr) || got != sizeof type) type = 0;
  if (type == kBmpType) ReadExactly(file, fileHeader, sizeof fileHeader);
  DWORD offBits = 0;
  if (type == kBmpType) {
    std::memcpy(&offBits, fileHeader + 8, sizeof offBits);
  } else if (!Seek(file, start.QuadPart, FILE_BEGIN)) {
    return nullptr;  // read as a packed DIB from its first byte
  }

  BYTE raw[40];
  if (!ReadExactly(file, raw, sizeof raw)) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, raw, sizeof header);
  bool core = header.biSize == kCoreHeaderBytes;
  if (core) {
    WORD width, height, planes, bits;
    std::memcpy(&width, raw + 4, 2);
    std::memcpy(&height, raw + 6, 2);
    std::memcpy(&planes, raw + 8, 2);
    std::memcpy(&bits, raw + 10, 2);
    header = BITMAPINFOHEADER{};
    header.biSize = kInfoHeaderBytes;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = planes;
    header.biBitCount = bits;
    header.biClrUsed = header.biClrImportant = EntriesForBits(bits);
    if (!Seek(file, static_cast<LONGLONG>(kCoreHeaderBytes) - 40, FILE_CURRENT)) return nullptr;
  } else if (header.biSize != kInfoHeaderBytes) {
    return nullptr;
  }

  unsigned entries = (header.biClrUsed & 0xFFFF) != 0 ? (header.biClrUsed & 0xFFFF) : EntriesForBits(header.biBitCount);
  if (!HeaderIsSound(header, entries)) return nullptr;
  if (header.biSizeImage == 0) header.biSizeImage = static_cast<DWORD>(FileRowBytes(header) * AbsHeight(header));
  if (header.biClrUsed == 0) header.biClrUsed = EntriesForBits(header.biBitCount);

  HGLOBAL block = GlobalAlloc(kAllocFlags, kInfoHeaderBytes + 4 * static_cast<SIZE_T>(entries));
  if (block == nullptr) return nullptr;
  BYTE* p = static_cast<BYTE*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, &header, sizeof header);
  BYTE* palette = p + kInfoHeaderBytes;
  if (core) {
    // Blue, green, red triples, widened in place from the last entry down.
    ReadChunked(file, palette, 3 * entries);
    for (unsigned i = entries; i-- > 0;) {
      BYTE b = palette[3 * i], g = palette[3 * i + 1], r = palette[3 * i + 2];
      palette[4 * i] = b;
      palette[4 * i + 1] = g;
      palette[4 * i + 2] = r;
      palette[4 * i + 3] = 0;
    }
  } else {
    ReadChunked(file, palette, 4 * entries);
  }
  GlobalUnlock(block);

  if (offBits != 0) Seek(file, start.QuadPart + offBits, FILE_BEGIN);
  return block;
}

BITMAPINFOHEADER ReadDibHeader(HGLOBAL block) {
  BITMAPINFOHEADER header{};
  if (const void* p = GlobalLock(block)) {
    std::memcpy(&header, p, sizeof header);
    GlobalUnlock(block);
  }
  return header;
}

// A new picture with the file's header and palette and its rows in file
// order, without standing lock. Null when the file cannot be read.
HGLOBAL ReadBmpFile(const char* path) {
  FileHandle file(path);
  if (!file.valid()) return nullptr;
  HGLOBAL block = ReadBmpHeader(file.get());
  if (block == nullptr) return nullptr;

  BITMAPINFOHEADER header = ReadDibHeader(block);
  uint64_t rows = AbsHeight(header);
  uint64_t pixels = std::max<uint64_t>(header.biSizeImage, FileRowBytes(header) * rows);
  // The library's other operations address rows one stride apart (at least a
  // byte per pixel), so the area holds those rows as well.
  uint64_t area = std::max<uint64_t>(pixels, static_cast<uint64_t>(StrideOf(header.biWidth, header.biBitCount)) * rows);
  SIZE_T total = kInfoHeaderBytes + PaletteBytes(&header) + area + kSpareBytes;
  // Every new byte is 0 unless the file supplies it. The block grows without
  // being cleared, and only the bytes that the read does not write are set
  // to 0, so that the pixels are written once.
  const SIZE_T before = GlobalSize(block);
  HGLOBAL grown = GlobalReAlloc(block, total, GMEM_MOVEABLE);
  if (grown == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  BYTE* p = static_cast<BYTE*>(GlobalLock(grown));
  if (p == nullptr) {
    GlobalFree(grown);
    return nullptr;
  }
  BYTE* first = PixelAddress(p);
  if (first > p + before) std::memset(p + before, 0, static_cast<size_t>(first - (p + before)));
  DWORD moved = 0;
  ReadChunked(file.get(), first, static_cast<DWORD>(pixels), &moved);  // a short file leaves zeros
  std::memset(first + moved, 0, static_cast<size_t>(p + total - (first + moved)));
  GlobalUnlock(grown);
  return grown;
}

// Reverses the order of `rows` rows lying `stride` bytes apart: the first
// `bytes` bytes of row i and of row rows - 1 - i trade places; the rest of
// each row stays.
void SwapRows(BYTE* pixels, size_t stride, size_t rows, size_t bytes) {
  BYTE piece[4096];
  for (size_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
    --bottom;
    BYTE* a = pixels + top * stride;
    BYTE* b = pixels + bottom * stride;
    for (size_t at = 0; at < bytes; at += sizeof piece) {
      const size_t n = std::min(sizeof piece, bytes - at);
      std::memcpy(piece, a + at, n);
      std::memcpy(a + at, b + at, n);
      std::memcpy(b + at, piece, n);
    }
  }
}

// One file row into one target row, by the depths of both. `got` bytes of the
// file row are valid; pixels beyond them are left as they are.
void FillRow(BYTE* dst, const BYTE* src, size_t got, int fileBits, int targetBits, size_t pixels, size_t copyBytes,
             int channel) {
  if (fileBits == targetBits) {
    // The row's pixels only: a narrower file leaves the target's right-hand
    // pixels as they were instead of writing its row padding over them.
    size_t pixelBytes = (pixels * static_cast<size_t>(fileBits) + 7) / 8;
    std::memcpy(dst, src, std::min({copyBytes, got, pixelBytes}));
    return;
  }
  if (fileBits == 8 && (targetBits == 24 || targetBits == 32)) {
    size_t step = targetBits / 8;
    size_t n = std::min(pixels, got);
    for (size_t x = 0; x < n; ++x) std::memset(dst + x * step, src[x], 3);
    return;
  }
  if ((fileBits == 24 || fileBits == 32) && targetBits == 8) {
    size_t step = fileBits / 8;
    size_t n = std::min(pixels, got / step);
    for (size_t x = 0; x < n; ++x) {
      const BYTE* p = src + x * step;
      switch (channel) {
        case 1:
          dst[x] = p[2];
          break;
        case 2:
          dst[x] = p[1];
          break;
        case 3:
          dst[x] = p[0];
          break;
        default: {
          double gray = (p[1] * 0.5866 + p[2] * 0.2989) + p[0] * 0.1145;
          int v = static_cast<int>(gray);
          dst[x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    return;
  }
  if ((fileBits == 24 && targetBits == 32) || (fileBits == 32 && targetBits == 24)) {
    size_t srcStep = fileBits / 8, dstStep = targetBits / 8;
    size_t n = std::min(pixels, got / srcStep);
    for (size_t x = 0; x < n; ++x) std::memcpy(dst + x * dstStep, src + x * srcStep, 3);
  }
  // Any other pair leaves the row unchanged.
}

int ReadBmpIntoDib(const char* path, DibHandle target) {
  FileHandle file(path);
  if (!file.valid()) return 1;
  HGLOBAL block = ReadBmpHeader(file.get());
  if (block == nullptr) return 1;
  BITMAPINFOHEADER header = ReadDibHeader(block);
  GlobalFree(block);

  const size_t fileWidth = static_cast<size_t>(header.biWidth);
  const size_t fileRows = static_cast<size_t>(AbsHeight(header));
  const bool fileTopDown = header.biHeight < 0;
  const int fileBits = header.biBitCount;
  const size_t rowBytes = static_cast<size_t>(FileRowBytes(header));
  std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowBytes + 10]);
  if (!row) return 1;

  DibView view(target);
  const size_t targetWidth = static_cast<size_t>(view.Width());
  const size_t targetRows = static_cast<size_t>(view.Height());
  const size_t stride = static_cast<size_t>(view.Stride());
  const bool targetTopDown = view.Header()->biHeight < 0;
  BYTE* pixels = view.Pixels();

  const size_t n = std::min(fileWidth, targetWidth);
  const size_t c = std::min(stride, rowBytes);
  const int channel = g_cropInfo.load(std::memory_order_relaxed);
  const size_t skip = fileRows > targetRows ? fileRows - targetRows : 0;

  for (size_t i = 0; i < fileRows; ++i) {
    DWORD got = 0;
    ReadChunked(file.get(), row.get(), static_cast<DWORD>(rowBytes), &got);
    // Rows counted from the picture's bottom row, as a bottom-up file lists them.
    size_t fromBottom = fileTopDown ? fileRows - 1 - i : i;
    if (fromBottom >= skip && got > 0) {
      size_t targetRow = targetTopDown ? fileRows - 1 - fromBottom : fromBottom - skip;
      FillRow(pixels + targetRow * stride, row.get(), got, fileBits, view.BitCount(), n, c, channel);
    }
    if (got < rowBytes) break;  // the file ends here: the other rows keep their bytes
  }
  return 0;
}

}  // namespace

}  // namespace vorndib

using namespace vorndib;

extern "C" DibHandle VornDib_Open(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  if (!HasBmpExtension(path)) return OpenWithGdiPlus(path);
  HGLOBAL picture = ReadBmpFile(path);
  if (picture == nullptr) return nullptr;

  BYTE* block = static_cast<BYTE*>(GlobalLock(picture));  // the picture's standing lock
  if (block == nullptr) {
    GlobalFree(picture);
    return nullptr;
  }
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
  // Bottom-up files are turned top-down while new pictures are top-down.
  // Files that are top-down already keep their rows, and compressed rows
  // cannot be reordered.
  bool uncompressed = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS;
  if (g_verticalDisp != 0 && header->biHeight > 0 && uncompressed) {
    header->biHeight = -header->biHeight;
    const size_t rows = static_cast<size_t>(AbsHeight(*header));
    const size_t rowBytes = static_cast<size_t>(FileRowBytes(*header));
    if (header->biBitCount >= 8) {
      // The pixels of the rows trade places where they are, which leaves the
      // picture as a reversed copy composed back onto it would (the padding
      // behind each row's pixels stays) without the copy's memory and passes.
      const size_t pixelBytes = static_cast<size_t>(header->biWidth) * (header->biBitCount / 8);
      SwapRows(PixelAddress(block), rowBytes, rows, pixelBytes);
    } else {
      // Rows of fewer than 8 bits per pixel are packed: whole rows trade places.
      SwapRows(PixelAddress(block), rowBytes, rows, rowBytes);
    }
  }
  return picture;
}

extern "C" int VornDib_OpenToDib(const char* path, DibHandle target) {
  if (path == nullptr || path[0] == '\0') return 1;
  {
    DibView view(target);
    if (!view.PixelsUsable()) return 2;
  }
  if (!HasBmpExtension(path)) return 0;
  return ReadBmpIntoDib(path, target);
}
