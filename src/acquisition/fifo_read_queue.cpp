/*
 * Carries FIFO reads from the producing thread to the consuming one behind a single mutex. It
 * keeps running byte and whole-cycle totals so that Full and Cycles answer without walking the
 * deque. Buffers circulate: TakeBuffer hands out a pooled or newly allocated one, and GiveBack
 * keeps up to PoolBuffers of them. MarkTracked flags each queued read once, so each read gets only
 * one loss estimate.
 */
#include "acquisition/fifo_read_queue.h"

#include <new>

namespace trelvan {

std::unique_ptr<uint8_t[]> FifoReadQueue::NewBuffer(uint32_t bytes) {
  // The bytes are left uninitialised, so no time is spent zeroing memory that a read overwrites
  // anyway.
  return std::make_unique_for_overwrite<uint8_t[]>(bytes);
}

FifoReadQueue::FifoReadQueue(uint32_t bufferBytes, uint64_t limitBytes, Allocate allocate)
    : bufferBytes_(bufferBytes), limitBytes_(limitBytes), allocate_(std::move(allocate)) {}

std::unique_ptr<uint8_t[]> FifoReadQueue::TakeBuffer() {
  {
    std::lock_guard lock(mutex_);
    if (!pool_.empty()) {
      auto buffer = std::move(pool_.back());
      pool_.pop_back();
      return buffer;
    }
  }
  // Allocation runs after the lock is released, so a slow allocation never stalls Push or Pop on
  // the other thread. Only bad_alloc becomes an empty pointer; other exceptions propagate.
  try {
    return allocate_(bufferBytes_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void FifoReadQueue::GiveBack(std::unique_ptr<uint8_t[]> buffer) {
  if (!buffer) return;
  std::unique_lock lock(mutex_);
  if (pool_.size() < PoolBuffers) {
    pool_.push_back(std::move(buffer));
    return;
  }
  lock.unlock();  // the buffer is freed outside the lock
}

void FifoReadQueue::Push(FifoRead read) {
  std::lock_guard lock(mutex_);
  // Pop subtracts the same two amounts, so the totals return to zero when the deque empties,
  // provided a read's bytes and cycles() do not change while it is queued.
  bytes_ += read.bytes;
  cycles_ += read.cycles();
  reads_.push_back(std::move(read));
}

bool FifoReadQueue::Pop(FifoRead& read) {
  std::lock_guard lock(mutex_);
  if (reads_.empty()) return false;
  read = std::move(reads_.front());
  reads_.pop_front();
  bytes_ -= read.bytes;
  cycles_ -= read.cycles();
  return true;
}

std::vector<FifoRead> FifoReadQueue::MarkTracked() {
  std::lock_guard lock(mutex_);
  std::vector<FifoRead> copies;
  // Reads already flagged are skipped, so a second call returns only reads pushed since the first.
  // The copies carry no buffer.
  for (FifoRead& read : reads_) {
    if (read.tracked) continue;
    read.tracked = true;
    FifoRead& copy = copies.emplace_back();
    copy.atUs = read.atUs;
    copy.countedByUs = read.countedByUs;
    copy.ok = read.ok;
    copy.fifoLeft = read.fifoLeft;
    copy.fifoLeftShown = read.fifoLeftShown;
    copy.bytes = read.bytes;
  }
  return copies;
}

bool FifoReadQueue::Full() const {
  std::lock_guard lock(mutex_);
  // Either limit alone makes the queue full; for example, 18,000 queued empty reads make it full
  // with zero bytes.
  return bytes_ >= limitBytes_ || reads_.size() >= LimitReads;
}

bool FifoReadQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return reads_.empty();
}

uint64_t FifoReadQueue::Cycles() const {
  std::lock_guard lock(mutex_);
  return cycles_;
}

uint64_t FifoReadQueue::Drop() {
  std::deque<FifoRead> dropped;
  uint64_t cycles = 0;
  {
    std::lock_guard lock(mutex_);
    // The reads are swapped out under the lock, and their buffers are returned after it is
    // released. GiveBack locks the same non-recursive mutex, so returning them inside the lock
    // would deadlock.
    dropped.swap(reads_);
    cycles = cycles_;
    bytes_ = cycles_ = 0;
  }
  for (FifoRead& read : dropped) GiveBack(std::move(read.buffer));
  return cycles;
}

}  // namespace trelvan
