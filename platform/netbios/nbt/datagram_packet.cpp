#include "platform/netbios/nbt/datagram_packet.h"

#include <algorithm>

#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

constexpr std::uint8_t kFlagMoreFragments = 0x01;
constexpr std::uint8_t kFlagFirstFragment = 0x02;
constexpr std::uint8_t kBNode = 0x00;  // the node-type bits, 0x0C

// The fields of the datagram header (RFC 1002 section 4.4.1), by their offset.
enum DatagramHeaderField : std::size_t {
  kMsgTypeAt = 0,
  kFlagsAt = 1,
  kDgmIdAt = 2,
  kSourceIpAt = 4,
  kSourcePortAt = 8,
  kDgmLengthAt = 10,  // of the names and the user data that follow the header
  kPacketOffsetAt = 12,
};
static_assert(kPacketOffsetAt + 2 == kDatagramHeaderSize);

// Decodes one name at the start of bytes; names with a scope belong to another scope than
// ours (we have none) and are refused like malformed ones.
std::optional<DecodedName> TakeName(std::span<const std::uint8_t> bytes) {
  auto decoded = DecodeFirstLevelName(bytes);
  if (!decoded || decoded->has_scope) return std::nullopt;
  return decoded;
}

}  // namespace

// A DIRECT_UNIQUE or DIRECT_GROUP datagram, RFC 1002 section 4.4.2.
std::size_t BuildDirectDatagram(const DirectDatagram& datagram,
                                std::span<std::uint8_t, kMaxDirectDatagram> out) {
  const std::size_t data_size = std::min(datagram.user_data.size(), kMaxUserData);
  const std::size_t dgm_length = 2 * kEncodedNameSize + data_size;
  out[kMsgTypeAt] = datagram.msg_type;
  out[kFlagsAt] = kFlagFirstFragment | kBNode;
  Write16(out, kDgmIdAt, datagram.dgm_id);
  Write32(out, kSourceIpAt, datagram.source_ip);
  Write16(out, kSourcePortAt, datagram.source_port);
  Write16(out, kDgmLengthAt, static_cast<std::uint16_t>(dgm_length));
  Write16(out, kPacketOffsetAt, 0);
  std::size_t at = kDatagramHeaderSize;
  EncodeFirstLevelName(datagram.source_name, out.subspan(at).first<kEncodedNameSize>());
  at += kEncodedNameSize;
  EncodeFirstLevelName(datagram.destination_name, out.subspan(at).first<kEncodedNameSize>());
  at += kEncodedNameSize;
  std::copy_n(datagram.user_data.begin(), data_size, out.begin() + at);
  return at + data_size;
}

// The header of RFC 1002 section 4.4.1, then the body of a direct datagram, section 4.4.2.
std::optional<DirectDatagram> ParseDirectDatagram(std::span<const std::uint8_t> packet) {
  auto datagram = ParseWholeDatagram(packet);
  if (datagram && datagram->msg_type == kBroadcastDatagram) return std::nullopt;
  return datagram;
}

std::optional<DirectDatagram> ParseWholeDatagram(std::span<const std::uint8_t> packet) {
  if (packet.size() < kDatagramHeaderSize) return std::nullopt;
  DirectDatagram datagram{};
  datagram.msg_type = packet[kMsgTypeAt];
  if (datagram.msg_type != kDirectUnique && datagram.msg_type != kDirectGroup &&
      datagram.msg_type != kBroadcastDatagram)
    return std::nullopt;
  const std::uint8_t flags = packet[kFlagsAt];
  if (!(flags & kFlagFirstFragment) || (flags & kFlagMoreFragments)) return std::nullopt;
  if (Read16(packet, kPacketOffsetAt) != 0) return std::nullopt;  // a later fragment
  const std::size_t dgm_length = Read16(packet, kDgmLengthAt);
  if (dgm_length > packet.size() - kDatagramHeaderSize) return std::nullopt;
  datagram.dgm_id = Read16(packet, kDgmIdAt);
  datagram.source_ip = Read32(packet, kSourceIpAt);
  datagram.source_port = Read16(packet, kSourcePortAt);

  auto body = packet.subspan(kDatagramHeaderSize, dgm_length);
  const auto source = TakeName(body);
  if (!source) return std::nullopt;
  body = body.subspan(source->length);
  const auto destination = TakeName(body);
  if (!destination) return std::nullopt;
  datagram.source_name = source->name;
  datagram.destination_name = destination->name;
  datagram.user_data = body.subspan(destination->length);
  return datagram;
}

}  // namespace nbt
