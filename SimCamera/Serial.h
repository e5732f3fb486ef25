// The camera's serial port used as an RS-232 channel: its settings, what it
// sent and what it has received and holds for the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

class Rs232Channel {
 public:
  uint8_t settings[3] = {};
  bool configured = false;    // settings have been set since power-up
  uint8_t status = 0;         // status byte of every reply
  std::vector<uint8_t> sent;  // bytes sent out of the port, in order
  int resets = 0;

  // Bytes arriving from the far end. They are held for the host at once, or
  // with afterChecks > 0 just before the host's afterChecks-th question from
  // now how many bytes are held.
  void Receive(const std::vector<uint8_t>& bytes, int afterChecks = 0);
  size_t held() const { return held_.size(); }

  // The host asks how many bytes are held: arrivals due now are taken in.
  void Check();
  // Up to max held bytes, oldest first, removed from the channel.
  std::vector<uint8_t> Take(size_t max);
  // Drops every held and announced byte.
  void Reset();

 private:
  struct Arrival {
    std::vector<uint8_t> bytes;
    int afterChecks;
  };

  std::deque<uint8_t> held_;
  std::vector<Arrival> arrivals_;
};

}  // namespace sim
