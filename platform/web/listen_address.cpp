#include "platform/web/listen_address.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace web {
namespace {

constexpr int kBacklog = 128;
constexpr char kListenState[] = "0A";  // TCP_LISTEN in /proc/net/tcp

// The inode of the socket listening on `port` in /proc/net/tcp or tcp6, or empty.
std::string ListeningInode(uint16_t port) {
  char local_port[8];
  std::snprintf(local_port, sizeof local_port, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column heads
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (state == kListenState && local.size() > 5 &&
          local.compare(local.size() - 5, 5, local_port) == 0)
        return inode;
    }
  }
  return "";
}

// Whether process `pid` has `target` ("socket:[INODE]") among its open files.
bool HoldsSocket(const std::string& pid, const std::string& target) {
  DIR* fds = opendir(("/proc/" + pid + "/fd").c_str());
  if (!fds) return false;
  bool holds = false;
  while (dirent* fd = readdir(fds)) {
    char link[64];
    const std::string path = "/proc/" + pid + "/fd/" + fd->d_name;
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n > 0 && target.compare(0, std::string::npos, link, n) == 0) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

// "pellorin (pid 1234)".
std::string ProcessText(const std::string& pid) {
  std::string name;
  std::ifstream comm("/proc/" + pid + "/comm");
  std::getline(comm, name);
  return name + " (pid " + pid + ")";
}

// A process that holds the socket `inode`, as ProcessText writes it, or empty when no process
// this user may look into holds it. Another process is named before this one: a socket this
// process inherited is also held by the process that passed it on, the one to name.
std::string SocketHolder(const std::string& inode) {
  const std::string target = "socket:[" + inode + "]";
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return "";
  std::string holder;
  bool self_holds = false;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string pid = entry->d_name;
    if (!HoldsSocket(pid, target)) continue;
    if (pid == self) {
      self_holds = true;
      continue;
    }
    holder = ProcessText(pid);
    break;
  }
  closedir(proc);
  if (holder.empty() && self_holds) holder = ProcessText(self);
  return holder;
}

std::string InUse(const ListenAddress& address) {
  const std::string port = std::to_string(address.port);
  std::string why = "port " + port + " is in use";
  const std::string inode = ListeningInode(address.port);
  const std::string holder = inode.empty() ? "" : SocketHolder(inode);
  if (!holder.empty()) return why + " by " + holder;
  return why + " by another program (`ss -ltnp 'sport = :" + port + "'` shows which)";
}

std::string Failure(const ListenAddress& address, const char* step, int error) {
  const std::string where = "TCP " + ListenAddressText(address);
  switch (error) {
    case EADDRINUSE:
      return "cannot listen on " + where + ": " + InUse(address);
    case EADDRNOTAVAIL:
      return "cannot listen on " + where + ": " + address.host +
             " is not an address of this machine (`ip address` lists them)";
    case EACCES:
    case EPERM:
      return "cannot listen on " + where + ": ports below 1024 need privilege; choose a port " +
             "from 1024 up, such as 9138";
    default:
      return std::string("cannot listen on ") + where + ": " + step + ": " + std::strerror(error);
  }
}

}  // namespace

bool ParseListenAddress(const std::string& text, ListenAddress* address, std::string* error) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) {
    *error = "no port: give ADDRESS:PORT, [IPV6]:PORT or :PORT for every address";
    return false;
  }
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535) {
    *error = "the port \"" + port + "\" is not a number from 0 to 65535";
    return false;
  }
  in_addr v4;
  in6_addr v6;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
      *error = "\"" + host + "\" is not an IPv6 address";
      return false;
    }
  } else if (!host.empty() && inet_pton(AF_INET, host.c_str(), &v4) != 1) {
    *error = "\"" + host + "\" is not an IPv4 address (write an IPv6 one in brackets)";
    return false;
  }
  address->host = host;
  address->port = static_cast<uint16_t>(std::stoul(port));
  return true;
}

int OpenListenSocket(const ListenAddress& address, std::string* error) {
  const bool every = address.host.empty();
  int family = every || address.host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
  int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 && every && errno == EAFNOSUPPORT) {  // no IPv6 on this host: every IPv4 address
    family = AF_INET;
    fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }
  if (fd < 0) {
    *error = Failure(address, "socket", errno);
    return -1;
  }
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    v6->sin6_addr = in6addr_any;
    if (!every) inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr);
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    if (!every) inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr);
    length = sizeof *v4;
  }
  const int on = 1, off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Every address: IPv4 clients too, on the one IPv6 socket.
  if (every && family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  const char* step = bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ? "bind"
                     : listen(fd, kBacklog) != 0                                  ? "listen"
                                                                                  : nullptr;
  if (step) {
    *error = Failure(address, step, errno);
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t BoundPort(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

std::string ListenAddressText(const ListenAddress& address) {
  const std::string port = std::to_string(address.port);
  if (address.host.find(':') != std::string::npos) return "[" + address.host + "]:" + port;
  return address.host + ":" + port;
}

}  // namespace web
