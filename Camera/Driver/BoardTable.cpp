/*
 * Holds the four boards' process-wide state and resets every entry to value-initialised defaults.
 */
#include "Driver/BoardTable.h"

BoardState g_board[kBoardCount];

void ResetBoardTable() {
  for (BoardState& b : g_board) b = BoardState{};
}
