// Board initialisation, ending a board's use, and what unloading the library
// does to the boards.
#pragma once

// Initialises a board for streaming (1) or for control only (0).
int InitBoard(int board, int streaming);
// Takes the acquisition event back from the driver (unless the board is in
// control-only mode) and closes both of the board's events.
void ReleaseBoardEvents(int board);
// Unload: every board that is still initialised is left idle, with its idle
// alternate setting selected and its events closed.
void ShutDownBoardsAtUnload();
