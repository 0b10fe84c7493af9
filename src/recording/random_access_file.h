#pragma once
// A regular file read at any offset from any thread (pread), opened without
// ever blocking: a pipe, a device or a folder is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "recording/mapping_guard.h"

namespace trelvan {

class RandomAccessFile {
 public:
  // Empty, with the reason, when the path is no readable regular file.
  static std::unique_ptr<RandomAccessFile> Open(const std::string& path, std::string* reason);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  // The file's size now, or -1.
  int64_t Size() const;
  // Reads exactly `bytes` at `offset`; false when the file ends first or a
  // read fails.
  bool ReadAt(uint64_t offset, void* buffer, std::size_t bytes) const;
  const std::string& path() const { return path_; }
  // Tells the system the file is about to be read from start to end (a
  // larger read-ahead). Only a hint.
  void AdviseSequential() const;
  // Whether the file's first `bytes` bytes are all in the page cache now;
  // false too where the system cannot tell.
  bool InPageCache(uint64_t bytes) const;
  // The file's first `bytes` bytes mapped into memory, read-only, for as
  // long as the file is open (the first call maps them, on any thread; the
  // later ones give the same); null when it cannot be mapped. Pages a file
  // cut short in place has lost read as zeros, and MapDamaged() tells.
  const uint8_t* Map(uint64_t bytes) const;
  // Whether a read of the mapping found the file cut short since it was
  // mapped: what was read of it since is not the file's.
  bool MapDamaged() const;
  // A mapping of the file's first `bytes` bytes of its own, to be read once
  // from start to end (a large read-ahead), guarded as the one above; null
  // when it cannot be mapped.
  std::unique_ptr<GuardedMapping> MapToReadThrough(uint64_t bytes) const;

 private:
  RandomAccessFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  mutable std::once_flag mapOnce_;
  mutable std::unique_ptr<GuardedMapping> mapping_;
};

// The whole of a small file (a sidecar, an index): empty, with the reason,
// when it is no regular file or longer than `limit` bytes.
bool ReadSmallFile(const std::string& path, std::string* text, std::string* reason,
                   std::size_t limit = 64 << 20);

}  // namespace trelvan
