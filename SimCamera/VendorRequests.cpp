// The camera's vendor requests, as they arrive through the driver's
// vendor-or-class request code.
#include <cstdio>
#include <cstring>

#include "Driver/ControlCodes.h"
#include "SimCamera.h"

namespace sim {

namespace {

constexpr uint8_t kDirectionIn = 1;
constexpr uint8_t kRequestTypeVendor = 2;
constexpr uint8_t kRecipientDevice = 0;

constexpr uint8_t kRequestC4 = 0xC4;
constexpr uint8_t kRequestDeviceNumber = 0xCC;
constexpr uint16_t kDeviceNumberValue = 4;  // wValue that selects the device number in the ROM
constexpr uint16_t kWriteDeviceNumber = 0;  // wIndex
constexpr uint16_t kReadDeviceNumber = 1;
constexpr DWORD kDeviceNumberBytes = 2;
constexpr uint8_t kRequestAltSettings = 0xE0;

// Copies a reply into the data stage, cut to its length.
DWORD Reply(const uint8_t* reply, DWORD replySize, uint8_t* data, DWORD dataSize, DWORD* returned) {
  // The reply is cut to the data stage: a 4-byte report into a 2-byte buffer copies 2 bytes and
  // returns 2, and a zero-size stage copies nothing.
  const DWORD count = dataSize < replySize ? dataSize : replySize;
  if (count > 0) std::memcpy(data, reply, count);
  *returned = count;
  return ERROR_SUCCESS;
}

// The device number in the serial ROM. Returns false for a wIndex that is not
// a device number request; a malformed one stalls.
bool DeviceNumberRequest(Camera& camera, const VendorRequestBlock& block, uint8_t* data, DWORD dataSize,
                         DWORD* returned, DWORD* error) {
  // Only wIndex 0 going out or wIndex 1 coming in is a device-number request; any other pairing
  // returns false, and the request falls through to the later handlers.
  const bool write = block.index == kWriteDeviceNumber && block.direction != kDirectionIn;
  const bool read = block.index == kReadDeviceNumber && block.direction == kDirectionIn;
  if (!write && !read) return false;
  // A wrong wValue, or a write with fewer than two data bytes, stalls with ERROR_GEN_FAILURE.
  if (block.value != kDeviceNumberValue || (write && dataSize < kDeviceNumberBytes)) {
    *error = ERROR_GEN_FAILURE;
    return true;
  }
  if (write) {
    // The low byte comes first, so data {0x34, 0x12} stores 0x1234; a locked number still reports
    // two bytes written.
    if (!camera.deviceNumberLocked) camera.deviceNumber = static_cast<uint16_t>(data[0] | data[1] << 8);
    *returned = kDeviceNumberBytes;
    *error = ERROR_SUCCESS;
    return true;
  }
  const uint8_t number[kDeviceNumberBytes] = {static_cast<uint8_t>(camera.deviceNumber & 0xFF),
                                              static_cast<uint8_t>(camera.deviceNumber >> 8)};
  // Both the buffer and deviceNumberReplyBytes limit the reply, so with a limit of 1 only the low
  // byte is sent.
  const DWORD limit = camera.deviceNumberReplyBytes < dataSize ? camera.deviceNumberReplyBytes : dataSize;
  *error = Reply(number, kDeviceNumberBytes, data, limit, returned);
  return true;
}

}  // namespace

DWORD Camera::VendorRequest(const uint8_t* in, DWORD inSize, uint8_t* data, DWORD dataSize, DWORD* returned) {
  if (inSize < sizeof(VendorRequestBlock)) return ERROR_INVALID_PARAMETER;
  VendorRequestBlock block;
  std::memcpy(&block, in, sizeof block);

  // Injected faults come before every handler, and the first match in order wins; a count of -1 is
  // never decremented, so it fails every such request.
  for (auto it = vendorFaults_.begin(); it != vendorFaults_.end(); ++it) {
    if (it->request != block.request) continue;
    const DWORD error = it->error;
    if (it->remaining > 0 && --it->remaining == 0) vendorFaults_.erase(it);
    return error;
  }

  // Handlers are tried in a fixed order: command interpreter, parameter store, device number,
  // peripherals, then the C4 and E0 replies. Requests that are not of vendor type to the device
  // reach none of them.
  const bool vendorToDevice = block.requestType == kRequestTypeVendor && block.recepient == kRecipientDevice;
  if (vendorToDevice && CommandInterpreter::Serves(block.request))
    return commands.VendorRequest(block, data, dataSize, returned);
  if (vendorToDevice && ParameterStore::Serves(block.request)) {
    const DWORD error = store.Request(block, data, dataSize, returned);
    // Only a successful store write (direction 0) updates the privacy output from the store.
    if (error == ERROR_SUCCESS && block.direction == 0) ApplyPrivacy();
    return error;
  }
  DWORD error = ERROR_SUCCESS;
  if (vendorToDevice && block.request == kRequestDeviceNumber &&
      DeviceNumberRequest(*this, block, data, dataSize, returned, &error))
    return error;
  if (vendorToDevice && Peripherals::Serves(block)) return peripherals.Request(block, data, dataSize, returned);
  if (vendorToDevice && block.direction == kDirectionIn) {
    switch (block.request) {
      case kRequestC4:
        return Reply(replyC4, sizeof replyC4, data, dataSize, returned);
      case kRequestAltSettings: {
        // The report bytes are the count of alternate settings, 1 when bandwidth is refused, the
        // current setting, then 0.
        const uint8_t report[4] = {alternateCount, static_cast<uint8_t>(bandwidthRefused ? 1 : 0), alternateSetting, 0};
        return Reply(report, sizeof report, data, dataSize, returned);
      }
      default:
        break;
    }
  }
  // Unknown vendor requests are recorded and printed, and they fail with ERROR_NOT_SUPPORTED
  // rather than the ERROR_INVALID_FUNCTION given to unknown control codes.
  unknownRequests_.push_back(block.request);
  std::fprintf(stderr, "simcamera: board %d does not know vendor request 0x%02X (%s, type %u, recipient %u)\n", board_,
               block.request, block.direction == kDirectionIn ? "IN" : "OUT", block.requestType, block.recepient);
  return ERROR_NOT_SUPPORTED;
}

}  // namespace sim
