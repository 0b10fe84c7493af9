/*
 * Overlaps filling and writing with two buffers. Buffer gives the one at filling_, and Hand passes
 * it to Run under the mutex and flips filling_. Run calls the sink outside the lock. handed_
 * allows one piece in flight, so the other buffer is always free to fill.
 */
#include "recording/piece_writer.h"

namespace trelvan {

PieceWriter::PieceWriter(ByteSink& sink) : sink_(sink) { thread_ = std::thread([this] { Run(); }); }

PieceWriter::~PieceWriter() {
  {
    std::unique_lock lock(mutex_);
    // A piece still in flight is written before the thread is told to stop.
    changed_.wait(lock, [this] { return !handed_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

char* PieceWriter::Buffer(std::size_t bytes) {
  // Only the thread that fills touches the buffer being filled.
  if (sizes_[filling_] < bytes) {
    buffers_[filling_] = std::make_unique_for_overwrite<char[]>(bytes);
    sizes_[filling_] = bytes;
  }
  return buffers_[filling_].get();
}

bool PieceWriter::Hand(std::size_t size) {
  std::unique_lock lock(mutex_);
  // Blocks until the previous piece is written, so after the flip the buffer Buffer() returns next
  // is never the one the sink is reading.
  changed_.wait(lock, [this] { return !handed_; });
  if (failed_) return false;
  toWrite_ = filling_;
  writeSize_ = size;
  handed_ = true;
  filling_ = 1 - filling_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool PieceWriter::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !handed_; });
  return !failed_;
}

void PieceWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ || stop_; });
    // A stop with nothing handed ends the thread. A handed piece is written first.
    if (!handed_) return;
    const char* bytes = buffers_[toWrite_].get();
    const std::size_t size = writeSize_;
    lock.unlock();
    const bool ok = sink_.Put(bytes, size);
    lock.lock();
    // Once a Put fails, failed_ stays set, and every later Hand and Finish returns false.
    failed_ = failed_ || !ok;
    handed_ = false;
    changed_.notify_all();
  }
}

}  // namespace trelvan
