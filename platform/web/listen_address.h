// Where the endpoint listens: "ADDRESS:PORT" as exporters take it (an IPv4 address, a bracketed
// IPv6 one, or nothing for every address), and the listening socket opened there, with each
// failure told in the administrator's terms: which address, which port, and what holds it.
#pragma once

#include <cstdint>
#include <string>

namespace web {

struct ListenAddress {
  std::string host;   // "10.0.0.1" or "::1" (no brackets); empty: every address
  uint16_t port = 0;  // 0: a free port
};

// Parses "10.0.0.1:9138", "[::1]:9138" or ":9138"; false with why in *error.
bool ParseListenAddress(const std::string& text, ListenAddress* address, std::string* error);

// A listening TCP socket there (every address: IPv6 and IPv4 on one socket where the host has
// IPv6, IPv4 alone where it has not), non-blocking and close-on-exec; -1 with the reason in
// *error.
int OpenListenSocket(const ListenAddress& address, std::string* error);

// The port a bound socket took.
uint16_t BoundPort(int fd);

// "10.0.0.1:9138", "[::1]:9138", or ":9138" for every address: as the administrator writes it.
std::string ListenAddressText(const ListenAddress& address);

}  // namespace web
