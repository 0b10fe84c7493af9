#pragma once
// A regular file read at any offset from any thread (pread), opened without
// ever blocking: a pipe, a device or a folder is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
  // The file's first `bytes` bytes mapped into memory, read-only, for as
  // long as the file is open; null when it cannot be mapped. A file that is
  // cut short in place while mapped faults when its lost pages are read:
  // only for files this program replaces by renaming, never in place.
  const uint8_t* Map(uint64_t bytes);

 private:
  RandomAccessFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  void* mapped_ = nullptr;
  uint64_t mappedBytes_ = 0;
};

// The whole of a small file (a sidecar, an index): empty, with the reason,
// when it is no regular file or longer than `limit` bytes.
bool ReadSmallFile(const std::string& path, std::string* text, std::string* reason,
                   std::size_t limit = 64 << 20);

}  // namespace trelvan
