/*
 * FileSink writes each piece in full, or stops with a reason on an error or a bad count. After
 * each write it reports the new length to WriteBehind, which starts writeback every 4 MiB and
 * waits for older stretches once 32 MiB are outstanding.
 */
#include "files/byte_sink.h"

namespace trelvan {

bool FileSink::Put(const char* data, std::size_t size) {
  const uint64_t wanted = written_ + size;
  while (size > 0) {
    const int64_t n = writer_.Write(fd_, data, size);
    if (n < 0) {
      reason_ = ErrorText(static_cast<int>(-n));
      return false;
    }
    // A zero write or a count above what was asked ends the loop; only a count within range is
    // added, so the message reports a believable total.
    if (n == 0 || static_cast<uint64_t>(n) > size) {
      if (static_cast<uint64_t>(n) <= size) written_ += static_cast<uint64_t>(n);
      reason_ = "short write: " + std::to_string(written_) + " of " + std::to_string(wanted) +
                " bytes written";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<uint64_t>(n);
    behind_.Wrote(written_);
  }
  return true;
}

void WriteBehind::Wrote(uint64_t written) {
  if (written < startFrom_ + StartBytes) return;
  writer_.WriteBack(fd_, startFrom_, written - startFrom_, false);
  if (startFrom_ - waitFrom_ >= WaitBehindBytes) {
    writer_.WriteBack(fd_, waitFrom_, startFrom_ - waitFrom_, true);
    waitFrom_ = startFrom_;
  }
  startFrom_ = written;
}

}  // namespace trelvan
