/*
 * VornDibUSB image library: device-independent bitmaps in Windows global
 * memory, BMP and other image files, painting, pixel operations and drawing
 * into the pixels.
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

/* A picture of the image library: a global memory handle. QDR2719.h and
 * VornDibUSB.h both declare it, under one guard, so that a program may
 * include either header or both in any order. */
#ifndef VORN_DIBHANDLE_DEFINED
#define VORN_DIBHANDLE_DEFINED
typedef HGLOBAL DibHandle;
#endif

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

/* ---- Copies, crops and new canvases ---------------------------------------- */

/* The operations below work on pictures of 8 bits per pixel or more; pictures
 * of 1 or 4 bits per pixel (read from BMP files) are left alone and the
 * operation reports its failure result. New pictures take the orientation of
 * the vertical-display flag and get no copy of the source's palette. */

/* Copies the common rows and columns, converting the depth: gray to colour
 * sets blue = green = red, 24 or 32 bits to 8 bits gives the luminance
 * (green x 0.587 + red x 0.299) + blue x 0.114, truncated. Returns 1. */
int VornDib_Compose(DibHandle dst, DibHandle src);
/* Copies a rectangle of src into a rectangle of dst (null: the whole
 * picture), rows in reverse order when flip is not 0. Parts of a rectangle
 * outside its picture are not copied. 1, or 0 for a missing picture. */
int VornDib_ComposeEx(DibHandle dst, DibHandle src, const RECT* dstRect, const RECT* srcRect, int flip);
/* A copy of the same size and depth. */
DibHandle VornDib_Replice(DibHandle src);
/* A new picture of the given size and src's depth holding the common rows and
 * columns; the rest is 0. */
DibHandle VornDib_Resize(DibHandle src, int width, int height);
/* Reverses the order of the rows in place; the header stays. 1, or 0 when
 * there is no picture. */
int VornDib_Reverse(DibHandle dib);
/* A new picture of the rectangle (null: the whole picture); parts outside
 * src stay 0. With a crop info of 1, 2 or 3 the new picture holds the red,
 * green or blue byte of a 24- or 32-bit src as 8 bits. */
DibHandle VornDib_Crop(DibHandle src, const RECT* rect);
/* Sets the crop info (0 to 3; other values change nothing) and returns the
 * crop info in force. */
int VornDib_SetCropInfo(unsigned int value);
int VornDib_GetCropInfo(void);
/* Channel 0, 1, 2: the red, green or blue byte of src into dst; any other
 * channel: src converted as VornDib_Compose does. The crop info is neither
 * read nor changed. 0, or -1 when there is no source picture. */
int VornDib_GrayFromColor(DibHandle dst, DibHandle src, int channel);

/* ---- Fill, mask and shrink ------------------------------------------------- */

/* Every byte of the pixel rows becomes the low byte of value. 1 or 0. */
int VornDib_FillColor(DibHandle dib, int value);
/* Every pixel of an 8- or 24-bit picture gets the colour (8 bits: its red
 * byte). 1 or 0. */
int VornDib_FillColor2(DibHandle dib, COLORREF colour);
/* 8-bit pictures: the 4-connected region around seed of pixels other than
 * the fill value becomes 0 (value 0) or 255 (any other value). 1 or 0. */
int VornDib_FillColor3(DibHandle dib, const POINT* seed, int value);
/* A new picture of the four points' bounding box in which every pixel
 * outside the quadrilateral p1 p2 p3 p4 is 0. The points are rewritten
 * relative to the new picture. Null when a point lies outside src. */
DibHandle VornDib_CropEx(DibHandle src, POINT* p1, POINT* p2, POINT* p3, POINT* p4);
/* Shrinks the picture by 2^n in each direction with block averages; the
 * picture is top-down afterwards. 1, or 0 when nothing changed. */
int VornDib_Shrink(DibHandle dib, int n);
/* The same into dst, which must have src's size divided by 2^n. 1 or 0. */
int VornDib_ShrinkEx(DibHandle dst, DibHandle src, int n);

/* ---- Drawing into the pixels ------------------------------------------------ */

/* 8- and 24-bit pictures; x counts pixels in a row, y rows in memory order.
 * An 8-bit picture receives the colour's low byte. Results: 0 drawn, 1 no
 * picture, 2 another bit count, 3 the shape reaches outside the picture
 * (nothing drawn). */
int VornDib_LineWrite(DibHandle dib, int x1, int y1, int x2, int y2, COLORREF colour);
/* A filled disc, rim included. */
int VornDib_CircleWrite(DibHandle dib, int cx, int cy, int r, COLORREF colour);
/* A filled rectangle, edges included (inclusive, not normalised). */
int VornDib_RectangleWrite(DibHandle dib, const RECT* rect, COLORREF colour);
int VornDib_DotWrite(DibHandle dib, int x, int y, COLORREF colour);

#ifdef __cplusplus
}
#endif

#endif /* VORNDIBUSB_H */
