// The settings file of the process and the numbered parameters: where the
// file lies, what is written byte for byte, and what is read back.
#include <climits>
#include <string>
#include <vector>

#include "UtilTestSupport.h"

using namespace utiltest;

namespace {

// Builds a header line in the file's own form, with brackets and CRLF.
std::string Section(const char* name) { return std::string("[") + name + "]\r\n"; }

// Set_IniFilePath takes a directory and returns 1 when it accepts it; the file is then
// VornUtil.ini in that directory.
class IniFile : public UtilTest {
 protected:
  void SetUp() override {
    UtilTest::SetUp();
    ASSERT_EQ(Set_IniFilePath(dir_.path().c_str()), 1);
    file_ = dir_.File("VornUtil.ini");
  }
  testsupport::TempDir dir_;
  std::string file_;
};

// Get_IniFilePath returns 0 and copies out the directory, not the file; a null output also returns
// 0.
TEST_F(IniFile, DirectoryNamesTheFile) {
  char directory[MAX_PATH] = {};
  EXPECT_EQ(Get_IniFilePath(directory), 0);
  EXPECT_EQ(dir_.path(), directory);
  Write_IniFile_Int("S", "k", 1);
  EXPECT_TRUE(testsupport::FileExists(file_));
  EXPECT_EQ(Get_IniFilePath(nullptr), 0);
}

// Unlike the settings object, Hex is written in lowercase, and -1 gives all 32 bits, "ffffffff".
TEST_F(IniFile, WritesEveryKindInItsFormat) {
  const RECT rect = {1, -2, 300, 4000};
  Write_IniFile_Int("S", "int", -5);
  Write_IniFile_Hex("S", "hex", 255);
  Write_IniFile_Hex("S", "neg", -1);
  Write_IniFile_Double("S", "dbl", 0.5);
  Write_IniFile_Rect("S", "rect", &rect);
  Write_IniFile_Str("S", "str", "a b");
  EXPECT_EQ(FileText(file_), Section("S") +
                                 "int=-5\r\n"
                                 "hex=ff\r\n"
                                 "neg=ffffffff\r\n"
                                 "dbl=0.500000\r\n"
                                 "rect=1 -2 300 4000\r\n"
                                 "str=a b\r\n");
}

// Each read returns the value and also stores it through a non-null out. Text without a number
// reads as 0, not a default; "big" clamps to INT_MAX; "-2.5x" gives -2.5. Three numbers set all
// four fields of the rectangle to 0, where the settings object keeps its default. A missing text
// reads as "000", the buffer pointer is returned, and a null buffer returns null.
TEST_F(IniFile, ReadsWhatTheTextBeginsWith) {
  RewriteFile(file_, Section("S") + "abc=abc\r\nnum=12abc\r\nhex=FF\r\nbig=99999999999\r\ndbl=-2.5x\r\n" +
                         "r3=1 2 3\r\nr4=4 3 2 1\r\nzero=000\r\n");
  int out = 7;
  EXPECT_EQ(Read_IniFile_Int("S", "abc", &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Read_IniFile_Int("S", "num", nullptr), 12);
  EXPECT_EQ(Read_IniFile_Int("S", "missing", &out), 0);
  EXPECT_EQ(Read_IniFile_Int("S", "big", nullptr), INT_MAX);
  EXPECT_EQ(Read_IniFile_Hex("S", "hex", &out), 255);
  EXPECT_EQ(out, 255);
  EXPECT_EQ(Read_IniFile_Hex("S", "abc", nullptr), 0xabc);
  double d = 0;
  EXPECT_EQ(Read_IniFile_Double("S", "dbl", &d), -2.5);
  EXPECT_EQ(d, -2.5);
  EXPECT_EQ(Read_IniFile_Double("S", "missing", nullptr), 0.0);
  RECT rect = {9, 9, 9, 9};
  Read_IniFile_Rect("S", "r3", &rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 0) << "three numbers are not a rectangle";
  Read_IniFile_Rect("S", "r4", &rect);
  EXPECT_EQ(rect.left, 4);
  EXPECT_EQ(rect.bottom, 1);
  Read_IniFile_Rect("S", "r4", nullptr);
  char text[100] = {};
  EXPECT_EQ(Read_IniFile_Str("S", "missing", text), text);
  EXPECT_STREQ(text, "000");
  EXPECT_EQ(Read_IniFile_Str("S", "num", text), text);
  EXPECT_STREQ(text, "12abc");
  EXPECT_EQ(Read_IniFile_Str("S", "num", nullptr), nullptr);
}

// 100 bytes of room hold 99 characters plus the terminator; the 64 guard bytes behind it stay.
TEST_F(IniFile, LongTextsAreCutToTheOutputRoom) {
  RewriteFile(file_, Section("S") + "long=" + std::string(500, 'x') + "\r\n");
  std::vector<char> out(100 + 64, '\x5A');
  Read_IniFile_Str("S", "long", out.data());
  EXPECT_EQ(std::string(out.data()), std::string(99, 'x'));
  EXPECT_EQ(std::string(out.begin() + 100, out.end()), std::string(64, '\x5A'));
}

// The profile functions store values of at most 32766 characters; a longer
// one would be dropped or written cut short. The key keeps its value.
TEST_F(IniFile, TextsTooLongToStoreWholeAreNotWritten) {
  // A 70000-character text must leave the earlier "old" in place.
  Write_IniFile_Str("S", "k", "old");
  const std::string before = FileText(file_);
  Write_IniFile_Str("S", "k", std::string(70000, 'x').c_str());
  const std::string after = FileText(file_);
  EXPECT_TRUE(after == before) << "the file has " << after.size() << " bytes";
}

// Reads go to the file each time, so the hand-made change is seen.
TEST_F(IniFile, ValueChangedBehindTheLibrarysBackIsSeen) {
  Write_IniFile_Int("S", "k", 1);
  EXPECT_EQ(Read_IniFile_Int("S", "k", nullptr), 1);
  RewriteFile(file_, Section("S") + "k=2\r\n");
  EXPECT_EQ(Read_IniFile_Int("S", "k", nullptr), 2);
}

// Integers go to kIntegerSectionSjis and reals to kRealSectionSjis. The key is the number padded
// to at least three characters, sign included, then a colon: 7 gives "007:", -5 gives "-05:" and
// 1234 gives "1234:". Reals have six decimals. A parameter never written reads as 0, and null
// outputs are ignored.
TEST_F(IniFile, NumberedParametersUseTheirSectionsAndKeys) {
  Vset_parami(7, 42);
  Vset_parami(-5, 1);
  Vset_parami(1234, -3);
  Vset_paramr(1, 0.5);
  Vset_paramr(123, -2.25);
  EXPECT_EQ(FileText(file_), Section(kIntegerSectionSjis) +
                                 "007:=42\r\n"
                                 "-05:=1\r\n"
                                 "1234:=-3\r\n" +
                                 Section(kRealSectionSjis) +
                                 "001:=0.500000\r\n"
                                 "123:=-2.250000\r\n");
  int i = 9;
  Vget_parami(7, &i);
  EXPECT_EQ(i, 42);
  Vget_parami(8, &i);
  EXPECT_EQ(i, 0) << "a parameter never written";
  Vget_parami(1234, &i);
  EXPECT_EQ(i, -3);
  double r = 9;
  Vget_paramr(123, &r);
  EXPECT_EQ(r, -2.25);
  Vget_paramr(1, nullptr);
  Vget_parami(1, nullptr);
}

TEST_F(IniFile, ParametersWrittenByHandAreRead) {
  // Written by hand with the sections in the other order; number 2 in each section is a separate
  // value.
  RewriteFile(file_, Section(kRealSectionSjis) + "002:=1.25\r\n" + Section(kIntegerSectionSjis) + "002:=17\r\n");
  double r = 0;
  int i = 0;
  Vget_paramr(2, &r);
  Vget_parami(2, &i);
  EXPECT_EQ(r, 1.25);
  EXPECT_EQ(i, 17);
}

// Both values round-trip through the named keys and the numbered parameters; two numbers of over
// 300 digits each push the file past 600 bytes.
TEST_F(IniFile, HugeDoublesKeepTheirValue) {
  for (double value : {1e300, -1e300}) {
    Write_IniFile_Double("S", "d", value);
    EXPECT_EQ(Read_IniFile_Double("S", "d", nullptr), value);
    Vset_paramr(3, value);
    double back = 0;
    Vget_paramr(3, &back);
    EXPECT_EQ(back, value);
  }
  EXPECT_GT(FileText(file_).size(), 600u);
}

// A null section or a null key makes every write a no-op, and the reads give 0 and "000". A null
// rectangle writes nothing either.
TEST_F(IniFile, NullSectionsAndKeysTouchNothing) {
  Write_IniFile_Int("S", "k", 1);
  const std::string before = FileText(file_);
  const RECT rect = {1, 2, 3, 4};
  for (const char* section : {static_cast<const char*>(nullptr), "S"}) {
    const char* key = section == nullptr ? "k" : nullptr;
    Write_IniFile_Int(section, key, 2);
    Write_IniFile_Hex(section, key, 2);
    Write_IniFile_Double(section, key, 2);
    Write_IniFile_Rect(section, key, &rect);
    Write_IniFile_Str(section, key, "x");
    Write_IniFile_Str(section, key, nullptr);
    EXPECT_EQ(Read_IniFile_Int(section, key, nullptr), 0);
    char text[100] = {};
    EXPECT_STREQ(Read_IniFile_Str(section, key, text), "000");
  }
  Write_IniFile_Rect("S", "r", nullptr);
  EXPECT_EQ(FileText(file_), before);
  // A null text deletes the key, as the profile function does.
  Write_IniFile_Str("S", "k", nullptr);
  EXPECT_EQ(Read_IniFile_Int("S", "k", nullptr), 0);
}

// written is the whole file expected after the write.
struct EmptyNameCase {
  const char* name;
  const char* section;
  const char* key;
  std::string written;  // the file after writing "new" over "[S]\r\nk=old\r\n"
};

// Unlike the settings object, an empty section or key is passed on as a name. The file is then
// rewritten with the expected text, so the second read proves the value comes from the file.
TEST_F(IniFile, EmptySectionsAndKeysAreNamesLikeAnyOther) {
  const EmptyNameCase cases[] = {
      // Wine keeps the keys of the empty section at the top of the file,
      // without a header line.
      {"empty section", "", "k", "k=new\r\n" + Section("S") + "k=old\r\n"},
      {"empty key", "S", "", Section("S") + "k=old\r\n=new\r\n"},
  };
  for (const EmptyNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteFile(file_, Section("S") + "k=old\r\n");
    Write_IniFile_Str(c.section, c.key, "new");
    EXPECT_EQ(FileText(file_), c.written);
    char text[100] = {};
    EXPECT_STREQ(Read_IniFile_Str(c.section, c.key, text), "new");
    // The file itself holds both values: read again once it is reloaded.
    RewriteFile(file_, c.written);
    EXPECT_STREQ(Read_IniFile_Str(c.section, c.key, text), "new");
    EXPECT_STREQ(Read_IniFile_Str("S", "k", text), "old");
  }
}

// 246 + 13 = 259 characters fit; 247 gives 260 and is refused. A null directory is refused too,
// and a refused directory leaves the previous one in place.
TEST_F(IniFile, OverlongDirectoriesAreRefused) {
  // "\VornUtil.ini" is 13 characters; the path holds at most 259.
  const std::string longest(246, 'd');
  EXPECT_EQ(Set_IniFilePath(std::string(247, 'd').c_str()), 0);
  EXPECT_EQ(Set_IniFilePath(std::string(5000, 'd').c_str()), 0);
  EXPECT_EQ(Set_IniFilePath(nullptr), 0);
  char directory[MAX_PATH] = {};
  Get_IniFilePath(directory);
  EXPECT_EQ(dir_.path(), directory) << "nothing changed";
  EXPECT_EQ(Set_IniFilePath(longest.c_str()), 1);
  Get_IniFilePath(directory);
  EXPECT_EQ(longest, directory);
}

// ---- How VornUtil_Init chooses the file (processes of their own) ------------

// Initialised without Set_IniFilePath: the file lies beside the program, the
// directory is the current one.
class DefaultIniFile : public testing::Test {
 protected:
  // Deletes the file beside the program before InitOnce, so each test starts without it.
  void SetUp() override {
    program_ = testsupport::ModuleDir() + "\\VornUtilUSB_tests.ini";
    DeleteFileA(program_.c_str());
    InitOnce();
  }
  void TearDown() override { DeleteFileA(program_.c_str()); }
  std::string program_;
};

// The directory reported is the current one, yet both the named keys and the numbered parameters
// go to VornUtilUSB_tests.ini beside the program.
TEST_F(DefaultIniFile, BesideTheProgramWithTheCurrentDirectoryReported) {
  char current[MAX_PATH] = {}, directory[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  Get_IniFilePath(directory);
  EXPECT_STREQ(directory, current);
  Write_IniFile_Int("S", "k", 3);
  Vset_parami(1, 4);
  EXPECT_EQ(FileText(program_), Section("S") + "k=3\r\n" + Section(kIntegerSectionSjis) + "001:=4\r\n");
  EXPECT_EQ(Read_IniFile_Int("S", "k", nullptr), 3);
}

// The settings object before an application names a file and a section.
using UnsetIniData = DefaultIniFile;

// Before a path is set, the write does nothing and the read gives the default. With a path but no
// section, the file is still not created. Once the section is set, the value round-trips.
TEST_F(UnsetIniData, ReadsGiveDefaultsAndWritesNothingUntilFileAndSectionAreSet) {
  testsupport::TempDir dir;
  int v = 0;
  VornUtil_WriteIniData_Int("k", 1);
  VornUtil_ReadIniData_Int("k", &v, 5);
  EXPECT_EQ(v, 5);
  const std::string file = dir.File("object.ini");
  VornUtil_SetAbsoluteIniPath(file.c_str());
  VornUtil_WriteIniData_Int("k", 1);
  VornUtil_ReadIniData_Int("k", &v, 6);
  EXPECT_EQ(v, 6);
  EXPECT_FALSE(testsupport::FileExists(file)) << "no section yet";
  VornUtil_SetIniSection("S");
  VornUtil_WriteIniData_Int("k", 1);
  VornUtil_ReadIniData_Int("k", &v, 7);
  EXPECT_EQ(v, 1);
}

using PathBeforeInit = FreshLibrary;

// A directory set before InitOnce is still reported, and still used, after it.
TEST_F(PathBeforeInit, IsKeptByInit) {
  testsupport::TempDir dir;
  EXPECT_EQ(Set_IniFilePath(dir.path().c_str()), 1);
  char directory[MAX_PATH] = {};
  Get_IniFilePath(directory);
  EXPECT_EQ(dir.path(), directory);
  InitOnce();
  Get_IniFilePath(directory);
  EXPECT_EQ(dir.path(), directory);
  Write_IniFile_Int("S", "k", 3);
  EXPECT_EQ(FileText(dir.File("VornUtil.ini")), Section("S") + "k=3\r\n");
}

}  // namespace
