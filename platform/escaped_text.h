// Text from the network written where one line must stay one line and every byte readable: a
// backslash becomes \\, a TAB \t, a line feed \n, any other byte below 0x20 or above 0x7E \xHH
// (upper-case hex). Shared by the program (the logs and metrics of stations and hosts) and the
// platform (the snapshot's titles, headers and cells).
#pragma once

#include <string>
#include <string_view>

#include "platform/hex_text.h"

inline std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c > 0x7E) {
      out += "\\x" + HexText({&c, 1});
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
