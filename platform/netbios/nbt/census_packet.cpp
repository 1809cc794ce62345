#include "platform/netbios/nbt/census_packet.h"

#include <algorithm>

#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

// Requests by which a host tells of a name of its own.
std::optional<NETBIOS_HEARD_HOW> HowRequestTells(NameOpcode opcode) {
  switch (opcode) {
    case NameOpcode::kRegistration:
    case NameOpcode::kMultihomedRegistration:
      return HEARD_REGISTRATION;
    case NameOpcode::kRefresh:
    case NameOpcode::kRefreshAlternative:
      return HEARD_REFRESH;
    case NameOpcode::kRelease:
      return HEARD_RELEASE;
    default:
      return std::nullopt;
  }
}

// The SMB header as a browser announcement carries it: the protocol's mark, then the command.
constexpr std::string_view kSmbMark = "\xFFSMB";
constexpr std::uint8_t kSmbTransaction = 0x25;  // the command
constexpr std::size_t kSmbHeaderSize = 32;
// The parameter words of a transaction request, after their count (17): the fields before the
// data's count and offset (total counts, maximum counts, flags, timeout, parameters' count and
// offset), and the setup words: the mailslot opcode, its priority and class.
constexpr std::uint8_t kTransactionWords = 17;
constexpr std::size_t kWordsBeforeData = 11;
constexpr std::uint8_t kMailslotSetupWords = 3;  // the setup count, a reserved byte after it
constexpr std::uint16_t kMailslotWrite = 1;      // the first setup word
constexpr std::size_t kSetupWordsAfterOpcode = 2;
// After the words: the byte count, then the mailslot's name.
constexpr std::size_t kByteCountSize = 2;
constexpr std::string_view kBrowseMailslot = "\\MAILSLOT\\BROWSE";

// The browse frame, the transaction's data: opcode, update count, periodicity, server name,
// OS version, server type, browser version, signature, then the comment up to a zero byte.
constexpr std::uint8_t kHostAnnouncement = 0x01;
constexpr std::uint8_t kLocalMasterAnnouncement = 0x0F;
constexpr std::size_t kUpdateCountSize = 1;
constexpr std::size_t kPeriodicitySize = 4;
constexpr std::size_t kServerNameSize = 16;
constexpr std::size_t kVersionSize = 2;  // of the OS and of the browser: major, minor
constexpr std::size_t kSignatureSize = 2;

// Whether the next bytes are `expected`.
bool Expect(PacketReader& in, std::string_view expected) {
  const auto bytes = in.Take(expected.size());
  return in.ok() && std::equal(expected.begin(), expected.end(), bytes.begin(),
                               [](char want, std::uint8_t got) {
                                 return static_cast<std::uint8_t>(want) == got;
                               });
}

}  // namespace

std::optional<HeardName> HeardInNamePacket(const NamePacket& packet) {
  // An answer for "*" (to anyone's query of every node) names nothing the host holds.
  if (packet.type != kTypeNb || packet.name == kWildcardName) return std::nullopt;
  std::optional<NETBIOS_HEARD_HOW> how;
  if (packet.response) {
    const bool positive = packet.rcode == 0 && (packet.opcode == NameOpcode::kQuery ||
                                                packet.opcode == NameOpcode::kRegistration);
    if (positive) how = HEARD_ANSWER;
  } else {
    how = HowRequestTells(packet.opcode);
  }
  // The record that gives the name's owner: a response's answer, a request's additional record.
  const std::vector<NameRecord>& owner = packet.response ? packet.answers : packet.additional;
  if (!how || owner.empty()) return std::nullopt;
  const auto entry = FirstAddressEntry(owner.front());
  if (!entry) return std::nullopt;
  return HeardName{packet.name, (entry->flags & kNbGroup) != 0, *how};
}

// The user data of a DIRECT_GROUP DATAGRAM (RFC 1002 section 4.4.2) as the browser writes it:
// an SMB transaction request that writes to the browse mailslot, its data a browse frame.
std::optional<BrowserAnnouncement> ParseBrowserAnnouncement(std::span<const std::uint8_t> data) {
  PacketReader smb(data);
  if (!Expect(smb, kSmbMark) || smb.U8() != kSmbTransaction) return std::nullopt;
  smb.Skip(kSmbHeaderSize - kSmbMark.size() - 1);
  if (smb.U8() != kTransactionWords) return std::nullopt;
  smb.Skip(kWordsBeforeData * 2);
  const std::size_t data_count = smb.U16Le();
  const std::size_t data_offset = smb.U16Le();  // from the SMB header's start
  if (smb.U8() != kMailslotSetupWords) return std::nullopt;
  smb.Skip(1);
  if (smb.U16Le() != kMailslotWrite) return std::nullopt;
  smb.Skip(kSetupWordsAfterOpcode * 2 + kByteCountSize);
  if (!Expect(smb, kBrowseMailslot)) return std::nullopt;

  PacketReader frame(data);
  frame.Skip(data_offset);
  frame = PacketReader(frame.Take(data_count));
  const std::uint8_t opcode = frame.U8();
  if (opcode != kHostAnnouncement && opcode != kLocalMasterAnnouncement) return std::nullopt;
  frame.Skip(kUpdateCountSize + kPeriodicitySize + kServerNameSize + kVersionSize);
  const std::uint32_t server_type = frame.U32Le();
  frame.Skip(kVersionSize + kSignatureSize);
  if (!frame.ok()) return std::nullopt;
  const auto comment = frame.Rest();
  const auto end = std::find(comment.begin(), comment.end(), 0);
  return BrowserAnnouncement{server_type,
                             {reinterpret_cast<const char*>(comment.data()),
                              static_cast<std::size_t>(end - comment.begin())}};
}

void TakeNamePacketIntoCensus(NameCensus& census, std::uint32_t address, const NamePacket& packet,
                              std::uint64_t now_ms) {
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
