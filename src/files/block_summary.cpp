#include "files/block_summary.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  if (cycles == 0) return;
  alignas(16) int16_t mn[Channels], mx[Channels];
  alignas(16) int32_t sum[Channels];
  alignas(16) int64_t squares[Channels];
#if defined(__SSE2__)
  // A row's eight codes are one register: minimum and maximum in 16 bits,
  // sums in 32 (512 codes stay below 2^24), squares (below 2^30 each) in
  // 64-bit lanes.
  __m128i lo = _mm_set1_epi16(INT16_MAX), hi = _mm_set1_epi16(INT16_MIN);
  __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
  __m128i q0 = _mm_setzero_si128(), q1 = _mm_setzero_si128(), q2 = _mm_setzero_si128(), q3 = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t r = 0; r < cycles; ++r) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * Channels));
    lo = _mm_min_epi16(lo, v);
    hi = _mm_max_epi16(hi, v);
    s0 = _mm_add_epi32(s0, _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    s1 = _mm_add_epi32(s1, _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
    const __m128i low = _mm_mullo_epi16(v, v), high = _mm_mulhi_epi16(v, v);
    const __m128i p0 = _mm_unpacklo_epi16(low, high), p1 = _mm_unpackhi_epi16(low, high);  // v*v, 32 bits, >= 0
    q0 = _mm_add_epi64(q0, _mm_unpacklo_epi32(p0, zero));
    q1 = _mm_add_epi64(q1, _mm_unpackhi_epi32(p0, zero));
    q2 = _mm_add_epi64(q2, _mm_unpacklo_epi32(p1, zero));
    q3 = _mm_add_epi64(q3, _mm_unpackhi_epi32(p1, zero));
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(mn), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(mx), hi);
  _mm_store_si128(reinterpret_cast<__m128i*>(sum), s0);
  _mm_store_si128(reinterpret_cast<__m128i*>(sum + 4), s1);
  _mm_store_si128(reinterpret_cast<__m128i*>(squares), q0);
  _mm_store_si128(reinterpret_cast<__m128i*>(squares + 2), q1);
  _mm_store_si128(reinterpret_cast<__m128i*>(squares + 4), q2);
  _mm_store_si128(reinterpret_cast<__m128i*>(squares + 6), q3);
#else
  for (int c = 0; c < Channels; ++c) mn[c] = INT16_MAX, mx[c] = INT16_MIN, sum[c] = 0, squares[c] = 0;
  for (std::size_t r = 0; r < cycles; ++r) {
    for (int c = 0; c < Channels; ++c) {
      const int16_t v = rows[r * Channels + static_cast<std::size_t>(c)];
      mn[c] = std::min(mn[c], v);
      mx[c] = std::max(mx[c], v);
      sum[c] += v;
      squares[c] += int64_t{v} * v;
    }
  }
#endif
  for (int c = 0; c < Channels; ++c) {
    ChannelSums& into = sums[static_cast<std::size_t>(c)];
    into.min = std::min(into.min, mn[c]);
    into.max = std::max(into.max, mx[c]);
    into.sum += sum[c];
    into.sumSquares += static_cast<uint64_t>(squares[c]);
  }
}

void SummaryComputer::Add(const int16_t* rows, std::size_t cycles) {
  while (cycles > 0) {
    const std::size_t n = std::min<std::size_t>(cycles, SummaryBaseCycles - inBlock_);
    SumRows(rows, n, open_);
    rows += n * Channels;
    cycles -= n;
    inBlock_ += static_cast<uint32_t>(n);
    cycles_ += n;
    if (inBlock_ == SummaryBaseCycles) CloseBlock();
  }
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
      BlockSums& into = level[b / SummaryLevelFactor];
      for (int c = 0; c < Channels; ++c) into[c].Add(finer[b][c]);
    }
  }
  level0_.clear();
  inBlock_ = 0;
  cycles_ = 0;
  return summary;
}

BlockSummary SummarizeRows(const int16_t* rows, std::size_t cycles) {
  SummaryComputer computer;
  computer.Add(rows, cycles);
  return computer.Finish();
}

}  // namespace trelvan
