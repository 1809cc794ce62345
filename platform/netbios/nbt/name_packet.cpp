#include "platform/netbios/nbt/name_packet.h"

namespace nbt {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kClassIn = 0x0001;
// The question name's place in a packet, for the compression pointer of a record that
// repeats it.
constexpr std::uint16_t kPointerToQuestion = 0xC000 | kHeaderSize;
constexpr std::size_t kStatisticsSize = 46;

constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagAuthoritative = 0x0400;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kFlagRecursionAvailable = 0x0080;
constexpr std::uint16_t kFlagBroadcast = 0x0010;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value >> 8));
    U8(static_cast<std::uint8_t>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  void Name(const NetbiosName& name) {
    std::uint8_t encoded[kEncodedNameSize];
    EncodeFirstLevelName(name, encoded);
    bytes_.insert(bytes_.end(), encoded, encoded + kEncodedNameSize);
  }
  void Raw(const NetbiosName& name) { bytes_.insert(bytes_.end(), name.begin(), name.end()); }
  void Header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions, std::uint16_t answers,
              std::uint16_t additional) {
    U16(id);
    U16(flags);
    U16(questions);
    U16(answers);
    U16(0);  // NSCOUNT
    U16(additional);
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
  std::vector<std::uint8_t> bytes_;
};

std::uint16_t Flags(bool response, NameOpcode opcode, std::uint16_t nm_flags, std::uint8_t rcode) {
  return static_cast<std::uint16_t>((response ? kFlagResponse : 0) |
                                    static_cast<unsigned>(opcode) << 11 | nm_flags | rcode);
}

}  // namespace

std::optional<NamePacket> ParseNamePacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < kHeaderSize) return std::nullopt;
  const std::uint16_t flags = Read16(packet, 2);
  NamePacket parsed{};
  parsed.transaction_id = Read16(packet, 0);
  parsed.response = flags & kFlagResponse;
  parsed.opcode = static_cast<NameOpcode>(flags >> 11 & 0x0F);
  parsed.broadcast = flags & kFlagBroadcast;
  parsed.recursion_desired = flags & kFlagRecursionDesired;
  parsed.rcode = flags & 0x0F;
  const std::uint16_t count = Read16(packet, parsed.response ? 6 : 4);
  if (count == 0) return std::nullopt;
  const auto name = DecodeFirstLevelName(packet.subspan(kHeaderSize));
  if (!name || name->has_scope) return std::nullopt;
  const std::size_t type_at = kHeaderSize + name->length;
  if (packet.size() < type_at + 4 || Read16(packet, type_at + 2) != kClassIn) return std::nullopt;
  parsed.name = name->name;
  parsed.type = Read16(packet, type_at);
  return parsed;
}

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

std::vector<std::uint8_t> BuildPositiveQueryResponse(const NamePacket& query, bool group,
                                                     std::uint32_t address) {
  Writer out;
  out.Header(query.transaction_id,
             Flags(true, NameOpcode::kQuery,
                   kFlagAuthoritative | (query.recursion_desired ? kFlagRecursionDesired : 0), 0),
             0, 1, 0);
  out.Name(query.name);
  out.RecordHead(kTypeNb, 300000, 6);
  out.U16(group ? kNbGroup : 0);
  out.U32(address);
  return out.Take();
}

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
