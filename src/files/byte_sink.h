#pragma once
// Where a sample file's bytes go: a file, or (in tests and benchmarks) memory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_access.h"

namespace trelvan {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not all be taken; the sink keeps the reason.
  virtual bool Put(const char* data, std::size_t size) = 0;
};

// When the bytes written to a file in order are handed to the disk: every
// `StartBytes` it starts the disk writing what it got (the disk works while
// the next bytes are made, and the final flush is short), and once
// `WaitBehindBytes` have been handed over it waits for them to be written
// (dirty pages stay few; the disk always has the latest stretch to write).
class WriteBehind {
 public:
  WriteBehind(FileWriter& writer, int fd) : writer_(writer), fd_(fd) {}
  // The file holds its first `written` bytes now.
  void Wrote(uint64_t written);

  static constexpr uint64_t StartBytes = 4 << 20;
  static constexpr uint64_t WaitBehindBytes = 32 << 20;

 private:
  FileWriter& writer_;
  int fd_;
  uint64_t startFrom_ = 0;  // the stretch not yet handed to the disk
  uint64_t waitFrom_ = 0;   // the stretch handed over and not yet waited for
};

// Writes to an open file descriptor, going on after a short write until
// every byte is written or a write fails or writes nothing; hands what it
// wrote to the disk as it goes (WriteBehind).
class FileSink : public ByteSink {
 public:
  FileSink(FileWriter& writer, int fd) : writer_(writer), fd_(fd), behind_(writer, fd) {}
  bool Put(const char* data, std::size_t size) override;

  uint64_t written() const { return written_; }
  const std::string& reason() const { return reason_; }

 private:
  FileWriter& writer_;
  int fd_;
  WriteBehind behind_;
  uint64_t written_ = 0;
  std::string reason_;
};

}  // namespace trelvan
