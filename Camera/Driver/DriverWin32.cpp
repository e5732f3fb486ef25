// Binds the driver seam to the real device objects.
#include "Driver/DriverSeam.h"

namespace seam {

HANDLE Open(const char* path) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

BOOL Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
           OVERLAPPED* overlapped) {
  return DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
}

BOOL Close(HANDLE device) { return CloseHandle(device); }

}  // namespace seam
