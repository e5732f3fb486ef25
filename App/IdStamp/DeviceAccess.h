// The device number writer's own way to the camera driver: device object
// names for indices 0 to 11, open and close, the device number request 0xCC,
// the probe of which device objects open, and the writer's error texts.
//
// Every operation that reaches the driver opens its own handle and closes it
// before returning. Results are camera error codes (0 success, 3 the device
// object cannot be opened, 4 index above 11, 20 the request failed).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace idstamp {

constexpr int kMaxIndex = 11;     // highest device object index
constexpr int kProbeLimit = 12;   // indices probed at most
constexpr size_t kNameSize = 64;  // buffer of a device path
constexpr size_t kErrorTextSize = 256;

constexpr int ERR_NORMAL_END = 0;
constexpr int ERR_DEVICE_OPEN = 3;
constexpr int ERR_DEVICE_NUMBER = 4;
constexpr int ERR_VENDOR_CLASS_REQUEST = 20;

constexpr DWORD IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST = 0x222059;
constexpr unsigned char VR_SROM_ID = 0xCC;
constexpr unsigned char kDirectionOut = 0;
constexpr unsigned char kDirectionIn = 1;

// One opened device object: two 32-bit fields in a 32-bit program.
struct BoardHandle {
  HANDLE device;  // INVALID_HANDLE_VALUE when the open failed
  int index;
};

// Set-up of a vendor request as the driver takes it: 10 bytes.
struct VendorRequestBlock {
  uint8_t direction;  // 0 host to device (OUT), 1 device to host (IN)
  uint8_t requestType;
  uint8_t recepient;
  uint8_t requestTypeReservedBits;
  uint8_t request;
  uint8_t padding;
  uint16_t value;
  uint16_t index;
};
static_assert(sizeof(VendorRequestBlock) == 10);

// A request with its data stage, as SubmitVendorRequest sends it.
struct VendorRequestCall {
  VendorRequestBlock block;
  void* data;
  uint32_t size;
  uint32_t bytesReturned;  // the driver's byte count after the call
  OVERLAPPED* overlapped;  // always null: the driver completes the request before returning
};

// Writes "Qdr2719Raw-<index in upper-case hex>" into name (at least 14
// bytes). 4 for an index above 11 (compared unsigned), name untouched.
int MakeDriverName(int index, char* name);
// Opens "\\.\" + name; *handle receives the handle, INVALID_HANDLE_VALUE on
// failure. Nonzero when the open succeeded.
int OpenDevicePath(HANDLE* handle, const char* name);
// 4: index above 11, nothing allocated, *out untouched. 3: the open failed,
// *out still receives a handle object that CloseBoard must free. 0: open.
int OpenBoard(int index, BoardHandle** out);
// Closes the device (when valid) and frees the handle object; null: nothing.
void CloseBoard(BoardHandle* handle);

int VendorClassRequestIoctl(BoardHandle* handle, VendorRequestBlock* block, void* data, int size,
                            unsigned int* bytesReturned, OVERLAPPED* overlapped);
int SubmitVendorRequest(BoardHandle* handle, VendorRequestCall* call);
// Builds a call from the template (every field kept), the data and
// length & 0xFFFF, and submits it.
int MakeVendorRequestCall(BoardHandle* handle, const VendorRequestBlock* request, int length, void* data);
// 0xCC OUT, wValue = value, wIndex 0: the device number, low byte first.
int WriteDeviceNumberRequest(BoardHandle* handle, int value, int length, void* data);
// 0xCC IN, wValue = value, wIndex 1: the stored device number.
int ReadDeviceNumberRequest(BoardHandle* handle, int value, int length, void* data);
// Open, request, close: 0, 3, 4 or 20.
int WriteDeviceNumber(int index, int value, int length, void* data);
int ReadDeviceNumber(int index, int value, int length, void* data);

// *count in: indices to probe (0 or above 12: 12); out: how many opened.
// present[i] := 1 for each index whose device object opens, else 0; present
// must hold that many ints. Nothing is sent to the cameras. Always 0.
int ProbeBoards(int* count, int present[]);

// The text of a code, cut to fit size bytes (zero-terminated when size > 0).
void ErrorText(int code, char* text, size_t size);
// Code 0: nothing. Any other code: its text in the application's message box
// with the error icon and an OK button.
void ShowErrorText(int code);

}  // namespace idstamp
