// Browser announcements as a host sends them in a datagram's user data: an SMB transaction
// writing to the mailslot \MAILSLOT\BROWSE, laid out byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint8_t kHostAnnouncementOpcode = 0x01;
constexpr std::uint8_t kDomainAnnouncementOpcode = 0x0C;
constexpr std::uint8_t kLocalMasterAnnouncementOpcode = 0x0F;

// The user data of an announcement of `server` (up to 15 bytes) with its type and comment
// (written as given, then a terminating zero).
std::vector<std::uint8_t> BrowserAnnouncementData(std::uint8_t opcode, const std::string& server,
                                                  std::uint32_t server_type,
                                                  const std::string& comment);
