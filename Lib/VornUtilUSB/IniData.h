// The settings object: one file and one section chosen by the application,
// read and written by key through the profile functions on every call.
#pragma once

#include <windows.h>

#include <string>

class CIniData {
 public:
  // The longest path or section the object keeps.
  static constexpr size_t kNameMax = 260;

  ~CIniData() {}

  // Each refuses a null or longer value and keeps the previous one.
  bool SetAbsoluteIniPath(const char* path);
  // The path relative to the folder of this library's file.
  int SetRelativeIniPath(const char* relative);
  bool SetSection(const char* section);

  // The key's text with the default text "000"; "000" too while no file or
  // no section is set, or for a null key.
  void ReadText(const char* key, char* buffer, DWORD size) const;
  bool WriteText(const char* key, const char* text) const;

  // Each reports 1 when the stored value was used, 0 otherwise.
  int ReadRect(const char* key, RECT* out, const RECT* defaultValue) const;
  int ReadPoint(const char* key, POINT* out, const POINT* defaultValue) const;
  int ReadStr(const char* key, char* out, const char* defaultValue) const;
  int ReadHexArray8(const char* key, unsigned int count, unsigned char* items, const unsigned char* defaults) const;
  int ReadHexArray16(const char* key, unsigned int count, unsigned short* items, const unsigned short* defaults) const;
  int WriteHexArray8(const char* key, unsigned int count, const unsigned char* items) const;
  int WriteHexArray16(const char* key, unsigned int count, const unsigned short* items) const;

 private:
  // The key's whole text, however long; false when memory ran out first,
  // and text then holds only the part that was read.
  bool ReadWholeText(const char* key, std::string& text) const;
  template <class Item>
  int ReadHexArray(const char* key, unsigned int count, Item* items, const Item* defaults) const;
  template <class Item>
  int WriteHexArray(const char* key, unsigned int count, const Item* items, const char* itemFormat) const;

  char m_section[kNameMax + 1] = "";
  char m_path[kNameMax + 1] = "";
};
