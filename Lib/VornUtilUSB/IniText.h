// Settings-file access shared by both settings families: the profile
// functions behind a guard against null names, and the numbers they store as
// text.
#pragma once

#include <windows.h>

namespace vornutil {

// Room for the text of any number the library writes (the "%lf" text of the
// largest double has 317 characters) or reads back.
constexpr DWORD kNumberTextSize = 512;

// GetPrivateProfileStringA with the default text "000". A null or empty file,
// or a null section or key, reads as "000" without touching any file (given a
// null name, the profile function would list names instead).
void ReadProfileText(const char* file, const char* section, const char* key, char* buffer, DWORD size);
// WritePrivateProfileStringA; a null text deletes the key. A null or empty
// file, or a null section or key, writes nothing (a null name would delete a
// whole section), and so does a text of more than 32766 characters, which
// the profile functions cannot store whole. Returns whether the file was
// written.
bool WriteProfileText(const char* file, const char* section, const char* key, const char* text);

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
