/*
 * Reaches the camera driver through the seam calls: it builds a device object name from an index,
 * opens it with the "\\.\" prefix, wraps the handle in a heap BoardHandle and sends vendor request
 * 0xCC through one device I/O control. WriteDeviceNumber and ReadDeviceNumber each open, send and
 * close through OnOpenBoard, so no handle outlives a call, while ProbeBoards only opens and
 * closes. Results are the header's error codes.
 */
#include "DeviceAccess.h"

#include <cstdio>
#include <new>

#include "Driver/DriverSeam.h"

namespace idstamp {

namespace {

constexpr char kNameFormat[] = "Qdr2719Raw-%X";
constexpr char kPathPrefix[] = "\\\\.\\";
constexpr uint16_t kWriteNumberIndex = 0;
constexpr uint16_t kReadNumberIndex = 1;

// Comparing unsigned also rejects negative indices: -1 becomes 0xFFFFFFFF, which is above 11.
bool IndexAboveMax(int index) { return static_cast<unsigned>(index) > static_cast<unsigned>(kMaxIndex); }

// The value is cut to 16 bits for wValue, so 0x12345 goes out as 0x2345. All other set-up fields
// are fixed apart from direction and index.
VendorRequestBlock DeviceNumberTemplate(uint8_t direction, int value, uint16_t index) {
  VendorRequestBlock block = {};
  block.direction = direction;
  block.requestType = 2;  // vendor
  block.recepient = 0;    // device
  block.requestTypeReservedBits = 0;
  block.request = VR_SROM_ID;
  block.padding = 0;
  block.value = static_cast<uint16_t>(value);
  block.index = index;
  return block;
}

// Opens the board for one request and closes it again in every case.
template <class Request>
int OnOpenBoard(int index, Request request) {
  BoardHandle* handle = nullptr;
  // OpenBoard can return 3 and still hand out a handle object, so CloseBoard runs on every path,
  // also when the request is skipped. On 4 the handle stays null and CloseBoard does nothing.
  int result = OpenBoard(index, &handle);
  if (result == ERR_NORMAL_END) result = request(handle);
  CloseBoard(handle);
  return result;
}

}  // namespace

int MakeDriverName(int index, char* name) {
  if (IndexAboveMax(index)) return ERR_DEVICE_NUMBER;
  // Upper-case hex of the index: 10 ends the name in "-A" and 11 in "-B". The check above keeps it
  // to one digit.
  std::sprintf(name, kNameFormat, static_cast<unsigned>(index));
  return ERR_NORMAL_END;
}

int OpenDevicePath(HANDLE* handle, const char* name) {
  char path[kNameSize];
  // snprintf cuts the path to kNameSize bytes and zero-terminates it.
  std::snprintf(path, sizeof path, "%s%s", kPathPrefix, name);
  *handle = seam::Open(path);
  // Nonzero means opened. This is not one of the header's error codes.
  return *handle != INVALID_HANDLE_VALUE;
}

int OpenBoard(int index, BoardHandle** out) {
  char name[kNameSize];
  if (MakeDriverName(index, name) != ERR_NORMAL_END) return ERR_DEVICE_NUMBER;
  HANDLE device = INVALID_HANDLE_VALUE;
  const bool opened = OpenDevicePath(&device, name) != 0;
  // The object is created even when the open failed, holding INVALID_HANDLE_VALUE, so that
  // CloseBoard can skip the close.
  BoardHandle* handle = new (std::nothrow) BoardHandle{device, index};
  if (handle == nullptr) {
    // Without a handle object the device cannot be used: give it back.
    if (opened) seam::Close(device);
    *out = nullptr;
    return ERR_DEVICE_OPEN;
  }
  *out = handle;
  return opened ? ERR_NORMAL_END : ERR_DEVICE_OPEN;
}

void CloseBoard(BoardHandle* handle) {
  if (handle == nullptr) return;
  if (handle->device != INVALID_HANDLE_VALUE) seam::Close(handle->device);
  delete handle;
}

int VendorClassRequestIoctl(BoardHandle* handle, VendorRequestBlock* block, void* data, int size,
                            unsigned int* bytesReturned, OVERLAPPED* overlapped) {
  DWORD count = 0;
  // The block is the 10-byte input buffer and data is the output buffer in both directions. With
  // overlapped null the call waits for the driver.
  const BOOL ok = seam::Ioctl(handle->device, IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, block, sizeof *block, data,
                              static_cast<DWORD>(size), &count, overlapped);
  // The count is passed back whether or not the call succeeded.
  if (bytesReturned != nullptr) *bytesReturned = count;
  return ok ? ERR_NORMAL_END : ERR_VENDOR_CLASS_REQUEST;
}

int SubmitVendorRequest(BoardHandle* handle, VendorRequestCall* call) {
  return VendorClassRequestIoctl(handle, &call->block, call->data, static_cast<int>(call->size), &call->bytesReturned,
                                 call->overlapped);
}

int MakeVendorRequestCall(BoardHandle* handle, const VendorRequestBlock* request, int length, void* data) {
  VendorRequestCall call = {};
  call.block = *request;
  call.data = data;
  // The size keeps only 16 bits: a length of 70000 becomes 4464, and -1 becomes 65535.
  call.size = static_cast<uint32_t>(length) & 0xFFFF;
  call.bytesReturned = 0;
  call.overlapped = nullptr;
  return SubmitVendorRequest(handle, &call);
}

int WriteDeviceNumberRequest(BoardHandle* handle, int value, int length, void* data) {
  const VendorRequestBlock block = DeviceNumberTemplate(kDirectionOut, value, kWriteNumberIndex);
  return MakeVendorRequestCall(handle, &block, length, data);
}

int ReadDeviceNumberRequest(BoardHandle* handle, int value, int length, void* data) {
  const VendorRequestBlock block = DeviceNumberTemplate(kDirectionIn, value, kReadNumberIndex);
  return MakeVendorRequestCall(handle, &block, length, data);
}

int WriteDeviceNumber(int index, int value, int length, void* data) {
  return OnOpenBoard(index, [&](BoardHandle* h) { return WriteDeviceNumberRequest(h, value, length, data); });
}

int ReadDeviceNumber(int index, int value, int length, void* data) {
  return OnOpenBoard(index, [&](BoardHandle* h) { return ReadDeviceNumberRequest(h, value, length, data); });
}

int ProbeBoards(int* count, int present[]) {
  unsigned n = static_cast<unsigned>(*count);
  // A negative count turns into a large unsigned value and so also falls back to 12. A count of 5
  // probes indices 0 to 4.
  if (n == 0 || n > static_cast<unsigned>(kProbeLimit)) n = kProbeLimit;
  int found = 0;
  for (unsigned i = 0; i < n; ++i) {
    BoardHandle* handle = nullptr;
    const bool opened = OpenBoard(static_cast<int>(i), &handle) == ERR_NORMAL_END;
    // Only the first n entries are written. With devices at 0 and 3 of 12, *count comes back as 2.
    present[i] = opened ? 1 : 0;
    found += opened ? 1 : 0;
    CloseBoard(handle);
  }
  *count = found;
  return ERR_NORMAL_END;
}

}  // namespace idstamp
