/*
 * Builds the block summary in pieces. Add folds rows into the open level-0 block and closes that
 * block every SummaryBaseCycles cycles. Finish closes a partial block, builds each higher level by
 * adding SummaryLevelFactor finer blocks into one, and leaves the computer empty. Append joins
 * computers that summed adjacent stretches.
 */
#include "files/block_summary.h"

#include <algorithm>

#include "files/row_sums.h"

namespace trelvan {

namespace {

bool SameSums(const ChannelSums& a, const ChannelSums& b) {
  return a.min == b.min && a.max == b.max && a.sum == b.sum && a.sumSquares == b.sumSquares;
}

}  // namespace

int SummaryLevelCount(uint64_t cycles) {
  int levels = 1;
  while (levels < SummaryMaxLevels && SummaryBlocks(cycles, levels - 1) > 1) ++levels;
  return levels;
}

bool BlockSummary::operator==(const BlockSummary& other) const {
  if (cycles != other.cycles || levels.size() != other.levels.size()) return false;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    if (levels[l].size() != other.levels[l].size()) return false;
    for (std::size_t b = 0; b < levels[l].size(); ++b) {
      for (int c = 0; c < Channels; ++c) {
        if (!SameSums(levels[l][b][c], other.levels[l][b][c])) return false;
      }
    }
  }
  return true;
}

void SumRows(const int16_t* rows, std::size_t cycles, BlockSums& sums) {
  FastestRowSums()(rows, cycles, sums.data());
}

void SummaryComputer::Add(const int16_t* rows, std::size_t cycles) {
  const RowSumsFunction sum = FastestRowSums();
  while (cycles > 0) {
    // A piece never crosses a block's end; with inBlock_ at 500 and 100 cycles to add, 12 go in
    // and close the block, then 88 start the next one.
    const std::size_t n = std::min<std::size_t>(cycles, SummaryBaseCycles - inBlock_);
    sum(rows, n, open_.data());
    rows += n * Channels;
    cycles -= n;
    inBlock_ += static_cast<uint32_t>(n);
    cycles_ += n;
    if (inBlock_ == SummaryBaseCycles) CloseBlock();
  }
}

void SummaryComputer::Append(SummaryComputer&& later) {
  // The later computer's level-0 blocks are only aligned with this one's when this one ends
  // exactly on a block boundary.
  if (inBlock_ != 0) throw std::logic_error("a summary appended to one that ends inside a block");
  level0_.insert(level0_.end(), later.level0_.begin(), later.level0_.end());
  // The later computer's open block becomes this one's, so further Adds continue after the joined
  // rows.
  open_ = later.open_;
  inBlock_ = later.inBlock_;
  cycles_ += later.cycles_;
  later = SummaryComputer{};
}

void SummaryComputer::CloseBlock() {
  level0_.push_back(open_);
  open_ = BlockSums{};
  inBlock_ = 0;
}

BlockSummary SummaryComputer::Finish() {
  if (inBlock_ > 0) CloseBlock();
  BlockSummary summary;
  summary.cycles = cycles_;
  const int levels = SummaryLevelCount(cycles_);
  summary.levels.resize(static_cast<std::size_t>(levels));
  summary.levels[0] = std::move(level0_);
  for (int l = 1; l < levels; ++l) {
    const auto& finer = summary.levels[static_cast<std::size_t>(l - 1)];
    auto& level = summary.levels[static_cast<std::size_t>(l)];
    level.resize(SummaryBlocks(cycles_, l));
    for (std::size_t b = 0; b < finer.size(); ++b) {
      // Finer block b goes into coarse block b / SummaryLevelFactor; the coarse level was sized to
      // hold every one of them.
      BlockSums& into = level[b / SummaryLevelFactor];
      for (int c = 0; c < Channels; ++c) into[c].Add(finer[b][c]);
    }
  }
  // level0_ was moved from, so clearing it gives it a known empty state for the next file.
  level0_.clear();
  inBlock_ = 0;
  cycles_ = 0;
  return summary;
}

BlockSummary SummarizeRows(const int16_t* rows, std::size_t cycles) {
  SummaryComputer computer;
  computer.Reserve(cycles);
  computer.Add(rows, cycles);
  return computer.Finish();
}

}  // namespace trelvan
