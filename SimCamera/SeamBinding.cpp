// Binds the camera library's driver seam to the simulated camera.
#include "Driver/DriverSeam.h"
#include "SimCamera.h"

namespace seam {

HANDLE Open(const char* path) { return sim::Driver::Instance().Open(path); }

BOOL Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
           OVERLAPPED* overlapped) {
  return sim::Driver::Instance().Ioctl(device, code, in, inSize, out, outSize, returned, overlapped);
}

BOOL Close(HANDLE device) { return sim::Driver::Instance().Close(device); }

}  // namespace seam
