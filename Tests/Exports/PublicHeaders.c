/* The public headers compile as C, and their records have the documented
 * layouts there too. */
#include <stddef.h>

#include "QDR2719.h"

_Static_assert(sizeof(IoDumpMode) == 12, "IoDumpMode is three ints");
_Static_assert(offsetof(IoDumpMode, kind) == 4, "kind follows enabled");
_Static_assert(offsetof(IoDumpMode, level) == 8, "level is last");
_Static_assert(offsetof(BoardHandle, board) == sizeof(HANDLE), "board follows the device handle");

int PublicHeadersCompileAsC(void) { return (int)sizeof(BoardHandle); }
