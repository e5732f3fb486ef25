// Settings-file access shared by both settings families: the profile
// functions behind a guard against null (and, where a family wants it, empty)
// names, and the numbers they store as text.
#pragma once

#include <windows.h>

namespace vornutil {

// Room for the text of any number the library writes (the "%lf" text of the
// largest double has 317 characters) or reads back.
constexpr DWORD kNumberTextSize = 512;

// What an empty section or key name means. The profile functions store and
// read such names like any other; the settings object refuses them as "not
// set yet". A null name is always refused: given to the profile functions it
// would list or delete whole sections instead.
enum class EmptyNames { kRefused, kPassed };

// GetPrivateProfileStringA with the default text "000". A null or empty file,
// a null section or key, and an empty one unless passed, read as "000"
// without touching any file.
void ReadProfileText(const char* file, const char* section, const char* key, char* buffer, DWORD size,
                     EmptyNames empty = EmptyNames::kRefused);
// WritePrivateProfileStringA; a null text deletes the key. A null or empty
// file, a null section or key, and an empty one unless passed, write nothing.
// Returns whether the file was written.
bool WriteProfileText(const char* file, const char* section, const char* key, const char* text,
                      EmptyNames empty = EmptyNames::kRefused);

// The leading number of a text as "%d", "%x" or "%lf" converts it: false when
// the text does not begin with one. Values beyond the int range saturate.
bool ParseInt(const char* text, int* value);
bool ParseHex(const char* text, int* value);
bool ParseDouble(const char* text, double* value);
// "%d %d ...": how many of the first n numbers convert, each stored in order.
int ParseInts(const char* text, int* values, int n);

// A number formatted with printf rules.
class NumberText {
 public:
  explicit NumberText(const char* format, ...);
  const char* c_str() const { return text_; }

 private:
  char text_[kNumberTextSize];
};

NumberText RectText(const RECT& rect);

}  // namespace vornutil
