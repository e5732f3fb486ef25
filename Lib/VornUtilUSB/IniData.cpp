// The settings object and the VornUtil_ReadIniData / VornUtil_WriteIniData
// functions that use it.
#include "IniData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "IniText.h"
#include "UtilInternal.h"

using namespace vornutil;

namespace {

// Hex-array reads take this stored text for "no value": the caller's array
// stays as it was.
constexpr char kNoArray[] = "&?#.+-~|&";
// The buffer size for points, strings and the first pass of a whole-text read.
constexpr DWORD kLongTextSize = 3000;

// "000" is the default text ReadProfileText supplies, so a key that really holds "000" also reads
// as missing.
bool IsMissing(const char* text) { return std::strcmp(text, "000") == 0; }

// The object's section, or null while none is set or the key is empty: then
// nothing is read ("000") and nothing is written.
const char* SectionFor(const char* section, const char* key) {
  return section[0] != '\0' && key != nullptr && key[0] != '\0' ? section : nullptr;
}

// Copies at most size - 1 characters and a terminator.
void CopyText(char* out, const char* text, size_t size) {
  size_t n = 0;
  while (n + 1 < size && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// The field holds kNameMax characters and a terminator, so a value exactly 260 characters long
// still fits.
bool SetName(char (&field)[CIniData::kNameMax + 1], const char* value) {
  if (value == nullptr || std::strlen(value) > CIniData::kNameMax) return false;
  std::strcpy(field, value);
  return true;
}

// The one object behind all exports; with an empty path and section every read gives "000" until
// both are set.
CIniData g_iniData;

}  // namespace

bool CIniData::SetAbsoluteIniPath(const char* path) { return SetName(m_path, path); }

bool CIniData::SetSection(const char* section) { return SetName(m_section, section); }

int CIniData::SetRelativeIniPath(const char* relative) {
  if (relative == nullptr || std::strlen(relative) > kNameMax) return 0;
  char module[MAX_PATH + 1] = {};
  // Asks for the file of this library rather than the host program; n equal to the buffer size
  // means the name was cut short and is refused.
  const DWORD n = GetModuleFileNameA(LibraryInstance(), module, sizeof module);
  if (n == 0 || n >= sizeof module) return 0;
  char* slash = std::strrchr(module, '\\');
  // Only the name after the last backslash is removed: "C:\App\Lib.dll" with "cfg\a.ini" gives
  // "C:\App\cfg\a.ini". SetName then checks the combined length, and on failure the previous path
  // stays.
  if (slash != nullptr) *slash = '\0';
  std::string path = module;
  if (relative[0] != '\\') path += '\\';
  path += relative;
  return SetName(m_path, path.c_str()) ? 1 : 0;
}

void CIniData::ReadText(const char* key, char* buffer, DWORD size) const {
  ReadProfileText(m_path, SectionFor(m_section, key), key, buffer, size);
}

bool CIniData::WriteText(const char* key, const char* text) const {
  return WriteProfileText(m_path, SectionFor(m_section, key), key, text);
}

namespace {

// Whether the key holds all n numbers, read into a buffer of Size bytes.
template <DWORD Size>
bool ReadAllInts(const CIniData& data, const char* key, int* values, int n) {
  char text[Size];
  data.ReadText(key, text, Size);
  // Exactly n numbers must convert; extra numbers after them are ignored, while "1 2 3" for a
  // rectangle counts as missing.
  return !IsMissing(text) && ParseInts(text, values, n) == n;
}

}  // namespace

int CIniData::ReadRect(const char* key, RECT* out, const RECT* defaultValue) const {
  int v[4];
  if (ReadAllInts<kNumberTextSize>(*this, key, v, 4)) {
    *out = {v[0], v[1], v[2], v[3]};
    return 1;
  }
  // Without a default, out keeps what it held.
  if (defaultValue != nullptr) *out = *defaultValue;
  return 0;
}

int CIniData::ReadPoint(const char* key, POINT* out, const POINT* defaultValue) const {
  int v[2];
  if (ReadAllInts<kLongTextSize>(*this, key, v, 2)) {
    *out = {v[0], v[1]};
    return 1;
  }
  if (defaultValue != nullptr) *out = *defaultValue;
  return 0;
}

int CIniData::ReadStr(const char* key, char* out, const char* defaultValue) const {
  char text[kLongTextSize];
  ReadText(key, text, sizeof text);
  if (IsMissing(text)) {
    // out must hold kLongTextSize bytes, since up to 2999 characters and a terminator are copied;
    // a null default gives an empty string.
    CopyText(out, defaultValue != nullptr ? defaultValue : "", kLongTextSize);
    return 0;
  }
  CopyText(out, text, kLongTextSize);
  return 1;
}

bool CIniData::ReadWholeText(const char* key, std::string& text) const {
  // Read again into a buffer twice as large while the text fills the buffer.
  DWORD size = kLongTextSize;
  for (;;) {
    try {
      text.resize(size);
    } catch (const std::bad_alloc&) {
      // A failed resize leaves the string as it was, so it still holds the previous pass, cut at
      // its terminator.
      text.resize(std::strlen(text.c_str()));
      return false;
    }
    ReadText(key, text.data(), size);
    const size_t length = std::strlen(text.c_str());
    // The profile function fills at most size - 1 characters, so a length of size - 1 may mean
    // more text: 4000 stored characters give 2999 at size 3000, then 4000 at 6000. Doubling stops
    // before size could overflow a DWORD.
    if (length + 1 < size || size > MAXDWORD / 2) {
      text.resize(length);
      return length + 1 < size;
    }
    size *= 2;
  }
}

template <class Item>
int CIniData::ReadHexArray(const char* key, unsigned int count, Item* items, const Item* defaults) const {
  // Nothing is touched and 0 is returned for a zero count or null items.
  if (count == 0 || items == nullptr) return 0;
  std::string text;
  const bool whole = ReadWholeText(key, text);
  if (text == kNoArray) return 0;
  // "count,item,item,...": a missing key ("000") holds no items.
  char* pos = text.data();
  // The stored count is decimal and only the first count items are taken: "3,0A,FF,10" with count
  // 5 fills three items and gives items 3 and 4 their defaults. A missing key reads as count 0, so
  // every item takes its default, yet 1 is returned.
  const unsigned long stored = std::strtoul(pos, &pos, 10);
  unsigned int k = stored < count ? static_cast<unsigned int>(stored) : count;
  for (unsigned int i = 0; i < k; ++i) {
    while (*pos == ' ' || *pos == ',') ++pos;
    // Where no number begins, the item is 0 and so is every later one.
    char* end = pos;
    const unsigned long item = std::strtoul(pos, &end, 16);
    // A text cut short for want of memory may end inside a number: from
    // there on the items could not be read and take their defaults.
    if (!whole && *end == '\0') {
      k = i;
      break;
    }
    // The cast keeps only the low bits of the item, so "1FF" read into an 8-bit array gives 0xFF.
    items[i] = static_cast<Item>(item);
    pos = end;
  }
  // defaults, when given, must hold count items; without it the rest are zero.
  for (unsigned int i = k; i < count; ++i) items[i] = defaults != nullptr ? defaults[i] : 0;
  return 1;
}

template <class Item>
int CIniData::WriteHexArray(const char* key, unsigned int count, const Item* items, const char* itemFormat) const {
  if (count == 0 || items == nullptr) return 0;
  std::string text;
  try {
    // Room for the count prefix and, per item, up to two hex digits per byte plus a comma.
    text.reserve(12 + static_cast<size_t>(count) * (2 * sizeof(Item) + 1));
    text += NumberText("%u,", count).c_str();
    for (unsigned int i = 0; i < count; ++i) {
      char item[8];
      // "%04X" of a 16-bit value needs at most five bytes with its terminator. Items 0x0A and 0xFF
      // written with "%02X" give "2,0A,FF".
      std::snprintf(item, sizeof item, itemFormat, static_cast<unsigned int>(items[i]));
      text += item;
      if (i + 1 < count) text += ',';
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // WriteProfileText refuses text over 32766 characters, so about 11000 8-bit items or more make
  // this return 0.
  return WriteText(key, text.c_str()) ? 1 : 0;
}

int CIniData::ReadHexArray8(const char* key, unsigned int count, unsigned char* items,
                            const unsigned char* defaults) const {
  return ReadHexArray(key, count, items, defaults);
}

int CIniData::ReadHexArray16(const char* key, unsigned int count, unsigned short* items,
                             const unsigned short* defaults) const {
  return ReadHexArray(key, count, items, defaults);
}

int CIniData::WriteHexArray8(const char* key, unsigned int count, const unsigned char* items) const {
  return WriteHexArray(key, count, items, "%02X");
}

int CIniData::WriteHexArray16(const char* key, unsigned int count, const unsigned short* items) const {
  return WriteHexArray(key, count, items, "%04X");
}

// ---- Exports -------------------------------------------------------------------

namespace {

// A scalar read: the default unless the key holds a number.
template <class Value, class Parse>
void ReadScalar(const char* key, Value* out, Value defaultValue, Parse parse) {
  if (!Initialised() || out == nullptr) return;
  char text[kNumberTextSize];
  g_iniData.ReadText(key, text, sizeof text);
  Value value;
  *out = !IsMissing(text) && parse(text, &value) ? value : defaultValue;
}

void WriteNumber(const char* key, const NumberText& text) {
  // The result of the write is dropped, so callers of the write exports learn of no failure.
  if (Initialised()) g_iniData.WriteText(key, text.c_str());
}

}  // namespace

extern "C" void VornUtil_SetAbsoluteIniPath(const char* path) {
  // A null or too-long path is refused and the previous one stays.
  if (Initialised()) g_iniData.SetAbsoluteIniPath(path);
}

extern "C" void VornUtil_SetRelativeIniPath(const char* relative) {
  if (Initialised()) g_iniData.SetRelativeIniPath(relative);
}

extern "C" void VornUtil_SetIniSection(const char* section) {
  if (Initialised()) g_iniData.SetSection(section);
}

extern "C" void VornUtil_ReadIniData_Int(const char* key, int* out, int defaultValue) {
  ReadScalar(key, out, defaultValue, ParseInt);
}

extern "C" void VornUtil_ReadIniData_Hex(const char* key, int* out, int defaultValue) {
  ReadScalar(key, out, defaultValue, ParseHex);
}

extern "C" void VornUtil_ReadIniData_Double(const char* key, double* out, double defaultValue) {
  ReadScalar(key, out, defaultValue, ParseDouble);
}

extern "C" void VornUtil_ReadIniData_HexArray8(const char* key, unsigned int count, unsigned char* items,
                                               const unsigned char* defaults) {
  if (Initialised()) g_iniData.ReadHexArray8(key, count, items, defaults);
}

extern "C" void VornUtil_ReadIniData_HexArray16(const char* key, unsigned int count, unsigned short* items,
                                                const unsigned short* defaults) {
  if (Initialised()) g_iniData.ReadHexArray16(key, count, items, defaults);
}

extern "C" void VornUtil_ReadIniData_RECT(const char* key, RECT* out, const RECT* defaultValue) {
  if (Initialised() && out != nullptr) g_iniData.ReadRect(key, out, defaultValue);
}

extern "C" void VornUtil_ReadIniData_POINT(const char* key, POINT* out, const POINT* defaultValue) {
  if (Initialised() && out != nullptr) g_iniData.ReadPoint(key, out, defaultValue);
}

// out must hold kLongTextSize bytes, as ReadStr writes up to that many.
extern "C" void VornUtil_ReadIniData_Str(const char* key, char* out, const char* defaultValue) {
  if (Initialised() && out != nullptr) g_iniData.ReadStr(key, out, defaultValue);
}

extern "C" void VornUtil_WriteIniData_Int(const char* key, int value) { WriteNumber(key, NumberText("%d", value)); }

extern "C" void VornUtil_WriteIniData_Hex(const char* key, unsigned int value) {
  // Upper-case digits without a prefix, which ParseHex reads back.
  WriteNumber(key, NumberText("%X", value));
}

extern "C" void VornUtil_WriteIniData_Double(const char* key, double value) {
  // Six decimals are kept, so 0.1234567 is stored as "0.123457".
  WriteNumber(key, NumberText("%lf", value));
}

extern "C" void VornUtil_WriteIniData_RECT(const char* key, const RECT* rect) {
  if (rect != nullptr) WriteNumber(key, RectText(*rect));
}

extern "C" void VornUtil_WriteIniData_POINT(const char* key, const POINT* point) {
  // Two decimal numbers separated by a space, as ReadPoint parses them back.
  if (point != nullptr) WriteNumber(key, NumberText("%ld %ld", point->x, point->y));
}

extern "C" void VornUtil_WriteIniData_HexArray8(const char* key, unsigned int count, const unsigned char* items) {
  if (Initialised()) g_iniData.WriteHexArray8(key, count, items);
}

extern "C" void VornUtil_WriteIniData_HexArray16(const char* key, unsigned int count, const unsigned short* items) {
  if (Initialised()) g_iniData.WriteHexArray16(key, count, items);
}

// A null text is passed on to WritePrivateProfileStringA, which then deletes the key.
extern "C" void VornUtil_WriteIniData_Str(const char* key, const char* text) {
  if (Initialised()) g_iniData.WriteText(key, text);
}
