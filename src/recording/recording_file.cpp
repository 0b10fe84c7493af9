#include "recording/recording_file.h"

#include <algorithm>
#include <stdexcept>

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

const int16_t* RecordingFile::MappedRows(uint64_t first, uint64_t count) const {
  CheckUnchanged();
  if (first + count > cycles_) {
    throw RecordingError(path() + " could not be read (cut short or changed since the recording was opened)");
  }
  const uint8_t* mapped = data_->Map(dataBytes_);
  return mapped == nullptr ? nullptr : reinterpret_cast<const int16_t*>(mapped) + first * Channels;
}

void RecordingFile::CheckMapping() const {
  if (data_->MapDamaged()) {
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
  if (first >= end) return;
  if (cache.minMaxOnly) {
    AddMinMax(first, std::min(end, cycles_), sums, cache);
  } else {
    AddRange(summary_->levels() - 1, first, std::min(end, cycles_), sums, cache);
  }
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
    AddRawRows(first, end, sums, cache);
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
    for (uint64_t b = firstWhole; b < lastWholeEnd; ++b) AddInto(sums, LevelZero(b, cache));
  }
  AddRange(level - 1, std::min(end, lastWholeEnd * block), end, sums, cache);
}

// The raw rows come from the file's mapping (no copy, no system call),
// else a level-0 block's rows are read whole and kept: the column on the
// other side of an edge wants the rest.
void RecordingFile::AddRawRows(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const {
  if (const uint8_t* mapped = data_->Map(dataBytes_)) {
    const auto* rows = reinterpret_cast<const int16_t*>(mapped);
    for (uint64_t r = first; r < end;) {  // a block's rows at a time, as the sums take them
      const uint64_t n = std::min(end - r, SummaryBaseCycles - r % SummaryBaseCycles);
      if (cache.minMaxOnly) {
        AddRowsMinMax(rows + r * Channels, n, sums);
      } else {
        SumRows(rows + r * Channels, n, sums);
      }
      r += n;
    }
    if (data_->MapDamaged()) {
      throw RecordingError(path() + " could not be read (cut short or changed since the recording was opened)");
    }
    return;
  }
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
}

// Level 0 comes from the summary file: through its mapping one block at a
// time, else the eight blocks of one level-1 block in one read.
const BlockSums& RecordingFile::LevelZero(uint64_t block, ReadCache& cache) const {
  if (cache.group <= block && block - cache.group < cache.groupBlocks) return cache.level0[block - cache.group];
  const bool mapped = summary_->level0Mapped();
  const uint64_t start = mapped ? block : block / SummaryLevelFactor * SummaryLevelFactor;
  cache.group = UINT64_MAX;
  cache.groupBlocks = mapped ? 1 : std::min<uint64_t>(SummaryLevelFactor, summary_->blocks(0) - start);
  summary_->Blocks(0, start, cache.groupBlocks, cache.level0.data());
  cache.group = start;
  return cache.level0[block - start];
}

// The minimum and maximum of rows [first, end): the whole blocks of the
// coarsest level that fit, then the stretches left at the edges, each from
// the next finer level, unless the block of the level above that holds the
// stretch lies within what was found so far (then nothing in it can change
// the answer).
void RecordingFile::AddMinMax(uint64_t first, uint64_t end, BlockSums& sums, ReadCache& cache) const {
  const int top = summary_->levels() - 1;
  auto& pending = cache.pending;
  std::size_t count = 0;
  const auto push = [&](const ReadCache::Stretch& stretch) {
    if (count == pending.size()) throw std::logic_error("more edge stretches than a range has");
    pending[count++] = stretch;
  };
  push({top, first, end});
  // In order of level, the coarsest first: every whole block is in before
  // the finer stretches are weighed.
  for (std::size_t next = 0; next < count; ++next) {
    const ReadCache::Stretch s = pending[next];
    if (s.level < top) {
      const uint64_t holder = s.first / SummaryBlockCycles(s.level + 1);
      const BlockSums& h = s.level + 1 == 0 ? LevelZero(holder, cache) : summary_->Block(s.level + 1, holder);
      bool inside = true;
      for (int c = 0; c < Channels && inside; ++c) {
        const auto k = static_cast<std::size_t>(c);
        inside = !cache.asked[k] || (h[k].min >= sums[k].min && h[k].max <= sums[k].max);
      }
      if (inside) continue;
    }
    if (s.level < 0) {
      AddRawRows(s.first, s.end, sums, cache);
      continue;
    }
    const uint64_t block = SummaryBlockCycles(s.level);
    const uint64_t firstWhole = (s.first + block - 1) / block;
    // The file's last block is whole when the range reaches the file's end.
    const uint64_t lastWholeEnd = s.end == cycles_ ? summary_->blocks(s.level) : s.end / block;
    if (firstWhole >= lastWholeEnd) {
      // No whole block: the stretch goes finer, split where it crosses into
      // the next block of this level.
      const uint64_t cut = std::min(s.end, (s.first / block + 1) * block);
      push({s.level - 1, s.first, cut});
      if (cut < s.end) push({s.level - 1, cut, s.end});
      continue;
    }
    for (uint64_t b = firstWhole; b < lastWholeEnd; ++b) {
      AddInto(sums, s.level > 0 ? summary_->Block(s.level, b) : LevelZero(b, cache));
    }
    const uint64_t wholeEnd = std::min(s.end, lastWholeEnd * block);
    if (s.first < firstWhole * block) push({s.level - 1, s.first, firstWhole * block});
    if (wholeEnd < s.end) push({s.level - 1, wholeEnd, s.end});
  }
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
