// A board's pipes: the driver operations that each open a handle of their own.
#pragma once

#include <windows.h>

// Each opens the board's driver, sends its one control code and closes it
// again; returns the wrapper's result, or 3 / 4 from the open.
int ResetPipe(int board, unsigned int pipe);
int AbortPipe(int board, unsigned int pipe);
int ConnectAcquireEvent(int board, int connect, HANDLE event);

// Rebuilds the board's pipe descriptions from its copy of the pipe
// information (at most one per description slot).
void BuildPipeDescriptions(int board);
