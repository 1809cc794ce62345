// The program's exit statuses, as its manual page lists them. A station that cannot work ends
// with the status of its cause, so that its supervisor restarts it (or stops trying) and a
// monitoring server sees it gone.
#pragma once

enum class ExitStatus : int {
  kOk = 0,
  kBadConfiguration = 2,  // an environment variable or file it cannot use
  kNoInterface = 3,       // no interface up with an IPv4 broadcast address
  kNoPrivilege = 4,       // no privilege to bind the NetBIOS datagram port
  kPortHeld = 5,          // another program holds the datagram port
  kNameRefused = 6,       // the group name could not be added
  kPortUnavailable = 7,   // the datagram port cannot be opened for another reason
};
