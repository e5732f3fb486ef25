// Frame acquisition from the isochronous stream: the application's buffer
// named to the driver, the stream, copy and capture started, the wait for
// the driver's acquisition event, and the cancel and retry of a capture.
#pragma once

#include <cstdint>

#include "QDR2719.h"

// Values of a board's iAcqMode.
constexpr int kAcqModeOneShot = 0;
constexpr int kAcqModeFreeRunning = 3;

// The padding behind a frame, the V-maker value that goes with it and the
// frame's byte count, from an acquisition's parameters.
struct FrameGeometry {
  uint32_t pad;
  uint16_t vmakerValue;
  uint32_t frameBytes;
};
FrameGeometry FrameGeometryOf(const AcquireParam& param);

// The check of the board's packet geometry against its stream pipe; installs
// the pipe's maximum packet size. 0, 256, 257 or 260 (4 for a board above 3).
int ValidateIsoParam(int board);

// Sends the capture start that the board's mode asks for: nothing in
// free-running mode unless ctrl starts the stream, else 01 40 01 for a
// continuous capture and 01 80 for one frame. 0 or 26.
int L_StartCapture(BoardHandle* handle, const int* ctrl);
// Kills the driver's stream, stops a continuous capture, signals the cancel
// event and resets the acquisition event. 0, 37 or 26; only a 0 clears
// iContinueRun, so that a cancel called again stops the capture.
int L_AcquireCancel(BoardHandle* handle);
// Stops and restarts a continuous capture. cancelsBefore is the number of
// the board's cancels that had ended as the retry began: when one more has
// ended by the stop, nothing is sent; by the restart, the capture stays
// stopped; the result is then 31. A restart that the camera took sets
// iContinueRun. 0, 26 or 31.
int L_AcquireRetry(BoardHandle* handle, const AcquireParam* param, int waitMs, uint32_t cancelsBefore);

// Cancels the board's acquisition on a handle of its own (the driver side
// only when the open succeeds), then wakes a waiting T61R205_Acquire and
// clears the board's acquisition flags. 0, 3, 26 or 37. Waits while a
// T61R205_Acquire of the board starts its stream and capture.
int CancelAcquisition(int board);
// The same cancel without that wait, for an acquisition that still runs when
// the library is unloaded: a thread that process exit ended may have left
// its start unfinished.
int CancelAcquisitionAtUnload(int board);
