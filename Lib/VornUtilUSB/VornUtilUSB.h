/*
 * VornUtilUSB utility library: overlay figures painted over a picture,
 * immediate drawing and text, the display ratio between image and display
 * coordinates, two families of settings-file access, and timers.
 *
 * Link with VornUtilUSB_x64.lib (Microsoft linkers) or
 * libVornUtilUSB_x64.dll.a (MinGW) and ship VornUtilUSB_x64.dll beside the
 * application.
 *
 * The library keeps one set of state for the whole process and is meant to be
 * used from one thread. Call VornUtil_Init first: until then the drawing,
 * ratio, settings and timer functions do nothing (Vchange_line,
 * Read_IniFile_Int and Read_IniFile_Hex return -9, Read_IniFile_Double -9.0,
 * Read_IniFile_Str NULL). VornUtil_SetDrawNumMax, VornUtil_GetDrawNumMax,
 * VornUtil_Fini, Set_IniFilePath, Get_IniFilePath and Dtoi45 work without it.
 *
 * Coordinates are image coordinates. They become display coordinates
 * (logical units of the device context) as Dtoi45(value x ratio) with the
 * ratio set by Vset_disp_ratio; image point (0, 0) is display point (0, 0).
 * The immediate drawing leaves coordinates unchanged while the ratio is
 * exactly 1.0 x 1.0; VornUtil_Paint always maps.
 */
#ifndef VORNUTILUSB_H
#define VORNUTILUSB_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library state and overlay figures ------------------------------------ */

/* Initialises the library: settings file, ratio 1:1, empty figure lists, and
 * a calibration of the processor's time-stamp counter that takes about one
 * second. A second call does all of it again. Returns 0. */
int VornUtil_Init(void);
/* Releases the figure lists; the library stays initialised. */
void VornUtil_Fini(void);
/* Capacity of each of the six figure lists (5000 at load). Returns 0 done
 * (every stored figure is dropped), -1 capacity <= 0 (nothing changed), -2 the
 * lists cannot be made that large (the old capacity is kept, with empty
 * lists). */
int VornUtil_SetDrawNumMax(int capacity);
int VornUtil_GetDrawNumMax(void);

/* Store a figure for VornUtil_Paint. Lines, rectangles, circles and crosses
 * take the pen of the current line type (Vchange_line) at the time they are
 * added. A full list drops further figures. Rectangles and circles are given
 * by their box, right and bottom inclusive for circles; a NULL RECT is
 * ignored. A cross of size n has arms of n / 2 on each side. Texts are cut
 * to 255 characters; a NULL text is ignored. */
void VornUtil_DrawLine(int x1, int y1, int x2, int y2, COLORREF colour);
void VornUtil_DrawRectangle(const RECT* rect, COLORREF colour);
void VornUtil_DrawCircle(const RECT* rect, COLORREF colour);
void VornUtil_DrawCross(int x, int y, int size, COLORREF colour);
void VornUtil_DrawPoint(int x, int y, COLORREF colour);
void VornUtil_DrawText(int x, int y, const char* text, COLORREF colour);
/* Empties the six lists. */
void VornUtil_DrawClear(void);
/* Draws every stored figure on dc: lines, rectangles, crosses, circles,
 * points, then texts. */
void VornUtil_Paint(HDC dc);

/* ---- Immediate drawing and text ---------------------------------------- */

/* Only Vcross (1: exclusive-or) and Vrectangle (0: outline, 1: exclusive-or
 * outline, 2: filled; other values draw nothing) read `mode`. Each call leaves
 * the device context as it found it, except that lines leave the current
 * position at their end and Text_disp leaves text alignment TA_LEFT,
 * character extra 0 and its text colour. A NULL dc draws nothing. */
void Vpix(HDC dc, int mode, int x, int y, COLORREF colour);
void Vcross(HDC dc, int mode, int x, int y, int half, COLORREF colour);
void Vdraw(HDC dc, int mode, int x1, int y1, int x2, int y2, COLORREF colour);
void Vdraw_h(HDC dc, int mode, int x1, int x2, int y, COLORREF colour);
void Vdraw_v(HDC dc, int mode, int x, int y1, int y2, COLORREF colour);
void Vrectangle(HDC dc, int mode, int left, int top, int right, int bottom, COLORREF colour);
/* A NULL points array or a count <= 0 draws nothing. */
void Vpolygon(HDC dc, const POINT* points, int count, COLORREF pen, COLORREF brush);
void Vcircle(HDC dc, int mode, int cx, int cy, int radius, COLORREF colour);
/* The ellipse in the box, right and bottom inclusive. */
void Vellipse(HDC dc, int mode, int left, int top, int right, int bottom, COLORREF colour);
/* Line type 0 solid, 1 solid width 2, 2 dotted, 3 dotted width 2 (any other
 * value stores 0). Returns the previous line type. */
int Vchange_line(int lineType);
/* Text with its top left at (x, y); NULL draws nothing. */
void Text_disp(HDC dc, int x, int y, const char* text, COLORREF colour);
/* `unused` is not read. */
void Disp_int(HDC dc, int x, int y, int value, int unused, COLORREF colour);
/* The value right-aligned in a field of `width` characters with `decimals`
 * decimals (cut, not rounded); a field never holds more than 23 characters. */
void Disp_real(HDC dc, int x, int y, double value, int width, int decimals, COLORREF colour);

/* ---- Display ratio and coordinate conversion ------------------------------ */

/* Display units per image pixel; the previous ratio goes to *oldRx and
 * *oldRy when they are not NULL. */
void Vset_disp_ratio(double rx, double ry, double* oldRx, double* oldRy);
/* In place, display to image (img) or image to display (disp). A NULL
 * pointer of a pair is skipped. Display to image changes nothing while
 * either ratio is 0. */
void Vget_img_pos_double(double* x, double* y);
void Vget_disp_pos_double(double* x, double* y);
void Vget_img_pos_int(int* x, int* y);
void Vget_disp_pos_int(int* x, int* y);
void Vget_img_pos_rect(RECT* rect);
void Vget_disp_pos_rect(RECT* rect);
/* Rounds halves upwards (2.5 gives 3, -2.5 gives -2) and everything else to
 * the nearest integer. Beyond the int range the result is INT_MAX or
 * INT_MIN; not-a-number gives 0. */
int Dtoi45(double value);

/* ---- Settings file chosen by the application ------------------------------ */

/* File and section of the VornUtil_ReadIniData_ and VornUtil_WriteIniData_
 * functions. At most 260 characters; a NULL or longer value is refused and
 * the previous one kept. The relative path is taken from the folder of
 * VornUtilUSB_x64.dll. Until both a file and a section are set, reads give
 * the caller's default and writes do nothing. */
void VornUtil_SetAbsoluteIniPath(const char* path);
void VornUtil_SetRelativeIniPath(const char* relative);
void VornUtil_SetIniSection(const char* section);

/* Reads give the default when the key is missing, holds the text 000, or
 * holds no number. Hex arrays are stored as "count,item,item,...": a stored
 * array shorter than `count` is completed from `defaults` (zeros when
 * defaults is NULL), and the stored text &?#.+-~|& leaves `items` as it was.
 * VornUtil_ReadIniData_Str copies at most 2999 characters and a NUL. */
void VornUtil_ReadIniData_Int(const char* key, int* out, int defaultValue);
void VornUtil_ReadIniData_Hex(const char* key, int* out, int defaultValue);
void VornUtil_ReadIniData_HexArray8(const char* key, unsigned int count, unsigned char* items,
                                    const unsigned char* defaults);
void VornUtil_ReadIniData_HexArray16(const char* key, unsigned int count, unsigned short* items,
                                     const unsigned short* defaults);
void VornUtil_ReadIniData_Double(const char* key, double* out, double defaultValue);
void VornUtil_ReadIniData_RECT(const char* key, RECT* out, const RECT* defaultValue);
void VornUtil_ReadIniData_POINT(const char* key, POINT* out, const POINT* defaultValue);
void VornUtil_ReadIniData_Str(const char* key, char* out, const char* defaultValue);

/* Formats: Int "%d", Hex "%X", Double "%lf", RECT "left top right bottom",
 * POINT "x y", Str unchanged (NULL deletes the key). A hex array of count 0
 * writes nothing. */
void VornUtil_WriteIniData_Int(const char* key, int value);
void VornUtil_WriteIniData_Hex(const char* key, unsigned int value);
void VornUtil_WriteIniData_HexArray8(const char* key, unsigned int count, const unsigned char* items);
void VornUtil_WriteIniData_HexArray16(const char* key, unsigned int count, const unsigned short* items);
void VornUtil_WriteIniData_Double(const char* key, double value);
void VornUtil_WriteIniData_RECT(const char* key, const RECT* rect);
void VornUtil_WriteIniData_POINT(const char* key, const POINT* point);
void VornUtil_WriteIniData_Str(const char* key, const char* text);

/* ---- Settings file of the process and numbered parameters ----------------- */

/* The file becomes "<directory>\VornUtil.ini". Returns 1, or 0 when the
 * directory is NULL or the path would exceed 259 characters (nothing
 * changed). Without it, VornUtil_Init chooses "<program>.ini" beside the
 * host program and captures the current directory. */
int Set_IniFilePath(const char* directory);
/* Copies the directory (at most 259 characters and a NUL) to out. Returns 0. */
int Get_IniFilePath(char* out);

/* A missing key reads as 0, 0.0, an all-zero rectangle or the text 000; so
 * does a NULL section or key. Each returns the value it stores in *out. */
int Read_IniFile_Int(const char* section, const char* key, int* out);
int Read_IniFile_Hex(const char* section, const char* key, int* out);
double Read_IniFile_Double(const char* section, const char* key, double* out);
void Read_IniFile_Rect(const char* section, const char* key, RECT* out);
/* out has room for 100 bytes; returns out. */
char* Read_IniFile_Str(const char* section, const char* key, char* out);
/* Formats: Int "%d", Hex "%x", Double "%lf", Rect "left top right bottom",
 * Str unchanged (NULL deletes the key). A NULL section or key writes
 * nothing. */
void Write_IniFile_Int(const char* section, const char* key, int value);
void Write_IniFile_Hex(const char* section, const char* key, int value);
void Write_IniFile_Double(const char* section, const char* key, double value);
void Write_IniFile_Rect(const char* section, const char* key, const RECT* rect);
void Write_IniFile_Str(const char* section, const char* key, const char* text);

/* Numbered parameters: key "%03d:" of the number; real values and integer
 * values each in a section of their own, whose Japanese names ("real
 * parameters", "integer parameters") are stored in Shift-JIS. */
void Vget_paramr(int number, double* out);
void Vset_paramr(int number, double value);
void Vget_parami(int number, int* out);
void Vset_parami(int number, int value);

/* ---- Timers ------------------------------------------------------------ */

/* One stopwatch for the process: milliseconds by the wall clock, microseconds
 * by the time-stamp counter. The waits spin without yielding; a count <= 0
 * returns at once. */
void Vstart_timer(void);
void Vread_timer(int* ms);
void Vread_Utimer(int* us);
void Timer(int seconds);
void Mtimer(int ms);
void Utimer(int us);

#ifdef __cplusplus
}
#endif

#endif /* VORNUTILUSB_H */
