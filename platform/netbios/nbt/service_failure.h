// Why the NetBIOS service offers no adapter.
#pragma once

namespace nbt {

enum class ServiceFailure {
  kNoInterface,      // no interface up with an IPv4 address and a broadcast address
  kNoPrivilege,      // the datagram port needs a privilege this process lacks
  kPortHeld,         // another program holds the datagram port without sharing it
  kPortUnavailable,  // the datagram port cannot be opened for another reason
};

}  // namespace nbt
