// Files other than BMP, through GDI+: which extensions save, which pictures
// are refused, the pixel formats a file opens as, and the row order under
// both vertical-display settings. (Pillow checks the saved files' pixels in
// PillowTest.cpp.)
#include <gtest/gtest.h>
#include <malloc.h>
#include <mbctype.h>
#include <mbstring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"

using namespace dibtest;

namespace {

struct SaveCase {
  const char* name;
  const char* file;
  int result;
};

class GdiPlusSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(GdiPlusSave, EncoderChosenByExtension) {
  const SaveCase& c = GetParam();
  testsupport::TempDir dir;
  Dib picture = MakePicture(8, 6, 1);
  std::string path = dir.File(c.file);
  EXPECT_EQ(VornDib_Save(path.c_str(), picture.get()), c.result);
  EXPECT_EQ(testsupport::FileExists(path), c.result == 1) << "a refused save writes no file";
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiPlusSave,
                         ::testing::Values(SaveCase{"Png", "a.png", 1}, SaveCase{"PngUpper", "a.PNG", 1},
                                           SaveCase{"Jpg", "a.jpg", 1}, SaveCase{"JpgUpper", "a.JPG", 1},
                                           SaveCase{"Jpeg", "a.jpeg", 1}, SaveCase{"Tiff", "a.tiff", 1},
                                           SaveCase{"Gif", "a.gif", 1}, SaveCase{"TifIsNotInTheTable", "a.tif", 0},
                                           SaveCase{"Unknown", "a.xyz", 0}, SaveCase{"NoExtension", "a", 0},
                                           SaveCase{"BmpLookalike", "a.bmpx", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiPlusSaveRefused, PicturesWithoutAFormatOrPlace) {
  testsupport::TempDir dir;
  Dib fortyBits(VornDib_Create(4, 4, 5, 4));
  EXPECT_EQ(VornDib_Save(dir.File("forty.png").c_str(), fortyBits.get()), 0);
  EXPECT_FALSE(testsupport::FileExists(dir.File("forty.png")));
  Dib noPixels(VornDib_CreateEx(nullptr, 4, 4, 3, 4));
  EXPECT_EQ(VornDib_Save(dir.File("none.png").c_str(), noPixels.get()), 0);
  Dib picture = MakePicture(4, 4, 3);
  EXPECT_EQ(VornDib_Save(dir.File("missing\\folder\\a.png").c_str(), picture.get()), 0);
}

TEST(GdiPlusOpenRefused, MissingOrUndecodableFiles) {
  testsupport::TempDir dir;
  EXPECT_EQ(VornDib_Open(dir.File("missing.png").c_str()), nullptr);
  ASSERT_TRUE(WriteFileBytes(dir.File("text.png"), std::vector<uint8_t>(200, 'x')));
  EXPECT_EQ(VornDib_Open(dir.File("text.png").c_str()), nullptr);
}

// Bytes of the picture's rows in memory order, without row padding.
std::vector<BYTE> RowBytes(DibHandle dib) {
  const int bytes = VornDib_GetXsize(dib) * VornDib_BitCount(dib) / 8;
  std::vector<BYTE> out;
  for (int y = 0; y < VornDib_GetYsize(dib); ++y) {
    const BYTE* row = VornDib_SeekBmpAddress(dib) + static_cast<size_t>(y) * VornDib_GetXsizeAlign(dib);
    out.insert(out.end(), row, row + bytes);
  }
  return out;
}

TEST(GdiPlusOpen, IndexedImageGivesIndicesUnderTheGrayPalette) {
  // An 8-bit BMP under another extension is decoded by GDI+ as 8-bit indexed.
  testsupport::TempDir dir;
  VerticalDisp flag(1);
  Dib picture = MakePicture(11, 5, 1, 3);
  SetColourPalette(picture.get());
  ASSERT_EQ(VornDib_Save(dir.File("indexed.bmp").c_str(), picture.get()), 1);
  ASSERT_TRUE(CopyFileA(dir.File("indexed.bmp").c_str(), dir.File("indexed.dib").c_str(), FALSE));
  for (int setting : {1, 0}) {
    VerticalDisp scope(setting);
    Dib dib(VornDib_Open(dir.File("indexed.dib").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_BitCount(dib.get()), 8);
    EXPECT_EQ(VornDib_IsColor(dib.get()), 0);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), setting);
    // Whatever the orientation, the first row in memory is the image's top row.
    EXPECT_EQ(RowBytes(dib.get()), RowBytes(picture.get())) << "setting " << setting;
  }
}

TEST(GdiPlusOpen, AlphaImageKeepsAlphaInTheFourthByte) {
  testsupport::TempDir dir;
  Dib picture = MakePicture(9, 4, 4, 5);
  ASSERT_EQ(VornDib_Save(dir.File("alpha.png").c_str(), picture.get()), 1);
  Dib dib(VornDib_Open(dir.File("alpha.png").c_str()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(VornDib_BitCount(dib.get()), 32);
  EXPECT_EQ(RowBytes(dib.get()), RowBytes(picture.get()));
}

TEST(GdiPlusOpen, ColourImageOpensTopDownOrStoredTopFirst) {
  testsupport::TempDir dir;
  Dib original;
  {
    VerticalDisp flag(1);
    original = MakePicture(13, 7, 3, 2);
  }
  ASSERT_EQ(VornDib_Save(dir.File("a.png").c_str(), original.get()), 1);
  {
    VerticalDisp flag(1);
    Dib dib(VornDib_Open(dir.File("a.png").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_BitCount(dib.get()), 24);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), 1);
    EXPECT_EQ(Compare(Displayed(original.get()), Displayed(dib.get())), "");
  }
  {
    // Bottom-up, yet the first row in memory is the image's top row: it
    // displays upside down, and saving it again keeps the file's orientation.
    VerticalDisp flag(0);
    Dib dib(VornDib_Open(dir.File("a.png").c_str()));
    ASSERT_TRUE(dib);
    EXPECT_EQ(VornDib_IsTopDown(dib.get()), 0);
    EXPECT_EQ(Compare(Displayed(original.get()), MemoryOrder(dib.get())), "");
    ASSERT_EQ(VornDib_Save(dir.File("b.png").c_str(), dib.get()), 1);
  }
  VerticalDisp flag(1);
  Dib again(VornDib_Open(dir.File("b.png").c_str()));
  ASSERT_TRUE(again);
  EXPECT_EQ(Compare(Displayed(original.get()), Displayed(again.get())), "");
}

// ---- Paths in a double-byte code page -----------------------------------------------------

// Sets the C runtime's multibyte code page, which the library shares with the
// test program (both use msvcrt.dll), and puts the old one back.
class MultibyteCodePage {
 public:
  explicit MultibyteCodePage(int codePage) : old_(_getmbcp()) { ok_ = _setmbcp(codePage) == 0; }
  ~MultibyteCodePage() { _setmbcp(old_); }
  MultibyteCodePage(const MultibyteCodePage&) = delete;
  MultibyteCodePage& operator=(const MultibyteCodePage&) = delete;
  bool ok() const { return ok_; }

 private:
  int old_;
  bool ok_ = false;
};

// While an object lives, every block that the image library takes from the C
// runtime (its imports of malloc, calloc, realloc and free are redirected)
// ends where an inaccessible page begins. A read or write behind a block
// faults; the fault is counted and the page opened (it holds zeros), so the
// call goes on and the test can report it. Blocks the library took before
// the object was made go back to the C runtime.
class GuardedLibraryHeap {
 public:
  GuardedLibraryHeap() {
    active_ = this;
    handler_ = AddVectoredExceptionHandler(1, OnFault);
    HMODULE dll = GetModuleHandleA("VornDibUSB_x64.dll");
    installed_ = handler_ != nullptr && dll != nullptr && Patch(dll, "malloc", reinterpret_cast<void*>(Malloc)) &&
                 Patch(dll, "calloc", reinterpret_cast<void*>(Calloc)) &&
                 Patch(dll, "realloc", reinterpret_cast<void*>(Realloc)) &&
                 Patch(dll, "free", reinterpret_cast<void*>(Free));
  }
  ~GuardedLibraryHeap() {
    for (auto it = patched_.rbegin(); it != patched_.rend(); ++it) Write(it->first, it->second);
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
    active_ = nullptr;
  }
  GuardedLibraryHeap(const GuardedLibraryHeap&) = delete;
  GuardedLibraryHeap& operator=(const GuardedLibraryHeap&) = delete;

  bool installed() const { return installed_; }
  int allocations() const { return allocations_; }
  int faults() const { return faults_; }
  // Blocks taken and not given back.
  size_t live() const { return blocks_.size(); }

 private:
  using MallocFn = void*(__cdecl*)(size_t);
  using FreeFn = void(__cdecl*)(void*);
  using ReallocFn = void*(__cdecl*)(void*, size_t);

  // Replaces the library's import of `name` from msvcrt.dll.
  bool Patch(HMODULE dll, const char* name, void* hook) {
    auto* base = reinterpret_cast<BYTE*>(dll);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
      if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), "msvcrt.dll") != 0 || d->OriginalFirstThunk == 0) continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
        void** slot = reinterpret_cast<void**>(&slots->u1.Function);
        void* original = *slot;
        if (std::strcmp(name, "malloc") == 0) malloc_ = reinterpret_cast<MallocFn>(original);
        if (std::strcmp(name, "free") == 0) free_ = reinterpret_cast<FreeFn>(original);
        if (std::strcmp(name, "realloc") == 0) realloc_ = reinterpret_cast<ReallocFn>(original);
        patched_.push_back({slot, original});
        return Write(slot, hook);
      }
    }
    return false;
  }
  static bool Write(void** slot, void* value) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
  }

  std::vector<std::unique_ptr<GuardedBuffer>>::iterator Find(void* p) {
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
      if ((*it)->data() == p) return it;
    return blocks_.end();
  }

  static void* __cdecl Malloc(size_t size) {
    auto block = std::make_unique<GuardedBuffer>(size);
    if (block->data() == nullptr) return nullptr;
    ++active_->allocations_;
    active_->blocks_.push_back(std::move(block));
    return active_->blocks_.back()->data();
  }
  static void* __cdecl Calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return Malloc(count * size);  // fresh pages are zero
  }
  static void __cdecl Free(void* p) {
    auto it = active_->Find(p);
    if (it != active_->blocks_.end()) {
      active_->blocks_.erase(it);
    } else {
      active_->free_(p);
    }
  }
  static void* __cdecl Realloc(void* p, size_t size) {
    if (p == nullptr) return Malloc(size);
    auto it = active_->Find(p);
    if (it == active_->blocks_.end()) return active_->realloc_(p, size);
    void* moved = Malloc(size);
    if (moved == nullptr) return nullptr;
    it = active_->Find(p);
    std::memcpy(moved, p, std::min(size, (*it)->size()));
    active_->blocks_.erase(it);
    return moved;
  }

  static LONG CALLBACK OnFault(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (active_ == nullptr || r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2)
      return EXCEPTION_CONTINUE_SEARCH;
    auto* address = reinterpret_cast<BYTE*>(r->ExceptionInformation[1]);
    for (const auto& block : active_->blocks_) {
      BYTE* guard = block->data() + block->size();
      if (address >= guard && address < guard + 4096) {
        DWORD old = 0;
        if (!VirtualProtect(guard, 4096, PAGE_READWRITE, &old)) return EXCEPTION_CONTINUE_SEARCH;
        ++active_->faults_;
        return EXCEPTION_CONTINUE_EXECUTION;
      }
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static GuardedLibraryHeap* active_;
  void* handler_ = nullptr;
  bool installed_ = false;
  std::vector<std::pair<void**, void*>> patched_;
  MallocFn malloc_ = nullptr;
  FreeFn free_ = nullptr;
  ReallocFn realloc_ = nullptr;
  std::vector<std::unique_ptr<GuardedBuffer>> blocks_;
  int allocations_ = 0;
  int faults_ = 0;
};

GuardedLibraryHeap* GuardedLibraryHeap::active_ = nullptr;

struct DoubleBytePathCase {
  const char* name;
  const char* file;
  int result;
};

class GdiPlusSaveDoubleBytePath : public ::testing::TestWithParam<DoubleBytePathCase> {};

// Under code page 932 the bytes 0x81 to 0x9F and 0xE0 to 0xFC begin a
// two-byte character. A path that ends in such a byte has no second byte
// before its terminating zero; lowering its extension must still stay inside
// the path.
TEST_P(GdiPlusSaveDoubleBytePath, StaysInsideTheLibrarysBlocks) {
  const DoubleBytePathCase& c = GetParam();
  testsupport::TempDir dir;
  Dib picture = MakePicture(8, 6, 1, 4);
  const std::string path = dir.File(c.file);
  MultibyteCodePage codePage(932);
  ASSERT_TRUE(codePage.ok()) << "the C runtime does not take code page 932";
  ASSERT_EQ(_getmbcp(), 932);
  ASSERT_TRUE(_ismbblead(0x81));
  {
    GuardedLibraryHeap heap;
    ASSERT_TRUE(heap.installed());
    EXPECT_EQ(VornDib_Save(path.c_str(), picture.get()), c.result);
    EXPECT_GT(heap.allocations(), 0) << "the library's blocks did not come from the guarded heap";
    EXPECT_EQ(heap.faults(), 0) << "bytes behind one of the library's blocks were read or written";
    EXPECT_EQ(heap.live(), 0u) << "blocks not given back";
  }
  // The same on the C runtime's own heap: the call returns and the heaps stay whole.
  EXPECT_EQ(VornDib_Save(path.c_str(), picture.get()), c.result);
  EXPECT_EQ(testsupport::FileExists(path), c.result == 1);
  EXPECT_TRUE(HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, nullptr));
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GdiPlusSaveDoubleBytePath,
    ::testing::Values(DoubleBytePathCase{"ExtensionEndsInALeadByte", "photo.png\x81", 0},
                      DoubleBytePathCase{"NameIsALeadByte", "\x81", 0},
                      DoubleBytePathCase{"UpperExtensionEndsInALeadByte", "photo.PNG\xE0", 0},
                      // A whole two-byte letter (full-width A) before an
                      // upper-case extension: saved as PNG.
                      DoubleBytePathCase{"TwoByteNameUpperExtension", "\x82\x60.PNG", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
