/*
 * Presents cycles [first, last] of a recording as the bytes of one .bin file. The constructor
 * takes the pieces of files that cover the stretch and adds up their cycles, Size gives those
 * cycles times CycleBytes, and Read walks the pieces in order from a running byte position, so the
 * cycles of holes are skipped, not filled. Open only rewinds that position, so the stretch is read
 * from its start after each Open. The free functions make the refusal, the name and the opening
 * line used when a stretch goes to the main window.
 */
#include "browser/stretch_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recording/recording_error.h"

namespace trelvan {

StretchReader::StretchReader(std::shared_ptr<const Recording> recording, uint64_t first, uint64_t last)
    : recording_(std::move(recording)), first_(first), last_(std::max(first, last)) {
  pieces_ = recording_->Pieces(first_, last_ + 1);
  for (const Recording::Piece& p : pieces_) present_ += p.count;
}

int StretchReader::Open(const std::string&, int* fd) {
  // Every path opens the same data and gets descriptor 0; Read and Size ignore the descriptor.
  position_ = 0;
  *fd = 0;
  return 0;
}

int64_t StretchReader::Size(int) { return static_cast<int64_t>(present_ * CycleBytes); }

int64_t StretchReader::Read(int, void* buffer, std::size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  try {
    // Each call starts again at the first piece and finds position_ by summing byte ends: with
    // pieces of 10 and 5 cycles, a position 12 cycles in lands on cycle 2 of the second piece.
    uint64_t before = 0;  // present cycles of the pieces passed
    for (const Recording::Piece& p : pieces_) {
      const uint64_t pieceEnd = (before + p.count) * CycleBytes;
      const RecordingFile& file = *recording_->files()[p.file];
      while (done < size && position_ < pieceEnd) {
        const uint64_t cycle = position_ / CycleBytes - before;  // within the piece
        const uint64_t skip = position_ % CycleBytes;
        std::size_t n = 0;
        // At a cycle boundary with room for a whole cycle, as many whole cycles as fit, and as the
        // piece still holds, go straight into the caller's buffer.
        if (skip == 0 && size - done >= CycleBytes) {
          // Whole cycles straight into the buffer.
          const uint64_t cycles = std::min<uint64_t>(p.count - cycle, (size - done) / CycleBytes);
          file.ReadRows(p.row + cycle, cycles, reinterpret_cast<int16_t*>(out + done));
          n = cycles * CycleBytes;
        } else {
          // Part of one cycle.
          int16_t row[Channels];
          // Otherwise one row is read into a local buffer and only the bytes from skip up to the
          // cycle's end or the buffer's end are copied, so a read may stop and resume inside a
          // cycle.
          file.ReadRows(p.row + cycle, 1, row);
          n = std::min<std::size_t>(CycleBytes - skip, size - done);
          std::memcpy(out + done, reinterpret_cast<const uint8_t*>(row) + skip, n);
        }
        done += n;
        position_ += n;
      }
      if (done == size) break;
      before += p.count;
    }
  } catch (const RecordingError&) {
    // A failing file ends the call: bytes already copied come back as a short read, and -EIO only
    // when none were.
    return done > 0 ? static_cast<int64_t>(done) : -EIO;
  }
  return static_cast<int64_t>(done);
}

std::optional<RecordedConversion> StretchReader::conversion() const {
  if (pieces_.empty()) return std::nullopt;
  // The first piece's file stands for the whole stretch.
  return recording_->files()[pieces_.front().file]->conversion();
}

std::optional<std::string> OpenInMainRefusal(uint64_t first, uint64_t last) {
  // Both ends count: cycles 0 to 5,999,999 are exactly MainWindowCycles and pass, and one more is
  // refused.
  const uint64_t cycles = last - first + 1;
  if (cycles <= MainWindowCycles) return std::nullopt;
  return "The stretch holds " + std::to_string(cycles) + " cycles; the main window takes at most " +
         std::to_string(MainWindowCycles) + ": place cursors A and B closer together, or zoom in.";
}

std::string StretchName(const std::string& source, uint64_t first, uint64_t last) {
  return source + " (cycles " + std::to_string(first) + " to " + std::to_string(last) + ")";
}

std::string StretchOpeningMessage(const std::string& source, uint64_t first, uint64_t last, uint64_t present,
                                  uint64_t missing) {
  std::string text = "Opening cycles " + std::to_string(first) + " to " + std::to_string(last) + " of " + source +
                     " in the main window: " + std::to_string(present) + " cycles";
  // Holes are mentioned only when the stretch has some.
  if (missing > 0) text += ", " + std::to_string(missing) + " cycles of losses or pauses left out";
  return text + "!";
}

}  // namespace trelvan
