// Opening and closing a board's driver device object.
#pragma once

#include "QDR2719.h"

// Opens the device of a board (checks 1 and 3 of every board operation).
// Returns 0, 3 (open failed; *out still receives a handle object to close)
// or 4 (board above 3; *out untouched).
int OpenBoard(int board, BoardHandle** out);
// Closes the device (when valid) and frees the handle object; null does nothing.
void CloseBoard(BoardHandle* handle);

// Owns a BoardHandle for the span of one operation.
class ScopedBoard {
 public:
  explicit ScopedBoard(int board) { result_ = OpenBoard(board, &handle_); }
  ~ScopedBoard() { CloseBoard(handle_); }
  ScopedBoard(const ScopedBoard&) = delete;
  ScopedBoard& operator=(const ScopedBoard&) = delete;

  int result() const { return result_; }
  bool ok() const { return result_ == 0; }
  BoardHandle* get() const { return handle_; }

 private:
  BoardHandle* handle_ = nullptr;
  int result_;
};

// Runs op(handle) on a handle opened for this one call and closed again
// before returning: 4 for a board above 3, 3 when the open fails.
template <class Op>
int OnOpenBoard(int board, Op op) {
  ScopedBoard handle(board);
  if (!handle.ok()) return handle.result();
  return op(handle.get());
}
