// The program's exit statuses, as its manual page lists them. A station that cannot work ends
// with the status of its cause, so that its supervisor restarts it (or stops trying) and a
// monitoring server sees it gone.
#pragma once

enum class EXIT_STATUS : int {
  OK = 0,
  BAD_CONFIGURATION = 2,  // an environment variable or file it cannot use
  NO_INTERFACE = 3,       // no interface up with an IPv4 broadcast address
  NO_PRIVILEGE = 4,       // no privilege to bind the NetBIOS datagram port
  PORT_HELD = 5,          // another program holds the datagram port
  NAME_REFUSED = 6,       // the group name could not be added
  PORT_UNAVAILABLE = 7,   // the datagram port cannot be opened for another reason
};
