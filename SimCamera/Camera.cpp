// The camera's answers to the driver's control codes.
#include "SimCamera.h"

namespace sim {

DWORD Camera::Control(DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out, DWORD outSize, DWORD* returned) {
  *returned = 0;
  switch (code) {
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace sim
