// Internal interface of the image library: the block layout behind a
// DibHandle, the library's process-wide settings and the operations that the
// exports share.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "DibLayout.h"
#include "VornDibUSB.h"

namespace vorndib {

// Palette entries implied by a bit count: 2, 16 or 256 for 1, 4 or 8 bits, else 0.
unsigned EntriesForBits(unsigned bits);

// ---- Block layout (Common/DibLayout.h) ----------------------------------------

constexpr DWORD kAllocFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;  // 0x42
constexpr DWORD kDibExMarker = diblayout::kDescriptorMarker;
constexpr size_t kInfoHeaderBytes = diblayout::kInfoHeaderBytes;
constexpr size_t kSpareBytes = 48;  // behind the pixels; the alignment gap comes out of it
constexpr int kAlign = 4;

static_assert(sizeof(DibExDescriptor) == diblayout::kDescriptorBytes);
static_assert(offsetof(DibExDescriptor, header) == diblayout::kDescriptorHeaderOffset);
static_assert(offsetof(DibExDescriptor, pixels) == diblayout::kDescriptorPixelsOffset);
static_assert(sizeof(BITMAPINFOHEADER) == kInfoHeaderBytes);

// Byte count of the palette that follows the header at the start of `block`
// (the block's first word is the header size). 16 bits, as the layout keeps it.
uint16_t PaletteBytes(const void* block);

// First pixel row of a locked block that owns its pixels: block + 40 + palette,
// rounded up to the next 16-byte address. Null for a null block.
BYTE* PixelAddress(void* block);

// Bytes from one row to the next: width x ((bitCount + 7) / 8), rounded up to
// a multiple of 4. Computed in 64 bits; negative input counts as 0.
int64_t StrideOf(int64_t width, int64_t bitCount);

// Bit count for a number of bytes per pixel (0 and 1 give 8).
int BitCountFor(int bytesPerPixel);

// Palette entries of a new picture's header (2 ^ bits up to 8 bits, else 0).
int NewPaletteEntries(int bitCount);

// Writes the header of a new picture (and the gray palette for 8 bits).
void WriteNewHeader(BYTE* block, int width, int height, int bitCount, DWORD imageBytes);

// Lock count of a global handle (low byte of GlobalFlags).
unsigned LockCount(HGLOBAL handle);

// Bit counts that the files and operations of the library know.
bool IsKnownBitCount(int bitCount);

// ---- Process-wide settings ---------------------------------------------------

// Non-zero: new pictures are top-down and BMP files are turned top-down.
extern int g_verticalDisp;
// Channel that crops and depth-converting reads take: 0 all (or luminance),
// 1 red, 2 green, 3 blue. Set by the application, read once per operation;
// atomic so that a crop on one thread may read it while another sets it.
extern std::atomic<int> g_cropInfo;

// ---- Access to a picture -----------------------------------------------------

// Locks a handle for the lifetime of the object and finds its header and
// pixels. A handle that cannot be locked, or whose block is too small for
// its kind, has no header.
class DibView {
 public:
  explicit DibView(DibHandle handle);
  ~DibView();
  DibView(const DibView&) = delete;
  DibView& operator=(const DibView&) = delete;

  BYTE* Block() const { return block_; }
  bool HasHeader() const { return header_ != nullptr; }
  bool IsDibEx() const { return dibEx_; }
  BITMAPINFOHEADER* Header() const { return header_; }
  BYTE* Pixels() const { return pixels_; }

  // Accessor values; 0 without header.
  int Width() const;
  int Height() const;  // absolute
  int BitCount() const;
  int64_t Stride() const { return StrideOf(Width(), BitCount()); }
  int BytesPerPixel() const { return BitCount() / 8; }

  // True when the pixels exist and every row the stride rule names lies
  // inside the picture's memory (always assumed for the caller's pixels of a
  // descriptor).
  bool PixelsUsable() const;

  // Bytes of the header's block behind the 40-byte header.
  size_t PaletteRoom() const;

 private:
  DibHandle handle_ = nullptr;
  BYTE* block_ = nullptr;
  HGLOBAL headerHandle_ = nullptr;
  BITMAPINFOHEADER* header_ = nullptr;
  BYTE* pixels_ = nullptr;
  size_t blockBytes_ = 0;
  size_t headerBytes_ = 0;
  bool dibEx_ = false;
};

// ---- Shared operations -------------------------------------------------------

// A new picture of the same size and depth whose row i is the source's row
// H - 1 - i. Null for a null or empty source or when it cannot be made.
DibHandle FlipCopyDib(DibHandle source);

// Copies the common rows and pixels of source into destination, converting the
// depth. Nothing happens when either handle is null.
void ConvertCopy(DibHandle destination, DibHandle source);

// Transfers of more than 32768 bytes go in pieces of 32768 bytes; the first
// piece that moves less ends the transfer. Return count when everything went
// through, else 0; `moved` (optional) receives the bytes actually moved.
DWORD ReadChunked(HANDLE file, void* buffer, DWORD count, DWORD* moved = nullptr);
DWORD WriteChunked(HANDLE file, const void* buffer, DWORD count);

// True when the path's extension is ".bmp" in any letter case.
bool HasBmpExtension(const char* path);

// Extension of the path's last component, from its last dot on, at most 255
// characters; empty when there is none.
void PathExtension(const char* path, char (&out)[256]);

// Files other than BMP.
DibHandle OpenWithGdiPlus(const char* path);
int SaveWithGdiPlus(const char* path, DibHandle picture);
int FindEncoder(const char* path, CLSID* out);

// GDI call that paints a picture; rectangles are inclusive.
int PaintDib(HDC dc, const RECT* dst, DibHandle picture, const RECT* src);

// Largest pixel area the library makes from a BMP file.
constexpr uint64_t kMaxFilePixelBytes = 256ull << 20;

}  // namespace vorndib
