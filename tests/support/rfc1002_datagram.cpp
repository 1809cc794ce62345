#include "tests/support/rfc1002_datagram.h"

#include <cstdio>

#include "tests/support/hex_text.h"

namespace {

std::string HexNumber(unsigned long value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*lx", digits, value);
  return text;
}

}  // namespace

std::string EncodedNameHex(const std::string& name16) {
  std::string letters;
  for (unsigned char c : name16) {
    letters += static_cast<char>('A' + (c >> 4));
    letters += static_cast<char>('A' + (c & 0x0F));
  }
  return "20" + Hex(letters) + "00";
}

std::string DirectGroupHeaderHex(std::uint32_t source_ip, std::uint16_t dgm_id,
                                 std::size_t dgm_length) {
  return "11"                        // MSG_TYPE: DIRECT_GROUP
         "02" +                      // FLAGS: B node, first fragment, no more
         HexNumber(dgm_id, 4) +      // DGM_ID
         HexNumber(source_ip, 8) +   // SOURCE_IP
         "008a" +                    // SOURCE_PORT 138
         HexNumber(dgm_length, 4) +  // DGM_LENGTH
         "0000";                     // PACKET_OFFSET
}

std::string DirectGroupDatagramHex(std::uint32_t source_ip, std::uint16_t dgm_id,
                                   const std::string& source_name16,
                                   const std::string& destination_name16,
                                   const std::string& user_data) {
  const std::string names = EncodedNameHex(source_name16) + EncodedNameHex(destination_name16);
  return DirectGroupHeaderHex(source_ip, dgm_id, names.size() / 2 + user_data.size()) + names +
         Hex(user_data);
}

std::string NegativeRegistrationResponseHex(const std::string& name16, std::uint32_t holder_ip) {
  return "0000"                    // NAME_TRN_ID
         "ad86"                    // R, OPCODE 5, AA RD RA, RCODE 6 (ACT_ERR)
         "0000000100000000" +      // QDCOUNT 0, ANCOUNT 1, NSCOUNT 0, ARCOUNT 0
         EncodedNameHex(name16) +  // RR_NAME
         "0020"
         "0001"                    // NB, IN
         "00000000"                // TTL
         "0006"                    // RDLENGTH
         "0000" +                  // NB_FLAGS: unique, B node
         HexNumber(holder_ip, 8);  // NB_ADDRESS
}

std::string NameRequestHex(bool release, const std::string& name16, bool group,
                           std::uint32_t owner_ip) {
  return std::string("1234") +                  // NAME_TRN_ID
         (release ? "3010" : "2910") +          // OPCODE 6 with B, or 5 with RD and B
         "0001000000000001" +                   // QDCOUNT 1, ANCOUNT 0, NSCOUNT 0, ARCOUNT 1
         EncodedNameHex(name16) +               // QUESTION_NAME
         "00200001"                             // NB, IN
         "c00c"                                 // RR_NAME: pointer to the question's name
         "00200001" +                           // NB, IN
         (release ? "00000000" : "000493e0") +  // TTL
         "0006" +                               // RDLENGTH
         (group ? "8000" : "0000") +            // NB_FLAGS: B node
         HexNumber(owner_ip, 8);                // NB_ADDRESS
}
