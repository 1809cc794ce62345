#include "platform/ui/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace ui {
namespace {

// Names taken by something else are skipped; this many in a row means someone is trying.
constexpr int kNameAttempts = 8;

std::string RandomTemporaryName(const std::string& path) {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != sizeof bits) return {};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp.%016llx", static_cast<unsigned long long>(bits));
  return path + suffix;
}

// 0, or the errno of the write that failed.
int WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// 0, or the errno of the flush of the directory that holds `path`: what makes a rename in it
// survive a power cut.
int SyncDirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) != 0 ? errno : 0;
  close(fd);
  return error;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view text, unsigned mode, FileSync sync) {
  return ReplaceFile(path, text, RandomTemporaryName, mode, sync);
}

int ReplaceFile(const std::string& path, std::string_view text,
                const std::function<std::string(const std::string&)>& temporary_name, unsigned mode,
                FileSync sync) {
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
    tmp = temporary_name(path);
    if (tmp.empty()) return EIO;
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = WriteWhole(fd, text);
  if (!error && sync == FileSync::kDurable && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(tmp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    unlink(tmp.c_str());
    return error;
  }
  return sync == FileSync::kDurable ? SyncDirectoryOf(path) : 0;
}

}  // namespace ui
