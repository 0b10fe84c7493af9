/*
 * Takes one timed FIFO read through DeviceLibrary and sums it up in a FifoRead. The level and its
 * two clock stamps are the inputs DropEstimator::OnRead expects. MoreThanAReadLeft tells the poll
 * whether to read again at once.
 */
#include "acquisition/fifo_read.h"

#include <algorithm>

#include "acquisition/sample_store.h"

namespace trelvan {

// A failed read counts zero cycles, and a partial cycle is dropped: for example, 40 bytes give 2.
uint32_t FifoRead::cycles() const { return ok ? bytes / CycleBytes : 0; }

bool MoreThanAReadLeft(const FifoRead& read) {
  const int64_t got = read.cycles();
  // For example, a level of 300 with 100 cycles read leaves 200, which is at least 100, so the
  // result is true; a level of 150 leaves 50, so it is false.
  return got > 0 && read.fifoLeft && *read.fifoLeft - got >= got;
}

FifoRead ReadFifoOnce(DeviceLibrary& device, uint8_t index, uint8_t* buffer, uint32_t bufferBytes,
                      const std::function<int64_t()>& clock) {
  FifoRead read;
  read.atUs = clock();
  int32_t left = 0;
  if (device.GetFIFOLeft(index, &left) != 0) {
    read.fifoLeft = left;
    read.fifoLeftShown = left;
  }
  read.countedByUs = clock();
  uint32_t bytes = 0;
  read.ok = device.ReadFIFO(index, buffer, bufferBytes, &bytes) != 0;
  read.bytes = read.ok ? std::min(bytes, bufferBytes) : 0;
  return read;
}

}  // namespace trelvan
