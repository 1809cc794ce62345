// A plain UDP peer for tests, run inside a network namespace:
//   udp_peer send ADDRESS PORT HEX [SOURCE_PORT]   sends one datagram (broadcast allowed)
//   udp_peer hold PORT                            binds 0.0.0.0:PORT without sharing it, prints
//                                                 "holding", and keeps it until stdin closes
//   udp_peer flood ADDRESS PORT SOURCE_PORT RATE SECONDS FIXED_HEX VARYING_HEX OFFSET
//       sends RATE datagrams a second for SECONDS, in turn FIXED_HEX as it is and VARYING_HEX
//       with a counter written big-endian into its 4 bytes at OFFSET, so that each copy differs;
//       then prints how many it sent
//   udp_peer reply PORT MATCH_HEX REPLY_HEX
//       binds 0.0.0.0:PORT, sharing it; prints "replying"; answers every datagram that holds the
//       bytes MATCH_HEX with REPLY_HEX, its first two bytes (a transaction id) taken from the
//       datagram; until stdin closes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

int Bind(int fd, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

}  // namespace

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Sends in steps of a millisecond, each step taking the datagrams due by then.
int Flood(int fd, const sockaddr_in& to, long rate, double seconds,
          std::vector<unsigned char> fixed, std::vector<unsigned char> varying,
          std::size_t offset) {
  if (offset + 4 > varying.size()) return 2;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  long sent = 0;
  for (auto step = start; step < end; step += std::chrono::milliseconds(1)) {
    std::this_thread::sleep_until(step);
    const double elapsed = std::chrono::duration<double>(step - start).count();
    for (; sent < static_cast<long>(elapsed * static_cast<double>(rate)); ++sent) {
      std::vector<unsigned char>& packet = sent % 2 ? varying : fixed;
      if (sent % 2) {
        const auto counter = static_cast<std::uint32_t>(sent / 2);
        for (int i = 0; i < 4; ++i)
          packet[offset + i] = static_cast<unsigned char>(counter >> (24 - 8 * i));
      }
      sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    }
  }
  std::cout << sent << std::endl;
  return 0;
}

// Answers matching datagrams on fd until standard input closes.
int Reply(int fd, const std::vector<unsigned char>& match, std::vector<unsigned char> reply) {
  std::cout << "replying" << std::endl;
  pollfd fds[] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (poll(fds, 2, -1) >= 0 && !fds[1].revents) {
    unsigned char packet[1500];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t size =
        recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (size < 2 || std::search(packet, packet + size, match.begin(), match.end()) == packet + size)
      continue;
    reply[0] = packet[0];
    reply[1] = packet[1];
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
  }
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (mode == "hold" && argc == 3) {
    if (Bind(fd, std::stoi(argv[2])) != 0) return perror("bind"), 1;
    std::cout << "holding" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  if (mode == "reply" && argc == 5) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (Bind(fd, std::stoi(argv[2])) != 0) return perror("bind"), 1;
    const std::vector<unsigned char> match = FromHex(argv[3]);
    const std::vector<unsigned char> reply = FromHex(argv[4]);
    if (reply.size() < 2) return 2;
    return Reply(fd, match, reply);
  }
  const bool send = mode == "send" && (argc == 5 || argc == 6);
  const bool flood = mode == "flood" && argc == 10;
  if (send || flood) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const char* source_port = send ? (argc == 6 ? argv[5] : nullptr) : argv[4];
    if (source_port && Bind(fd, std::stoi(source_port)) != 0) return perror("bind"), 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::stoi(argv[3])));
    if (inet_pton(AF_INET, argv[2], &to.sin_addr) != 1) return 2;
    if (flood)
      return Flood(fd, to, std::stol(argv[5]), std::stod(argv[6]), FromHex(argv[7]),
                   FromHex(argv[8]), std::stoul(argv[9]));
    const std::vector<unsigned char> bytes = FromHex(argv[4]);
    if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
      return perror("sendto"), 1;
    return 0;
  }
  std::cerr << "usage: udp_peer send ADDRESS PORT HEX [SOURCE_PORT] | hold PORT | flood ADDRESS "
               "PORT SOURCE_PORT RATE SECONDS FIXED_HEX VARYING_HEX OFFSET | reply PORT MATCH_HEX "
               "REPLY_HEX\n";
  return 2;
}
