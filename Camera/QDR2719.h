/*
 * QDR2719 camera library: C interface for the T61R205 USB camera.
 *
 * Link with QDR2719_x64.lib (Microsoft linkers) or libQDR2719_x64.dll.a
 * (MinGW) and ship QDR2719_x64.dll beside the application.
 *
 * Boards are numbered 0 to 3. Board operations return a camera error code,
 * 0 meaning success; T61R205_GetErrText turns a code into text.
 */
#ifndef QDR2719_H
#define QDR2719_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Board table and driver handles ------------------------------------ */

/* One open device object of a board. Made and freed by the library. */
typedef struct BoardHandle {
  HANDLE device; /* INVALID_HANDLE_VALUE when the open failed */
  int board;
} BoardHandle;

int T61R205_OpenDriver(int board, BoardHandle** out);
BoardHandle* T61R205_OpenDriver2(int board, int* error);
void T61R205_CloseDriver(BoardHandle* handle);
/* out receives "Qdr2719Raw-<n>": 13 bytes. */
int T61R205_GetDeviceName(int board, char* out);

/* ---- Error texts ---------------------------------------------------------- */

/* text must hold 256 bytes. */
int T61R205_GetErrText(int code, char* text);
int T61R205_ErrMsg(int code);

/* ---- I/O dump ------------------------------------------------------------- */

typedef struct IoDumpMode {
  int enabled; /* output only */
  int kind;    /* 0 file, 3 debugger output */
  int level;   /* 0 off, 1-3 calls and failures, 4 or more also decoded calls and data */
} IoDumpMode;

/* Switches the dump on (any non-zero level) or off. T61R205_Init and
 * T61R205_Init_ForDirectShow switch it off again (kind and level stay), so
 * set the mode after initialising the boards: a mode set before Init writes
 * nothing. The file dump goes to Dump\IoDump<nn>.txt beside the host program
 * when that folder exists. The level stays as set: commands that keep their
 * transfers out of the dump at levels 1 and 2 do so for their own thread. */
void T61R205_SetIoDumpMode(const IoDumpMode* mode);
void T61R205_GetIoDumpMode(IoDumpMode* out);
/* out must hold MAX_PATH + 1 bytes. */
int T61R205_GetDumpFname(int board, char* out);
void T61R205_IoDumpString(int board, const char* text);
void T61R205_IoDumpString2(const BoardHandle* handle, const char* text);
void T61R205_IoDumpBuffer(int board, const unsigned char* data, unsigned int count);

/* ---- Driver records, pipes and board life cycle -------------------------- */

/* Selects an alternate setting of an interface: 2 bytes. */
typedef struct SetInterfaceInput {
  unsigned char interfaceNumber;
  unsigned char alternateSetting;
} SetInterfaceInput;

/* Set-up of a vendor or class request: 10 bytes. The data stage is the
   caller's buffer; its size is the request's length. */
typedef struct VendorRequestBlock {
  unsigned char direction;               /* 0 host to device (OUT), 1 device to host (IN) */
  unsigned char requestType;             /* 2 vendor */
  unsigned char recepient;               /* 0 device */
  unsigned char requestTypeReservedBits; /* 0 */
  unsigned char request;
  unsigned char padding; /* 0 */
  unsigned short value;
  unsigned short index;
} VendorRequestBlock;

/* One request passed through T61R205_VendorClassRequest: 40 bytes. */
typedef struct VendorRequestCall {
  VendorRequestBlock block;
  void* buffer; /* data stage */
  unsigned int bufferSize;
  unsigned int bytesReturned; /* written with the driver's byte count */
  OVERLAPPED* overlapped;     /* passed to the system unchanged; pass NULL */
} VendorRequestCall;

typedef struct IsoFlagsOutput {
  unsigned int busy; /* 1 while the driver's isochronous stream runs */
  unsigned int driverWords[2];
} IsoFlagsOutput;

/* The driver's three acquisition counters. */
typedef struct AcqCountOutput {
  unsigned int counters[3];
} AcqCountOutput;

/* Four words passed to the driver unchanged. */
typedef struct IsoCopyModeInput {
  unsigned int words[4];
} IsoCopyModeInput;

/* One pipe of the pipe information: 24 bytes. */
typedef struct PipeRecord {
  unsigned short MaximumPacketSize;
  unsigned char EndpointAddress; /* bit 7 set for IN; bits 0-3 the endpoint number */
  unsigned char Interval;
  unsigned int PipeType; /* 0 control, 1 isochronous, 2 bulk, 3 interrupt */
  unsigned long long PipeHandle;
  unsigned int MaximumTransferSize;
  unsigned int PipeFlags;
} PipeRecord;

/* The driver's pipe information: its interface record in the 64-bit layout,
   1024 bytes. A pipe number is the index of a record in Pipes. */
typedef struct PipeInformation {
  unsigned short Length;
  unsigned char InterfaceNumber;
  unsigned char AlternateSetting;
  unsigned char Class;
  unsigned char SubClass;
  unsigned char Protocol;
  unsigned char Reserved;
  unsigned long long InterfaceHandle;
  unsigned int NumberOfPipes;
  unsigned int Padding;
  PipeRecord Pipes[41]; /* as many as fit */
  unsigned char Tail[16];
} PipeInformation;

int T61R205_GetIsoFlags(int board, IsoFlagsOutput* out);
int T61R205_SetCopyMode(int board, const IsoCopyModeInput* mode);
int T61R205_GetAcqCount(int board, AcqCountOutput* out);
/* value receives 4 bytes. */
int T61R205_GetExtension(int board, unsigned int index, void* value);
int T61R205_SetExtension(int board, unsigned int index, unsigned int value);
/* Writes a decoded driver call to the board's I/O dump. */
void T61R205_DumpIoCtrl(int board, unsigned int controlCode, const void* inBuffer, unsigned int inSize, void* outBuffer,
                        unsigned int outSize, unsigned int bytesReturned, int succeeded);

/* out: a PipeInformation (1024 bytes) or NULL. */
int T61R205_GetPipeInfo(int board, void* out);
int T61R205_UpdatePipe(int board);
/* out receives the text of pipe index, cut to outSize - 1 characters and
   terminated; an empty text for an index without a pipe or a board above 3.
   Nothing is written when outSize is below 1. Always 0. */
int T61R205_GetPipeDescription(int board, int index, char* out, int outSize);
/* out receives 1024 bytes: the board's pipe records as last read (from byte
   24 of the pipe information on) followed by 24 zero bytes; zeros for a
   board above 3. Always 0. */
int T61R205_GetPipeInfomation(int board, void* out);
/* 1 when the board's stream pipe is isochronous, else 0 (also for a board
   above 3). */
int T61R205_IsIsoTransfer(int board);
/* setting: a SetInterfaceInput. */
int T61R205_SetInterface(int board, const unsigned char* setting);
/* A null call gives 1. */
int T61R205_VendorClassRequest(int board, VendorRequestCall* call);

int T61R205_Init(int board);
int T61R205_Init_ForDirectShow(int board);
int T61R205_Fini(int board);
/* *count: boards to probe (0 or above 4: four); receives the number found.
   present receives one flag per probed board. Always 0. */
int T61R205_GetBoardNum(unsigned int* count, int* present);

/* ---- Frame acquisition ---------------------------------------------------- */

/* Names the application's acquisition buffer to the driver (64-bit layout,
   40 bytes). The driver keeps writing into the buffer after the call: it must
   stay allocated and in place while the board acquires. The frame is written
   from its start; one IsoDescriptor per isochronous packet follows the packet
   data. The four driver words are passed on unchanged. */
typedef struct IsoBufferParam {
  unsigned int unread0;
  unsigned int driverWord0;
  unsigned int unread1;
  unsigned int driverWord1;
  void* buffer;
  unsigned int size; /* the buffer's length in bytes */
  unsigned int driverWord2;
  unsigned int driverWord3;
  unsigned int padding;
} IsoBufferParam;

/* One frame's geometry and the driver values of an acquisition: eleven
   32-bit fields. sizeA * sizeB is the frame's byte count before padding.
   PadMode: 0 no padding, V-maker 0; 1 no padding, V-maker sizeA; 2 padded
   up to the next multiple of 1024 (a full 1024 when already a multiple),
   V-maker the padding; 3 no padding, V-maker padValue; others as 0. */
typedef struct AcquireParam {
  int unread[4];
  int sizeA;
  int sizeB;
  int PadMode;
  int padValue;
  unsigned int extension7;
  unsigned int extension8; /* sent only when extension7 is not 0 */
  unsigned int extension9; /* sent only when extension7 is not 0 */
} AcquireParam;

/* Returns 0 at once, sending nothing, on a board in control-only mode (as
   do Acquire, AcquireCancel and AcquireRetry). */
int T61R205_AcquireSubCtrl(int board, const IsoBufferParam* param);
/* ctrl (AcquireCtrl), three ints: [0] non-zero starts the isochronous stream
   in this call; [1] not read; [2] stall time-out in milliseconds without
   progress of the driver's counters (unsigned; 0: none; a poll whose
   counters cannot be read counts as one without progress, and progress is
   measured from the last counters that could be read). Blocks until the
   frame is complete (0), another thread cancels (31), the driver's stream
   stops (31) or the stall time-out passes (30). In one-shot mode the frame
   is the one this call's capture asked for. A cancel that comes before the
   call has begun to start its capture is lost; one that comes while it
   starts waits until the capture has started. Before it starts anything
   the call waits while a T61R205_AcquireRetry of the board sends its
   capture stop, so that stop cannot end this call's capture. When a cancel
   returns 0, the board's stream and continuous capture are stopped, and
   this call, if it was still waiting, returns 31. counters receives the
   driver's three acquisition counters (may be NULL). A NULL param or ctrl
   gives 1.
   In free-running mode the driver keeps writing the next frames into the
   one buffer: convert or copy the frame before the next one arrives. A call
   returns at the next frame signal, and the buffer then holds the newest
   frame the driver wrote. As a signal can come after the caller already
   took its frame, that can be the frame the previous call returned (under
   load, up to one frame in a hundred); the counters that each call returns
   tell the two apart. */
int T61R205_Acquire(int board, const AcquireParam* param, const int* ctrl, AcqCountOutput* counters);
/* Meant for a thread other than the one waiting in T61R205_Acquire. Waits
   only while a T61R205_Acquire of the board starts its stream and capture,
   or a T61R205_AcquireRetry sends its restart; returns at once while a
   retry stops the capture or pauses. When it returns 0, the board's stream
   and continuous capture are stopped. A cancel that failed (26, 37) may be
   called again, and then stops the capture. 0, 3, 4, 26 or 37. */
int T61R205_AcquireCancel(int board);
/* Restarts a continuous capture: stop, wait waitMs (a negative value counts
   as 0), start. Any T61R205_AcquireCancel of the board that ends after this
   call has begun overtakes it: the call sends no start (nor its stop, when
   the cancel ended before it) and returns 31, and the capture stays
   stopped. A cancel may wait while the start is on its way, and then stops
   it. A start that the camera took runs as a free-running T61R205_Acquire's
   capture does, on a board that no such call started too: the next cancel
   stops it. 0, 1 (NULL param), 3, 4, 26 (the stop or the start failed) or
   31. */
int T61R205_AcquireRetry(int board, const AcquireParam* param, int waitMs);
int T61R205_CheckIsoParam(int board);
int T61R205_GetAcquiringStatus(int board, unsigned int* value3, unsigned int* value2, unsigned int* value32);
int T61R205_GetMissFrmVBR(int board, unsigned int* count);
int T61R205_SetMissAlignedFrmCount(int board, unsigned int count);
int T61R205_GetMissAlignedFrmCount(int board, unsigned int* count);

/* ---- Isochronous packet descriptors -------------------------------------- */

/* A picture of the image library: a global memory handle. QDR2719.h and
 * VornDibUSB.h both declare it, under one guard, so that a program may
 * include either header or both in any order. */
#ifndef VORN_DIBHANDLE_DEFINED
#define VORN_DIBHANDLE_DEFINED
typedef HGLOBAL DibHandle;
#endif

/* One descriptor per isochronous packet, as the driver writes it. */
typedef struct IsoDescriptor {
  unsigned int value[3];
} IsoDescriptor;

/* Copies board 0's packet count of descriptors from behind the packet data of
 * the buffer that dib wraps; free the copy with T61R205_ReleaseIsoDescriptor.
 * 1 for a null handle, and for a picture that holds its own pixels (made by
 * the image library) when the descriptors would lie beyond its memory. */
int T61R205_TakeIsoDescriptor(DibHandle dib, int unused, IsoDescriptor** out);
void T61R205_ReleaseIsoDescriptor(IsoDescriptor* descriptors);
/* Writes the descriptors as text to fileName. */
int T61R205_IsoDescriptortDump(DibHandle dib, const char* fileName, int unused);

/* ---- Conversion settings and pixel conversions --------------------------- */
/* One set of settings for all boards, read from "QDR2719.ini" (section
 * "T61R205") in the current directory when the library is loaded. Converted
 * rows are packed: 3 * width bytes (RGB) or width bytes (gray) per row. */

/* width 1..2560, height 1..4999; pitch: bytes between input rows of the YUV and
 * packed-RGB conversions. 1 accepted, 0 rejected (the geometry stays). */
int T61R205_SetImageSize(int width, int height, int pitch);
/* Null pointers are skipped; bufferSize is (height + 1) * pitch. */
void T61R205_GetImageSize(int* width, int* height, int* pitch, int* bufferSize);
/* 0-3 YUV 4:2:2 (Y0 U Y1 V, Y0 V Y1 U, U Y0 V Y1, V Y0 U Y1), 4-6 packed RGB
 * (5-6-5, 4-4-4, 3-3-2), 7-10 Bayer (RGGB, GRBG, BGGR, GBRG). */
void T61R205_SetInputMode(int mode);
int T61R205_GetInputMode(void);
void T61R205_SetYNormalize(int value);
int T61R205_GetYNormalize(void);
void T61R205_SetGammaAdjust(double gamma);
double T61R205_GetGammaAdjust(void);
/* Entry 0..255 of the gamma table; -1 for an index outside 0..255. */
int T61R205_GetGammaTableValue(int index);
void T61R205_SetYUVTable(double ry, double ru, double rv, double gy, double gu, double gv, double by, double bu,
                         double bv);
void T61R205_GetYUVTable(double* ry, double* ru, double* rv, double* gy, double* gu, double* gv, double* by, double* bu,
                         double* bv);

/* Bayer frame of width * height bytes into B, G, R pixels (out: 3 * width *
 * height bytes) or gray pixels (width * height bytes). */
void T61R205_BayerToRGB(const unsigned char* in, unsigned char* out, int autoWhiteBalance);
void T61R205_BayerToGRAY(const unsigned char* in, unsigned char* out);
/* YUV or packed-RGB frame (rows pitch bytes apart) into R, G, B pixels
 * (bgrOrder 0) or B, G, R pixels (other values). */
void T61R205_YUVtoRGB(const unsigned char* in, unsigned char* out, int bgrOrder);
/* Y, U, V per pixel, and R, G, B into rgbOut when it is not null. *width and
 * *height give the outputs' capacity in pixels and receive the frame's size.
 * 0 when the capacity is too small (nothing written), else 1. */
int T61R205_YUVtoYUV(const unsigned char* in, unsigned char* yuvOut, unsigned char* rgbOut, unsigned int* width,
                     unsigned int* height);

/* ---- I/O registers, FIFO, hardware image size, V-maker ------------------ */

/* Registers are byte-wide with 16-bit addresses (the low 16 bits of an
   address). One write command carries at most 20 registers (78 beyond), one
   read command at most 31 (79 beyond). */
int T61R205_reg_inp(int board, int address, unsigned char* value);
int T61R205_reg_outp(int board, int address, unsigned char value);
int T61R205_reg_outpM(int board, const int* addresses, const unsigned char* values, int count);
int T61R205_reg_inpM(int board, const int* addresses, unsigned char* values, int count);
/* Clears the bits of clearBits, then sets those of setBits. */
int T61R205_reg_outp_mask(int board, int address, unsigned char clearBits, unsigned char setBits);
int T61R205_FifoClr(int board);
int T61R205_SetHWImageSize(int board, int width, int height);
int T61R205_GetHWImageSize(int board, int* width, int* height);
int T61R205_SetVMaker(int board, int mode, int value);
int T61R205_GetVMaker(int board, int* mode, int* value);

/* ---- I2C pass-through ---------------------------------------------------- */

/* One I2C transfer. slave is the bus address in its 8-bit form (0x90 writes,
   0x91 reads the image sensor). At most 60 data bytes per write and 62 per
   read (64 and 63 on a board in control-only mode). */
typedef struct I2CTransfer {
  int slave;
  int length;
  unsigned char data[64];
} I2CTransfer;

int T61R205_I2CEnable(int board);
int T61R205_I2CWrite(int board, I2CTransfer* transfer);
int T61R205_I2CWriteEx(int board, I2CTransfer* transfer, int flags);
int T61R205_I2CRead(int board, I2CTransfer* transfer);
int T61R205_SetI2CTimeout(int board, unsigned int timeout);
int T61R205_GetI2CTimeout(int board, int* timeout);
int T61R205_I2CReset(int board);
int T61R205_SetI2CFrequency(int board, int speed);
/* status receives up to 21 bytes. */
int T61R205_GetI2CStatus(int board, unsigned char* status);

/* ---- RS-232 pass-through ------------------------------------------------- */

/* The channel's three settings in the camera's order; only the low byte of
   each travels. */
typedef struct Rs232Config {
  int setting[3];
} Rs232Config;

/* count: bytes to send (at most 62), or bytes wanted (at most 61) and then
   bytes received; status: the camera's status byte of the reply. */
typedef struct Rs232Transfer {
  unsigned int count;
  unsigned int status;
  unsigned char data[64];
} Rs232Transfer;

int T61R205_232Enable(int board);
int T61R205_232SetConfig(int board, const Rs232Config* config);
int T61R205_232GetConfig(int board, Rs232Config* config);
int T61R205_232Write(int board, Rs232Transfer* transfer);
/* status may be NULL. */
int T61R205_232ReadCheck(int board, int* count, unsigned char* status);
int T61R205_232ReadSub(int board, Rs232Transfer* transfer);
/* Waits up to timeout milliseconds for count bytes (count 0: for any byte,
   then reads all the camera holds, at most 61). */
int T61R205_232Read(int board, Rs232Transfer* transfer, unsigned int timeout);
int T61R205_232Reset(int board);

/* ---- Sensor settings and the camera's parameter store ------------------- */
/* Each Set changes the image sensor and then copies the value passed into the
   camera's parameter store (not on cameras whose store version is 0x100); a
   Get reads the store first and the sensor when that fails. Values in the
   store outlive a power cycle only after T61R205_SaveGains. Set and Get need
   an initialised board, except the master, offset and camera size functions
   and the store functions at the end. A NULL output gives 1. */

/* HDR settings of the sensor. */
typedef struct ExposureHdr {
  unsigned short enable;  /* non-zero: HDR on */
  unsigned short flag8;   /* bit 0: bit 8 of sensor register 0x0A */
  unsigned short flag9;   /* bit 0: bit 9 of sensor register 0x0A */
  unsigned short value08; /* sensor register 0x08 */
  unsigned short value09; /* sensor register 0x09 */
  unsigned short nibble0; /* bits 0-3: bits 0-3 of register 0x0A */
  unsigned short nibble4; /* bits 0-3: bits 4-7 of register 0x0A */
  unsigned short kneeSet; /* non-zero: knee1-4 are written; 0: the fixed knees 29, 24, 21, 4 */
  unsigned short knee1;   /* sensor registers 0x31 to 0x34 */
  unsigned short knee2;
  unsigned short knee3;
  unsigned short knee4;
} ExposureHdr;

/* Non-zero flag: every board's Get functions read the sensor, not the store
   (one flag for the process; board is not used). */
void T61R205_SetCamReadTest(int board, int flag);
/* Exposure in units of 100 us. */
int T61R205_SetExposure(int board, int exposure);
int T61R205_GetExposure(int board, int* exposure);
/* useRange non-zero: the exposure applied is entry rangeIndex (0-9) of 1, 2,
   5, 10, 20, 50, 100, 200, 500, 1000; 1 for another index. */
int T61R205_SetExposureEx(int board, int exposure, int useRange, int rangeIndex);
int T61R205_GetExposureEx(int board, int* exposure, int* useRange, int* rangeIndex);
/* Shutter width in rows; time receives its exposure in units of 100 us. Not
   stored. */
int T61R205_SetExposureReg(int board, int width, double* time);
int T61R205_GetExposureReg(int board, int* width);
/* 1 to 33. */
int T61R205_SetAnalogGain(int board, int gain);
int T61R205_GetAnalogGain(int board, int* gain);
/* 1 to 15. */
int T61R205_SetDigitalGain(int board, int gain);
int T61R205_GetDigitalGain(int board, int* gain);
int T61R205_SetAutoExposure(int board, int on);
int T61R205_GetAutoExposure(int board, int* on);
int T61R205_SetAnalogAutoGain(int board, int on);
int T61R205_GetAnalogAutoGain(int board, int* on);
int T61R205_SetFlip(int board, int on);
int T61R205_GetFlip(int board, int* on);
int T61R205_SetMirror(int board, int on);
int T61R205_GetMirror(int board, int* on);
int T61R205_SetStrobeCtrl(int board, int enable, int polarity);
int T61R205_GetStrobeCtrl(int board, int* enable, int* polarity);
int T61R205_SetExposureHDR(int board, const ExposureHdr* hdr);
/* Reads the sensor first and the store only when that fails. */
int T61R205_GetExposureHDR(int board, ExposureHdr* hdr);
/* sizeMode 0 (640 wide) or 1; rate 0-4. The sensor changes only when sizeMode
   is the camera's current size mode; the rate is stored either way. */
int T61R205_SetFrameRateCtrl(int board, int sizeMode, int rate);
/* From the store only; another sizeMode returns 0 and leaves rate alone. */
int T61R205_GetFrameRateCtrl(int board, int sizeMode, int* rate);
int T61R205_SetMaster(int board, int master, int flag5, int flag6, int trigger);
int T61R205_GetMaster(int board, int* master, int* flag5, int* flag6, int* trigger);
/* Stored whatever the store version. */
int T61R205_SetOffset(int board, int offset1, int offset2);
/* The sensor's offsets, read once both stored offsets read; a NULL output is
   skipped. */
int T61R205_GetOffset(int board, int* offset1, int* offset2);
/* sizeMode 1 or 0: the sensor's window and read mode. */
int T61R205_SetCameraSize(int board, int sizeMode);

/* Makes the camera keep its current store values over a power cycle. */
int T61R205_SaveGains(int board);
/* The trigger sensor mode in the store. */
int firm_SetSnapshot(int board, int value);
int firm_GetSnapshot(int board, int* value);

/* ---- Vendor-request controls ---------------------------------------------- */
/* Single vendor requests on the control pipe, sent alike in streaming and in
   control-only mode; the board need not be initialised (except for the
   privacy pair). 16-bit request fields take the low 16 bits of an int, byte
   fields its low 8 bits. A length must be 0 to 65535, and data may be NULL
   only for length 0; a NULL output gives 1. */

/* length bytes of the serial ROM from address (16 bits). */
int T61R205_ReadSrom(int board, int address, int length, void* data);
int T61R205_WriteSrom(int board, int address, int length, const void* data);
int T61R205_ReadSromId(int board, unsigned char* id);
/* The low byte of id. */
int T61R205_WriteSromId(int board, int id);
/* One vendor request to the camera (host to camera) with the caller's fields. */
int T61R205_SetVendorRequest(int board, int request, int value, int index, int length, void* data);
/* One vendor request from the camera: *length gives the size of data and,
   on success, receives the number of bytes the camera returned (never more
   than the size given). */
int T61R205_GetVendorRequest(int board, int request, int value, int index, unsigned short* length, void* data);
/* LED mode: 1 both lines on, 2 and 3 one line each, 0 (or any other value)
   off; the mode passed is kept in the parameter store. */
int T61R205_SetLed(int board, int mode);
/* The stored mode, or the mode the GPIO lines show when the store cannot be
   read. */
int T61R205_GetLed(int board, int* mode);
int T61R205_SetTrigoutPola(int board, int polarity);
/* A width above 0xFFFF is sent as 0xFFFF. */
int T61R205_SetTrigoutWidthCnt(int board, unsigned int width);
/* selector: low byte; a count above 0xFFFFFF is sent as 0xFFFFFF. */
int T61R205_SetTrigoutCancelCount(int board, int selector, unsigned int count);
/* The privacy flag, kept in the parameter store. */
int T61R205_SetPrivacy(int board, int privacy);
/* 0 or 1: the camera's privacy output, read once the stored flag reads. */
int T61R205_GetPrivacy(int board, int* privacy);
/* The first min(count, 4) bytes of the camera's alternate-setting report,
   one byte per int; count 0 or below reads the report and fills nothing. */
int T61R205_ReadAltSettings(int board, int count, int* values);
/* versions receives five values: the library version 0x01020400 (1.2.4.0;
   written even when the call fails), two version values of the parameter
   store (ids 19 and 18), the firmware version and the parameter-store
   version. */
int T61R205_GetVersions(int board, unsigned int* versions);

/* ---- Board controls over I/O registers ------------------------------------ */
/* None needs an initialised board. On a board in control-only mode the
   sensor clock goes by control request, SetCaptureMode keeps the record
   without writing it, and SetXferBitWidth and SetSyncPola do nothing. */

/* The capture mode, kept per board; frame acquisition reads it.
   word[0]  non-zero: continuous capture (acquisition then runs free);
   word[1]  used when word[0] is 0;
   word[2]  used when word[4] is 0;
   word[3]  kept, not used;
   word[4]  non-zero: word[5] to word[8] go to the camera;
   word[5] to word[8]  16-bit values. */
typedef struct CaptureMode {
  int word[9];
} CaptureMode;

/* clock 52 selects the default clock; another value is programmed after
   two pauses of 100 ms. */
int T61R205_SetSensorClock(int board, int clock);
/* 52 while the default clock is in use, else the 6 low bits of the value. */
int T61R205_GetSensorClock(int board, int* clock);
/* select1 0-7, select2 0-6 (another value: that output stays off); levels
   0-6 (another value counts as 3). Both outputs are off for 100 ms first. */
int T61R205_SetRegulator(int board, int select1, int level1, int select2, int level2);
/* select1 8 and select2 7 mean no selection. */
int T61R205_GetRegulator(int board, int* select1, int* level1, int* select2, int* level2);
/* A 10 ms pulse of the image reset line, low or high. */
int T61R205_ImageReset(int board, int activeLow);
int T61R205_SetCaptureMode(int board, const CaptureMode* mode);
/* Non-zero: the sensor waits for its trigger (acquisition then runs free);
   kept per board, also when the board is not initialised, and in the
   parameter store. */
int T61R205_SetTrigSensorMode(int board, int trigger);
int T61R205_SetXferBitWidth(int board, int wide, int width);
/* Sync polarities: bits 0, 1 and 2 of the board's sync register become 0
   for a non-zero pola0, pola1 and pola2, and 1 for a zero one. */
int T61R205_SetSyncPola(int board, int pola1, int pola0, int pola2);

/* ---- Default and reloaded settings ---------------------------------------- */

/* The library's default sensor and LED settings, written to the sensor and
   the parameter store (board initialised). */
int T61R205_DefaultGains(int board);
/* The camera reloads the values it saved (T61R205_SaveGains); every value is
   read back and applied to the sensor (offsets included) and the LED.
   Nothing is applied when a read fails. */
int T61R205_LoadGains(int board);

#ifdef __cplusplus
}
#endif

#endif /* QDR2719_H */
