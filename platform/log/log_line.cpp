#include "platform/log/log_line.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace logging {
namespace {

// Where the journal takes entries; libsystemd drops an entry without a word when nothing listens.
constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

// True when standard error is the stream JOURNAL_STREAM ("DEVICE:INODE") names.
bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long device = 0, inode = 0;
  struct stat status {};
  return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
         fstat(STDERR_FILENO, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

bool SendToJournal(Priority priority, const std::string& text, const std::vector<Field>& fields) {
  std::vector<std::string> entries = {
      "MESSAGE=" + text, "PRIORITY=" + std::to_string(static_cast<int>(priority)),
      std::string("SYSLOG_IDENTIFIER=") + program_invocation_short_name};
  for (const Field& field : fields) entries.push_back(field.name + "=" + field.value);
  std::vector<iovec> vector;
  for (std::string& entry : entries) vector.push_back({entry.data(), entry.size()});
  return sd_journal_sendv(vector.data(), static_cast<int>(vector.size())) == 0;
}

}  // namespace

void WriteLine(Priority priority, const std::string& text, const std::vector<Field>& fields) {
  static const bool journal = StandardErrorIsJournal();
  static const bool listening = journal && access(kJournalSocket, W_OK) == 0;
  if (listening && SendToJournal(priority, text, fields)) return;
  if (journal)
    std::fprintf(stderr, "<%d>%s\n", static_cast<int>(priority), text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace logging
