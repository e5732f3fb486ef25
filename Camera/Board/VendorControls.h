// Controls that reach the camera board with single vendor requests on the
// control pipe: the generic request in both directions, the serial ROM, the
// GPIO lines that drive the LED, the trigger output, privacy, the
// alternate-setting report and the version report.
#pragma once

#include <cstdint>

#include "QDR2719.h"

constexpr uint8_t VR_SROM = 0xC6;
constexpr uint8_t VR_SROM_ID = 0xCC;
constexpr uint8_t VR_GPIO = 0xD2;
constexpr uint8_t VR_TRIGGER_OUT = 0xD7;
constexpr uint8_t VR_ALT_SETTINGS = 0xE0;

// The GPIO lines of the LED.
constexpr int kLedLineA = 20;
constexpr int kLedLineB = 22;

// One vendor request on a handle opened for it: 4 for a board above 3, 3
// when the open fails, 20 when the request fails. At dump level 4 or more
// the size bytes of data follow a successful request into the dump.
// *returned (when given) receives the byte count the driver reported.
int BoardVendorRequest(int board, uint8_t direction, uint8_t request, uint16_t value, uint16_t index, void* data,
                       unsigned size, unsigned* returned = nullptr);

// The 2-byte GPIO state; state is written only on success.
int GetGpio(int board, uint8_t state[2]);
// One GPIO line; a line with any of bits 5 to 7 set gives 1 without a
// request (the driver is still opened and closed).
int SetGpio(int board, int line, int value);
// Lines 20 and 22 set for an LED mode, line 20 first, each result returned
// at once when it is not 0.
int SetLedLines(int board, int mode);
