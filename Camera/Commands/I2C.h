// The camera board's I2C master, on an open handle: the image sensor's
// register access and the I2C exports ride on these.
#pragma once

#include <cstdint>

#include "QDR2719.h"

// Most data bytes of one transfer: a bulk write command carries 4 bytes
// besides its data, a bulk read reply 2; a control-only write carries its
// data alone, a control-only read reply 1 status byte besides it.
constexpr int kI2CBulkWriteMax = 60;
constexpr int kI2CBulkReadMax = 62;
constexpr int kI2CVendorWriteMax = 64;
constexpr int kI2CVendorReadMax = 63;

// One write with the flags byte passed to the camera; in control-only mode
// through L_I2CWriteVendor. 0, 1 (negative length), 76, 77, 26, 23, 20, 74 or
// the write's I2C status code.
int L_I2CWrite(BoardHandle* handle, const I2CTransfer* transfer, uint8_t flags);
// The control-only write: vendor request 0xC9, no status read back.
int L_I2CWriteVendor(BoardHandle* handle, const I2CTransfer* transfer, uint8_t flags);
// One read into transfer->data (untouched unless the status is 0). 0, 1
// (negative length), 77, 26, 23, 20, 75 or the read's I2C status code.
int L_I2CRead(BoardHandle* handle, I2CTransfer* transfer);
// Sends the time-out as the camera's count and, on success, stores it as
// the board's I2C time-out.
int L_SetI2CTimeout(BoardHandle* handle, unsigned int timeout);
int L_SetI2CFrequency(BoardHandle* handle, int speed);
// status: 21 bytes; holds whatever the camera sent.
int L_GetI2CStatus(BoardHandle* handle, unsigned char* status);

// The camera's count for an I2C time-out (low 32 bits).
uint32_t I2CTimeoutCount(unsigned int timeout);
