#include "report/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int ReadFileText(const std::string& path, std::size_t max_bytes, FOLLOW_LINKS follow,
                 std::string* text) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | (follow == FOLLOW_LINKS::NO ? O_NOFOLLOW : 0));
  if (fd < 0) return errno;
  text->clear();
  char buffer[65536];
  int error = 0;
  while (text->size() <= max_bytes) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return error;
}
