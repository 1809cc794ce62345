#include "platform/netbios/nbt/datagram_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/netbios/nbt/name_packet.h"

namespace nbt {
namespace {

std::string OwnExecutable() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("<program>");
}

// The socket inodes of UDP sockets bound to port on IPv4 (/proc/net/udp of this namespace).
std::vector<std::string> SocketsOnUdpPort(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the header
  std::vector<std::string> inodes;
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
      inodes.push_back(inode);
  }
  return inodes;
}

// "NAME (process PID)" of the first process found holding one of these sockets, or empty when
// none can be seen (another user's processes are hidden from an unprivileged one).
std::string ProcessHolding(const std::vector<std::string>& inodes) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_error;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_error)) {
      std::error_code link_error;
      const std::string target = std::filesystem::read_symlink(fd.path(), link_error);
      for (const std::string& inode : inodes) {
        if (target != "socket:[" + inode + "]") continue;
        std::ifstream comm(process.path() / "comm");
        std::string name;
        std::getline(comm, name);
        return name + " (process " + pid + ")";
      }
    }
  }
  return {};
}

PortOpening Fail(std::uint16_t port, int fd) {
  const int error = errno;
  if (fd >= 0) close(fd);
  const std::string what = std::string("The NetBIOS ") +
                           (port == kNamePort ? "name service" : "datagram") + " port (UDP " +
                           std::to_string(port) + ") cannot be opened: ";
  if (error == EACCES || error == EPERM)
    return {-1,
            what +
                "this program has no privilege to bind it.\nGrant it with: sudo setcap "
                "cap_net_bind_service=ep " +
                OwnExecutable(),
            ServiceFailure::kNoPrivilege};
  if (error == EADDRINUSE) {
    const std::string holder = ProcessHolding(SocketsOnUdpPort(port));
    return {-1,
            what + "another program holds it without sharing it" +
                (holder.empty() ? "" : ": " + holder) + ".\nStop that program" +
                (holder.empty()
                     ? " (ss -ulpn 'sport = :" + std::to_string(port) + "' shows it, run as root)"
                     : "") +
                ", then start this one again.",
            ServiceFailure::kPortHeld};
  }
  return {-1, what + std::strerror(error) + ".", ServiceFailure::kPortUnavailable};
}

}  // namespace

PortOpening OpenPort(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(port, fd);
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
    return Fail(port, fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return Fail(port, fd);
  return {fd, {}};
}

bool SendOnInterface(int fd, int ifindex, in_addr source, in_addr destination, std::uint16_t port,
                     std::span<const std::uint8_t> packet) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = destination;
  iovec data{const_cast<std::uint8_t*>(packet.data()), packet.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = ifindex;
  info.ipi_spec_dst = source;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  return sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

std::size_t ReceivePackets(int fd, ReceiveBatch& batch) {
  constexpr std::size_t kControl = CMSG_SPACE(sizeof(in_pktinfo));
  alignas(cmsghdr) char control[ReceiveBatch::kPackets][kControl];
  iovec data[ReceiveBatch::kPackets];
  sockaddr_in senders[ReceiveBatch::kPackets] = {};
  mmsghdr messages[ReceiveBatch::kPackets] = {};
  for (std::size_t i = 0; i < ReceiveBatch::kPackets; ++i) {
    data[i] = {batch.bytes[i], ReceiveBatch::kPacketBytes};
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    messages[i].msg_hdr.msg_iov = &data[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = control[i];
    messages[i].msg_hdr.msg_controllen = kControl;
  }
  const int count = recvmmsg(fd, messages, ReceiveBatch::kPackets, MSG_DONTWAIT, nullptr);
  if (count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    const msghdr& header = messages[i].msg_hdr;
    // A packet cut to the buffer is longer than any datagram we take: mark it empty.
    batch.sizes[i] = (header.msg_flags & MSG_TRUNC) ? 0 : messages[i].msg_len;
    batch.ifindex[i] = 0;
    batch.source_ip[i] = ntohl(senders[i].sin_addr.s_addr);
    batch.source_port[i] = ntohs(senders[i].sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        batch.ifindex[i] = info.ipi_ifindex;
      }
    }
  }
  return static_cast<std::size_t>(count);
}

}  // namespace nbt
