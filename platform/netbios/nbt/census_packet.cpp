#include "platform/netbios/nbt/census_packet.h"

#include <algorithm>

#include "platform/netbios/nbt/name_packet.h"
#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

// Opcodes of requests by which a host tells of a name of its own.
constexpr std::uint8_t kRefreshAlternative = 9;
constexpr std::uint8_t kMultihomedRegistration = 15;

std::optional<NETBIOS_HEARD_HOW> HowRequestTells(std::uint8_t opcode) {
  switch (opcode) {
    case static_cast<std::uint8_t>(NameOpcode::kRegistration):
    case kMultihomedRegistration:
      return HEARD_REGISTRATION;
    case static_cast<std::uint8_t>(NameOpcode::kRefresh):
    case kRefreshAlternative:
      return HEARD_REFRESH;
    case static_cast<std::uint8_t>(NameOpcode::kRelease):
      return HEARD_RELEASE;
    default:
      return std::nullopt;
  }
}

// SMB transaction carrying a mailslot write (opcode 1), as browser announcements come.
constexpr std::uint8_t kSmbTransaction = 0x25;
constexpr std::size_t kSmbHeaderSize = 32;
constexpr std::size_t kTransactionWords = 17;  // 14 and three setup words
constexpr std::uint16_t kMailslotWrite = 1;
constexpr std::string_view kBrowseMailslot = "\\MAILSLOT\\BROWSE";
// Browser frames: opcode, update count, periodicity, server name (16), OS version (2), server
// type, browser version (2), signature (2), then the comment.
constexpr std::uint8_t kHostAnnouncement = 0x01;
constexpr std::uint8_t kLocalMasterAnnouncement = 0x0F;
constexpr std::size_t kServerTypeAt = 24;
constexpr std::size_t kCommentAt = 32;

}  // namespace

std::optional<HeardName> HeardInNamePacket(std::span<const std::uint8_t> packet) {
  const auto parsed = ParseNamePacket(packet);
  // An answer for "*" (to anyone's query of every node) names nothing the host holds.
  if (!parsed || parsed->type != kTypeNb || parsed->name == kWildcardName) return std::nullopt;
  const std::size_t name_length = kEncodedNameSize;  // ParseNamePacket takes no scope
  std::optional<NETBIOS_HEARD_HOW> how;
  std::optional<std::uint16_t> flags;
  if (parsed->response) {
    const bool positive = parsed->rcode == 0 && (parsed->opcode == NameOpcode::kQuery ||
                                                 parsed->opcode == NameOpcode::kRegistration);
    if (!positive) return std::nullopt;
    how = HEARD_ANSWER;
    flags = FirstAddressEntryFlags(packet, kNameHeaderSize);
  } else {
    how = HowRequestTells(static_cast<std::uint8_t>(parsed->opcode));
    if (!how || Read16(packet, kArCountAt) == 0) return std::nullopt;  // the owner's record
    flags = FirstAddressEntryFlags(packet, kNameHeaderSize + name_length + 4);
  }
  if (!flags) return std::nullopt;
  return HeardName{parsed->name, (*flags & kNbGroup) != 0, *how};
}

std::optional<BrowserAnnouncement> ParseBrowserAnnouncement(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSmbMagic[] = {0xFF, 'S', 'M', 'B'};
  if (data.size() < kSmbHeaderSize + 1 + 2 * kTransactionWords + 2) return std::nullopt;
  if (!std::equal(std::begin(kSmbMagic), std::end(kSmbMagic), data.begin())) return std::nullopt;
  if (data[4] != kSmbTransaction || data[kSmbHeaderSize] != kTransactionWords) return std::nullopt;
  const std::size_t words = kSmbHeaderSize + 1;
  const std::size_t data_count = Read16Le(data, words + 22);
  const std::size_t data_offset = Read16Le(data, words + 24);
  if (data[words + 26] != 3 || Read16Le(data, words + 28) != kMailslotWrite) return std::nullopt;
  const std::size_t mailslot_at = words + 2 * kTransactionWords + 2;  // after the byte count
  if (data.size() < mailslot_at + kBrowseMailslot.size() ||
      !std::equal(kBrowseMailslot.begin(), kBrowseMailslot.end(), data.begin() + mailslot_at))
    return std::nullopt;
  if (data_offset > data.size() || data_count > data.size() - data_offset) return std::nullopt;
  const auto frame = data.subspan(data_offset, data_count);
  if (frame.size() < kCommentAt) return std::nullopt;
  if (frame[0] != kHostAnnouncement && frame[0] != kLocalMasterAnnouncement) return std::nullopt;
  const auto comment = frame.subspan(kCommentAt);
  const auto end = std::find(comment.begin(), comment.end(), 0);
  return BrowserAnnouncement{Read32Le(frame, kServerTypeAt),
                             {reinterpret_cast<const char*>(comment.data()),
                              static_cast<std::size_t>(end - comment.begin())}};
}

void TakeNamePacketIntoCensus(NameCensus& census, std::uint32_t address,
                              std::span<const std::uint8_t> packet, std::uint64_t now_ms) {
  if (const auto heard = HeardInNamePacket(packet))
    RecordHeardName(census, address, *heard, now_ms);
}

void TakeDatagramIntoCensus(NameCensus& census, std::uint32_t address,
                            const DirectDatagram& datagram, std::uint64_t now_ms) {
  const auto announcement = ParseBrowserAnnouncement(datagram.user_data);
  // A datagram to a group name from that same name comes from one of the group's members: the
  // source is the group, not the host's own name. Any other source name does not tell its kind.
  const bool from_its_group =
      datagram.msg_type == kDirectGroup && datagram.source_name == datagram.destination_name;
  RecordHeardName(census, address,
                  {datagram.source_name, from_its_group ? std::optional(true) : std::nullopt,
                   announcement ? HEARD_ANNOUNCEMENT : HEARD_DATAGRAM},
                  now_ms);
  if (announcement)
    RecordAnnouncement(census, address, announcement->server_type, announcement->comment);
}

}  // namespace nbt
