// The settings file of the process (beside the host program, or VornUtil.ini
// in a directory the application names), its Read_IniFile / Write_IniFile
// functions, and the numbered parameters kept in it.
#include <cstdio>
#include <cstring>

#include "IniText.h"
#include "UtilInternal.h"

namespace vornutil {
namespace {

// The fields hold at most 259 characters and a terminator.
constexpr size_t kFieldSize = 260;

char g_directory[kFieldSize] = "";
char g_filePath[kFieldSize] = "";
int g_fileSet = 0;
int g_directorySet = 0;

// Section names in Shift-JIS, as the profile functions receive them.
// Reads as the Japanese for "real parameters".
constexpr char kRealSection[] = "\x8e\xc0\x90\x94\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e";
// Reads as the Japanese for "integer parameters".
constexpr char kIntegerSection[] = "\x90\xae\x90\x94\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e";

// The current file, or null while none could be made.
const char* IniFile() {
  EnsureDefaultIniFile();
  return g_fileSet ? g_filePath : nullptr;
}

void ReadFileText(const char* section, const char* key, char* buffer, DWORD size) {
  ReadProfileText(IniFile(), section, key, buffer, size);
}

void WriteFileText(const char* section, const char* key, const char* text) {
  WriteProfileText(IniFile(), section, key, text);
}

// A number read as its format converts it; 0 when the text holds none, as
// for a missing key ("000").
template <class Value, class Parse>
Value ReadNumber(const char* section, const char* key, Value* out, Parse parse) {
  char text[kNumberTextSize];
  ReadFileText(section, key, text, sizeof text);
  Value value{};
  if (!parse(text, &value)) value = Value{};
  if (out != nullptr) *out = value;
  return value;
}

// The key of a numbered parameter.
NumberText ParameterKey(int number) { return NumberText("%03d:", number); }

}  // namespace

void EnsureDefaultIniFile() {
  if (g_fileSet) return;
  if (!g_directorySet) {
    // The current directory of this moment; left empty when it is too long.
    char directory[MAX_PATH * 2] = {};
    const DWORD n = GetFullPathNameA(".", sizeof directory, directory, nullptr);
    if (n > 0 && n < kFieldSize) std::strcpy(g_directory, directory);
    g_directorySet = 1;
  }
  // "<program without extension>.ini" beside the host program. A program
  // path too long for the field gives no file: reads find nothing and writes
  // do nothing until Set_IniFilePath names one.
  char program[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
  if (n == 0 || n >= sizeof program) return;
  char* name = std::strrchr(program, '\\');
  char* dot = std::strrchr(name != nullptr ? name : program, '.');
  if (dot != nullptr) *dot = '\0';
  if (std::strlen(program) + 4 >= kFieldSize) return;
  std::snprintf(g_filePath, sizeof g_filePath, "%s.ini", program);
  g_fileSet = 1;
}

}  // namespace vornutil

using namespace vornutil;

extern "C" int Set_IniFilePath(const char* directory) {
  static constexpr char kFileName[] = "\\VornUtil.ini";
  if (directory == nullptr || std::strlen(directory) + sizeof kFileName > kFieldSize) return 0;
  std::strcpy(g_directory, directory);
  std::snprintf(g_filePath, sizeof g_filePath, "%s%s", directory, kFileName);
  g_fileSet = 1;
  return 1;
}

extern "C" int Get_IniFilePath(char* out) {
  if (out != nullptr) std::strcpy(out, g_directory);
  return 0;
}

extern "C" int Read_IniFile_Int(const char* section, const char* key, int* out) {
  return Initialised() ? ReadNumber(section, key, out, ParseInt) : -9;
}

extern "C" int Read_IniFile_Hex(const char* section, const char* key, int* out) {
  return Initialised() ? ReadNumber(section, key, out, ParseHex) : -9;
}

extern "C" double Read_IniFile_Double(const char* section, const char* key, double* out) {
  return Initialised() ? ReadNumber(section, key, out, ParseDouble) : -9.0;
}

extern "C" void Read_IniFile_Rect(const char* section, const char* key, RECT* out) {
  if (!Initialised()) return;
  char text[kNumberTextSize];
  ReadFileText(section, key, text, sizeof text);
  int v[4] = {};
  if (ParseInts(text, v, 4) != 4) v[0] = v[1] = v[2] = v[3] = 0;
  if (out != nullptr) *out = {v[0], v[1], v[2], v[3]};
}

extern "C" char* Read_IniFile_Str(const char* section, const char* key, char* out) {
  if (!Initialised() || out == nullptr) return nullptr;
  ReadFileText(section, key, out, 100);
  return out;
}

extern "C" void Write_IniFile_Int(const char* section, const char* key, int value) {
  if (Initialised()) WriteFileText(section, key, NumberText("%d", value).c_str());
}

extern "C" void Write_IniFile_Hex(const char* section, const char* key, int value) {
  if (Initialised()) WriteFileText(section, key, NumberText("%x", static_cast<unsigned int>(value)).c_str());
}

extern "C" void Write_IniFile_Double(const char* section, const char* key, double value) {
  if (Initialised()) WriteFileText(section, key, NumberText("%lf", value).c_str());
}

extern "C" void Write_IniFile_Rect(const char* section, const char* key, const RECT* rect) {
  if (Initialised() && rect != nullptr) WriteFileText(section, key, RectText(*rect).c_str());
}

extern "C" void Write_IniFile_Str(const char* section, const char* key, const char* text) {
  if (Initialised()) WriteFileText(section, key, text);
}

extern "C" void Vget_paramr(int number, double* out) {
  const NumberText key = ParameterKey(number);
  if (Initialised()) Read_IniFile_Double(kRealSection, key.c_str(), out);
}

extern "C" void Vset_paramr(int number, double value) {
  const NumberText key = ParameterKey(number);
  if (Initialised()) Write_IniFile_Str(kRealSection, key.c_str(), NumberText("%lf", value).c_str());
}

extern "C" void Vget_parami(int number, int* out) {
  const NumberText key = ParameterKey(number);
  if (Initialised()) Read_IniFile_Int(kIntegerSection, key.c_str(), out);
}

extern "C" void Vset_parami(int number, int value) {
  const NumberText key = ParameterKey(number);
  if (Initialised()) Write_IniFile_Str(kIntegerSection, key.c_str(), NumberText("%d", value).c_str());
}
