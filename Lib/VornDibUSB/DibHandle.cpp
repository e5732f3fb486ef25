// Pictures in global memory: making and freeing them, the header and palette
// accessors and the header message box.
#include <cstdlib>
#include <cstring>

#include "DibInternal.h"

namespace vorndib {

unsigned EntriesForBits(unsigned bits) { return diblayout::EntriesForBits(bits); }

namespace {

// Bytes per pixel that the header's bit count can hold: 16 bits for a block
// that owns its pixels, a signed byte for the header of a descriptor.
constexpr int kMaxBytesPerPixel = 0xFFFF / 8;
// Integer division: 0xFFFF / 8 is 8191 and 127 / 8 is 15, so the largest accepted bytesPerPixel
// becomes a bit count of 65528 or 120.
constexpr int kMaxBytesPerPixelEx = 127 / 8;

using diblayout::PaletteEntries;

// Reads the lock count once and unlocks that many times, so a handle with standing locks ends
// fully unlocked before GlobalFree.
void UnlockCompletely(HGLOBAL handle) {
  for (unsigned n = LockCount(handle); n > 0; --n) GlobalUnlock(handle);
}

// Sizes of a new picture, or false when they do not fit the header's 32-bit
// fields and the library's 32-bit size arithmetic.
struct NewSizes {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  DWORD paletteBytes = 0;
  DWORD imageBytes = 0;  // biSizeImage: rows of the asked alignment
  DWORD pixelBytes = 0;  // allocated: at least the rows of the library's stride
};

// Rejects zero sizes and negative alignment, takes a negative width or height as its magnitude,
// and writes out only on success. Example: width 10, bytesPerPixel 3, align 1 gives 24 bits,
// 30-byte rows and imageBytes 30 x h, while the stride of 32 makes pixelBytes 32 x h.
bool ComputeSizes(int width, int height, int bytesPerPixel, int align, int maxBytesPerPixel, NewSizes& out) {
  if (width == 0 || height == 0 || align < 0) return false;
  if (bytesPerPixel < 0 || bytesPerPixel > maxBytesPerPixel) return false;
  int64_t w = std::llabs(static_cast<int64_t>(width));
  int64_t h = std::llabs(static_cast<int64_t>(height));
  // The magnitude of INT32_MIN is one more than INT32_MAX, so that width or height is refused
  // here.
  if (w > INT32_MAX || h > INT32_MAX) return false;
  int bits = BitCountFor(bytesPerPixel);
  int64_t bytes = bits / 8;
  // An alignment of 0 keeps rows packed with no padding; otherwise each row rounds up, e.g. 30
  // bytes at align 8 become 32.
  int64_t row = align != 0 ? (w * bytes + align - 1) / align * align : w * bytes;
  int64_t image = row * h;
  int64_t palette = static_cast<int64_t>(NewPaletteEntries(bits)) * 4;
  // Every operation addresses rows one 4-byte stride apart, whatever alignment
  // sized biSizeImage, so the allocation always holds those rows.
  int64_t pixels = image > StrideOf(w, bits) * h ? image : StrideOf(w, bits) * h;
  int64_t total = static_cast<int64_t>(kInfoHeaderBytes) + palette + pixels + static_cast<int64_t>(kSpareBytes);
  // The limits are tested only after every size is formed in 64 bits; total adds the 40-byte
  // header and the spare bytes behind the pixels.
  if (row > INT32_MAX || image > INT32_MAX || total > INT32_MAX) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bitCount = bits;
  out.paletteBytes = static_cast<DWORD>(palette);
  out.imageBytes = static_cast<DWORD>(image);
  out.pixelBytes = static_cast<DWORD>(pixels);
  return true;
}

}  // namespace

uint16_t PaletteBytes(const void* block) { return diblayout::PaletteBytes(static_cast<const BYTE*>(block)); }

BYTE* PixelAddress(void* block) {
  return block != nullptr ? diblayout::PixelAddress(static_cast<BYTE*>(block)) : nullptr;
}

// Pixels take whole bytes, so 1- and 4-bit counts give one byte per pixel here. Example: width 10
// at 24 bits is (30 + 3) / 4 x 4 = 32 bytes.
int64_t StrideOf(int64_t width, int64_t bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  return (width * ((bitCount + 7) / 8) + 3) / 4 * 4;
}

int BitCountFor(int bytesPerPixel) { return bytesPerPixel <= 1 ? 8 : bytesPerPixel * 8; }

int NewPaletteEntries(int bitCount) { return bitCount <= 8 ? 1 << bitCount : 0; }

void WriteNewHeader(BYTE* block, int width, int height, int bitCount, DWORD imageBytes) {
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
  header->biSize = kInfoHeaderBytes;
  header->biWidth = width;
  // A picture's direction comes only from this setting at creation: a negative height marks
  // top-down rows.
  header->biHeight = g_verticalDisp != 0 ? -height : height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bitCount);
  header->biCompression = BI_RGB;
  header->biSizeImage = imageBytes;
  header->biXPelsPerMeter = 0;
  header->biYPelsPerMeter = 0;
  header->biClrUsed = static_cast<DWORD>(NewPaletteEntries(bitCount));
  header->biClrImportant = 0;
  // Only 8 bits gets a palette written, entry i holding i in all four bytes, a gray ramp; a 1- or
  // 4-bit palette stays as the callers' GMEM_ZEROINIT allocation left it.
  if (bitCount == 8) {
    BYTE* palette = block + kInfoHeaderBytes;
    for (int i = 0; i < 256; ++i) std::memset(palette + 4 * i, i, 4);
  }
}

unsigned LockCount(HGLOBAL handle) { return GlobalFlags(handle) & GMEM_LOCKCOUNT; }

bool IsKnownBitCount(int bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
    case 64:
      return true;
    default:
      return false;
  }
}

// ---- DibView -------------------------------------------------------------------

DibView::DibView(DibHandle handle) : handle_(handle) {
  // A null handle leaves every member null or zero, so HasHeader is false and the destructor
  // unlocks nothing.
  if (handle == nullptr) return;
  block_ = static_cast<BYTE*>(GlobalLock(handle));
  if (block_ == nullptr) return;
  blockBytes_ = GlobalSize(handle);
  if (diblayout::IsDescriptor(block_, blockBytes_)) {
    dibEx_ = true;
    const auto* descriptor = reinterpret_cast<const DibExDescriptor*>(block_);
    pixels_ = diblayout::DescriptorPixels(block_);
    if (descriptor->header != nullptr) {
      BYTE* header = static_cast<BYTE*>(GlobalLock(descriptor->header));
      if (header != nullptr) {
        // Recorded as soon as the lock succeeds, even when the block is too small for header_, so
        // the destructor still releases this lock.
        headerHandle_ = descriptor->header;
        headerBytes_ = GlobalSize(descriptor->header);
        if (headerBytes_ >= kInfoHeaderBytes) header_ = reinterpret_cast<BITMAPINFOHEADER*>(header);
      }
    }
  } else if (blockBytes_ >= kInfoHeaderBytes) {
    header_ = reinterpret_cast<BITMAPINFOHEADER*>(block_);
    headerBytes_ = blockBytes_;
    pixels_ = PixelAddress(block_);
  }
}

DibView::~DibView() {
  if (headerHandle_ != nullptr) GlobalUnlock(headerHandle_);
  if (block_ != nullptr) GlobalUnlock(handle_);
}

int DibView::Width() const {
  if (header_ == nullptr) return 0;
  // A header whose size is not 40 is read as a 16-bit width at offset 4 (and, in Height, height at
  // offset 6), where BITMAPCOREHEADER keeps them.
  if (header_->biSize != kInfoHeaderBytes) return diblayout::ReadU16(reinterpret_cast<const BYTE*>(header_) + 4);
  return header_->biWidth;
}

int DibView::Height() const {
  if (header_ == nullptr) return 0;
  if (header_->biSize != kInfoHeaderBytes) return diblayout::ReadU16(reinterpret_cast<const BYTE*>(header_) + 6);
  // Magnitude in 64 bits, since a top-down height may be INT32_MIN; that case is clamped to
  // INT32_MAX.
  int64_t h = std::llabs(static_cast<int64_t>(header_->biHeight));
  return h > INT32_MAX ? INT32_MAX : static_cast<int>(h);
}

int DibView::BitCount() const { return header_ != nullptr ? header_->biBitCount : 0; }

// For a picture owning its pixels headerBytes_ is the whole block, so this room also spans the
// pixel area; for a descriptor it is the header block's.
size_t DibView::PaletteRoom() const { return headerBytes_ > kInfoHeaderBytes ? headerBytes_ - kInfoHeaderBytes : 0; }

bool DibView::PixelsUsable() const {
  if (header_ == nullptr || pixels_ == nullptr || Width() <= 0 || Height() <= 0) return false;
  if (dibEx_) return true;
  size_t offset = static_cast<size_t>(pixels_ - block_);
  uint64_t rows = static_cast<uint64_t>(Stride()) * static_cast<uint64_t>(Height());
  // Testing offset first keeps blockBytes_ - offset from wrapping. Example: 10 pixels of 24 bits,
  // 5 rows: stride 32, so 160 bytes must lie between the pixels and the block's end.
  return offset <= blockBytes_ && rows <= blockBytes_ - offset;
}

}  // namespace vorndib

using namespace vorndib;

// ---- Exports ---------------------------------------------------------------------

extern "C" DibHandle VornDib_Create(int width, int height, int bytesPerPixel, int align) {
  NewSizes sizes;
  if (!ComputeSizes(width, height, bytesPerPixel, align, kMaxBytesPerPixel, sizes)) return nullptr;
  SIZE_T total = kInfoHeaderBytes + sizes.paletteBytes + sizes.pixelBytes + kSpareBytes;
  // GMEM_ZEROINIT in kAllocFlags starts the pixels, and any palette WriteNewHeader leaves
  // unwritten, at zero.
  HGLOBAL handle = GlobalAlloc(kAllocFlags, total);
  if (handle == nullptr) return nullptr;
  BYTE* block = static_cast<BYTE*>(GlobalLock(handle));  // the picture's standing lock
  if (block == nullptr) {
    GlobalFree(handle);
    return nullptr;
  }
  // sizes holds magnitudes, so the signs of width and height are dropped here.
  WriteNewHeader(block, sizes.width, sizes.height, sizes.bitCount, sizes.imageBytes);
  return handle;
}

// The caller's pixels are only pointed to; nothing here or in VornDib_Destroy allocates or frees
// them.
extern "C" DibHandle VornDib_CreateEx(void* pixels, int width, int height, int bytesPerPixel, int align) {
  NewSizes sizes;
  if (!ComputeSizes(width, height, bytesPerPixel, align, kMaxBytesPerPixelEx, sizes)) return nullptr;
  HGLOBAL headerHandle = GlobalAlloc(kAllocFlags, kInfoHeaderBytes + sizes.paletteBytes);
  if (headerHandle == nullptr) return nullptr;
  BYTE* header = static_cast<BYTE*>(GlobalLock(headerHandle));
  if (header == nullptr) {
    GlobalFree(headerHandle);
    return nullptr;
  }
  WriteNewHeader(header, sizes.width, sizes.height, sizes.bitCount, sizes.imageBytes);

  HGLOBAL handle = GlobalAlloc(kAllocFlags, sizeof(DibExDescriptor));
  auto* descriptor = handle != nullptr ? static_cast<DibExDescriptor*>(GlobalLock(handle)) : nullptr;
  // A second lock is taken in the test; on any failure both blocks are fully unlocked and freed
  // and null is returned.
  if (descriptor == nullptr || GlobalLock(handle) == nullptr) {
    if (handle != nullptr) {
      UnlockCompletely(handle);
      GlobalFree(handle);
    }
    UnlockCompletely(headerHandle);
    GlobalFree(headerHandle);
    return nullptr;
  }
  descriptor->marker = kDibExMarker;
  descriptor->header = headerHandle;
  descriptor->pixels = pixels;
  return handle;  // two standing locks
}

extern "C" void VornDib_Destroy(DibHandle dib) {
  if (dib == nullptr) return;
  bool isDibEx = false;
  HGLOBAL headerHandle = nullptr;
  {
    // Scoped so the view's own lock is released before the unlocks and frees below; its destructor
    // would otherwise unlock freed memory.
    DibView view(dib);
    if (view.Block() == nullptr) return;  // not a global memory handle: nothing to free
    isDibEx = view.IsDibEx();
    if (isDibEx) headerHandle = reinterpret_cast<const DibExDescriptor*>(view.Block())->header;
  }
  // For a descriptor the header block is freed first; the caller's pixels are left alone.
  if (isDibEx && headerHandle != nullptr) {
    UnlockCompletely(headerHandle);
    GlobalFree(headerHandle);
  }
  UnlockCompletely(dib);
  GlobalFree(dib);
}

extern "C" DibHandle VornDib_CreateCompatible(DibHandle model, int width, int height) {
  if (model == nullptr || width == 0 || height == 0) return nullptr;
  // Bytes per pixel is the model's bit count / 8, so 1- and 4-bit models, and ones without a
  // header (0), give 0, which Create turns into 8 bits.
  return VornDib_Create(width, height, VornDib_BitCount(model) / 8, kAlign);
}

extern "C" int VornDib_ReverseHeader(DibHandle dib) {
  DibView view(dib);
  if (!view.HasHeader()) return 0;
  // Switches between bottom-up and top-down by sign alone; no pixel row moves.
  view.Header()->biHeight = -view.Header()->biHeight;
  return 1;
}

// Affects only pictures made afterwards, through WriteNewHeader; the old value is returned so a
// caller can restore it.
extern "C" int VornDib_SetVerticalDisp(int flag) {
  int previous = g_verticalDisp;
  g_verticalDisp = flag;
  return previous;
}

extern "C" void VornDib_GetInfo(DibHandle dib, DibInfo* out) {
  if (out == nullptr) return;
  *out = DibInfo{};
  DibView view(dib);
  if (!view.HasHeader()) return;
  out->width = view.Width();
  out->height = view.Height();
  // align is always kAlign, whatever alignment the picture was created with.
  out->align = kAlign;
  out->stride = static_cast<int>(view.Stride());
  out->bitCount = view.BitCount();
  out->topDown = view.Header()->biHeight < 0 ? 1 : 0;
  // The pointer outlives this view; for a picture from VornDib_Create it stays fixed while the
  // standing lock holds.
  out->pixels = view.Pixels();
}

extern "C" int VornDib_GetXsize(DibHandle dib) { return DibView(dib).Width(); }

extern "C" int VornDib_GetYsize(DibHandle dib) { return DibView(dib).Height(); }

extern "C" int VornDib_GetXsizeAlign(DibHandle dib) { return static_cast<int>(DibView(dib).Stride()); }

extern "C" int VornDib_GetAlign(void) { return kAlign; }

extern "C" int VornDib_BitCount(DibHandle dib) { return DibView(dib).BitCount(); }

extern "C" int VornDib_IsColor(DibHandle dib) {
  DibView view(dib);
  if (!view.HasHeader()) return 0;
  const BYTE* header = reinterpret_cast<const BYTE*>(view.Header());
  size_t entries = PaletteEntries(header);
  size_t room = view.PaletteRoom() / 4;
  if (entries > room) entries = room;
  const BYTE* entry = header + kInfoHeaderBytes;
  for (size_t i = 0; i < entries; ++i, entry += 4) {
    // Colour means some entry whose blue, green and red bytes differ; with no palette, as at 16
    // bits and above, the result is 0.
    if (entry[0] != entry[1] || entry[1] != entry[2]) return 1;
  }
  return 0;
}

extern "C" int VornDib_IsRle(DibHandle dib) {
  DibView view(dib);
  // Any biCompression other than 0 (BI_RGB) counts, BI_BITFIELDS included.
  return view.HasHeader() && view.Header()->biCompression != 0 ? 1 : 0;
}

extern "C" int VornDib_IsDibEx(DibHandle dib) { return DibView(dib).IsDibEx() ? 1 : 0; }

extern "C" int VornDib_IsTopDown(DibHandle dib) {
  DibView view(dib);
  return view.HasHeader() && view.Header()->biHeight < 0 ? 1 : 0;
}

extern "C" BYTE* VornDib_SeekBmpAddress(DibHandle dib) { return DibView(dib).Pixels(); }

extern "C" BITMAPINFOHEADER* VornDib_GetDibHeaderAddress(DibHandle dib) { return DibView(dib).Header(); }

extern "C" BYTE* VornDib_GetLutAddress(DibHandle dib) {
  DibView view(dib);
  return view.HasHeader() ? reinterpret_cast<BYTE*>(view.Header()) + kInfoHeaderBytes : nullptr;
}

namespace {

// Palette entries that a gray look-up table of the picture may address: those
// the bit count names, limited to what the header's block holds.
size_t LutEntries(const DibView& view, size_t wanted) {
  size_t entries = PaletteEntries(reinterpret_cast<const BYTE*>(view.Header()));
  size_t room = view.PaletteRoom() / 4;
  if (wanted > entries) wanted = entries;
  // The least of wanted, the header's entries and the room: 256 wanted, 256 named and 1024 bytes
  // of room give 256.
  return wanted > room ? room : wanted;
}

}  // namespace

extern "C" int VornDib_GetLut(DibHandle dib, int* table) {
  if (dib == nullptr || table == nullptr) return 0;
  if (VornDib_IsColor(dib)) return 0;
  DibView view(dib);
  if (!view.HasHeader()) return 0;
  int bits = view.BitCount();
  // Above 8 bits there is no palette; success is reported and table left untouched.
  if (bits > 8) return 1;
  const BYTE* palette = reinterpret_cast<const BYTE*>(view.Header()) + kInfoHeaderBytes;
  size_t count = LutEntries(view, size_t{1} << bits);
  // The gray level is each entry's red byte, offset 2 of blue, green, red, reserved; table must
  // hold 2 ^ bits ints, 256 for 8 bits.
  for (size_t i = 0; i < count; ++i) table[i] = palette[4 * i + 2];
  return 1;
}

extern "C" int VornDib_SetLut(DibHandle dib, const int* table) {
  if (dib == nullptr || table == nullptr) return 0;
  if (VornDib_IsColor(dib)) return 0;
  DibView view(dib);
  if (!view.HasHeader()) return 0;
  if (view.BitCount() != 8) return 1;
  BYTE* palette = reinterpret_cast<BYTE*>(view.Header()) + kInfoHeaderBytes;
  size_t count = LutEntries(view, 256);
  // All four bytes of an entry take the low byte of the table value, so 300 becomes 44.
  for (size_t i = 0; i < count; ++i) std::memset(palette + 4 * i, table[i] & 0xFF, 4);
  return 1;
}

extern "C" int VornDib_DispHeader(DibHandle dib) {
  BITMAPINFOHEADER header;
  {
    DibView view(dib);
    if (!view.HasHeader()) return 0;
    // Copied while the view is open so the view can close before the lock count is read.
    header = *view.Header();
  }
  // Read once the view has let go, so the count is the picture's own.
  unsigned locks = LockCount(dib);
  char text[1024];
  int n = 0;
  n += wsprintfA(text + n, "BITMAPINFOHEADER Information\nbiSize            : %d\n", static_cast<int>(header.biSize));
  n += wsprintfA(text + n, "biWidth           : %d\n", static_cast<int>(header.biWidth));
  n += wsprintfA(text + n, "biHeight          : %d\n", static_cast<int>(header.biHeight));
  n += wsprintfA(text + n, "biPlanes          : %d\n", static_cast<int>(header.biPlanes));
  n += wsprintfA(text + n, "biBitCount        : %d\n", static_cast<int>(header.biBitCount));
  n += wsprintfA(text + n, "biCompression     : %d\n", static_cast<int>(header.biCompression));
  n += wsprintfA(text + n, "biSizeImage       : %d\n", static_cast<int>(header.biSizeImage));
  wsprintfA(text + n, "Lock Count        : %d\n", static_cast<int>(locks));
  // Modal with no owner window: the call waits for OK, then returns 1.
  MessageBoxA(nullptr, text, "VornDib_DispHeader", MB_OK);
  return 1;
}
