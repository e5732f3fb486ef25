// The camera board's byte-wide I/O registers (16-bit addresses), the FIFO
// clear, the hardware image size and the V-maker settings, on an open handle.
#pragma once

#include "QDR2719.h"

// Most registers one write command carries (3 bytes each after 2) and one
// read command asks for (2 bytes each after 2).
constexpr int kRegWriteMax = 20;
constexpr int kRegReadMax = 31;

// One register; in control-only mode through vendor request 0xC7.
int L_reg_outp(BoardHandle* handle, int address, unsigned char value);
// count registers in one command (the bulk pipe in every mode): 0, 1
// (negative count), 78 (more than 20), 26.
int L_reg_outpM(BoardHandle* handle, const int* addresses, const unsigned char* values, int count);
// count registers; in control-only mode one request 0xC7 per register.
// 0, 1 (negative count on the bulk pipe), 79 (more than 31), 26, 23, 55, 20.
int L_reg_inpM(BoardHandle* handle, const int* addresses, unsigned char* values, int count);
// Clears the bits of clearBits, then sets those of setBits, in the camera.
int L_reg_outp_mask(BoardHandle* handle, int address, unsigned char clearBits, unsigned char setBits);
int L_FifoClr(BoardHandle* handle);
int L_SetHWImageSize(BoardHandle* handle, int width, int height);
// Outputs are written only when both transfers succeeded.
int L_GetHWImageSize(BoardHandle* handle, int* width, int* height);
int L_SetVMaker(BoardHandle* handle, int mode, int value);
int L_GetVMaker(BoardHandle* handle, int* mode, int* value);
