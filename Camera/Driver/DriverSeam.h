// The one way from the camera library to the camera's kernel driver. The
// shipped library binds these to the Win32 device functions; the test
// programs bind them to the simulated camera.
#pragma once

#include <windows.h>

namespace seam {

// Opens the device object at path for reading and writing, not shared,
// overlapped. Returns INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE Open(const char* path);

// One synchronous control request on an open device.
BOOL Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
           OVERLAPPED* overlapped);

BOOL Close(HANDLE device);

}  // namespace seam
