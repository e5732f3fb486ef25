// The camera driver's control codes, the records that travel with them, and
// the thin wrappers (one per code) through which the library sends them.
//
// The records here are plain fixed-width data laid out as the 64-bit driver
// reads them, so the simulated camera (built for both architectures) can use
// them as well. Records that applications pass are in QDR2719.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "QDR2719.h"

// ---- Control codes (device type 0x22, any access) ---------------------------

constexpr DWORD IOCTL_Ezusb_GET_PIPE_INFO = 0x222000;
constexpr DWORD IOCTL_Ezusb_GET_DEVICE_DESCRIPTOR = 0x222004;
constexpr DWORD IOCTL_Ezusb_GET_CONFIGURATION_DESCRIPTOR = 0x222008;
constexpr DWORD IOCTL_Ezusb_VENDOR_REQUEST = 0x222014;
constexpr DWORD IOCTL_Ezusb_RESET = 0x222031;
constexpr DWORD IOCTL_Ezusb_RESETPIPE = 0x222035;
constexpr DWORD IOCTL_Ezusb_ABORTPIPE = 0x22203D;
constexpr DWORD IOCTL_Ezusb_SETINTERFACE = 0x222040;
constexpr DWORD IOCTL_EZUSB_BULK_READ = 0x22204E;
constexpr DWORD IOCTL_EZUSB_BULK_WRITE = 0x222051;
constexpr DWORD IOCTL_EZUSB_GET_CURRENT_FRAME_NUMBER = 0x222054;
constexpr DWORD IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST = 0x222059;
constexpr DWORD IOCTL_EZUSB_GET_LAST_ERROR = 0x22205C;
constexpr DWORD IOCTL_EZUSB_ISO_READ = 0x222066;
constexpr DWORD IOCTL_EZUSB_ISO_WRITE = 0x222069;
constexpr DWORD IOCTL_EZUSB_ANCHOR_DOWNLOAD = 0x22206D;
constexpr DWORD IOCTL_EZUSB_STOP_ISO_STREAM = 0x22207C;
constexpr DWORD IOCTL_VORN_CONNECT_ACQUIRE_EVENT = 0x222190;
constexpr DWORD IOCTL_VORN_START_ISO_STREAM = 0x222320;
constexpr DWORD IOCTL_VORN_KILL_ISO_STREAM = 0x222324;
constexpr DWORD IOCTL_VORN_SET_ISO_BUFFER = 0x22232E;
constexpr DWORD IOCTL_VORN_START_ISO_COPY = 0x222330;
constexpr DWORD T61R205_ISO_FLAGS_CONTROL = 0x222338;
constexpr DWORD IOCTL_VORN_SET_ISO_COPYMODE = 0x222340;
constexpr DWORD IOCTL_VORN_GET_ACQ_COUNT = 0x222348;
constexpr DWORD IOCTL_VORN_GET_EXTENSION = 0x22234C;
constexpr DWORD IOCTL_VORN_SET_EXTENSION = 0x222350;

// ---- Wire records -----------------------------------------------------------

// Pipe types of a pipe record.
constexpr unsigned kPipeTypeControl = 0;
constexpr unsigned kPipeTypeIsochronous = 1;
constexpr unsigned kPipeTypeBulk = 2;
constexpr unsigned kPipeTypeInterrupt = 3;

// The short name of a pipe type in the pipe descriptions and the I/O dump:
// "CTL", "ISO", "BLK" or "INT"; empty for a type the driver does not define.
inline const char* PipeTypeName(unsigned type) {
  constexpr const char* kNames[] = {"CTL", "ISO", "BLK", "INT"};
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "";
}

// Byte offset of the first pipe record in the pipe information.
constexpr size_t kPipeRecordsOffset = offsetof(PipeInformation, Pipes);
// Pipe records that fit in the 1024 bytes of the pipe information.
constexpr unsigned kPipeRecordsMax = (sizeof(PipeInformation) - kPipeRecordsOffset) / sizeof(PipeRecord);

struct PipeNumInput {
  uint32_t PipeNum;  // index of a pipe record in the pipe information
};

struct IsoStreamStartInput {
  uint32_t pipe;
  uint32_t packetSize;
  uint32_t packetCount;
  uint32_t framesPerBuffer;
  uint32_t bufferCount;
  uint32_t frameBytes;
};

// The four driver words of an IsoBufferParam, passed on unchanged.
struct IsoBufferInput {
  uint32_t driverWord[4];
};

struct AcquireEventInput {
  uint32_t connect;  // 1: signal this event for every complete frame; 0: let go of it
  uint32_t padding;
  uint64_t event;  // the event handle, 8 bytes
};

// A 2-byte read sends only the low half of the index (little-endian).
struct ExtensionGetInput {
  uint32_t index;
};

struct ExtensionSetInput {
  uint32_t index;
  uint32_t value;
};

static_assert(sizeof(PipeNumInput) == 4);
static_assert(sizeof(IsoStreamStartInput) == 24);
static_assert(sizeof(IsoBufferInput) == 16);
static_assert(sizeof(AcquireEventInput) == 16 && offsetof(AcquireEventInput, event) == 8);
static_assert(sizeof(ExtensionSetInput) == 8);
static_assert(sizeof(PipeInformation) == 1024 && kPipeRecordsOffset == 24 && sizeof(PipeRecord) == 24);
static_assert(kPipeRecordsMax == 41);

// ---- Wrappers ---------------------------------------------------------------
// Each takes an open handle, sends one control code without an OVERLAPPED
// record, logs its call and failure lines and returns 0 or its error code.

int L_GetPipeInfo(BoardHandle* handle, void* out);
int L_SetInterface(BoardHandle* handle, const SetInterfaceInput* setting);
int L_GetLastError(BoardHandle* handle);
int L_BulkRead(BoardHandle* handle, unsigned int pipe, void* data, unsigned int size, unsigned int* bytesReturned);
int L_BulkWrite(BoardHandle* handle, unsigned int pipe, const void* data, unsigned int size,
                unsigned int* bytesReturned);
int L_VendorClassRequest(BoardHandle* handle, const VendorRequestBlock* request, void* buffer, unsigned int bufferSize,
                         unsigned int* bytesReturned, OVERLAPPED* overlapped);
int L_ResetPipe(BoardHandle* handle, unsigned int pipe, unsigned int* bytesReturned);
int L_AbortPipe(BoardHandle* handle, unsigned int pipe, unsigned int* bytesReturned);
int L_StopIsoStream(BoardHandle* handle);
int T61R205_L_ConnectAcquireEvent(BoardHandle* handle, int connect, HANDLE event);
int L_StartIsoStream2(BoardHandle* handle, const IsoStreamStartInput* start);
int L_KillIsoStream(BoardHandle* handle);
int L_SetIsoBuffer(BoardHandle* handle, const IsoBufferParam* param);
int L_StartIsoCopy(BoardHandle* handle);
int L_GetIsoFlags(BoardHandle* handle, IsoFlagsOutput* out);
int L_SetCopyMode(BoardHandle* handle, const IsoCopyModeInput* mode);
int L_GetAcqCount(BoardHandle* handle, AcqCountOutput* out);
// Copies min(byte count, len) bytes to value, also when the call failed.
int L_GetExtension(BoardHandle* handle, unsigned int index, void* value, unsigned int len);
// len is not used: the value always travels as 32 bits.
int L_SetExtension(BoardHandle* handle, unsigned int index, const unsigned int* value, unsigned int len);
