/*
 * Opens the path without blocking and refuses anything but a regular file no longer than
 * MaxLikeBytes. It then reads the file whole and hands the text to ParseRecordedSettings.
 */
#include "record/like_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvan {

namespace {

// 64 << 20 is 64 MiB.
constexpr off_t MaxLikeBytes = 64 << 20;  // a run index of a very long run

}  // namespace

std::optional<RecordedSettings> ReadLikeFile(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps open from waiting on a named pipe with no writer; fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "'" + path + "' cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "'" + path + "' is not a file";
  } else if (info.st_size > MaxLikeBytes) {
    error = "'" + path + "' is too long for a sidecar or a run index";
  } else {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A zero read ends the loop early if the file shrank, and the text is cut to what arrived.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;
  std::optional<RecordedSettings> settings = ParseRecordedSettings(text);
  if (!settings) error = "'" + path + "' is neither a sample file's sidecar nor a run index of Trelvan";
  return settings;
}

}  // namespace trelvan
