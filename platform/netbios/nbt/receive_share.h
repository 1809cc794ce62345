// How the receives outstanding on one LANA are shared between senders when more arrives than
// they can take. A datagram that finds a receive completes it and stays with the program until
// the program posts a receive again; a sender may hold no more of those than there are
// receives still waiting, so one flooding host takes at most half of them and every other
// sender finds the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace nbt {

struct ReceiveShare {
  std::deque<std::uint32_t> taken;                      // senders, oldest receive first
  std::unordered_map<std::uint32_t, std::size_t> held;  // receives each sender holds
};

// Whether a datagram from `sender` (its IPv4 address) may complete one of the `waiting`
// receives; when it may, the receive is counted as the sender's.
bool MayTakeReceive(ReceiveShare& share, std::uint32_t sender, std::size_t waiting);

// The program posted a receive: the receive taken longest ago is counted as back with it.
void ReceivePostedAgain(ReceiveShare& share);

}  // namespace nbt
