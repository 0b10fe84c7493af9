/*
 * Wraps one descriptor of a regular file, opened read-only and nonblocking. Reads go through
 * pread, so any thread can read at any offset with no shared file position. Map makes one guarded
 * mapping per file, and the first call decides its length; MapToReadThrough makes a separate
 * mapping on each call. InPageCache asks the kernel how much of the file is cached. ReadSmallFile
 * is built from Open, Size and ReadAt.
 */
#include "recording/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_access.h"

namespace trelvan {

std::unique_ptr<RandomAccessFile> RandomAccessFile::Open(const std::string& path, std::string* reason) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOCTTY keeps a terminal from
  // becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (reason) *reason = ErrorText(errno);
    return nullptr;
  }
  struct stat st {};
  // Anything but a regular file is refused here, and the descriptor is closed before returning.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (reason) *reason = ErrorText(S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RandomAccessFile>(new RandomAccessFile(fd, path));
}

RandomAccessFile::~RandomAccessFile() {
  // The mapping is released before the descriptor it was made from is closed.
  mapping_.reset();
  ::close(fd_);
}

const uint8_t* RandomAccessFile::Map(uint64_t bytes) const {
  // Only the first call maps. The `bytes` of later calls are ignored, and they get the same
  // pointer or null.
  std::call_once(mapOnce_, [&] { mapping_ = GuardedMapping::Map(fd_, bytes); });
  return mapping_ ? mapping_->data() : nullptr;
}

bool RandomAccessFile::MapDamaged() const { return mapping_ && mapping_->damaged(); }

std::unique_ptr<GuardedMapping> RandomAccessFile::MapToReadThrough(uint64_t bytes) const {
  return GuardedMapping::Map(fd_, bytes, true);
}

int64_t RandomAccessFile::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RandomAccessFile::ReadAt(uint64_t offset, void* buffer, std::size_t bytes) const {
  auto* out = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried. A return of 0 means the file ended before all
    // bytes were read, which counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

void RandomAccessFile::AdviseSequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool RandomAccessFile::InPageCache(uint64_t bytes) const {
#if defined(__linux__)
  // cachestat (Linux 6.5): counts the cached pages of a range from the page
  // cache's own index, a few steps per large folio rather than one per page.
  // The C library of this system does not wrap it yet.
  struct Range {
    uint64_t offset, length;
  } range{0, bytes};
  struct Counts {
    uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
  } counts{};
  constexpr long CachestatCall = 451;
  // Zero bytes, or any failure of the call (including a kernel without it), gives false.
  if (bytes == 0 || ::syscall(CachestatCall, fd_, &range, &counts, 0) != 0) return false;
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // Pages needed are rounded up. For example, 5000 bytes with 4096-byte pages need 2 cached pages.
  return counts.cached >= (bytes + page - 1) / page;
#else
  (void)bytes;
  return false;
#endif
}

bool ReadSmallFile(const std::string& path, std::string* text, std::string* reason, std::size_t limit) {
  const auto file = RandomAccessFile::Open(path, reason);
  if (!file) return false;
  const int64_t size = file->Size();
  // A failed Size also lands here and is reported as too long.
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
