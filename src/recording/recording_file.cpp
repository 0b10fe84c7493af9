#include "recording/recording_file.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recording/recording_error.h"

namespace trelvan {

RecordingFile::RecordingFile(std::unique_ptr<RandomAccessFile> data, uint64_t dataBytes,
                             std::unique_ptr<SummaryReader> summary, RecordedConversion conversion)
    : data_(std::move(data)),
      dataBytes_(dataBytes),
      cycles_(dataBytes / CycleBytes),
      summary_(std::move(summary)),
      conversion_(conversion) {}

void RecordingFile::CheckUnchanged() const {
  if (data_->Size() != static_cast<int64_t>(dataBytes_)) {
    throw RecordingError(path() + " changed since the recording was opened (its size is not " +
                         std::to_string(dataBytes_) + " bytes any more)");
  }
}

void RecordingFile::ReadRows(uint64_t first, uint64_t count, int16_t* out) const {
  if (count == 0) return;
  CheckUnchanged();
  if (first + count > cycles_ || !data_->ReadAt(first * CycleBytes, out, count * CycleBytes)) {
    throw RecordingError(path() + " could not be read (cut short or changed since the recording was opened)");
  }
}

void RecordingFile::AddSums(uint64_t first, uint64_t end, BlockSums& sums) const {
  ReadCache cache;
  AddSums(first, end, sums, cache);
}

void RecordingFile::AddSums(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const {
  if (cache.file != this) {
    CheckUnchanged();
    cache.file = this;
    cache.rawBlock = cache.group = UINT64_MAX;
  }
  if (first < end) AddRange(summary_->levels() - 1, first, std::min(end, cycles_), sums, cache);
}

namespace {

// Only the minimum and the maximum: a row's eight codes are one vector
// register.
void AddRowsMinMax(const int16_t* rows, uint64_t n, BlockSums& sums) {
  if (n == 0) return;
  std::array<int16_t, Channels> mn, mx;
#if defined(__SSE2__)
  __m128i lo = _mm_set1_epi16(INT16_MAX), hi = _mm_set1_epi16(INT16_MIN);
  for (uint64_t r = 0; r < n; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * Channels));
    lo = _mm_min_epi16(lo, row);
    hi = _mm_max_epi16(hi, row);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mn.data()), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mx.data()), hi);
#else
  mn.fill(INT16_MAX);
  mx.fill(INT16_MIN);
  for (uint64_t r = 0; r < n; ++r) {
    for (int c = 0; c < Channels; ++c) {
      mn[c] = std::min(mn[c], rows[r * Channels + static_cast<std::size_t>(c)]);
      mx[c] = std::max(mx[c], rows[r * Channels + static_cast<std::size_t>(c)]);
    }
  }
#endif
  for (int c = 0; c < Channels; ++c) {
    ChannelSums& into = sums[static_cast<std::size_t>(c)];
    into.min = std::min(into.min, mn[static_cast<std::size_t>(c)]);
    into.max = std::max(into.max, mx[static_cast<std::size_t>(c)]);
  }
}

void AddInto(BlockSums& sums, const BlockSums& block) {
  for (int c = 0; c < Channels; ++c) sums[static_cast<std::size_t>(c)].Add(block[static_cast<std::size_t>(c)]);
}

}  // namespace

// The blocks of `level` that lie whole inside [first, end) are added from
// the summary; what is left at either edge goes one level finer, and below
// level 0 to the raw rows.
void RecordingFile::AddRange(int level, uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const {
  if (first >= end) return;
  if (level < 0) {
    for (uint64_t r = first; r < end;) {
      const uint64_t block = r / SummaryBaseCycles;
      if (cache.rawBlock != block) {
        cache.rawRows = std::min<uint64_t>(SummaryBaseCycles, cycles_ - block * SummaryBaseCycles);
        cache.rawBlock = UINT64_MAX;
        if (!data_->ReadAt(block * SummaryBaseCycles * CycleBytes, cache.raw.data(), cache.rawRows * CycleBytes)) {
          throw RecordingError(path() + " could not be read (cut short or changed since the recording was opened)");
        }
        cache.rawBlock = block;
      }
      const uint64_t from = r - block * SummaryBaseCycles;
      const uint64_t to = std::min(end - block * SummaryBaseCycles, cache.rawRows);
      if (cache.minMaxOnly) {
        AddRowsMinMax(cache.raw.data() + from * Channels, to - from, sums);
      } else {
        SumRows(cache.raw.data() + from * Channels, to - from, sums);
      }
      r = block * SummaryBaseCycles + to;
    }
    return;
  }
  const uint64_t block = SummaryBlockCycles(level);
  const uint64_t firstWhole = (first + block - 1) / block;
  // The file's last block is whole when the range reaches the file's end.
  const uint64_t lastWholeEnd = end == cycles_ ? summary_->blocks(level) : end / block;
  if (firstWhole >= lastWholeEnd) {
    AddRange(level - 1, first, end, sums, cache);
    return;
  }
  AddRange(level - 1, first, firstWhole * block, sums, cache);
  if (level > 0) {
    for (uint64_t b = firstWhole; b < lastWholeEnd; ++b) AddInto(sums, summary_->Block(level, b));
  } else {
    for (uint64_t b = firstWhole; b < lastWholeEnd; ++b) {
      const uint64_t group = b / SummaryLevelFactor;
      if (cache.group != group) {
        cache.group = UINT64_MAX;
        cache.groupBlocks = std::min<uint64_t>(SummaryLevelFactor, summary_->blocks(0) - group * SummaryLevelFactor);
        summary_->Blocks(0, group * SummaryLevelFactor, cache.groupBlocks, cache.level0.data());
        cache.group = group;
      }
      AddInto(sums, cache.level0[b - group * SummaryLevelFactor]);
    }
  }
  AddRange(level - 1, std::min(end, lastWholeEnd * block), end, sums, cache);
}

std::optional<uint64_t> RecordingFile::Find(int channel, CodeInterval codes, uint64_t first, uint64_t end,
                                            bool forward) const {
  end = std::min(end, cycles_);
  if (codes.empty() || first >= end) return std::nullopt;
  return FindIn(summary_->levels() - 1, 0, channel, codes, first, end, forward);
}

// Searches block `block` of `level` (its part inside [first, end)), skipping
// every child block whose minimum and maximum show it holds no such code.
std::optional<uint64_t> RecordingFile::FindIn(int level, uint64_t block, int channel, CodeInterval codes,
                                              uint64_t first, uint64_t end, bool forward) const {
  const uint64_t size = SummaryBlockCycles(level);
  const uint64_t from = std::max(first, block * size);
  const uint64_t to = std::min(end, (block + 1) * size);
  if (from >= to) return std::nullopt;
  BlockSums sums;
  summary_->Blocks(level, block, 1, &sums);
  if (!codes.Meets(sums[static_cast<std::size_t>(channel)])) return std::nullopt;
  if (level == 0) {
    int16_t rows[SummaryBaseCycles * Channels];
    ReadRows(from, to - from, rows);
    const uint64_t n = to - from;
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t i = forward ? k : n - 1 - k;
      if (codes.Holds(rows[i * Channels + static_cast<std::size_t>(channel)])) return from + i;
    }
    return std::nullopt;
  }
  const uint64_t childSize = size / SummaryLevelFactor;
  const uint64_t firstChild = from / childSize;
  const uint64_t lastChild = (to - 1) / childSize;
  if (level - 1 == 0 && lastChild >= firstChild) {
    // Level 0 comes from the disk: its blocks of this parent in one read.
    std::vector<BlockSums> children(static_cast<std::size_t>(lastChild - firstChild + 1));
    summary_->Blocks(0, firstChild, children.size(), children.data());
    for (uint64_t k = 0; k < children.size(); ++k) {
      const uint64_t i = forward ? k : children.size() - 1 - k;
      if (!codes.Meets(children[i][static_cast<std::size_t>(channel)])) continue;
      const uint64_t child = firstChild + i;
      const uint64_t a = std::max(from, child * childSize), b = std::min(to, (child + 1) * childSize);
      int16_t rows[SummaryBaseCycles * Channels];
      ReadRows(a, b - a, rows);
      for (uint64_t j = 0; j < b - a; ++j) {
        const uint64_t r = forward ? j : b - a - 1 - j;
        if (codes.Holds(rows[r * Channels + static_cast<std::size_t>(channel)])) return a + r;
      }
    }
    return std::nullopt;
  }
  for (uint64_t k = 0; k <= lastChild - firstChild; ++k) {
    const uint64_t child = forward ? firstChild + k : lastChild - k;
    if (auto found = FindIn(level - 1, child, channel, codes, first, end, forward)) return found;
  }
  return std::nullopt;
}

}  // namespace trelvan
