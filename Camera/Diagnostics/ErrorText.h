// Camera error codes and their texts.
#pragma once

// Camera error codes that the library returns by name.
constexpr int ERR_NORMAL_END = 0;
constexpr int ERR_PARAMETER = 1;
constexpr int ERR_DEVICE_OPEN = 3;
constexpr int ERR_DEVICE_NUMBER = 4;
constexpr int ERR_NO_PIPE = 9;
constexpr int ERR_FILE_OPEN = 10;
constexpr int ERR_FILE_CLOSE = 16;
constexpr int ERR_FILE_NAME = 18;
constexpr int ERR_VENDOR_CLASS_REQUEST = 20;
constexpr int ERR_PIPE_INFO = 21;
constexpr int ERR_BULK_READ = 23;
constexpr int ERR_BULK_WRITE = 26;
constexpr int ERR_ISO_READ_OVERTIME = 30;
constexpr int ERR_ISO_READ_CANCEL = 31;
constexpr int ERR_ISO_STREAM_START = 35;
constexpr int ERR_ISO_STREAM_STOP = 36;
constexpr int ERR_ISO_STREAM_KILL = 37;
constexpr int ERR_ABORT_PIPE = 41;
constexpr int ERR_RESET_PIPE = 42;
constexpr int ERR_SET_INTERFACE = 43;
constexpr int ERR_GET_LAST_ERROR = 44;
constexpr int ERR_I2C_READ_OVERTIME = 50;
constexpr int ERR_I2C_WRITE_OVERTIME = 53;
constexpr int ERR_IO_READ = 55;
constexpr int ERR_ISO_BUFFERING = 61;
constexpr int ERR_EVENT_CONNECT = 62;
constexpr int ERR_MEMORY = 63;
constexpr int ERR_ISO_COPY_START = 64;
constexpr int ERR_ISO_FLAG = 66;
constexpr int ERR_I2C_GET_STATUS = 69;
constexpr int ERR_I2C_WRITE_NACK = 70;
constexpr int ERR_I2C_READ_NACK = 71;
constexpr int ERR_I2C_WRITE_BUS = 72;
constexpr int ERR_I2C_READ_BUS = 73;
constexpr int ERR_I2C_WRITE_RESPONSE = 74;
constexpr int ERR_I2C_READ_RESPONSE = 75;
constexpr int ERR_I2C_WRITE_OVER_LENGTH = 76;
constexpr int ERR_I2C_READ_OVER_LENGTH = 77;
constexpr int ERR_CMD_WRITE_OVER_LENGTH = 78;
constexpr int ERR_CMD_READ_OVER_LENGTH = 79;
constexpr int ERR_I2C_WRITE_NACK2 = 86;
constexpr int ERR_I2C_WRITE_NACK3 = 87;
constexpr int ERR_I2C_WRITE_NACK4 = 88;
constexpr int ERR_I2C_READ_NACK2 = 89;
constexpr int ERR_I2C_READ_NACK3 = 90;
constexpr int ERR_I2C_READ_NACK4 = 91;
constexpr int ERR_I2C_WRITE_BUS2 = 92;
constexpr int ERR_I2C_WRITE_BUS3 = 93;
constexpr int ERR_I2C_WRITE_BUS4 = 94;
constexpr int ERR_UNINITIALIZED = 102;
constexpr int ERR_MISMATCH_OS = 104;
constexpr int ERR_BANDWIDTH_ALLOCATE = 105;
constexpr int ERR_ISO_PACKET_SIZE = 0x100;
constexpr int ERR_ISO_PACKET_COUNT = 0x101;
constexpr int ERR_ISO_WRITE_PIPE = 0x104;
constexpr int ERR_ISO_STREAM_BUSY = 0x105;
constexpr int ERR_RS232_READ = 0x200;
constexpr int ERR_RS232_READ_COUNT = 0x202;
constexpr int ERR_RS232_READ_OVERTIME = 0x203;
constexpr int ERR_RS232_DATA_SIZE = 0x209;
constexpr int ERR_RS232_READ_SHORT = 0x20D;
constexpr int ERR_RS232_READ_OVER = 0x20E;
constexpr int ERR_RS232_UNINITIALIZED = 0x20F;

// The text of a code of the table, or null for a code outside it.
const char* CameraErrorText(int code);

// What the dump shows for a system error text: the English text of a CRC
// error means the endpoint failed; every other text stays as it is.
const char* LastErrorLogText(const char* systemText);

// Writes the system's text of the calling thread's last error into the
// board's I/O dump ("Endpoint Error" for a CRC error). The last error is kept.
void LogLastError(int board);
