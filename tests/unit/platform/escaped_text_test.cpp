// Escaped text: every byte that could break a line, a field or a terminal comes out as printable
// ASCII, and the escapes cannot be confused with text that looks like them.
#include "platform/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapedText, TableOfBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"~ !", "~ !"},
      {"back\\slash", "back\\\\slash"},
      {"\\t", "\\\\t"},  // text that reads as an escape stays distinguishable
      {"tab\there", "tab\\there"},
      {"line\nfeed", "line\\nfeed"},
      {"cr\rlf", "cr\\x0Dlf"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"\x1b[2J", "\\x1B[2J"},  // a terminal's escape sequence
      {"\x1f\x7f\x80\xff", "\\x1F\\x7F\\x80\\xFF"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},  // UTF-8 bytes one by one
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeText(c.in), c.out) << c.out;
}

}  // namespace
