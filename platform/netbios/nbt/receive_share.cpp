#include "platform/netbios/nbt/receive_share.h"

namespace nbt {

bool MayTakeReceive(ReceiveShare& share, std::uint32_t sender, std::size_t waiting) {
  auto held = share.held.find(sender);
  if (held != share.held.end() && held->second >= waiting) return false;
  share.taken.push_back(sender);
  ++share.held[sender];
  return true;
}

void ReceivePostedAgain(ReceiveShare& share) {
  if (share.taken.empty()) return;
  auto held = share.held.find(share.taken.front());
  share.taken.pop_front();
  if (--held->second == 0) share.held.erase(held);
}

}  // namespace nbt
