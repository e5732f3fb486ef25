// Camera error codes and their texts.
#pragma once

enum CameraErrorCode : int {
  ERR_NORMAL_END = 0,
  ERR_PARAMETER = 1,
  ERR_DEVICE_OPEN = 3,
  ERR_DEVICE_NUMBER = 4,
  ERR_NO_PIPE = 9,
  ERR_VENDOR_CLASS_REQUEST = 20,
  ERR_PIPE_INFO = 21,
  ERR_BULK_READ = 23,
  ERR_BULK_WRITE = 26,
  ERR_ISO_READ_OVERTIME = 30,
  ERR_ISO_READ_CANCEL = 31,
  ERR_ISO_STREAM_START = 35,
  ERR_ISO_STREAM_STOP = 36,
  ERR_ISO_STREAM_KILL = 37,
  ERR_ABORT_PIPE = 41,
  ERR_RESET_PIPE = 42,
  ERR_SET_INTERFACE = 43,
  ERR_GET_LAST_ERROR = 44,
  ERR_ISO_BUFFERING = 61,
  ERR_EVENT_CONNECT = 62,
  ERR_ISO_COPY_START = 64,
  ERR_ISO_FLAG = 66,
  ERR_UNINITIALIZED = 102,
  ERR_MISMATCH_OS = 104,
  ERR_BANDWIDTH_ALLOCATE = 105,
  ERR_ISO_PACKET_SIZE = 0x100,
  ERR_ISO_PACKET_COUNT = 0x101,
  ERR_ISO_WRITE_PIPE = 0x104,
  ERR_ISO_STREAM_BUSY = 0x105,
};

// The text of a code of the table, or null for a code outside it.
const char* CameraErrorText(int code);

// What the dump shows for a system error text: the English text of a CRC
// error means the endpoint failed; every other text stays as it is.
const char* LastErrorLogText(const char* systemText);

// Writes the system's text of the calling thread's last error into the
// board's I/O dump ("Endpoint Error" for a CRC error). The last error is kept.
void LogLastError(int board);
