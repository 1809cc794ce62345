#include "platform/netbios/nbt/datagram_packet.h"

#include <algorithm>

#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

constexpr std::uint8_t kFlagMoreFragments = 0x01;
constexpr std::uint8_t kFlagFirstFragment = 0x02;
constexpr std::uint8_t kBNode = 0x00;  // the node-type bits, 0x0C

// The fields of the datagram header (RFC 1002 section 4.4.1), by their offset; the parser
// reads them in this order.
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

// Takes one name off the reader; names with a scope belong to another scope than ours (we have
// none) and are refused like malformed ones.
std::optional<NetbiosName> TakeName(PacketReader& in) {
  const auto decoded = DecodeFirstLevelName(in.Rest());
  if (!decoded || decoded->has_scope) return std::nullopt;
  in.Skip(decoded->length);
  return decoded->name;
}

}  // namespace

// A DIRECT_UNIQUE or DIRECT_GROUP datagram, RFC 1002 section 4.4.2.
std::size_t BuildDirectDatagram(const DirectDatagram& datagram,
                                std::span<std::uint8_t, kMaxDirectDatagram> out) {
  const std::size_t data_size = std::min(datagram.user_data.size(), kMaxUserData);
  const std::size_t dgm_length = 2 * kEncodedNameSize + data_size;
  out[kMsgTypeAt] = datagram.msg_type;
  out[kFlagsAt] = kFlagFirstFragment | kBNode;
  WriteBe16(out.subspan<kDgmIdAt, 2>(), datagram.dgm_id);
  WriteBe32(out.subspan<kSourceIpAt, 4>(), datagram.source_ip);
  WriteBe16(out.subspan<kSourcePortAt, 2>(), datagram.source_port);
  WriteBe16(out.subspan<kDgmLengthAt, 2>(), static_cast<std::uint16_t>(dgm_length));
  WriteBe16(out.subspan<kPacketOffsetAt, 2>(), 0);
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
  PacketReader header(packet);
  DirectDatagram datagram{};
  datagram.msg_type = header.U8();
  const std::uint8_t flags = header.U8();
  datagram.dgm_id = header.U16();
  datagram.source_ip = header.U32();
  datagram.source_port = header.U16();
  const std::size_t dgm_length = header.U16();
  const std::uint16_t packet_offset = header.U16();
  if (!header.ok()) return std::nullopt;
  if (datagram.msg_type != kDirectUnique && datagram.msg_type != kDirectGroup &&
      datagram.msg_type != kBroadcastDatagram)
    return std::nullopt;
  if (!(flags & kFlagFirstFragment) || (flags & kFlagMoreFragments)) return std::nullopt;
  if (packet_offset != 0) return std::nullopt;  // a later fragment

  PacketReader body(header.Take(dgm_length));
  if (!header.ok()) return std::nullopt;
  const auto source = TakeName(body);
  const auto destination = TakeName(body);
  if (!source || !destination) return std::nullopt;
  datagram.source_name = *source;
  datagram.destination_name = *destination;
  datagram.user_data = body.Rest();
  return datagram;
}

}  // namespace nbt
