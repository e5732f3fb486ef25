// Writing BMP files: file header, 40-byte info header, the picture's palette
// and the rows bottom-up, each padded to a multiple of 4 bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "DibInternal.h"

namespace vorndib {

namespace {

constexpr WORD kBmpType = 0x4D42;  // "BM"

// Pixel x of a row of 1 or 4 bits per pixel, first pixel in the high bits.
BYTE PackedPixel(const BYTE* row, size_t x, int bits) {
  size_t bit = x * static_cast<size_t>(bits);
  int shift = 8 - bits - static_cast<int>(bit % 8);
  return static_cast<BYTE>((row[bit / 8] >> shift) & ((1 << bits) - 1));
}

void PutPackedPixel(BYTE* row, size_t x, int bits, BYTE value) {
  size_t bit = x * static_cast<size_t>(bits);
  int shift = 8 - bits - static_cast<int>(bit % 8);
  row[bit / 8] = static_cast<BYTE>(row[bit / 8] | (value << shift));
}

// Collects rows and writes them in pieces of at most 32768 bytes, so a
// picture of many short rows does not cost a system call per row.
class PieceWriter {
 public:
  explicit PieceWriter(HANDLE file) : file_(file) {}
  bool Put(const BYTE* data, size_t count) {
    if (used_ + count > sizeof buffer_ && !Flush()) return false;
    if (count > sizeof buffer_) return WriteChunked(file_, data, static_cast<DWORD>(count)) == count;
    std::memcpy(buffer_ + used_, data, count);
    used_ += count;
    return true;
  }
  bool Flush() {
    bool ok = used_ == 0 || WriteChunked(file_, buffer_, static_cast<DWORD>(used_)) == used_;
    used_ = 0;
    return ok;
  }

 private:
  HANDLE file_;
  BYTE buffer_[0x8000];
  size_t used_ = 0;
};

int WriteBmpFile(const char* path, DibHandle picture, const RECT* rect) {
  if (picture == nullptr || path == nullptr || path[0] == '\0') return 0;
  DibView view(picture);
  if (!view.PixelsUsable()) return 0;
  BITMAPINFOHEADER header = *view.Header();
  const int bits = header.biBitCount;
  // Only uncompressed rows of a known depth can be written row by row.
  if (header.biSize != kInfoHeaderBytes || header.biCompression != BI_RGB || !IsKnownBitCount(bits)) return 0;
  const size_t paletteBytes = PaletteBytes(view.Header());
  if (paletteBytes > view.PaletteRoom()) return 0;

  const int width = view.Width(), height = view.Height();
  // Rows of 1 or 4 bits per pixel are packed, as GDI and the file format
  // keep them; deeper rows lie one stride apart.
  const size_t stride = bits < 8 ? (static_cast<size_t>(bits) * static_cast<size_t>(width) + 31) / 32 * 4
                                 : static_cast<size_t>(view.Stride());
  const size_t bytes = static_cast<size_t>((bits + 7) / 8);
  int left = 0, right = width - 1, top = 0, bottom = height - 1;
  if (rect != nullptr) {
    left = std::max<LONG>(std::min(rect->left, rect->right), 0);
    right = std::min<LONG>(std::max(rect->left, rect->right), width - 1);
    top = std::max<LONG>(std::min(rect->top, rect->bottom), 0);
    bottom = std::min<LONG>(std::max(rect->top, rect->bottom), height - 1);
    if (right < left || bottom < top) return 0;  // nothing of the picture inside
  }
  const size_t cols = static_cast<size_t>(right - left + 1);
  const size_t count = static_cast<size_t>(bottom - top + 1);
  const size_t rowSize = bits < 8 ? (static_cast<size_t>(bits) * cols + 31) / 32 * 4 : (bytes * cols + 3) / 4 * 4;
  const bool topDown = header.biHeight < 0;

  header.biWidth = static_cast<LONG>(cols);
  header.biHeight = static_cast<LONG>(count);
  header.biSizeImage = static_cast<DWORD>(rowSize * count);
  const DWORD headerAndPalette = static_cast<DWORD>(kInfoHeaderBytes + paletteBytes);
  const DWORD offBits = 14 + headerAndPalette;
  const DWORD fileSize = offBits + header.biSizeImage;

  std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowSize]);
  if (!row) return 0;

  HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;

  BYTE fileHeader[12] = {};
  std::memcpy(fileHeader, &fileSize, 4);
  std::memcpy(fileHeader + 8, &offBits, 4);
  WORD type = kBmpType;
  bool ok = WriteChunked(file, &type, sizeof type) == sizeof type;
  ok = ok && WriteChunked(file, fileHeader, sizeof fileHeader) == sizeof fileHeader;
  ok = ok && WriteChunked(file, &header, sizeof header) == sizeof header;
  if (paletteBytes > 0) {
    const BYTE* palette = reinterpret_cast<const BYTE*>(view.Header()) + kInfoHeaderBytes;
    ok = ok && WriteChunked(file, palette, static_cast<DWORD>(paletteBytes)) == paletteBytes;
  }

  // The file lists the rectangle's rows from its lower edge, as displayed,
  // upward. Padding bytes are written as 0.
  const bool unpadded = bits >= 8 && cols * bytes == rowSize;
  const size_t area = rowSize * count;
  if (ok && unpadded && rowSize == stride && !topDown && area <= MAXDWORD) {
    // Each file row spans a whole stride, so the rows lie in memory one after
    // the other as the file lists them: written from the picture.
    ok = WriteChunked(file, view.Pixels() + static_cast<size_t>(top) * stride, static_cast<DWORD>(area)) == area;
  } else {
    std::unique_ptr<PieceWriter> writer(new (std::nothrow) PieceWriter(file));
    ok = ok && writer != nullptr;
    for (size_t i = 0; ok && i < count; ++i) {
      size_t m = topDown ? static_cast<size_t>(bottom) - i : static_cast<size_t>(top) + i;
      const BYTE* src = view.Pixels() + m * stride;
      if (unpadded) {
        ok = writer->Put(src + static_cast<size_t>(left) * bytes, rowSize);
        continue;
      }
      std::memset(row.get(), 0, rowSize);
      if (bits >= 8) {
        std::memcpy(row.get(), src + static_cast<size_t>(left) * bytes, cols * bytes);
      } else {
        for (size_t x = 0; x < cols; ++x) PutPackedPixel(row.get(), x, bits, PackedPixel(src, left + x, bits));
      }
      ok = writer->Put(row.get(), rowSize);
    }
    ok = ok && writer->Flush();
  }
  ok = CloseHandle(file) && ok;
  return ok ? 1 : 0;
}

}  // namespace

}  // namespace vorndib

using namespace vorndib;

extern "C" int VornDib_Save(const char* path, DibHandle dib) {
  if (path == nullptr || path[0] == '\0' || dib == nullptr) return 0;
  if (HasBmpExtension(path)) return WriteBmpFile(path, dib, nullptr);
  return SaveWithGdiPlus(path, dib) != 0 ? 1 : 0;
}

extern "C" int VornDib_SaveRect(const char* path, DibHandle dib, const RECT* rect) {
  return WriteBmpFile(path, dib, rect);
}

extern "C" int VornDib_GetJpgQuality(void) { return 80; }

extern "C" void VornDib_SetJpgQuality(int) {}
