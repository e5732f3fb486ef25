// The shipped IdStamp.exe as a user meets it: a 32-bit GUI program whose
// resources (dialog templates, strings, icons, version) are read here from
// the PE file, and which runs its dialog against the real driver binding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "TestSupport.h"

namespace {

// Checks the shipped program from outside, in four ways. ShippedProgram loads it as a data file so
// Resource can fetch Japanese resources by type and id, and Dialog hands RT_DIALOG bytes to
// ParseTemplate, which walks them with TemplateReader into a Template of Items that ExpectItems
// compares control by control. Other tests walk the PE headers and import table by hand, decode a
// string-table block and an icon group, and query the version block through the version API. The
// last test starts the program as a process and works its dialog through dialogdriver, checking
// that it ends with exit code 0.
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
const char16_t kFont[] = u"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af";  // ＭＳ Ｐゴシック

// The executable is looked for in the same directory as the test module.
std::string ProgramPath() { return testsupport::ModuleDir() + "\\IdStamp.exe"; }

// Dialog-unit coordinates; the template stores them as signed 16-bit values.
struct Place {
  int x = 0, y = 0, cx = 0, cy = 0;
};

// Reads a dialog template, DIALOG or DIALOGEX, field by field.
class TemplateReader {
 public:
  // Reads never go past end; ok_ starts true and only Take can clear it.
  TemplateReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  // Returns 0 when fewer than 2 bytes remain, and ok_ then stays false for the rest of the parse.
  uint16_t Word() {
    uint16_t v = 0;
    Take(&v, 2);
    return v;
  }
  uint32_t Dword() {
    uint32_t v = 0;
    Take(&v, 4);
    return v;
  }
  // Reinterprets the bits as signed, so 0xFFFF becomes -1, the id classic templates give to static
  // controls.
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // x, y, width and height in dialog units.
  Place Rect() {
    Place p;
    p.x = Short();
    p.y = Short();
    p.cx = Short();
    p.cy = Short();
    return p;
  }
  // Help id (extended templates only), then the two styles in the
  // template's order.
  void Styles(bool extended, uint32_t* style, uint32_t* exStyle) {
    // DIALOGEX headers and items start with a help id and put the extended style before the style;
    // classic items store style first, then extended style.
    if (extended) Dword();
    uint32_t* first = extended ? exStyle : style;
    uint32_t* second = extended ? style : exStyle;
    *first = Dword();
    *second = Dword();
  }
  // A string, or "#<n>" for an ordinal (0xFFFF, n).
  std::u16string SzOrOrd() {
    // After 0xFFFF the next word is the ordinal, printed in decimal: 0xFFFF 0x0080 gives "#128".
    // Eight chars hold "#65535" and its terminator.
    std::u16string s;
    uint16_t c = Word();
    if (c == 0xFFFF) {
      char ordinal[8];
      std::snprintf(ordinal, sizeof ordinal, "#%u", Word());
      return std::u16string(ordinal, ordinal + std::strlen(ordinal));
    }
    // Stops at the terminating zero, or when a read fails (which also returns 0), so a cut
    // template cannot loop forever.
    while (c != 0 && ok_) {
      s.push_back(static_cast<char16_t>(c));
      c = Word();
    }
    return s;
  }
  // Item templates are DWORD-aligned relative to the template start, so the offset is measured
  // from base; padding never moves past end.
  void AlignDword(const uint8_t* base) {
    while ((p_ - base) % 4 != 0 && p_ < end_) ++p_;
  }
  // Clamps at end instead of clearing ok_, so an oversized creation-data count alone does not mark
  // the template cut short.
  void Skip(size_t n) { p_ = n <= static_cast<size_t>(end_ - p_) ? p_ + n : end_; }
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ == end_; }

 private:
  // On a short read nothing is copied and p_ does not move, so out keeps the caller's zero.
  void Take(void* out, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// cls and text are either strings or "#<n>" ordinals from SzOrOrd; an icon control's text, for
// instance, names its resource.
struct Item {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Place place;
  int id = 0;
  std::u16string cls;
  std::u16string text;
};

// weight, italic and charset stay 0 unless the template is extended and has DS_SETFONT; pointSize
// and font stay empty without DS_SETFONT.
struct Template {
  bool extended = false;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Place place;
  std::u16string menu, cls, caption;
  int pointSize = 0;
  int weight = 0, italic = 0, charset = 0;
  std::u16string font;
  std::vector<Item> items;
};

// Problems are reported through EXPECT_TRUE, and whatever was read is still returned, so callers'
// checks run on partial data.
Template ParseTemplate(const uint8_t* data, size_t size) {
  Template t;
  TemplateReader r(data, size);
  const uint16_t version = r.Word();
  const uint16_t signature = r.Word();
  // An extended template begins with dlgVer 1 and signature 0xFFFF; in a classic one these two
  // words are the low and high halves of the style.
  t.extended = version == 1 && signature == 0xFFFF;
  if (t.extended) {
    r.Styles(true, &t.style, &t.exStyle);
  } else {
    t.style = static_cast<uint32_t>(version | signature << 16);
    t.exStyle = r.Dword();
  }
  // The item count follows both styles in either layout, before the dialog's rectangle.
  const int count = r.Word();
  t.place = r.Rect();
  t.menu = r.SzOrOrd();
  t.cls = r.SzOrOrd();
  t.caption = r.SzOrOrd();
  // The font fields exist only when the dialog style has DS_SETFONT.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Word();
    if (t.extended) {
      t.weight = r.Word();
      // The italic byte comes first in the file, so on little-endian reads it is the low byte and
      // charset the high byte.
      const uint16_t italicAndCharset = r.Word();
      t.italic = italicAndCharset & 0xFF;
      t.charset = italicAndCharset >> 8;
    }
    t.font = r.SzOrOrd();
  }
  // count comes from the header; parsing stops early once a read has failed.
  for (int i = 0; i < count && r.ok(); ++i) {
    r.AlignDword(data);
    Item item;
    r.Styles(t.extended, &item.style, &item.exStyle);
    item.place = r.Rect();
    // Extended item ids are 32-bit, classic ones 16-bit signed; 0xFFFFFFFF and 0xFFFF both come
    // out as -1.
    item.id = t.extended ? static_cast<int>(r.Dword()) : r.Short();
    item.cls = r.SzOrOrd();
    item.text = r.SzOrOrd();
    // A word giving the creation-data size precedes those bytes; they are skipped unread.
    r.Skip(r.Word());  // creation data
    t.items.push_back(item);
  }
  EXPECT_TRUE(r.ok()) << "template cut short";
  return t;
}

class ShippedProgram : public testing::Test {
 protected:
  void SetUp() override {
    // As a data file the image is mapped for its resources only: no code runs and no imports are
    // resolved.
    module = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << ProgramPath();
  }
  void TearDown() override {
    // module stays null when SetUp's ASSERT failed, so it is freed only when loaded.
    if (module != nullptr) FreeLibrary(module);
  }

  // A resource in Japanese, as its bytes.
  std::vector<uint8_t> Resource(LPCSTR type, int id) {
    // Matches the Japanese language exactly; a resource present only in another language comes
    // back empty, which callers treat as missing.
    HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), kJapanese);
    if (found == nullptr) return {};
    // The bytes are copied because the resource memory belongs to module, which TearDown frees.
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
  }

  Template Dialog(int id) {
    std::vector<uint8_t> bytes = Resource(MAKEINTRESOURCEA(5), id);  // RT_DIALOG
    EXPECT_FALSE(bytes.empty()) << "dialog " << id;
    // A missing dialog yields an empty Template, so later checks fail instead of reading null
    // data.
    return bytes.empty() ? Template{} : ParseTemplate(bytes.data(), bytes.size());
  }

  HMODULE module = nullptr;
};

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;

// A negative cx means the control's width and height are not checked.
struct ExpectedItem {
  int id;
  const char16_t* cls;  // "#<atom>" for the predefined classes
  const char16_t* text;
  int x, y, cx, cy;
  uint32_t style;
  uint32_t exStyle;
};

void ExpectItems(const Template& t, const std::vector<ExpectedItem>& expected) {
  // ASSERT_EQ only returns from this helper; the calling test keeps running.
  ASSERT_EQ(t.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Item& got = t.items[i];
    const ExpectedItem& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_TRUE(got.cls == want.cls);
    EXPECT_TRUE(got.text == want.text);
    EXPECT_EQ(got.place.x, want.x);
    EXPECT_EQ(got.place.y, want.y);
    if (want.cx >= 0) {
      EXPECT_EQ(got.place.cx, want.cx);
      EXPECT_EQ(got.place.cy, want.cy);
    }
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, want.exStyle) << std::hex << got.exStyle;
  }
}

TEST_F(ShippedProgram, IsA32BitWindowsProgramImportingSystemDllsOnly) {
  std::vector<unsigned char> pe = testsupport::ReadBytes(ProgramPath());
  ASSERT_GT(pe.size(), 0x200u);
  uint32_t header = 0;
  // e_lfanew at offset 0x3C gives the offset of the NT headers.
  std::memcpy(&header, &pe[0x3C], 4);
  ASSERT_LT(header + 0x60u, pe.size());
  EXPECT_EQ(std::memcmp(&pe[header], "PE\0\0", 4), 0);
  uint16_t machine = 0, magic = 0, subsystem = 0;
  // Machine sits after the 4-byte signature, the optional-header magic after the 20-byte file
  // header, and Subsystem at offset 68 of a 32-bit optional header.
  std::memcpy(&machine, &pe[header + 4], 2);
  std::memcpy(&magic, &pe[header + 24], 2);
  std::memcpy(&subsystem, &pe[header + 24 + 68], 2);
  EXPECT_EQ(machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  // It carries its own runtime: it imports system DLLs only (no camera
  // library, no MinGW runtime DLLs).
  const uint32_t sections = header + 24 + (pe[header + 20] | pe[header + 21] << 8);
  const uint16_t sectionCount = static_cast<uint16_t>(pe[header + 6] | pe[header + 7] << 8);
  // Maps an RVA to a file offset through the section whose raw data holds it; 0 means no section
  // does and doubles as "not found".
  auto fileOffset = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sectionCount; ++i) {
      IMAGE_SECTION_HEADER section;
      std::memcpy(&section, &pe[sections + i * sizeof section], sizeof section);
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
        return rva - section.VirtualAddress + section.PointerToRawData;
    }
    return 0;
  };
  IMAGE_DATA_DIRECTORY imports;
  // Data directories start at offset 96 of a 32-bit optional header, 8 bytes each; the import
  // entry is the second.
  std::memcpy(&imports, &pe[header + 24 + 96 + sizeof imports * IMAGE_DIRECTORY_ENTRY_IMPORT], sizeof imports);
  std::vector<std::string> dlls;
  // Import descriptors are 20 bytes each, and the table ends with one whose Name is zero.
  for (size_t at = fileOffset(imports.VirtualAddress); at != 0 && at + 20 <= pe.size(); at += 20) {
    IMAGE_IMPORT_DESCRIPTOR entry;
    std::memcpy(&entry, &pe[at], sizeof entry);
    if (entry.Name == 0) break;
    const size_t name = fileOffset(entry.Name);
    ASSERT_NE(name, 0u);
    // CharUpperA uppercases the name in place and returns it, so the comparison below ignores
    // case.
    dlls.push_back(CharUpperA(reinterpret_cast<char*>(&pe[name])));
  }
  EXPECT_FALSE(dlls.empty());
  for (const std::string& dll : dlls)
    EXPECT_TRUE(dll == "KERNEL32.DLL" || dll == "USER32.DLL" || dll == "GDI32.DLL" || dll == "MSVCRT.DLL" ||
                dll == "ADVAPI32.DLL")
        << dll;
}

TEST_F(ShippedProgram, MainDialogTemplate) {
  Template t = Dialog(102);
  EXPECT_TRUE(t.extended);
  EXPECT_EQ(t.style,
            static_cast<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.exStyle, static_cast<uint32_t>(WS_EX_APPWINDOW));
  EXPECT_EQ(t.place.cx, 179);
  EXPECT_EQ(t.place.cy, 142);
  EXPECT_TRUE(t.caption == u"Write Device Number for QDR2719");
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_TRUE(t.font == kFont);
  EXPECT_EQ(t.charset, DEFAULT_CHARSET);
  EXPECT_TRUE(t.menu.empty() && t.cls.empty());

  const uint32_t edges = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
  // Classes are the predefined atoms: #128 button, #129 edit, #130 static, #133 combo box, whose
  // cy of 142 includes its drop-down list.
  ExpectItems(t, {
                     {-1, u"#128", u"Connected Device ", 7, 7, 165, 64, kChild | BS_GROUPBOX, 0},
                     {-1, u"#128", u"Write Number", 7, 76, 166, 59, kChild | BS_GROUPBOX | WS_GROUP, 0},
                     {1729, u"#128", u"WRITE", 7, 89, 50, 38, kChild | BS_PUSHBUTTON | WS_TABSTOP, edges},
                     {-1, u"#130", u"Write Device No.", 62, 94, 50, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {2834, u"#133", u"", 117, 92, 48, 142, kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
                     {2835, u"#129", u"", 59, 112, 105, 14,
                      kChild | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
                     {1730, u"#128", u"REFRESH", 7, 37, 50, 27, kChild | BS_PUSHBUTTON | WS_TABSTOP, edges},
                     {1006, u"#130", u"Dev-1", 14, 23, 19, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {1007, u"#130", u"Dev-2", 56, 23, 19, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {1008, u"#130", u"Dev-3", 98, 23, 19, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {1009, u"#130", u"Dev-4", 140, 23, 19, 8, kChild | SS_LEFT | WS_GROUP, 0},
                 });
}

TEST_F(ShippedProgram, AboutDialogTemplate) {
  Template t = Dialog(100);
  EXPECT_EQ(t.style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.place.cx, 235);
  EXPECT_EQ(t.place.cy, 55);
  // "testのﾊﾞｰｼﾞｮﾝ情報": converted from Shift-JIS, half-width katakana kept.
  EXPECT_TRUE(t.caption == u"test\u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831");
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_TRUE(t.font == kFont);
  ASSERT_EQ(t.items.size(), 4u);
  // The second text line's wording is the program's own: only its place is fixed.
  t.items[2].text = u"";
  ExpectItems(t, {
                     {-1, u"#130", u"#128", 11, 17, -1, -1, kChild | SS_ICON, 0},
                     {-1, u"#130", u"test Version 1.0", 40, 10, 119, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {-1, u"#130", u"", 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP, 0},
                     {IDOK, u"#128", u"OK", 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
                 });
}

TEST_F(ShippedProgram, AboutMenuString) {
  // String 101 lives in block 7 (ids 96 to 111), sixth entry.
  std::vector<uint8_t> block = Resource(MAKEINTRESOURCEA(6), 101 / 16 + 1);  // RT_STRING
  ASSERT_FALSE(block.empty());
  TemplateReader r(block.data(), block.size());
  std::u16string text;
  // Each entry is a length word followed by that many UTF-16 units with no terminator; entries 0
  // to 5 are read in turn and only the last one's text is kept.
  for (int i = 0; i <= 101 % 16; ++i) {
    const uint16_t length = r.Word();
    text.clear();
    for (int k = 0; k < length; ++k) text.push_back(static_cast<char16_t>(r.Word()));
    if (i != 101 % 16) {
      EXPECT_EQ(length, 0) << "string " << 96 + i;
    }
  }
  EXPECT_TRUE(text == u"test \u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831(&A)...");
}

TEST_F(ShippedProgram, IconHasA32And16PixelImageOf16Colours) {
  std::vector<uint8_t> group = Resource(MAKEINTRESOURCEA(14), 128);  // RT_GROUP_ICON
  // A 6-byte header (reserved, type, count) followed by two 14-byte directory entries.
  ASSERT_EQ(group.size(), 6u + 2 * 14u);
  TemplateReader r(group.data(), group.size());
  EXPECT_EQ(r.Word(), 0);
  EXPECT_EQ(r.Word(), 1);  // icons
  ASSERT_EQ(r.Word(), 2);
  std::vector<int> sizes;
  for (int i = 0; i < 2; ++i) {
    // Width is the low byte and height the high byte; the check below makes them equal.
    const uint16_t size = r.Word();  // width and height bytes
    // The colour count is the low byte; the high byte is reserved.
    const uint16_t colours = r.Word();
    sizes.push_back(size & 0xFF);
    EXPECT_EQ(size >> 8, size & 0xFF);
    EXPECT_EQ(colours & 0xFF, 16);
    EXPECT_EQ(r.Word(), 1);  // planes
    EXPECT_EQ(r.Word(), 4);  // bits per pixel
    // The image byte size is not checked.
    r.Dword();
    // The entry ends with the id of the RT_ICON resource holding this image.
    const int id = r.Word();
    std::vector<uint8_t> image = Resource(MAKEINTRESOURCEA(3), id);  // RT_ICON
    ASSERT_GE(image.size(), 40u);
    BITMAPINFOHEADER header;
    // An icon image begins with a BITMAPINFOHEADER whose height covers both the colour and mask
    // bitmaps, so only the width is compared.
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biWidth, size & 0xFF);
    EXPECT_EQ(header.biBitCount, 4);
  }
  EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
  // Checks that the system can also build a 16-pixel icon from group 128.
  EXPECT_NE(LoadImageA(module, MAKEINTRESOURCEA(128), IMAGE_ICON, 16, 16, 0), nullptr);
}

std::u16string Value(const std::vector<uint8_t>& info, const wchar_t* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path, &value, &length) || value == nullptr) return u"<none>";
  const char16_t* text = static_cast<const char16_t*>(value);
  std::u16string s(text, text + length);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

TEST_F(ShippedProgram, VersionResource) {
  // This only checks that the resource has a Japanese variant; the version API below reads it
  // without choosing a language.
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(16), 1).empty()) << "the version resource is Japanese";  // RT_VERSION
  const std::string program = ProgramPath();
  const std::wstring path(program.begin(), program.end());
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // 0x00010000 with a zero low dword means version 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  uint16_t* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // One language/code-page pair: 0x0411 Japanese and code page 1200, UTF-16.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0411);
  EXPECT_EQ(translation[1], 1200);

  // The block name is those two values in hex: 0411 and 04B0 (1200).
  const std::wstring block = L"\\StringFileInfo\\041104B0\\";
  EXPECT_TRUE(Value(info, (block + L"FileDescription").c_str()) ==
              u"test MFC \uff71\uff8c\uff9f\uff98\uff79\uff70\uff7c\uff6e\uff9d");  // ｱﾌﾟﾘｹｰｼｮﾝ
  EXPECT_TRUE(Value(info, (block + L"InternalName").c_str()) == u"IdStamp");
  EXPECT_TRUE(Value(info, (block + L"OriginalFilename").c_str()) == u"IdStamp.exe");
  EXPECT_TRUE(Value(info, (block + L"ProductName").c_str()) == u"IdStamp aplication");
  EXPECT_TRUE(Value(info, (block + L"CompanyName").c_str()) == u"<none>");
}

// The program itself under Wine, where no camera driver is installed: the
// device objects do not open, so it shows NO DEVICE; the close box ends it.
TEST(ShippedProgramRun, ShowsNoDeviceWithoutADriverAndEndsWithItsDialog) {
  std::string command = ProgramPath();
  // The path is quoted so spaces in it cannot split the command line; CreateProcessA gets a
  // writable buffer, as it may modify it.
  command = std::string(1, '"').append(command).append(1, '"');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  dialogdriver::Owner owner;
  owner.processId = process.dwProcessId;
  // Nothing but the main dialog may come up.
  HWND dialog = dialogdriver::WaitForNewDialog(owner, {});
  EXPECT_NE(dialog, nullptr) << "no dialog came within " << dialogdriver::kWaitMs / 1000 << " s";
  // The main dialog is recognised by the caption its template carries.
  if (dialog != nullptr && dialogdriver::TextW(dialog) != L"Write Device Number for QDR2719") {
    ADD_FAILURE() << "met the box " << dialogdriver::Describe(dialogdriver::ReadBox(dialog))
                  << " instead of the main dialog";
    // Clearing dialog skips the checks; the process is then awaited and terminated if it does not
    // end.
    dialog = nullptr;
  }
  if (dialog != nullptr) {
    EXPECT_TRUE(dialogdriver::WaitIdle(dialog)) << "the dialog did not answer";
    // With no device the read-only edit shows NO DEVICE, WRITE is disabled and the combo box holds
    // 1 to 4 with the first selected.
    EXPECT_EQ(dialogdriver::ItemText(dialog, 2835), "NO DEVICE");
    EXPECT_FALSE(dialogdriver::ItemEnabled(dialog, 1729));
    EXPECT_EQ(dialogdriver::ComboSelection(dialog, 2834), 0);
    EXPECT_EQ(dialogdriver::ComboItems(dialog, 2834), (std::vector<std::string>{"1", "2", "3", "4"}));
    const std::vector<HWND> others = dialogdriver::OtherDialogs(owner, {dialog});
    EXPECT_TRUE(others.empty()) << "other boxes came: " << dialogdriver::Describe(others);
    // Posted rather than sent, so the test does not wait on the program's handling of the close.
    PostMessageA(dialog, WM_CLOSE, 0, 0);
  }
  const bool ended = WaitForSingleObject(process.hProcess, dialogdriver::kWaitMs) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "the program did not end within " << dialogdriver::kWaitMs / 1000 << " s"
                     << (dialog != nullptr ? " after its dialog got WM_CLOSE" : "")
                     << "; its dialogs: " << dialogdriver::Describe(dialogdriver::Dialogs(owner));
  if (ended) {
    // Starts nonzero so a failed GetExitCodeProcess cannot pass as a clean exit.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
  } else {
    // A program that did not end is killed, so it does not outlive the test.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, dialogdriver::kWaitMs);
  }
  // Both handles from CreateProcessA are closed on every path.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
