// Abstract Unix sockets between the processes of one user. Any process of the network
// namespace can bind any abstract name, so a listener counts only once the kernel's record of
// who listens (SO_PEERCRED, taken when it called listen) shows this user. Every exchange has a
// deadline for the whole of it: a listener that is slow, silent or stopped costs at most that.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ui {

using Deadline = std::chrono::steady_clock::time_point;

// A listening socket bound to the abstract name, or -1 (errno EADDRINUSE when the name is
// taken).
int ListenOnAbstractName(const std::string& name);
// A socket connected to the listener on the abstract name when that listener is a process of
// this user, else -1. Never waits: a listener whose queue is full is not reached.
int ConnectToOwnListener(const std::string& name);
// Whether the other end of a connected socket is a process of this user.
bool PeerIsOwnUser(int fd);

bool SendAll(int fd, const std::string& data, Deadline deadline);
// Reads until the peer closes, at most `limit` bytes; what came by the deadline.
std::string ReceiveAll(int fd, std::size_t limit, Deadline deadline);

}  // namespace ui
