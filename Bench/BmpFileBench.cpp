// BMP file throughput of the shipped image library: VornDib_Save and
// VornDib_Open, each timed as one whole call, beside a plain WriteFile or
// ReadFile of the same bytes in the same folder, in the same run.
//
// Pictures: 2560 x 1920 at 24 bits and 1280 x 1024 at 8 bits, bottom-up
// (vertical-display flag 0: the rows go to and come from the file as they
// lie) and top-down (flag 1: the library turns the rows on the way out and
// on the way in). The files go to a folder beside the program.
//
// Plain write: CreateFileA (CREATE_ALWAYS) and one WriteFile of the whole
// file. Plain read: CreateFileA and one ReadFile of the whole file into a
// buffer allocated by the same call, as a new picture needs new memory; the
// read into a buffer used before is shown for comparison.
//
// Usage: bmp_file_bench [repetitions]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "VornDibUSB.h"

namespace {

std::vector<BYTE> ReadWhole(const std::string& path) {
  std::vector<BYTE> bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  if (GetFileSizeEx(f, &size)) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
      bytes.clear();
  }
  CloseHandle(f);
  return bytes;
}

bool PlainWrite(const std::string& path, const std::vector<BYTE>& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  return CloseHandle(f) && ok;
}

bool PlainRead(const std::string& path, BYTE* buffer, size_t size) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const bool ok = ReadFile(f, buffer, static_cast<DWORD>(size), &got, nullptr) && got == size;
  return CloseHandle(f) && ok;
}

// The pixel rows of a picture from its top row down, as displayed.
std::vector<BYTE> RowsTopFirst(DibHandle dib) {
  DibInfo info;
  VornDib_GetInfo(dib, &info);
  const size_t rowBytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.bitCount / 8);
  std::vector<BYTE> rows;
  for (int i = 0; i < info.height; ++i) {
    const int memoryRow = info.topDown ? i : info.height - 1 - i;
    const BYTE* p = info.pixels + static_cast<size_t>(memoryRow) * static_cast<size_t>(info.stride);
    rows.insert(rows.end(), p, p + rowBytes);
  }
  return rows;
}

struct Case {
  const char* name;
  int width, height, bytesPerPixel;
  int verticalDisp;
};

struct Row {
  std::string picture, operation, plainName;
  double libraryMs, plainMs, megabytes;
  double reusedMs = 0;  // reads only: the plain read into a buffer used before
};

}  // namespace

int main(int argc, char** argv) {
  const int reps = bench::Repetitions(argc, argv, 15);
  const std::string dir = bench::ModuleDir() + "\\bmp-bench";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string libraryPath = dir + "\\library.bmp", plainPath = dir + "\\plain.bmp";

  const Case cases[] = {
      {"2560x1920 24-bit, bottom-up", 2560, 1920, 3, 0},
      {"2560x1920 24-bit, top-down", 2560, 1920, 3, 1},
      {"1280x1024 8-bit, bottom-up", 1280, 1024, 1, 0},
      {"1280x1024 8-bit, top-down", 1280, 1024, 1, 1},
  };
  std::vector<Row> rows;
  int status = 0;
  for (const Case& c : cases) {
    VornDib_SetVerticalDisp(c.verticalDisp);
    DibHandle picture = VornDib_Create(c.width, c.height, c.bytesPerPixel, 4);
    if (picture == nullptr) {
      std::printf("%s: VornDib_Create failed\n", c.name);
      return 1;
    }
    DibInfo info;
    VornDib_GetInfo(picture, &info);
    std::mt19937 rng(static_cast<unsigned>(c.width + c.bytesPerPixel));
    for (size_t i = 0; i < static_cast<size_t>(info.stride) * static_cast<size_t>(info.height); ++i)
      info.pixels[i] = static_cast<BYTE>(rng());
    const std::vector<BYTE> expected = RowsTopFirst(picture);

    // Once untimed: the file the library writes is the one the plain calls copy,
    // and the library reads back what it wrote.
    if (!VornDib_Save(libraryPath.c_str(), picture)) {
      std::printf("%s: VornDib_Save failed\n", c.name);
      return 1;
    }
    const std::vector<BYTE> file = ReadWhole(libraryPath);
    DibHandle back = VornDib_Open(libraryPath.c_str());
    if (file.empty() || back == nullptr || RowsTopFirst(back) != expected) {
      std::printf("%s: the file does not read back as the picture\n", c.name);
      status = 1;
    }
    VornDib_Destroy(back);

    std::vector<double> save, write, open, read, reread;
    std::unique_ptr<BYTE[]> reused(new BYTE[file.size()]);
    bool ok = true;
    for (int r = 0; r < reps; ++r) {
      save.push_back(bench::Seconds([&] { ok = VornDib_Save(libraryPath.c_str(), picture) && ok; }));
      write.push_back(bench::Seconds([&] { ok = PlainWrite(plainPath, file) && ok; }));
      DibHandle opened = nullptr;
      open.push_back(bench::Seconds([&] { opened = VornDib_Open(libraryPath.c_str()); }));
      ok = opened != nullptr && ok;
      VornDib_Destroy(opened);
      BYTE* fresh = nullptr;
      read.push_back(bench::Seconds([&] {
        fresh = static_cast<BYTE*>(std::malloc(file.size()));
        ok = fresh != nullptr && PlainRead(plainPath, fresh, file.size()) && ok;
      }));
      std::free(fresh);
      reread.push_back(bench::Seconds([&] { ok = PlainRead(plainPath, reused.get(), file.size()) && ok; }));
    }
    if (!ok) {
      std::printf("%s: a timed call failed\n", c.name);
      status = 1;
    }
    const double mb = static_cast<double>(file.size()) / 1e6;
    rows.push_back({c.name, "VornDib_Save", "WriteFile", 1e3 * bench::Median(save), 1e3 * bench::Median(write), mb});
    rows.push_back({c.name, "VornDib_Open", "ReadFile", 1e3 * bench::Median(open), 1e3 * bench::Median(read), mb});
    rows.back().reusedMs = 1e3 * bench::Median(reread);
    VornDib_Destroy(picture);
  }
  DeleteFileA(libraryPath.c_str());
  DeleteFileA(plainPath.c_str());
  RemoveDirectoryA(dir.c_str());

  std::printf("BMP files through VornDibUSB_x64.dll, median of %d runs\n\n", reps);
  std::printf(
      "| picture | call | ms | MB/s | plain call | plain ms | plain MB/s | library / plain |\n"
      "|---|---|---:|---:|---|---:|---:|---:|\n");
  for (const Row& r : rows)
    std::printf("| %s | %s | %.2f | %.0f | %s | %.2f | %.0f | %.2f |\n", r.picture.c_str(), r.operation.c_str(),
                r.libraryMs, r.megabytes / (r.libraryMs / 1e3), r.plainName.c_str(), r.plainMs,
                r.megabytes / (r.plainMs / 1e3), r.libraryMs / r.plainMs);
  std::printf("\nplain ReadFile into a buffer used before (no new memory):");
  for (const Row& r : rows)
    if (r.reusedMs > 0) std::printf(" %s %.2f ms;", r.picture.c_str(), r.reusedMs);
  std::printf("\n");
  return status;
}
