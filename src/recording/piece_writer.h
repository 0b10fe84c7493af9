#pragma once
// Bytes made piece by piece and written on a thread of their own, so that
// the next piece is made while the last one goes to the disk: two buffers,
// one being filled while the other is written.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "files/byte_sink.h"

namespace trelvan {

class PieceWriter {
 public:
  explicit PieceWriter(ByteSink& sink);
  ~PieceWriter();  // waits for the piece being written
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // The buffer to fill next, at least `bytes` long.
  char* Buffer(std::size_t bytes);
  // Hands the buffer over with its first `size` bytes filled; false when a
  // piece handed over before could not be written (nothing more is).
  bool Hand(std::size_t size);
  // Waits until every piece handed over is written; false when one failed.
  bool Finish();

 private:
  void Run();

  ByteSink& sink_;
  std::unique_ptr<char[]> buffers_[2];
  std::size_t sizes_[2] = {0, 0};
  int filling_ = 0;  // the buffer Buffer() gives
  std::mutex mutex_;
  std::condition_variable changed_;
  bool handed_ = false;   // a piece waits for the thread, or is being written
  bool failed_ = false;
  bool stop_ = false;
  int toWrite_ = 0;
  std::size_t writeSize_ = 0;
  std::thread thread_;  // last: started once the rest is there
};

}  // namespace trelvan
