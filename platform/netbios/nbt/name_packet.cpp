#include "platform/netbios/nbt/name_packet.h"

#include <algorithm>
#include <array>

#include "platform/netbios/nbt/packet_bytes.h"

namespace nbt {
namespace {

constexpr std::uint16_t kClassIn = 0x0001;
// A label string pointer's mark in its first two bits, the offset it points to in the rest.
constexpr std::uint8_t kPointerMark = 0xC0;
constexpr std::uint16_t kPointerOffset = 0x3FFF;
// The question name's place in a packet, for the compression pointer of a record that
// repeats it.
constexpr std::uint16_t kPointerToQuestion = kPointerMark << 8 | kNameHeaderSize;
constexpr std::size_t kStatisticsSize = 46;

// The header's second word: R, OPCODE, NM_FLAGS and RCODE.
constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr unsigned kOpcodeShift = 11;
constexpr std::uint16_t kOpcodeBits = 0x0F;
constexpr std::uint16_t kFlagAuthoritative = 0x0400;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kFlagRecursionAvailable = 0x0080;
constexpr std::uint16_t kFlagBroadcast = 0x0010;
constexpr std::uint16_t kRcodeBits = 0x000F;

std::uint16_t Flags(bool response, NameOpcode opcode, std::uint16_t nm_flags, std::uint8_t rcode) {
  return static_cast<std::uint16_t>((response ? kFlagResponse : 0) |
                                    static_cast<unsigned>(opcode) << kOpcodeShift | nm_flags |
                                    rcode);
}

// The header, RFC 1002 section 4.2.1.1; NSCOUNT is 0 in every packet this node sends.
void WriteHeader(PacketWriter& out, std::uint16_t id, std::uint16_t flags, std::uint16_t questions,
                 std::uint16_t answers, std::uint16_t additional) {
  out.U16(id);
  out.U16(flags);
  out.U16(questions);
  out.U16(answers);
  out.U16(0);
  out.U16(additional);
}

// A name in the format of RFC 1002 section 4.1, without scope.
void WriteEncodedName(PacketWriter& out, const NetbiosName& name) {
  std::uint8_t encoded[kEncodedNameSize];
  EncodeFirstLevelName(name, encoded);
  out.Bytes(encoded);
}

// A question entry (RFC 1002 section 4.2.1.2) after its name.
void WriteQuestionTail(PacketWriter& out, std::uint16_t type) {
  out.U16(type);
  out.U16(kClassIn);
}

// TYPE, CLASS, TTL and RDLENGTH of a resource record (RFC 1002 section 4.2.1.3) after its name.
void WriteRecordHead(PacketWriter& out, std::uint16_t type, std::uint32_t ttl,
                     std::uint16_t data_length) {
  out.U16(type);
  out.U16(kClassIn);
  out.U32(ttl);
  out.U16(data_length);
}

// RDATA of one address entry, as in RFC 1002 section 4.2.2.
void WriteAddressEntry(PacketWriter& out, bool group, std::uint32_t address) {
  out.U16(group ? kNbGroup : 0);
  out.U32(address);
}

// A whole name without scope at the start of `bytes` (RFC 1002 section 4.1).
std::optional<DecodedName> WholeName(std::span<const std::uint8_t> bytes) {
  auto decoded = DecodeFirstLevelName(bytes);
  if (!decoded || decoded->has_scope) return std::nullopt;
  return decoded;
}

// What a name may point at: the packet, and the first question's name once read (the name
// every record of RFC 1002 points at), which a pointer to it takes without decoding it again.
struct PointerTargets {
  std::span<const std::uint8_t> packet;
  const NetbiosName* question = nullptr;
};

// The name at the reader: whole or, where `pointer_allowed`, a label string pointer to a whole
// name elsewhere in the packet (RFC 1002 section 4.1). A name that is neither fails the reader.
NetbiosName ReadName(PacketReader& in, const PointerTargets& targets, bool pointer_allowed) {
  const auto rest = in.Rest();
  if (pointer_allowed && !rest.empty() && (rest[0] & kPointerMark) == kPointerMark) {
    const std::size_t target = in.U16() & kPointerOffset;
    if (target == kNameHeaderSize && targets.question) return *targets.question;
    const auto name =
        target < targets.packet.size() ? WholeName(targets.packet.subspan(target)) : std::nullopt;
    if (name) return name->name;
  } else if (const auto name = WholeName(rest)) {
    in.Skip(name->length);
    return name->name;
  }
  in.Fail();
  return {};
}

// A question entry, RFC 1002 section 4.2.1.2.
NameQuestion ReadQuestion(PacketReader& in, const PointerTargets& targets) {
  NameQuestion question{};
  question.name = ReadName(in, targets, false);
  question.type = in.U16();
  if (in.U16() != kClassIn) in.Fail();
  return question;
}

// A resource record, RFC 1002 section 4.2.1.3.
NameRecord ReadRecord(PacketReader& in, const PointerTargets& targets) {
  NameRecord record{};
  record.name = ReadName(in, targets, true);
  record.type = in.U16();
  if (in.U16() != kClassIn) in.Fail();
  record.ttl = in.U32();
  record.data = in.Take(in.U16());
  return record;
}

// `count` entries read by `read` in place of those `entries` held, in the room they had;
// stops at the first that does not lie within the packet, which leaves the reader failed. A
// count past what the packet can hold reads no further.
template <typename Entry>
void ReadSection(PacketReader& in, const PointerTargets& targets, std::uint16_t count,
                 std::vector<Entry>& entries, Entry (*read)(PacketReader&, const PointerTargets&)) {
  entries.clear();
  for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
    Entry entry = read(in, targets);
    if (in.ok()) entries.push_back(entry);
  }
}

// A query request: the header and one question of `type` for `name`.
std::vector<std::uint8_t> BuildQuestion(std::uint16_t transaction_id, std::uint16_t nm_flags,
                                        const NetbiosName& name, std::uint16_t type) {
  PacketWriter out;
  WriteHeader(out, transaction_id, Flags(false, NameOpcode::kQuery, nm_flags, 0), 1, 0, 0);
  WriteEncodedName(out, name);
  WriteQuestionTail(out, type);
  return out.Take();
}

}  // namespace

// The header (RFC 1002 section 4.2.1.1), then the question entries (4.2.1.2) and the resource
// records of the answer, authority and additional sections (4.2.1.3), in that order.
bool ParseNamePacket(std::span<const std::uint8_t> bytes, NamePacket& packet) {
  PacketReader in(bytes);
  packet.transaction_id = in.U16();
  const std::uint16_t flags = in.U16();
  const std::uint16_t questions = in.U16();
  const std::uint16_t answers = in.U16();
  const std::uint16_t authority = in.U16();
  const std::uint16_t additional = in.U16();
  packet.response = flags & kFlagResponse;
  packet.opcode = static_cast<NameOpcode>(flags >> kOpcodeShift & kOpcodeBits);
  packet.broadcast = flags & kFlagBroadcast;
  packet.recursion_desired = flags & kFlagRecursionDesired;
  packet.rcode = flags & kRcodeBits;
  PointerTargets targets{bytes};
  ReadSection(in, targets, questions, packet.questions, ReadQuestion);
  // A question's name is whole and begins the packet's names: the first is at the header's end.
  if (!packet.questions.empty()) targets.question = &packet.questions.front().name;
  ReadSection(in, targets, answers, packet.answers, ReadRecord);
  ReadSection(in, targets, authority, packet.authority, ReadRecord);
  ReadSection(in, targets, additional, packet.additional, ReadRecord);
  if (!in.ok()) return false;
  if (packet.response) {
    if (packet.answers.empty()) return false;
    packet.name = packet.answers.front().name;
    packet.type = packet.answers.front().type;
  } else {
    if (packet.questions.empty()) return false;
    packet.name = packet.questions.front().name;
    packet.type = packet.questions.front().type;
  }
  return true;
}

// The RDATA of an NB record: address entries of NB_FLAGS and NB_ADDRESS (RFC 1002 section
// 4.2.2 as sent, 4.2.13 as answered).
std::optional<AddressEntry> FirstAddressEntry(const NameRecord& record) {
  if (record.type != kTypeNb) return std::nullopt;
  PacketReader in(record.data);
  AddressEntry entry{};
  entry.flags = in.U16();
  entry.address = in.U32();
  if (!in.ok()) return std::nullopt;
  return entry;
}

// NAME REGISTRATION REQUEST (RFC 1002 section 4.2.2), NAME REFRESH REQUEST (4.2.4) and NAME
// RELEASE REQUEST (4.2.9).
std::vector<std::uint8_t> BuildNameRequest(NameOpcode opcode, std::uint16_t transaction_id,
                                           const NetbiosName& name, bool group,
                                           std::uint32_t address, std::uint32_t ttl) {
  // Registration asks for recursion (an NBNS would answer it); release does not.
  const std::uint16_t nm_flags =
      kFlagBroadcast | (opcode == NameOpcode::kRelease ? 0 : kFlagRecursionDesired);
  PacketWriter out;
  WriteHeader(out, transaction_id, Flags(false, opcode, nm_flags, 0), 1, 0, 1);
  WriteEncodedName(out, name);
  WriteQuestionTail(out, kTypeNb);
  out.U16(kPointerToQuestion);
  WriteRecordHead(out, kTypeNb, ttl, kAddressEntrySize);
  WriteAddressEntry(out, group, address);
  return out.Take();
}

// NEGATIVE NAME REGISTRATION RESPONSE, RFC 1002 section 4.2.6.
std::vector<std::uint8_t> BuildNegativeRegistrationResponse(std::uint16_t transaction_id,
                                                            const NetbiosName& name,
                                                            std::uint32_t address) {
  PacketWriter out;
  WriteHeader(
      out, transaction_id,
      Flags(true, NameOpcode::kRegistration,
            kFlagAuthoritative | kFlagRecursionDesired | kFlagRecursionAvailable, kActiveError),
      0, 1, 0);
  WriteEncodedName(out, name);
  WriteRecordHead(out, kTypeNb, 0, kAddressEntrySize);
  WriteAddressEntry(out, false, address);  // the holder's entry: unique
  return out.Take();
}

// POSITIVE NAME QUERY RESPONSE, RFC 1002 section 4.2.13.
std::vector<std::uint8_t> BuildPositiveQueryResponse(const NamePacket& query, bool group,
                                                     std::uint32_t address) {
  PacketWriter out;
  WriteHeader(out, query.transaction_id,
              Flags(true, NameOpcode::kQuery,
                    kFlagAuthoritative | (query.recursion_desired ? kFlagRecursionDesired : 0), 0),
              0, 1, 0);
  WriteEncodedName(out, query.name);
  WriteRecordHead(out, kTypeNb, kNameTtl, kAddressEntrySize);
  WriteAddressEntry(out, group, address);
  return out.Take();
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

// NODE STATUS RESPONSE, RFC 1002 section 4.2.18: the answer's RDATA holds NUM_NAMES and an
// entry per name (the name as is, NAME_FLAGS).
std::optional<NodeStatus> ParseNodeStatusResponse(const NamePacket& packet) {
  if (!packet.response || packet.opcode != NameOpcode::kQuery || packet.rcode != 0 ||
      packet.answers.empty() || packet.answers.front().type != kTypeNbstat)
    return std::nullopt;
  PacketReader in(packet.answers.front().data);
  const std::size_t count = in.U8();
  NodeStatus status{packet.transaction_id, {}};
  for (std::size_t i = 0; i < count && in.ok(); ++i) {
    const auto name = in.Take(NCBNAMSZ);
    const std::uint16_t flags = in.U16();
    if (!in.ok() || !(flags & kNameActive) || (flags & (kNameConflict | kNameReleasing))) continue;
    StatusName& held = status.names.emplace_back();
    std::copy(name.begin(), name.end(), held.name.begin());
    held.group = flags & kNameGroup;
  }
  if (!in.ok()) return std::nullopt;
  return status;
}

// NODE STATUS RESPONSE, RFC 1002 section 4.2.18.
std::vector<std::uint8_t> BuildNodeStatusResponse(const NamePacket& request,
                                                  const std::vector<StatusName>& names,
                                                  std::span<const std::uint8_t, 6> unit_id) {
  const std::size_t count = std::min<std::size_t>(names.size(), UINT8_MAX);
  PacketWriter out;
  WriteHeader(out, request.transaction_id, Flags(true, NameOpcode::kQuery, kFlagAuthoritative, 0),
              0, 1, 0);
  WriteEncodedName(out, request.name);
  WriteRecordHead(out, kTypeNbstat, 0,
                  static_cast<std::uint16_t>(1 + count * kStatusEntrySize + kStatisticsSize));
  out.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    out.Bytes(names[i].name);
    out.U16(static_cast<std::uint16_t>(kNameActive | (names[i].group ? kNameGroup : 0)));
  }
  // The statistics: the unit id first, the counters this node does not keep as zeros.
  std::array<std::uint8_t, kStatisticsSize> statistics{};
  std::copy(unit_id.begin(), unit_id.end(), statistics.begin());
  out.Bytes(statistics);
  return out.Take();
}

}  // namespace nbt
