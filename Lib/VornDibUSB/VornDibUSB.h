/*
 * VornDibUSB image library: device-independent bitmaps in Windows global
 * memory, BMP and other image files, painting.
 *
 * Link with VornDibUSB_x64.lib (Microsoft linkers) or libVornDibUSB_x64.dll.a
 * (MinGW) and ship VornDibUSB_x64.dll beside the application.
 *
 * A DibHandle is a global memory handle that stays locked for the picture's
 * life. The caller owns it and frees it with VornDib_Destroy; a null handle
 * stands for no picture and every function accepts it. Rows lie
 * VornDib_GetXsizeAlign bytes apart (width x bytes per pixel, rounded up to a
 * multiple of 4). Coordinates count rows in memory order and rectangles are
 * inclusive on all four sides.
 */
#ifndef VORNDIBUSB_H
#define VORNDIBUSB_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef HGLOBAL DibHandle;

/* What VornDib_GetInfo reports about a picture. */
typedef struct DibInfo {
  int width;
  int height; /* absolute value of the header's height */
  int align;  /* always 4 */
  int stride; /* bytes from one row to the next */
  int bitCount;
  int topDown;  /* 1 when the first row in memory is the top row */
  BYTE* pixels; /* first row in memory */
} DibInfo;

/* Block behind a handle made by VornDib_CreateEx: the pixels stay the
 * caller's. Its first 32-bit word (56) tells it from a picture that owns its
 * pixels, whose first word is its header size (40). */
typedef struct DibExDescriptor {
  DWORD marker;        /* 56 */
  DWORD reserved0;     /* 0 */
  HGLOBAL header;      /* BITMAPINFOHEADER and palette, locked for the picture's life */
  ULONGLONG reserved1; /* 0 */
  void* pixels;        /* the caller's first row */
  BYTE reserved2[24];  /* 0 */
} DibExDescriptor;

/* Argument block of VornDib_Paint3. */
typedef struct PaintParams {
  HDC dc;
  DibHandle dib;
  RECT dst; /* device logical coordinates, inclusive */
  RECT src; /* picture coordinates, inclusive */
} PaintParams;

/* ---- Handles and accessors ------------------------------------------------ */

/* bytesPerPixel 0 or 1: 8 bits with a gray palette; 2, 3, 4, 6, 8: 16, 24,
 * 32, 48, 64 bits. New pictures are top-down while the vertical-display flag
 * is set (the default), bottom-up otherwise. */
DibHandle VornDib_Create(int width, int height, int bytesPerPixel, int align);
/* Wraps the caller's pixels without copying them; rows must lie
 * VornDib_GetXsizeAlign bytes apart. */
DibHandle VornDib_CreateEx(void* pixels, int width, int height, int bytesPerPixel, int align);
void VornDib_Destroy(DibHandle dib);
DibHandle VornDib_CreateCompatible(DibHandle model, int width, int height);
int VornDib_ReverseHeader(DibHandle dib);
/* Returns the previous flag. */
int VornDib_SetVerticalDisp(int flag);
void VornDib_GetInfo(DibHandle dib, DibInfo* out);
int VornDib_GetXsize(DibHandle dib);
int VornDib_GetYsize(DibHandle dib);
int VornDib_GetXsizeAlign(DibHandle dib);
int VornDib_GetAlign(void);
int VornDib_BitCount(DibHandle dib);
int VornDib_IsColor(DibHandle dib);
int VornDib_IsRle(DibHandle dib);
int VornDib_IsDibEx(DibHandle dib);
int VornDib_IsTopDown(DibHandle dib);
BYTE* VornDib_SeekBmpAddress(DibHandle dib);
BITMAPINFOHEADER* VornDib_GetDibHeaderAddress(DibHandle dib);
BYTE* VornDib_GetLutAddress(DibHandle dib);
/* Gray pictures only: table receives the gray level of each palette entry
 * (2 to the bit count entries). */
int VornDib_GetLut(DibHandle dib, int* table);
/* Gray 8-bit pictures only: 256 entries. */
int VornDib_SetLut(DibHandle dib, const int* table);
/* Shows the header in a message box; 1 once it was closed. */
int VornDib_DispHeader(DibHandle dib);

/* ---- Files ---------------------------------------------------------------- */

/* ".bmp" files (any case) are read by the library, every other file through
 * GDI+. Null on failure. */
DibHandle VornDib_Open(const char* path);
/* Pours a ".bmp" file into an existing picture, converting its depth.
 * 0 done (also for a path that is not ".bmp"), 1 path empty or file not
 * readable, 2 no target. */
int VornDib_OpenToDib(const char* path, DibHandle target);
/* ".bmp" by the library; ".jpg", ".jpeg", ".gif", ".tiff", ".png" through
 * GDI+. 1 written, 0 not. */
int VornDib_Save(const char* path, DibHandle dib);
/* Writes a BMP file of a rectangle (null: the whole picture). */
int VornDib_SaveRect(const char* path, DibHandle dib, const RECT* rect);
int VornDib_GetJpgQuality(void);
void VornDib_SetJpgQuality(int quality);

/* ---- Painting ------------------------------------------------------------- */

int VornDib_Paint(HDC dc, DibHandle dib, int dstLeft, int dstTop, int dstRight, int dstBottom, int srcLeft, int srcTop,
                  int srcRight, int srcBottom);
/* A null rectangle stands for the whole picture. */
int VornDib_Paint2(HDC dc, DibHandle dib, const RECT* dst, const RECT* src);
int VornDib_Paint3(const PaintParams* params);
/* One unsigned 16-bit sample per pixel, shown as gray (sample >> shift). */
int VornDib_Paint_for_16bitGray(HDC dc, DibHandle dib, const RECT* dst, const RECT* src, unsigned int shift);
/* Three unsigned 16-bit samples per pixel (blue, green, red), shown as
 * 24-bit colour (sample >> shift, at most 255). */
int VornDib_Paint_for_16bitxRGB(HDC dc, DibHandle dib, const RECT* dst, const RECT* src, unsigned int shift);

/* ---- Copies between pictures ---------------------------------------------- */

/* Copies the common rows and columns, converting the depth. Returns 1. */
int VornDib_Compose(DibHandle dst, DibHandle src);

#ifdef __cplusplus
}
#endif

#endif /* VORNDIBUSB_H */
