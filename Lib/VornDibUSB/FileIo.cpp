// File helpers shared by the readers and writers: chunked transfers and the
// extension test that sends a file to the BMP code or to GDI+.
#include <cctype>
#include <cstring>

#include "DibInternal.h"

namespace vorndib {

namespace {
constexpr DWORD kPiece = 0x8000;
}  // namespace

// A failed ReadFile counts as zero bytes; any short piece stops the loop, and moved still gets the
// bytes read so far.
DWORD ReadChunked(HANDLE file, void* buffer, DWORD count, DWORD* moved) {
  BYTE* p = static_cast<BYTE*>(buffer);
  DWORD remaining = count;
  DWORD total = 0;
  bool whole = true;
  while (remaining > 0) {
    DWORD piece = remaining > kPiece ? kPiece : remaining;
    DWORD got = 0;
    if (!ReadFile(file, p, piece, &got, nullptr)) got = 0;
    total += got;
    p += got;
    remaining -= got;
    if (got < piece) {
      whole = false;
      break;
    }
  }
  if (moved != nullptr) *moved = total;
  return whole ? count : 0;
}

DWORD WriteChunked(HANDLE file, const void* buffer, DWORD count) {
  const BYTE* p = static_cast<const BYTE*>(buffer);
  DWORD remaining = count;
  while (remaining > 0) {
    DWORD piece = remaining > kPiece ? kPiece : remaining;
    DWORD put = 0;
    // A short or failed write returns 0 without reporting what was already written.
    if (!WriteFile(file, p, piece, &put, nullptr) || put < piece) return 0;
    p += put;
    remaining -= put;
  }
  return count;
}

void PathExtension(const char* path, char (&out)[256]) {
  out[0] = '\0';
  if (path == nullptr) return;
  const char* name = path;
  // Only the part after the last backslash, slash or colon is searched, so in dir.v2\file the
  // directory's dot is not taken.
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return;
  size_t n = std::strlen(dot);
  // Longer extensions keep their first 255 characters.
  if (n > sizeof out - 1) n = sizeof out - 1;
  std::memcpy(out, dot, n);
  out[n] = '\0';
}

bool HasBmpExtension(const char* path) {
  char extension[256];
  PathExtension(path, extension);
  // Lowercases up to the terminator, so .BMP matches while file.bmp.gz, whose extension is .gz,
  // does not.
  for (char& c : extension) {
    if (c == '\0') break;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::strcmp(extension, ".bmp") == 0;
}

}  // namespace vorndib
