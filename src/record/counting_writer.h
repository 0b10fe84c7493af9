/*
 * Wraps another FileWriter and forwards every call to it unchanged, returning its result. Only
 * Write adds anything: it counts the bytes the disk reports written, in an atomic that any thread
 * may read through bytesWritten.
 */
#pragma once
// The auto-saves' disk with a count of the bytes it took, for the status
// line's write rate; every call goes on to the disk underneath.

#include <atomic>
#include <cstdint>

#include "files/file_access.h"

namespace trelvan {

class CountingWriter final : public FileWriter {
 public:
  // Holds a reference only, so the disk underneath must outlive this writer.
  explicit CountingWriter(FileWriter& disk) : disk_(disk) {}

  // Bytes written so far (any thread).
  uint64_t bytesWritten() const { return written_.load(std::memory_order_relaxed); }

  int CreateNew(const std::string& path, int* fd) override { return disk_.CreateNew(path, fd); }
  int64_t Write(int fd, const void* data, std::size_t size) override {
    const int64_t n = disk_.Write(fd, data, size);
    // Only a positive result is counted, so a failed (negative) or empty write adds nothing.
    // Relaxed order is enough because the count publishes no other data.
    if (n > 0) written_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    return n;
  }
  int Sync(int fd) override { return disk_.Sync(fd); }
  void WriteBack(int fd, uint64_t offset, uint64_t bytes, bool wait) override {
    disk_.WriteBack(fd, offset, bytes, wait);
  }
  int Close(int fd) override { return disk_.Close(fd); }
  int Rename(const std::string& from, const std::string& to, bool replace) override {
    return disk_.Rename(from, to, replace);
  }
  int Remove(const std::string& path) override { return disk_.Remove(path); }
  int SyncFolder(const std::string& folder) override { return disk_.SyncFolder(folder); }
  int FreeBytes(const std::string& folder, uint64_t* bytes) override { return disk_.FreeBytes(folder, bytes); }
  int Inspect(const std::string& path, ExistingFile* info) override { return disk_.Inspect(path, info); }
  int SetMode(int fd, unsigned mode) override { return disk_.SetMode(fd, mode); }
  int OverwriteWith(const std::string& from, const std::string& to, bool* touched) override {
    return disk_.OverwriteWith(from, to, touched);
  }

 private:
  FileWriter& disk_;
  std::atomic<uint64_t> written_{0};
};

}  // namespace trelvan
