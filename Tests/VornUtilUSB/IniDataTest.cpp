// The settings object: a file and section chosen by the application, typed
// values by key, files compared byte for byte.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

class IniData : public UtilTest {
 protected:
  // Base SetUp runs first, then the path and the section are set; a write only reaches a file once
  // both are set (see UnsetIniData).
  void SetUp() override {
    UtilTest::SetUp();
    file_ = dir_.File("settings.ini");
    VornUtil_SetAbsoluteIniPath(file_.c_str());
    VornUtil_SetIniSection("Camera");
  }
  // A file written by hand, holding one section "Camera".
  void Given(const std::string& lines) { RewriteFile(file_, "[Camera]\r\n" + lines); }

  // Declared before file_, which holds a path inside this directory.
  testsupport::TempDir dir_;
  std::string file_;
};

// The expected formats: Int in decimal, Hex in uppercase without prefix, Double with six decimals,
// RECT as four numbers and POINT as two separated by blanks, and arrays as the count followed by
// comma-separated items of two hex digits (8-bit) or four (16-bit, so 0x5 becomes 0005); keys keep
// their write order.
TEST_F(IniData, WritesEveryKindInItsFormat) {
  const RECT area = {1, -2, 300, 4000};
  const POINT origin = {-7, 8};
  const unsigned char bytes[3] = {0x0A, 0xFF, 0x10};
  const unsigned short words[2] = {0x1234, 0x5};
  VornUtil_WriteIniData_Int("Count", 0);
  VornUtil_WriteIniData_Int("Low", INT_MIN);
  VornUtil_WriteIniData_Hex("Mask", 255);
  VornUtil_WriteIniData_Hex("All", 0xFFFFFFFFu);
  VornUtil_WriteIniData_Double("Gain", 1.5);
  // At six decimals -0.0000004 rounds to -0.000000: the digits are lost but the sign stays.
  VornUtil_WriteIniData_Double("Offset", -0.0000004);
  VornUtil_WriteIniData_RECT("Area", &area);
  VornUtil_WriteIniData_POINT("Origin", &origin);
  VornUtil_WriteIniData_Str("Name", "abc def");
  VornUtil_WriteIniData_HexArray8("Bytes", 3, bytes);
  VornUtil_WriteIniData_HexArray16("Words", 2, words);
  EXPECT_EQ(FileText(file_),
            "[Camera]\r\n"
            "Count=0\r\n"
            "Low=-2147483648\r\n"
            "Mask=FF\r\n"
            "All=FFFFFFFF\r\n"
            "Gain=1.500000\r\n"
            "Offset=-0.000000\r\n"
            "Area=1 -2 300 4000\r\n"
            "Origin=-7 8\r\n"
            "Name=abc def\r\n"
            "Bytes=3,0A,FF,10\r\n"
            "Words=2,1234,0005\r\n");
}

// The outputs start with values that differ from both the stored ones and the defaults, so a read
// that left them alone would fail.
TEST_F(IniData, ReadsBackWhatItWrote) {
  const RECT area = {1, -2, 300, 4000};
  const POINT origin = {-7, 8};
  VornUtil_WriteIniData_Int("Count", 0);
  VornUtil_WriteIniData_Hex("Mask", 0xFEDCBA98u);
  VornUtil_WriteIniData_Double("Gain", -2.25);
  VornUtil_WriteIniData_RECT("Area", &area);
  VornUtil_WriteIniData_POINT("Origin", &origin);
  VornUtil_WriteIniData_Str("Name", "abc def");
  int count = 9, mask = 0;
  double gain = 0;
  RECT rect = {}, noRect = {9, 9, 9, 9};
  POINT point = {}, noPoint = {9, 9};
  // The Str read takes no size; the object fills at most 3000 bytes (see
  // LongDefaultsAndTextsAreCutToTheOutputRoom), so the buffer has that many.
  char name[3000] = {};
  VornUtil_ReadIniData_Int("Count", &count, 5);
  VornUtil_ReadIniData_Hex("Mask", &mask, 5);
  VornUtil_ReadIniData_Double("Gain", &gain, 5.0);
  VornUtil_ReadIniData_RECT("Area", &rect, &noRect);
  VornUtil_ReadIniData_POINT("Origin", &point, &noPoint);
  VornUtil_ReadIniData_Str("Name", name, "none");
  EXPECT_EQ(count, 0);
  // 0xFEDCBA98 is above INT_MAX, so the int that Hex fills is compared as unsigned.
  EXPECT_EQ(static_cast<unsigned>(mask), 0xFEDCBA98u);
  EXPECT_EQ(gain, -2.25);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, -2);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 4000);
  EXPECT_EQ(point.x, -7);
  EXPECT_EQ(point.y, 8);
  EXPECT_STREQ(name, "abc def");
}

// One stored text and what each scalar read expects from it, with the defaults 5 and 5.0.
struct ScalarCase {
  const char* stored;  // null: no such key
  int asInt, asHex;    // with the default 5
  double asDouble;     // with the default 5.0
};

// Int takes the leading decimal digits, Hex the leading hex digits and Double the leading floating
// text, else the default. So "12abc" gives 12, 0x12abc and 12.0; "2.5e1" gives 2 (Int stops at the
// dot), 0x2 and 25.0; "abc" gives 5, 0xabc and 5.0. "000" reads as missing in all three forms.
TEST_F(IniData, ScalarReadsTakeTheLeadingNumberOrTheDefault) {
  const ScalarCase cases[] = {
      {nullptr, 5, 5, 5.0},   {"000", 5, 5, 5.0},  // the text 000 counts as missing
      {"0", 0, 0, 0.0},       {"12abc", 12, 0x12abc, 12.0}, {"12 ab", 12, 0x12, 12.0},
      {"abc", 5, 0xabc, 5.0}, {"ff", 5, 255, 5.0},          {"FF", 5, 255, 5.0},
      {"-7", -7, -7, -7.0},   {"2.5e1", 2, 0x2, 25.0},      {"99999999999", INT_MAX, -1, 99999999999.0},
      {"x", 5, 5, 5.0},
  };
  for (const ScalarCase& c : cases) {
    // A missing key is a section holding only another key, so the section exists but the key does
    // not.
    Given(c.stored != nullptr ? std::string("k=") + c.stored + "\r\n" : "other=1\r\n");
    int i = 0, h = 0;
    double d = 0;
    VornUtil_ReadIniData_Int("k", &i, 5);
    VornUtil_ReadIniData_Hex("k", &h, 5);
    VornUtil_ReadIniData_Double("k", &d, 5.0);
    // Labels each failure with its stored text.
    const char* name = c.stored != nullptr ? c.stored : "(missing)";
    EXPECT_EQ(i, c.asInt) << name;
    EXPECT_EQ(h, c.asHex) << name;
    EXPECT_EQ(d, c.asDouble) << name;
  }
}

// RECT needs four numbers and POINT two: "1 2 3" and "5" leave the defaults, while "1 2 3 4 tail"
// is taken and the tail ignored. A stored "000" reads as the fallback, just as a missing key does.
TEST_F(IniData, RectanglePointAndTextNeedAllTheirParts) {
  Given("r3=1 2 3\r\nr4=1 2 3 4 tail\r\np1=5\r\np2=5 6\r\nz=000\r\ns=some text\r\n");
  const RECT noRect = {9, 8, 7, 6};
  const POINT noPoint = {9, 8};
  RECT rect = {};
  POINT point = {};
  char text[3000] = {};
  VornUtil_ReadIniData_RECT("r3", &rect, &noRect);
  EXPECT_EQ(rect.left, 9);
  VornUtil_ReadIniData_RECT("r4", &rect, &noRect);
  EXPECT_EQ(rect.bottom, 4);
  VornUtil_ReadIniData_POINT("p1", &point, &noPoint);
  EXPECT_EQ(point.x, 9);
  VornUtil_ReadIniData_POINT("p2", &point, &noPoint);
  EXPECT_EQ(point.y, 6);
  VornUtil_ReadIniData_Str("z", text, "fallback");
  EXPECT_STREQ(text, "fallback");
  VornUtil_ReadIniData_Str("s", text, "fallback");
  EXPECT_STREQ(text, "some text");
  VornUtil_ReadIniData_Str("missing", text, "fallback");
  EXPECT_STREQ(text, "fallback");
}

// What four items hold after a read with the defaults {1, 2, 3, 4}.
struct ArrayCase {
  const char* stored;  // null: no such key
  std::vector<unsigned char> expected;
};

// The first number is the stored count: items the text lacks below that count become 0, and items
// past it come from the defaults ("2,0A,0B" gives 0A 0B 3 4, "4,0A" gives 0A 0 0 0). Blanks are
// skipped and so is an empty field; "1ff" keeps its low byte FF. "zz" ends the parse, so the rest
// of the count is zeros. Text with no count leaves the output untouched.
TEST_F(IniData, HexArraysAreCompletedFromTheDefaults) {
  const unsigned char defaults[4] = {1, 2, 3, 4};
  const ArrayCase cases[] = {
      {"2,0A,0B", {0x0A, 0x0B, 3, 4}},
      {"4,0A", {0x0A, 0, 0, 0}},
      {"6,0A,0B,0C,0D,0E,0F", {0x0A, 0x0B, 0x0C, 0x0D}},
      {"3, 1ff ,,7f", {0xFF, 0x7F, 0, 4}},
      {"3,0A,zz,0C", {0x0A, 0, 0, 4}},
      {nullptr, {1, 2, 3, 4}},
      {"&?#.+-~|&", {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const ArrayCase& c : cases) {
    Given(c.stored != nullptr ? std::string("a=") + c.stored + "\r\n" : "other=1\r\n");
    // Filled with 0xEE so that slots the read does not touch show up.
    std::vector<unsigned char> items(4, 0xEE);
    VornUtil_ReadIniData_HexArray8("a", 4, items.data(), defaults);
    EXPECT_EQ(items, c.expected) << (c.stored != nullptr ? c.stored : "(missing)");
  }
  Given("a=2,0A,0B\r\n");
  unsigned char untouched = 0xEE;
  // With a count of 0 the read writes no item, not even from the defaults.
  VornUtil_ReadIniData_HexArray8("a", 0, &untouched, defaults);
  EXPECT_EQ(untouched, 0xEE) << "count 0 reads nothing";
}

// "FFFF1" keeps its low 16 bits, 0xFFF1. The stored count is 3, so item 3 comes from the defaults.
// A missing key with null defaults reads as zeros.
TEST_F(IniData, SixteenBitArrays) {
  Given("w=3,1234,FFFF1,0005\r\n");
  const unsigned short defaults[4] = {7, 7, 7, 7};
  unsigned short items[4] = {};
  VornUtil_ReadIniData_HexArray16("w", 4, items, defaults);
  EXPECT_EQ(items[0], 0x1234);
  EXPECT_EQ(items[1], 0xFFF1) << "the low 16 bits";
  EXPECT_EQ(items[2], 0x0005);
  EXPECT_EQ(items[3], 7);
  VornUtil_ReadIniData_HexArray16("missing", 4, items, nullptr);
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[3], 0) << "no defaults: zeros";
}

// A count of 0 writes nothing and deletes nothing, even with null data: "a" keeps its earlier
// "1,05".
TEST_F(IniData, EmptyArrayWritesNothing) {
  const unsigned char bytes[1] = {5};
  VornUtil_WriteIniData_HexArray8("a", 1, bytes);
  VornUtil_WriteIniData_HexArray8("a", 0, bytes);
  VornUtil_WriteIniData_HexArray16("b", 0, nullptr);
  EXPECT_EQ(FileText(file_), "[Camera]\r\na=1,05\r\n");
}

// i * 7 wraps to a byte. The text is "5000," then 5000 two-digit items joined by commas, 4 + 5000
// * 3 = 15004 characters. A read of 100 takes only the first 100 items.
TEST_F(IniData, ThousandsOfArrayItemsAreWrittenWhole) {
  std::vector<unsigned char> bytes(5000);
  std::string expected = "5000,";
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7);
    char item[4];
    // Two hex digits plus the terminator.
    std::snprintf(item, sizeof item, "%02X", bytes[i]);
    expected += item;
    if (i + 1 < bytes.size()) expected += ",";
  }
  VornUtil_WriteIniData_HexArray8("big", 5000, bytes.data());
  EXPECT_EQ(FileText(file_), "[Camera]\r\nbig=" + expected + "\r\n");
  std::vector<unsigned char> back(5000);
  VornUtil_ReadIniData_HexArray8("big", 5000, back.data(), nullptr);
  EXPECT_EQ(back, bytes);
  std::vector<unsigned char> first(100);
  VornUtil_ReadIniData_HexArray8("big", 100, first.data(), nullptr);
  EXPECT_EQ(first, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100));
}

// Arrays whose text is longer than any fixed buffer come back whole: no item
// is lost, cut into part of a number or taken from the defaults.
TEST_F(IniData, LongArraysReadBackWhole) {
  // An 8-bit array takes the digits of its count plus 3 per item, so 10920 items take 5 + 32760 =
  // 32765 characters. A 16-bit array takes the digits plus 5 per item, so 6552 items take 4 +
  // 32760 = 32764.
  const struct {
    int bits;
    unsigned int written, read;  // items
    unsigned short value;
  } cases[] = {
      {8, 999, 999, 0xAA},  // 2999 characters and more
      {8, 1000, 1000, 0xAA},
      {8, 5000, 4999, 0xA5},  // fewer read than stored
      {16, 700, 700, 0xABCD},
      // The longest texts the profile functions store: 32765 and 32764
      // characters.
      {8, 10920, 10920, 0x5A},
      {16, 6552, 6552, 0x1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.written << " written, " << c.read << " read");
    Given("");
    // unsigned short holds items of either width, so both branches are checked against c.value.
    std::vector<unsigned short> items(c.read, 0);
    if (c.bits == 8) {
      const std::vector<unsigned char> bytes(c.written, static_cast<unsigned char>(c.value));
      // The defaults differ from the written value, so any item taken from them counts as wrong.
      const std::vector<unsigned char> defaults(c.read, 0x11);
      std::vector<unsigned char> back(c.read, 0xEE);
      VornUtil_WriteIniData_HexArray8("a", c.written, bytes.data());
      VornUtil_ReadIniData_HexArray8("a", c.read, back.data(), defaults.data());
      items.assign(back.begin(), back.end());
    } else {
      const std::vector<unsigned short> words(c.written, c.value);
      const std::vector<unsigned short> defaults(c.read, 0x1111);
      VornUtil_WriteIniData_HexArray16("a", c.written, words.data());
      VornUtil_ReadIniData_HexArray16("a", c.read, items.data(), defaults.data());
    }
    // Counts the leading items that match; it equals c.read only if all of them do, and otherwise
    // it is the index of the first wrong item.
    unsigned int wrong = 0;
    while (wrong < c.read && items[wrong] == c.value) ++wrong;
    EXPECT_EQ(wrong, c.read) << "item " << wrong << " is " << std::hex << (wrong < c.read ? items[wrong] : 0);
  }
  // Written by hand with blanks, so that numbers stand anywhere in the text.
  std::string text = "1200";
  // Five characters per item, with blanks before and after the numbers: "1200" plus 6000, or 6004
  // characters.
  for (int i = 0; i < 1200; ++i) text += i % 2 == 0 ? ",  1B" : ", 2C ";
  Given("a=" + text + "\r\n");
  std::vector<unsigned char> back(1200, 0xEE);
  VornUtil_ReadIniData_HexArray8("a", 1200, back.data(), nullptr);
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(back[i], i % 2 == 0 ? 0x1B : 0x2C) << "item " << i;
}

// The profile functions store values of at most 32766 characters; a longer
// one would be dropped or written cut short. The key keeps its value.
TEST_F(IniData, ValuesTooLongToStoreWholeAreNotWritten) {
  // 8-bit counts: 10921 items are 5 + 32763 = 32768 characters and 30000 items are 90005; 6553
  // words are 4 + 32765 = 32769. None of these values and neither long string may change a byte of
  // the file.
  Given("a=1,05\r\nw=1,0005\r\ns=old\r\n");
  const std::string before = FileText(file_);
  const std::vector<unsigned char> bytes(30000, 0xAA);
  const std::vector<unsigned short> words(6553, 0x1234);
  VornUtil_WriteIniData_HexArray8("a", 10921, bytes.data());  // 32,768 characters
  VornUtil_WriteIniData_HexArray8("a", 30000, bytes.data());  // 90,005
  VornUtil_WriteIniData_HexArray16("w", 6553, words.data());  // 32,769
  VornUtil_WriteIniData_Str("s", std::string(32767, 's').c_str());
  VornUtil_WriteIniData_Str("s", std::string(70000, 's').c_str());
  const std::string after = FileText(file_);
  EXPECT_TRUE(after == before) << "the file has " << after.size() << " bytes";
  unsigned char first = 0;
  // The old value "1,05" is still read.
  VornUtil_ReadIniData_HexArray8("a", 1, &first, nullptr);
  EXPECT_EQ(first, 5);
  // The longest value that fits is written whole.
  VornUtil_WriteIniData_Str("s", std::string(32766, 's').c_str());
  EXPECT_TRUE(FileText(file_) == "[Camera]\r\na=1,05\r\nw=1,0005\r\ns=" + std::string(32766, 's') + "\r\n");
}

// 1e300 printed with six decimals has 301 digits before the point, so the file grows past 300
// bytes, and reading it back still gives the exact double.
TEST_F(IniData, HugeDoublesKeepTheirValue) {
  for (double value : {1e300, -1e300}) {
    VornUtil_WriteIniData_Double("d", value);
    const std::string text = FileText(file_);
    EXPECT_NE(text.find(".000000\r\n"), std::string::npos);
    EXPECT_GT(text.size(), 300u);
    double back = 0;
    VornUtil_ReadIniData_Double("d", &back, 0.0);
    EXPECT_EQ(back, value);
  }
}

// 3000 bytes of room hold 2999 characters plus the terminator, whether the text comes from the
// default (5000 q) or from the file (4000 r).
TEST_F(IniData, LongDefaultsAndTextsAreCutToTheOutputRoom) {
  // The output has room for 3000 bytes; the guard bytes behind it stay.
  std::vector<char> out(3000 + 64, '\x5A');
  const std::string longText(5000, 'q');
  VornUtil_ReadIniData_Str("missing", out.data(), longText.c_str());
  EXPECT_EQ(std::strlen(out.data()), 2999u);
  EXPECT_EQ(std::string(out.begin() + 3000, out.end()), std::string(64, '\x5A'));
  Given("long=" + std::string(4000, 'r') + "\r\n");
  VornUtil_ReadIniData_Str("long", out.data(), "");
  EXPECT_EQ(std::string(out.data()), std::string(2999, 'r'));
  EXPECT_EQ(std::string(out.begin() + 3000, out.end()), std::string(64, '\x5A'));
  VornUtil_ReadIniData_Str("missing", out.data(), nullptr);
  EXPECT_STREQ(out.data(), "") << "a null default reads as an empty text";
}

// The stored value changes after the last read, and the next read sees the new text.
TEST_F(IniData, ValueChangedBehindTheLibrarysBackIsSeen) {
  VornUtil_WriteIniData_Int("k", 1);
  int v = 0;
  VornUtil_ReadIniData_Int("k", &v, 0);
  EXPECT_EQ(v, 1);
  Given("k=2\r\n");
  VornUtil_ReadIniData_Int("k", &v, 0);
  EXPECT_EQ(v, 2);
}

// A null key or null data makes each write a no-op. A null key reads the default, and a null
// output is ignored. A read with no default leaves the output as it was.
TEST_F(IniData, NullKeysAndOutputsAreRefused) {
  VornUtil_WriteIniData_Int("k", 1);
  VornUtil_WriteIniData_Str("s", "text");
  const std::string before = FileText(file_);
  const unsigned char bytes[1] = {5};
  const RECT rect = {1, 2, 3, 4};
  const POINT point = {1, 2};
  VornUtil_WriteIniData_Int(nullptr, 2);
  VornUtil_WriteIniData_Hex(nullptr, 2);
  VornUtil_WriteIniData_Double(nullptr, 2);
  VornUtil_WriteIniData_RECT(nullptr, &rect);
  VornUtil_WriteIniData_RECT("r", nullptr);
  VornUtil_WriteIniData_POINT(nullptr, &point);
  VornUtil_WriteIniData_POINT("p", nullptr);
  VornUtil_WriteIniData_Str(nullptr, "x");
  VornUtil_WriteIniData_Str(nullptr, nullptr);
  VornUtil_WriteIniData_HexArray8(nullptr, 1, bytes);
  VornUtil_WriteIniData_HexArray8("a", 1, nullptr);
  EXPECT_EQ(FileText(file_), before) << "nothing written, nothing deleted";
  int v = 7;
  VornUtil_ReadIniData_Int(nullptr, &v, 3);
  EXPECT_EQ(v, 3) << "a null key reads as missing";
  VornUtil_ReadIniData_Int("k", nullptr, 3);
  VornUtil_ReadIniData_Hex("k", nullptr, 3);
  VornUtil_ReadIniData_Double("k", nullptr, 3);
  VornUtil_ReadIniData_RECT("k", nullptr, &rect);
  VornUtil_ReadIniData_POINT("k", nullptr, &point);
  VornUtil_ReadIniData_Str("k", nullptr, "d");
  VornUtil_ReadIniData_HexArray8("k", 4, nullptr, nullptr);
  RECT out = {9, 9, 9, 9};
  VornUtil_ReadIniData_RECT("missing", &out, nullptr);
  EXPECT_EQ(out.left, 9) << "no default: the output stays";
  // A null text deletes the key, as the profile function does.
  VornUtil_WriteIniData_Str("s", nullptr);
  EXPECT_EQ(FileText(file_), "[Camera]\r\nk=1\r\n");
}

// An empty section means none is set yet, and an empty key names nothing:
// the object reads the default and writes nothing (the profile functions
// would take both as names).
TEST_F(IniData, EmptySectionOrKeyReadsTheDefaultAndWritesNothing) {
  Given("k=5\r\n");
  const std::string before = FileText(file_);
  const struct {
    const char* section;
    const char* key;
  } cases[] = {{"Camera", ""}, {"", "k"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "section '" << c.section << "', key '" << c.key << "'");
    VornUtil_SetIniSection(c.section);
    VornUtil_WriteIniData_Int(c.key, 1);
    VornUtil_WriteIniData_Str(c.key, "text");
    EXPECT_EQ(FileText(file_), before);
    int v = 0;
    VornUtil_ReadIniData_Int(c.key, &v, 3);
    EXPECT_EQ(v, 3);
  }
}

// A 300-character path or section, and a null one, are refused, and the previous path and section
// stay, so the write still lands in settings.ini under Camera. A section of 260 characters is
// accepted and appended as a new section.
TEST_F(IniData, OverlongPathsAndSectionsKeepThePreviousOnes) {
  const std::string longName(300, 'n');
  VornUtil_SetAbsoluteIniPath(dir_.File(longName).c_str());
  VornUtil_SetAbsoluteIniPath(nullptr);
  VornUtil_SetIniSection(longName.c_str());
  VornUtil_SetIniSection(nullptr);
  VornUtil_SetRelativeIniPath(longName.c_str());
  VornUtil_SetRelativeIniPath(nullptr);
  VornUtil_WriteIniData_Int("k", 1);
  EXPECT_EQ(FileText(file_), "[Camera]\r\nk=1\r\n");
  // A section of 260 characters is still taken.
  VornUtil_SetIniSection(std::string(260, 's').c_str());
  VornUtil_WriteIniData_Int("k", 2);
  EXPECT_EQ(FileText(file_), "[Camera]\r\nk=1\r\n[" + std::string(260, 's') + "]\r\nk=2\r\n");
}

// A relative name is placed in the ModuleDir directory. The process id keeps test runs apart, and
// the file is deleted at the end.
TEST_F(IniData, RelativePathsLieBesideTheLibrary) {
  char name[64];
  std::snprintf(name, sizeof name, "util-relative-%lu.ini", GetCurrentProcessId());
  const std::string beside = testsupport::ModuleDir() + "\\" + name;
  VornUtil_SetRelativeIniPath(name);
  VornUtil_WriteIniData_Int("k", 11);
  EXPECT_EQ(FileText(beside), "[Camera]\r\nk=11\r\n");
  // The path is switched to absolute and back to relative, so the read of 11 shows the relative
  // setting replacing the absolute one.
  VornUtil_SetAbsoluteIniPath(file_.c_str());
  VornUtil_SetRelativeIniPath((std::string("\\") + name).c_str());
  int v = 0;
  VornUtil_ReadIniData_Int("k", &v, 0);
  EXPECT_EQ(v, 11) << "a leading backslash names the same file";
  DeleteFileA(beside.c_str());
}

}  // namespace
