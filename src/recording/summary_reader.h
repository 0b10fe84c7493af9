#pragma once
// A .bin file's summary as queries read it: the header in memory, every
// level read from the summary file on demand through a read-only mapping of
// it (summaries are only ever replaced by renaming, never changed in place),
// the levels above 0 checked against the checksum when it is opened. Where
// the file cannot be mapped, the levels above 0 (a few hundredths of a
// percent of the data) are held in memory and level 0 is read with pread. A
// summary built in memory (its file could not be written) is held whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/block_summary.h"
#include "files/summary_file.h"
#include "recording/random_access_file.h"

namespace trelvan {

class SummaryReader {
 public:
  // The summary at `path` when it is one of this program's, whole, and
  // describes a file of `dataBytes` bytes with `fingerprint`; otherwise
  // empty, with the reason.
  static std::unique_ptr<SummaryReader> Open(const std::string& path, uint64_t dataBytes, uint64_t fingerprint,
                                             std::string* reason);
  explicit SummaryReader(BlockSummary summary);

  int levels() const { return static_cast<int>(upper_.size()); }
  uint64_t cycles() const { return cycles_; }
  uint64_t blocks(int level) const { return SummaryBlocks(cycles_, level); }

  // Blocks [first, first + count) of `level` into `out`; throws
  // RecordingError when level 0 cannot be read or cannot be true.
  void Blocks(int level, uint64_t first, uint64_t count, BlockSums* out) const;
  // Level 0 is read through a mapping (else with a read a time).
  bool level0Mapped() const { return level0_ != nullptr || level0InMemory_; }
  // One block of a level above 0; throws RecordingError as Blocks does.
  BlockSums Block(int level, uint64_t index) const;

 private:
  SummaryReader() = default;
  uint64_t cycles_ = 0;
  SummaryHeader header_;
  std::vector<std::vector<BlockSums>> upper_;  // empty levels are read from the mapping
  bool level0InMemory_ = false;
  std::unique_ptr<RandomAccessFile> file_;
  const uint8_t* level0_ = nullptr;  // level 0's bytes in the mapping, or null: read with pread
  const uint8_t* mapped_ = nullptr;  // the whole file's bytes, or null
};

}  // namespace trelvan
