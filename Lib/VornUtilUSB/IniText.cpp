#include "IniText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornutil {
namespace {

// Names the profile functions may be given; empty section and key names are
// names like any other to them.
bool Usable(const char* file, const char* section, const char* key) {
  return file != nullptr && file[0] != '\0' && section != nullptr && key != nullptr;
}

// The longest value the ANSI profile functions store whole: they pass it on
// as a counted UTF-16 string of at most 65535 bytes with its terminator.
// Given a longer one, Wine deletes the key, or writes the value cut short
// once its length passes 65535, and reports success all the same.
constexpr size_t kProfileTextMax = 32766;

}  // namespace

void ReadProfileText(const char* file, const char* section, const char* key, char* buffer, DWORD size) {
  if (size == 0) return;
  if (Usable(file, section, key)) {
    GetPrivateProfileStringA(section, key, "000", buffer, size, file);
  } else {
    lstrcpynA(buffer, "000", static_cast<int>(size));
  }
}

bool WriteProfileText(const char* file, const char* section, const char* key, const char* text) {
  if (!Usable(file, section, key)) return false;
  if (text != nullptr && std::strlen(text) > kProfileTextMax) return false;
  return WritePrivateProfileStringA(section, key, text, file) != FALSE;
}

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);  // long is 32 bits here: it saturates at the int range
  if (end == text) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseHex(const char* text, int* value) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 16);
  if (end == text) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return false;
  *value = v;
  return true;
}

int ParseInts(const char* text, int* values, int n) {
  int converted = 0;
  while (converted < n) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) break;
    values[converted++] = static_cast<int>(v);
    text = end;
  }
  return converted;
}

NumberText::NumberText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(text_, sizeof text_, format, args);
  va_end(args);
}

NumberText RectText(const RECT& rect) {
  return NumberText("%ld %ld %ld %ld", rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace vornutil
