/*
 * Holds bytes that arrive at the camera's serial port until the host takes them. Receive either
 * holds them at once or queues them with a countdown that each Check lowers.
 */
#include "Serial.h"

namespace sim {

void Rs232Channel::Receive(const std::vector<uint8_t>& bytes, int afterChecks) {
  if (afterChecks <= 0) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
  } else {
    arrivals_.push_back({bytes, afterChecks});
  }
}

void Rs232Channel::Check() {
  for (auto it = arrivals_.begin(); it != arrivals_.end();) {
    // With afterChecks 2, the first Check leaves 1 and the second moves the bytes into held_.
    if (--it->afterChecks > 0) {
      ++it;
      continue;
    }
    held_.insert(held_.end(), it->bytes.begin(), it->bytes.end());
    it = arrivals_.erase(it);
  }
}

std::vector<uint8_t> Rs232Channel::Take(size_t max) {
  const size_t count = held_.size() < max ? held_.size() : max;
  std::vector<uint8_t> bytes(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
  return bytes;
}

void Rs232Channel::Reset() {
  held_.clear();
  arrivals_.clear();
  resets += 1;
}

}  // namespace sim
