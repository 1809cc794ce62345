#include "tests/support/browser_announcement.h"

#include <algorithm>

namespace {

void Le16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Le16(out, static_cast<std::uint16_t>(value));
  Le16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::vector<std::uint8_t> BrowserAnnouncementData(std::uint8_t opcode, const std::string& server,
                                                  std::uint32_t server_type,
                                                  const std::string& comment) {
  std::vector<std::uint8_t> frame = {opcode, 1};
  Le32(frame, 720000);  // periodicity, ms
  std::string name = server.substr(0, 15);
  name.resize(16, '\0');
  frame.insert(frame.end(), name.begin(), name.end());
  frame.push_back(4);  // OS version 4.9
  frame.push_back(9);
  Le32(frame, server_type);
  frame.push_back(15);  // browser version 15.1
  frame.push_back(1);
  Le16(frame, 0xAA55);
  frame.insert(frame.end(), comment.begin(), comment.end());
  frame.push_back(0);

  const std::string mailslot = "\\MAILSLOT\\BROWSE";
  constexpr std::uint16_t kDataOffset = 32 + 1 + 34 + 2 + 17;
  std::vector<std::uint8_t> out = {0xFF, 'S', 'M', 'B', 0x25};
  out.resize(32, 0);  // status, flags, signature, ids: all zero
  out.push_back(17);  // word count
  const auto size = static_cast<std::uint16_t>(frame.size());
  for (std::uint16_t word : {std::uint16_t{0}, size, std::uint16_t{0}, std::uint16_t{0}})
    Le16(out, word);                                       // total parameter/data counts, maxima
  out.push_back(0);                                        // max setup count
  out.push_back(0);                                        // reserved
  Le16(out, 0);                                            // flags
  Le32(out, 0);                                            // timeout
  Le16(out, 0);                                            // reserved
  Le16(out, 0);                                            // parameter count
  Le16(out, kDataOffset);                                  // parameter offset
  Le16(out, size);                                         // data count
  Le16(out, kDataOffset);                                  // data offset
  out.push_back(3);                                        // setup count
  out.push_back(0);                                        // reserved
  for (std::uint16_t setup : {1, 1, 2}) Le16(out, setup);  // mailslot write, priority, class
  Le16(out, static_cast<std::uint16_t>(mailslot.size() + 1 + frame.size()));
  out.insert(out.end(), mailslot.begin(), mailslot.end());
  out.push_back(0);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}
