#pragma once
// The per-block summary of a .bin file: for each channel the minimum and
// maximum code of every block of cycles, and the sums of the codes and of
// their squares (integers, so that means and RMS over any run of blocks are
// exact). Level 0 has blocks of SummaryBaseCycles cycles; each level above
// has blocks SummaryLevelFactor times longer, up to the level whose one
// block holds the whole file. The last block of a level may be shorter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "acquisition/sample_store.h"

namespace trelvan {

inline constexpr uint32_t SummaryBaseCycles = 512;
inline constexpr uint32_t SummaryLevelFactor = 8;
inline constexpr int SummaryMaxLevels = 12;

// One channel over one block (or over any set of cycles).
struct ChannelSums {
  int16_t min = INT16_MAX;
  int16_t max = INT16_MIN;
  int64_t sum = 0;
  uint64_t sumSquares = 0;

  bool empty() const { return min > max; }
  void Add(const ChannelSums& other) {
    if (other.min < min) min = other.min;
    if (other.max > max) max = other.max;
    sum += other.sum;
    sumSquares += other.sumSquares;
  }
  void Add(int16_t code) {
    if (code < min) min = code;
    if (code > max) max = code;
    sum += code;
    sumSquares += static_cast<uint64_t>(int64_t{code} * code);
  }
};

// The eight channels of one block.
using BlockSums = std::array<ChannelSums, Channels>;

// Cycles in one block of `level`.
inline uint64_t SummaryBlockCycles(int level) {
  uint64_t cycles = SummaryBaseCycles;
  for (int l = 0; l < level; ++l) cycles *= SummaryLevelFactor;
  return cycles;
}
// Blocks of `level` over `cycles` cycles (the last one may be short).
inline uint64_t SummaryBlocks(uint64_t cycles, int level) {
  const uint64_t block = SummaryBlockCycles(level);
  return (cycles + block - 1) / block;
}
// Levels a file of `cycles` cycles has: up to the first with one block.
int SummaryLevelCount(uint64_t cycles);

struct BlockSummary {
  uint64_t cycles = 0;
  std::vector<std::vector<BlockSums>> levels;  // levels[0] is the finest

  bool operator==(const BlockSummary&) const;
};

// The sums of `cycles` rows (at most SummaryBaseCycles) added into `sums`.
void SumRows(const int16_t* rows, std::size_t cycles, BlockSums& sums);

// Takes a file's codes in pieces of any length (whole cycles) and makes
// its summary.
class SummaryComputer {
 public:
  void Add(const int16_t* rows, std::size_t cycles);
  // Room for the blocks of `cycles` cycles to come (a hint).
  void Reserve(uint64_t cycles) { level0_.reserve(level0_.size() + SummaryBlocks(cycles, 0)); }
  // Appends what `later` took: the rows right after this one's, which end
  // at a block's end (a file summed in two stretches at once).
  void Append(SummaryComputer&& later);
  // The summary of everything added; the computer starts again afterwards.
  BlockSummary Finish();

 private:
  void CloseBlock();

  std::vector<BlockSums> level0_;
  BlockSums open_;  // the block being filled
  uint32_t inBlock_ = 0;
  uint64_t cycles_ = 0;
};

// The summary of `cycles` rows at once.
BlockSummary SummarizeRows(const int16_t* rows, std::size_t cycles);

}  // namespace trelvan
