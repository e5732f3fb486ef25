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

void T61R205_SetIoDumpMode(const IoDumpMode* mode);
void T61R205_GetIoDumpMode(IoDumpMode* out);
/* out must hold MAX_PATH + 1 bytes. */
int T61R205_GetDumpFname(int board, char* out);
void T61R205_IoDumpString(int board, const char* text);
void T61R205_IoDumpString2(const BoardHandle* handle, const char* text);
void T61R205_IoDumpBuffer(int board, const unsigned char* data, unsigned int count);

#ifdef __cplusplus
}
#endif

#endif /* QDR2719_H */
