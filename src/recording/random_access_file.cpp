#include "recording/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_access.h"

namespace trelvan {

std::unique_ptr<RandomAccessFile> RandomAccessFile::Open(const std::string& path, std::string* reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (reason) *reason = ErrorText(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (reason) *reason = ErrorText(S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RandomAccessFile>(new RandomAccessFile(fd, path));
}

RandomAccessFile::~RandomAccessFile() {
  mapping_.reset();
  ::close(fd_);
}

const uint8_t* RandomAccessFile::Map(uint64_t bytes) const {
  std::call_once(mapOnce_, [&] { mapping_ = GuardedMapping::Map(fd_, bytes); });
  return mapping_ ? mapping_->data() : nullptr;
}

bool RandomAccessFile::MapDamaged() const { return mapping_ && mapping_->damaged(); }

int64_t RandomAccessFile::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RandomAccessFile::ReadAt(uint64_t offset, void* buffer, std::size_t bytes) const {
  auto* out = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

void RandomAccessFile::AdviseSequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool ReadSmallFile(const std::string& path, std::string* text, std::string* reason, std::size_t limit) {
  const auto file = RandomAccessFile::Open(path, reason);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0 || static_cast<uint64_t>(size) > limit) {
    if (reason) *reason = "too long";
    return false;
  }
  text->resize(static_cast<std::size_t>(size));
  if (!file->ReadAt(0, text->data(), text->size())) {
    if (reason) *reason = "read failed";
    return false;
  }
  return true;
}

}  // namespace trelvan
