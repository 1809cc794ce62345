// Lines as a child process writes them to a pipe that is its standard error: plain where the
// pipe is not the journal, with the priority in front where JOURNAL_STREAM names the pipe and no
// journal takes the line itself.
#include "platform/log/log_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

enum class Stream { kUnset, kThisPipe, kAnother };

// What a child writes with WriteLine to its standard error, a pipe, with JOURNAL_STREAM as given.
std::string WrittenBy(Stream stream) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    struct stat status {};
    fstat(STDERR_FILENO, &status);
    const std::string pipe_stream =
        std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    if (stream == Stream::kUnset) unsetenv("JOURNAL_STREAM");
    if (stream == Stream::kThisPipe) setenv("JOURNAL_STREAM", pipe_stream.c_str(), 1);
    if (stream == Stream::kAnother)
      setenv("JOURNAL_STREAM", (std::to_string(status.st_dev) + ":1").c_str(), 1);
    logging::WriteLine(logging::Priority::kWarning, "station down: LANA 00, ALDER, node 02",
                       {{"PELLORIN_STATION", "ALDER"}});
    logging::WriteLine(logging::Priority::kInfo, "serving");
    _exit(0);
  }
  close(fds[1]);
  std::string written;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return written;
}

TEST(LogLine, PlainWhereStandardErrorIsNotTheJournal) {
  const std::string plain = "station down: LANA 00, ALDER, node 02\nserving\n";
  EXPECT_EQ(WrittenBy(Stream::kUnset), plain);
  EXPECT_EQ(WrittenBy(Stream::kAnother), plain);
}

TEST(LogLine, PriorityInFrontWhereTheJournalStreamCannotTakeTheFields) {
  if (access("/run/systemd/journal/socket", W_OK) == 0)
    GTEST_SKIP() << "a journal runs here: it takes the lines itself";
  EXPECT_EQ(WrittenBy(Stream::kThisPipe), "<4>station down: LANA 00, ALDER, node 02\n<6>serving\n");
}

}  // namespace
