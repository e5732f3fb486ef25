/* The public headers compile as C, and their records have the documented
 * layouts there too. */
#include <stddef.h>

#include "QDR2719.h"
#include "VornDibUSB.h"
#include "VornUtilUSB.h"

/* Each assertion fails the C build when a record's size or field offset moves; for example, three
   4-byte ints give 12 bytes, with kind at 4 and level at 8. */
_Static_assert(sizeof(IoDumpMode) == 12, "IoDumpMode is three ints");
_Static_assert(offsetof(IoDumpMode, kind) == 4, "kind follows enabled");
_Static_assert(offsetof(IoDumpMode, level) == 8, "level is last");
/* Placing board at sizeof(HANDLE) means no padding follows the device handle, whatever the pointer
   width. */
_Static_assert(offsetof(BoardHandle, board) == sizeof(HANDLE), "board follows the device handle");
_Static_assert(sizeof(CaptureMode) == 9 * sizeof(int), "the capture mode is nine ints");

/* Any added, resized or reordered field in DibExDescriptor shifts these offsets and stops
   compilation. */
_Static_assert(sizeof(DibExDescriptor) == 56, "the wrapping block is 56 bytes");
_Static_assert(offsetof(DibExDescriptor, header) == 8, "header block handle at 8");
_Static_assert(offsetof(DibExDescriptor, pixels) == 24, "caller's pixels at 24");
_Static_assert(sizeof(DibInfo) == 32, "six ints and a pointer");

int PublicHeadersCompileAsC(void) { return (int)sizeof(BoardHandle); }
