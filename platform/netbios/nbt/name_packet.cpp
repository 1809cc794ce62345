#include "platform/netbios/nbt/name_packet.h"

#include <algorithm>

#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

constexpr std::uint16_t kClassIn = 0x0001;
// The question name's place in a packet, for the compression pointer of a record that
// repeats it.
constexpr std::uint16_t kPointerToQuestion = 0xC000 | kNameHeaderSize;
constexpr std::size_t kStatisticsSize = 46;
constexpr std::size_t kRecordHeadSize = 10;             // TYPE, CLASS, TTL, RDLENGTH
constexpr std::size_t kNbEntrySize = 6;                 // NB_FLAGS, NB_ADDRESS
constexpr std::size_t kStatusEntrySize = NCBNAMSZ + 2;  // the name, NAME_FLAGS

constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagAuthoritative = 0x0400;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kFlagRecursionAvailable = 0x0080;
constexpr std::uint16_t kFlagBroadcast = 0x0010;

// Appends a packet's fields in order.
class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Write16(Grow(2), 0, value); }
  void U32(std::uint32_t value) { Write32(Grow(4), 0, value); }
  void Name(const NetbiosName& name) {
    std::uint8_t encoded[kEncodedNameSize];
    EncodeFirstLevelName(name, encoded);
    bytes_.insert(bytes_.end(), encoded, encoded + kEncodedNameSize);
  }
  void Raw(const NetbiosName& name) { bytes_.insert(bytes_.end(), name.begin(), name.end()); }
  // The header, first in the packet.
  void Header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions, std::uint16_t answers,
              std::uint16_t additional) {
    const std::span<std::uint8_t> header = Grow(kNameHeaderSize);
    Write16(header, kNameTrnIdAt, id);
    Write16(header, kNameFlagsAt, flags);
    Write16(header, kQdCountAt, questions);
    Write16(header, kAnCountAt, answers);
    Write16(header, kNsCountAt, 0);
    Write16(header, kArCountAt, additional);
  }
  // TYPE, CLASS, TTL and RDLENGTH of a resource record.
  void RecordHead(std::uint16_t type, std::uint32_t ttl, std::uint16_t data_length) {
    U16(type);
    U16(kClassIn);
    U32(ttl);
    U16(data_length);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  // The next `size` bytes of the packet, zeroed.
  std::span<std::uint8_t> Grow(std::size_t size) {
    bytes_.resize(bytes_.size() + size);
    return std::span(bytes_).last(size);
  }

  std::vector<std::uint8_t> bytes_;
};

// The header's word of R, OPCODE, NM_FLAGS and RCODE.
std::uint16_t Flags(bool response, NameOpcode opcode, std::uint16_t nm_flags, std::uint8_t rcode) {
  return static_cast<std::uint16_t>((response ? kFlagResponse : 0) |
                                    static_cast<unsigned>(opcode) << 11 | nm_flags | rcode);
}

// The bytes a record's name takes at `at`: a compression pointer or a whole name.
std::optional<std::size_t> RecordNameLength(std::span<const std::uint8_t> packet, std::size_t at) {
  if (at >= packet.size()) return std::nullopt;
  if ((packet[at] & 0xC0) == 0xC0) return 2;
  const auto name = DecodeFirstLevelName(packet.subspan(at));
  if (!name) return std::nullopt;
  return name->length;
}

// A query request: the header and one question of `type` for `name`.
std::vector<std::uint8_t> BuildQuestion(std::uint16_t transaction_id, std::uint16_t nm_flags,
                                        const NetbiosName& name, std::uint16_t type) {
  Writer out;
  out.Header(transaction_id, Flags(false, NameOpcode::kQuery, nm_flags, 0), 1, 0, 0);
  out.Name(name);
  out.U16(type);
  out.U16(kClassIn);
  return out.Take();
}

}  // namespace

// The header (RFC 1002 section 4.2.1.1), then the question entry of a request (4.2.1.2) or
// the name, type and class of a response's first resource record (4.2.1.3).
std::optional<NamePacket> ParseNamePacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < kNameHeaderSize) return std::nullopt;
  const std::uint16_t flags = Read16(packet, kNameFlagsAt);
  NamePacket parsed{};
  parsed.transaction_id = Read16(packet, kNameTrnIdAt);
  parsed.response = flags & kFlagResponse;
  parsed.opcode = static_cast<NameOpcode>(flags >> 11 & 0x0F);
  parsed.broadcast = flags & kFlagBroadcast;
  parsed.recursion_desired = flags & kFlagRecursionDesired;
  parsed.rcode = flags & 0x0F;
  const std::uint16_t count = Read16(packet, parsed.response ? kAnCountAt : kQdCountAt);
  if (count == 0) return std::nullopt;
  const auto name = DecodeFirstLevelName(packet.subspan(kNameHeaderSize));
  if (!name || name->has_scope) return std::nullopt;
  const std::size_t type_at = kNameHeaderSize + name->length;
  if (packet.size() < type_at + 4 || Read16(packet, type_at + 2) != kClassIn) return std::nullopt;
  parsed.name = name->name;
  parsed.type = Read16(packet, type_at);
  return parsed;
}

// NAME REGISTRATION REQUEST (RFC 1002 section 4.2.2), NAME REFRESH REQUEST (4.2.4) and NAME
// RELEASE REQUEST (4.2.9).
std::vector<std::uint8_t> BuildNameRequest(NameOpcode opcode, std::uint16_t transaction_id,
                                           const NetbiosName& name, bool group,
                                           std::uint32_t address, std::uint32_t ttl) {
  // Registration asks for recursion (an NBNS would answer it); release does not.
  const std::uint16_t nm_flags =
      kFlagBroadcast | (opcode == NameOpcode::kRelease ? 0 : kFlagRecursionDesired);
  Writer out;
  out.Header(transaction_id, Flags(false, opcode, nm_flags, 0), 1, 0, 1);
  out.Name(name);
  out.U16(kTypeNb);
  out.U16(kClassIn);
  out.U16(kPointerToQuestion);
  out.RecordHead(kTypeNb, ttl, 6);
  out.U16(group ? kNbGroup : 0);
  out.U32(address);
  return out.Take();
}

// NEGATIVE NAME REGISTRATION RESPONSE, RFC 1002 section 4.2.6.
std::vector<std::uint8_t> BuildNegativeRegistrationResponse(std::uint16_t transaction_id,
                                                            const NetbiosName& name,
                                                            std::uint32_t address) {
  Writer out;
  out.Header(
      transaction_id,
      Flags(true, NameOpcode::kRegistration,
            kFlagAuthoritative | kFlagRecursionDesired | kFlagRecursionAvailable, kActiveError),
      0, 1, 0);
  out.Name(name);
  out.RecordHead(kTypeNb, 0, 6);
  out.U16(0);  // the holder's entry: unique
  out.U32(address);
  return out.Take();
}

// POSITIVE NAME QUERY RESPONSE, RFC 1002 section 4.2.13.
std::vector<std::uint8_t> BuildPositiveQueryResponse(const NamePacket& query, bool group,
                                                     std::uint32_t address) {
  Writer out;
  out.Header(query.transaction_id,
             Flags(true, NameOpcode::kQuery,
                   kFlagAuthoritative | (query.recursion_desired ? kFlagRecursionDesired : 0), 0),
             0, 1, 0);
  out.Name(query.name);
  out.RecordHead(kTypeNb, kNameTtl, 6);
  out.U16(group ? kNbGroup : 0);
  out.U32(address);
  return out.Take();
}

std::optional<std::uint16_t> FirstAddressEntryFlags(std::span<const std::uint8_t> packet,
                                                    std::size_t record_at) {
  const auto name_length = RecordNameLength(packet, record_at);
  if (!name_length) return std::nullopt;
  const std::size_t head = record_at + *name_length;
  if (packet.size() < head + kRecordHeadSize) return std::nullopt;
  if (Read16(packet, head) != kTypeNb || Read16(packet, head + 8) < kNbEntrySize)
    return std::nullopt;
  if (packet.size() < head + kRecordHeadSize + kNbEntrySize) return std::nullopt;
  return Read16(packet, head + kRecordHeadSize);
}

// NAME QUERY REQUEST (RFC 1002 section 4.2.12) and NODE STATUS REQUEST (4.2.17): a question
// alone.
std::vector<std::uint8_t> BuildNameQueryRequest(std::uint16_t transaction_id,
                                                const NetbiosName& name) {
  return BuildQuestion(transaction_id, kFlagRecursionDesired | kFlagBroadcast, name, kTypeNb);
}

std::vector<std::uint8_t> BuildNodeStatusRequest(std::uint16_t transaction_id,
                                                 const NetbiosName& name) {
  return BuildQuestion(transaction_id, 0, name, kTypeNbstat);
}

// NODE STATUS RESPONSE, RFC 1002 section 4.2.18: after the record's head, NUM_NAMES and an
// entry of 18 bytes (the name as is, NAME_FLAGS) per name.
std::optional<NodeStatus> ParseNodeStatusResponse(std::span<const std::uint8_t> packet) {
  const auto parsed = ParseNamePacket(packet);
  if (!parsed || !parsed->response || parsed->opcode != NameOpcode::kQuery || parsed->rcode != 0 ||
      parsed->type != kTypeNbstat)
    return std::nullopt;
  const std::size_t head = kNameHeaderSize + kEncodedNameSize;  // ParseNamePacket takes no scope
  if (packet.size() < head + kRecordHeadSize) return std::nullopt;
  const std::size_t data_length = Read16(packet, head + 8);
  const auto data = packet.subspan(head + kRecordHeadSize);
  if (data_length > data.size() || data_length < 1) return std::nullopt;
  const std::size_t count = data[0];
  if (1 + count * kStatusEntrySize > data_length) return std::nullopt;
  NodeStatus status{parsed->transaction_id, {}};
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = data.subspan(1 + i * kStatusEntrySize, kStatusEntrySize);
    const std::uint16_t flags = Read16(entry, NCBNAMSZ);
    if (!(flags & kNameActive) || (flags & (kNameConflict | kNameReleasing))) continue;
    StatusName& name = status.names.emplace_back();
    std::copy_n(entry.begin(), NCBNAMSZ, name.name.begin());
    name.group = flags & kNameGroup;
  }
  return status;
}

// NODE STATUS RESPONSE, RFC 1002 section 4.2.18.
std::vector<std::uint8_t> BuildNodeStatusResponse(const NamePacket& request,
                                                  const std::vector<StatusName>& names,
                                                  std::span<const std::uint8_t, 6> unit_id) {
  const std::size_t count = std::min<std::size_t>(names.size(), 255);
  Writer out;
  out.Header(request.transaction_id, Flags(true, NameOpcode::kQuery, kFlagAuthoritative, 0), 0, 1,
             0);
  out.Name(request.name);
  out.RecordHead(kTypeNbstat, 0, static_cast<std::uint16_t>(1 + count * 18 + kStatisticsSize));
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    out.Raw(names[i].name);
    out.U16(static_cast<std::uint16_t>(kNameActive | (names[i].group ? kNameGroup : 0)));
  }
  for (std::uint8_t byte : unit_id) out.U8(byte);
  for (std::size_t i = unit_id.size(); i < kStatisticsSize; ++i) out.U8(0);
  return out.Take();
}

}  // namespace nbt
