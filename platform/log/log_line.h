// The program's lines on standard error, each with its priority. On a terminal or a pipe a line
// is plain text, as ever. Where standard error is the journal (JOURNAL_STREAM names it, as
// systemd sets it for a service), a line goes through the journal's own protocol with its
// priority and fields to filter by (`journalctl -p warning` picks out a station down,
// `journalctl PELLORIN_STATION=ALDER` one station's lines); should the journal not take it, it
// goes to standard error with its priority in front ("<4>"), which the journal reads as well.
#pragma once

#include <string>
#include <vector>

namespace logging {

// syslog's levels.
enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

struct Field {
  std::string name;  // the journal's field name: capitals, digits, underscores
  std::string value;
};

void WriteLine(Priority priority, const std::string& text, const std::vector<Field>& fields = {});

}  // namespace logging
