#pragma once
// One .bin file of a recording: its rows, its summary and the conversion it
// was recorded with. Answers exactly over any range of its rows, from the
// coarsest summary blocks that fit inside the range, finer ones towards its
// edges and raw rows only within the edge blocks of level 0. Every read
// checks that the file still has the size it was opened with.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/block_summary.h"
#include "recording/random_access_file.h"
#include "recording/recording_meta.h"
#include "recording/summary_reader.h"

namespace trelvan {

// The codes [lo, hi] a query looks for in one channel (empty when lo > hi).
struct CodeInterval {
  int32_t lo = 1;
  int32_t hi = 0;
  bool empty() const { return lo > hi; }
  bool Holds(int32_t code) const { return code >= lo && code <= hi; }
  bool Meets(const ChannelSums& s) const { return !empty() && s.max >= lo && s.min <= hi; }
};

class RecordingFile;

// What one query read last: the raw rows of one level-0 block and the
// level-0 blocks of one level-1 block, so that the two columns either side
// of a boundary read them once. One per query and thread.
struct ReadCache {
  // Only the minimum and the maximum of the `asked` channels are wanted (the
  // sums and the other channels are left wrong): a stretch at a range's edge
  // whose enclosing block cannot widen them is skipped unread.
  bool minMaxOnly = false;
  std::array<bool, Channels> asked{true, true, true, true, true, true, true, true};
  const RecordingFile* file = nullptr;  // the file the rest belongs to, checked unchanged
  uint64_t rawBlock = UINT64_MAX;
  uint64_t rawRows = 0;
  std::array<int16_t, SummaryBaseCycles * Channels> raw;
  uint64_t group = UINT64_MAX;  // the first level-0 block held
  uint64_t groupBlocks = 0;
  std::array<BlockSums, SummaryLevelFactor> level0;
  // The edges still to add of a minimum-and-maximum range.
  struct Stretch {
    int level;  // added from blocks of this level (-1: raw rows), inside one block of the level above
    uint64_t first, end;
  };
  // A range gives at most two stretches a level (one either side) after the
  // first split: a few dozen at most.
  std::array<Stretch, 4 * SummaryMaxLevels + 4> pending;
};

class RecordingFile {
 public:
  RecordingFile(std::unique_ptr<RandomAccessFile> data, uint64_t dataBytes, std::unique_ptr<SummaryReader> summary,
                RecordedConversion conversion);

  const std::string& path() const { return data_->path(); }
  uint64_t cycles() const { return cycles_; }
  const RecordedConversion& conversion() const { return conversion_; }
  const SummaryReader& summary() const { return *summary_; }

  // The sums of rows [first, end) added into `sums`.
  void AddSums(uint64_t first, uint64_t end, BlockSums& sums) const;
  void AddSums(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const;
  // The first (forward) or last row in [first, end) whose code in `channel`
  // lies in `codes`.
  std::optional<uint64_t> Find(int channel, CodeInterval codes, uint64_t first, uint64_t end, bool forward) const;
  // Rows [first, first + count) into `out` (count x 8 codes).
  void ReadRows(uint64_t first, uint64_t count, int16_t* out) const;
  // Rows [first, first + count) straight from the file's mapping (no copy,
  // no system call), or null where the file cannot be mapped (ReadRows
  // then). Whoever read them calls CheckMapping() afterwards.
  const int16_t* MappedRows(uint64_t first, uint64_t count) const;
  // Throws RecordingError when a read of the mapping found the file cut
  // short since it was opened (what was read of it is not the file's).
  void CheckMapping() const;

 private:
  void AddRange(int level, uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const;
  void AddMinMax(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const;
  void AddRawRows(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const;
  const BlockSums& LevelZero(uint64_t block, ReadCache& cache) const;
  std::optional<uint64_t> FindIn(int level, uint64_t block, int channel, CodeInterval codes, uint64_t first,
                                 uint64_t end, bool forward) const;
  void CheckUnchanged() const;

  std::unique_ptr<RandomAccessFile> data_;
  uint64_t dataBytes_;
  uint64_t cycles_;
  std::unique_ptr<SummaryReader> summary_;
  RecordedConversion conversion_;
};

}  // namespace trelvan
