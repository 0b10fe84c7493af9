#pragma once
// Read-only mappings of files that another program may cut short while
// they are mapped. A read of a page past the file's new end raises SIGBUS,
// which would end the program: the guard's handler puts a page of zeros
// where the read failed and marks that mapping damaged, and the reader,
// which checks the mark after reading, reports the file as changed.
// SIGBUS raised anywhere else goes on to the handler there was before.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trelvan {

class GuardedMapping {
 public:
  // The first `bytes` bytes of the open file `fd`, read-only, for reads
  // here and there (no read-ahead), or `sequential`: read once from start
  // to end (a large read-ahead); empty when they cannot be mapped (the file
  // is then read the plain way).
  static std::unique_ptr<GuardedMapping> Map(int fd, uint64_t bytes, bool sequential = false);
  ~GuardedMapping();
  GuardedMapping(const GuardedMapping&) = delete;
  GuardedMapping& operator=(const GuardedMapping&) = delete;

  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }
  // Whether a read found pages gone since the file was mapped (the bytes
  // read there were zeros).
  bool damaged() const;

 private:
  GuardedMapping(const uint8_t* data, uint64_t size, std::size_t slot) : data_(data), size_(size), slot_(slot) {}
  const uint8_t* data_;
  uint64_t size_;
  std::size_t slot_;  // its place among the guarded mappings
};

}  // namespace trelvan
