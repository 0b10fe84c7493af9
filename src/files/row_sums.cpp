#include "files/row_sums.h"

#include <algorithm>

#include "files/block_summary.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRELVAN_ROW_SUMS_X86 1
#endif

namespace trelvan {

namespace {

struct RowTotals {
  int16_t min[Channels];
  int16_t max[Channels];
  int64_t sum[Channels];
  uint64_t squares[Channels];
};

void AddTotals(const RowTotals& t, ChannelSums* sums) {
  for (int c = 0; c < Channels; ++c) {
    ChannelSums& into = sums[c];
    into.min = std::min(into.min, t.min[c]);
    into.max = std::max(into.max, t.max[c]);
    into.sum += t.sum[c];
    into.sumSquares += t.squares[c];
  }
}

void PlainRows(const int16_t* rows, std::size_t count, RowTotals& t) {
  for (int c = 0; c < Channels; ++c) t.min[c] = INT16_MAX, t.max[c] = INT16_MIN, t.sum[c] = 0, t.squares[c] = 0;
  for (std::size_t r = 0; r < count; ++r) {
    for (int c = 0; c < Channels; ++c) {
      const int16_t v = rows[r * Channels + static_cast<std::size_t>(c)];
      t.min[c] = std::min(t.min[c], v);
      t.max[c] = std::max(t.max[c], v);
      t.sum[c] += v;
      t.squares[c] += static_cast<uint64_t>(int64_t{v} * v);
    }
  }
}

void SumRowsPlain(const int16_t* rows, std::size_t count, ChannelSums* sums) {
  if (count == 0) return;
  RowTotals t;
  PlainRows(rows, count, t);
  AddTotals(t, sums);
}

#if defined(TRELVAN_ROW_SUMS_X86)

// What a vector way's registers hold at its end, per channel.
struct LaneTotals {
  alignas(16) int16_t min[Channels];
  alignas(16) int16_t max[Channels];
  alignas(16) int32_t sum[Channels];
  alignas(16) uint64_t squares[Channels];
};

// The lanes' totals and the plain sums of the `rest` rows they left over,
// added into sums[0..7].
void AddLanes(const LaneTotals& lanes, const int16_t* rest, std::size_t restRows, ChannelSums* sums) {
  RowTotals t;
  PlainRows(rest, restRows, t);
  for (int c = 0; c < Channels; ++c) {
    t.min[c] = std::min(t.min[c], lanes.min[c]);
    t.max[c] = std::max(t.max[c], lanes.max[c]);
    t.sum[c] += lanes.sum[c];
    t.squares[c] += lanes.squares[c];
  }
  AddTotals(t, sums);
}

// Two rows at a time. Interleaving their codes channel by channel lets one
// multiply-add give, per channel, the sum of the two codes (times 1) and the
// sum of their squares (at most 2^31: unsigned 32 bits), which is widened to
// 64-bit lanes before it is added up.
void SumRowsSse2(const int16_t* rows, std::size_t count, ChannelSums* sums) {
  if (count == 0) return;
  __m128i lo = _mm_set1_epi16(INT16_MAX), hi = _mm_set1_epi16(INT16_MIN);
  __m128i sumLow = _mm_setzero_si128(), sumHigh = _mm_setzero_si128();  // channels 0-3, 4-7
  __m128i sq01 = _mm_setzero_si128(), sq23 = _mm_setzero_si128(), sq45 = _mm_setzero_si128(),
          sq67 = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  std::size_t r = 0;
  for (; r + 2 <= count; r += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * Channels));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (r + 1) * Channels));
    lo = _mm_min_epi16(lo, _mm_min_epi16(a, b));
    hi = _mm_max_epi16(hi, _mm_max_epi16(a, b));
    const __m128i u = _mm_unpacklo_epi16(a, b), v = _mm_unpackhi_epi16(a, b);
    sumLow = _mm_add_epi32(sumLow, _mm_madd_epi16(u, ones));
    sumHigh = _mm_add_epi32(sumHigh, _mm_madd_epi16(v, ones));
    const __m128i pu = _mm_madd_epi16(u, u), pv = _mm_madd_epi16(v, v);
    sq01 = _mm_add_epi64(sq01, _mm_unpacklo_epi32(pu, zero));
    sq23 = _mm_add_epi64(sq23, _mm_unpackhi_epi32(pu, zero));
    sq45 = _mm_add_epi64(sq45, _mm_unpacklo_epi32(pv, zero));
    sq67 = _mm_add_epi64(sq67, _mm_unpackhi_epi32(pv, zero));
  }
  LaneTotals lanes;
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.min), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.max), hi);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.sum), sumLow);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.sum + 4), sumHigh);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares), sq01);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 2), sq23);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 4), sq45);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 6), sq67);
  AddLanes(lanes, rows + r * Channels, count - r, sums);  // the odd last row
}

// The AVX2 ways' registers folded into totals: their two halves hold the
// same channels of different rows.
__attribute__((target("avx2"))) LaneTotals FoldAvx2(__m256i lo, __m256i hi, __m256i sumLow, __m256i sumHigh,
                                                    __m256i sq01, __m256i sq23, __m256i sq45, __m256i sq67) {
#define TRELVAN_FOLD(op, x) op(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1))
  LaneTotals lanes;
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.min), TRELVAN_FOLD(_mm_min_epi16, lo));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.max), TRELVAN_FOLD(_mm_max_epi16, hi));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.sum), TRELVAN_FOLD(_mm_add_epi32, sumLow));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.sum + 4), TRELVAN_FOLD(_mm_add_epi32, sumHigh));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares), TRELVAN_FOLD(_mm_add_epi64, sq01));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 2), TRELVAN_FOLD(_mm_add_epi64, sq23));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 4), TRELVAN_FOLD(_mm_add_epi64, sq45));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.squares + 6), TRELVAN_FOLD(_mm_add_epi64, sq67));
#undef TRELVAN_FOLD
  return lanes;
}

// Four rows at a time: rows r and r+1 in one register, r+2 and r+3 in the
// other, interleaved as above within each 128-bit half.
__attribute__((target("avx2"))) void SumRowsAvx2(const int16_t* rows, std::size_t count, ChannelSums* sums) {
  if (count == 0) return;
  __m256i lo = _mm256_set1_epi16(INT16_MAX), hi = _mm256_set1_epi16(INT16_MIN);
  __m256i sumLow = _mm256_setzero_si256(), sumHigh = _mm256_setzero_si256();
  __m256i sq01 = _mm256_setzero_si256(), sq23 = _mm256_setzero_si256(), sq45 = _mm256_setzero_si256(),
          sq67 = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
  std::size_t r = 0;
  for (; r + 4 <= count; r += 4) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + r * Channels));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + (r + 2) * Channels));
    lo = _mm256_min_epi16(lo, _mm256_min_epi16(a, b));
    hi = _mm256_max_epi16(hi, _mm256_max_epi16(a, b));
    const __m256i u = _mm256_unpacklo_epi16(a, b), v = _mm256_unpackhi_epi16(a, b);
    sumLow = _mm256_add_epi32(sumLow, _mm256_madd_epi16(u, ones));
    sumHigh = _mm256_add_epi32(sumHigh, _mm256_madd_epi16(v, ones));
    const __m256i pu = _mm256_madd_epi16(u, u), pv = _mm256_madd_epi16(v, v);
    sq01 = _mm256_add_epi64(sq01, _mm256_unpacklo_epi32(pu, zero));
    sq23 = _mm256_add_epi64(sq23, _mm256_unpackhi_epi32(pu, zero));
    sq45 = _mm256_add_epi64(sq45, _mm256_unpacklo_epi32(pv, zero));
    sq67 = _mm256_add_epi64(sq67, _mm256_unpackhi_epi32(pv, zero));
  }
  AddLanes(FoldAvx2(lo, hi, sumLow, sumHigh, sq01, sq23, sq45, sq67), rows + r * Channels, count - r,
           sums);  // up to three last rows
}

// As SumRowsAvx2, eight rows at a time, with the squares of two groups of
// four rows added in 32 bits before they are widened to 64: four squares
// stay below 2^32 while no code is -32768 (the widening was a third of the
// work). Rows that hold a -32768 are summed again by SumRowsAvx2.
__attribute__((target("avx2"))) void SumRowsAvx2Paired(const int16_t* rows, std::size_t count,
                                                       ChannelSums* sums) {
  if (count < 8) return SumRowsAvx2(rows, count, sums);
  __m256i lo = _mm256_set1_epi16(INT16_MAX), hi = _mm256_set1_epi16(INT16_MIN);
  __m256i sumLow = _mm256_setzero_si256(), sumHigh = _mm256_setzero_si256();
  __m256i sq01 = _mm256_setzero_si256(), sq23 = _mm256_setzero_si256(), sq45 = _mm256_setzero_si256(),
          sq67 = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
  std::size_t r = 0;
  for (; r + 8 <= count; r += 8) {
    const __m256i* at = reinterpret_cast<const __m256i*>(rows + r * Channels);
    const __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
    const __m256i c = _mm256_loadu_si256(at + 2), d = _mm256_loadu_si256(at + 3);
    lo = _mm256_min_epi16(lo, _mm256_min_epi16(_mm256_min_epi16(a, b), _mm256_min_epi16(c, d)));
    hi = _mm256_max_epi16(hi, _mm256_max_epi16(_mm256_max_epi16(a, b), _mm256_max_epi16(c, d)));
    const __m256i u1 = _mm256_unpacklo_epi16(a, b), v1 = _mm256_unpackhi_epi16(a, b);
    const __m256i u2 = _mm256_unpacklo_epi16(c, d), v2 = _mm256_unpackhi_epi16(c, d);
    sumLow = _mm256_add_epi32(sumLow, _mm256_add_epi32(_mm256_madd_epi16(u1, ones), _mm256_madd_epi16(u2, ones)));
    sumHigh = _mm256_add_epi32(sumHigh, _mm256_add_epi32(_mm256_madd_epi16(v1, ones), _mm256_madd_epi16(v2, ones)));
    const __m256i pu = _mm256_add_epi32(_mm256_madd_epi16(u1, u1), _mm256_madd_epi16(u2, u2));
    const __m256i pv = _mm256_add_epi32(_mm256_madd_epi16(v1, v1), _mm256_madd_epi16(v2, v2));
    sq01 = _mm256_add_epi64(sq01, _mm256_unpacklo_epi32(pu, zero));
    sq23 = _mm256_add_epi64(sq23, _mm256_unpackhi_epi32(pu, zero));
    sq45 = _mm256_add_epi64(sq45, _mm256_unpacklo_epi32(pv, zero));
    sq67 = _mm256_add_epi64(sq67, _mm256_unpackhi_epi32(pv, zero));
  }
  const LaneTotals lanes = FoldAvx2(lo, hi, sumLow, sumHigh, sq01, sq23, sq45, sq67);
  for (int c = 0; c < Channels; ++c) {
    if (lanes.min[c] == INT16_MIN) return SumRowsAvx2(rows, count, sums);  // the squares may have wrapped
  }
  AddLanes(lanes, rows + r * Channels, count - r, sums);  // up to seven last rows
}

#endif

}  // namespace

std::vector<RowSumsKernel> AvailableRowSums() {
  std::vector<RowSumsKernel> kernels{{"plain", SumRowsPlain}};
#if defined(TRELVAN_ROW_SUMS_X86)
  if (__builtin_cpu_supports("sse2")) kernels.push_back({"sse2", SumRowsSse2});
  if (__builtin_cpu_supports("avx2")) {
    kernels.push_back({"avx2", SumRowsAvx2});
    kernels.push_back({"avx2 paired squares", SumRowsAvx2Paired});
  }
#endif
  return kernels;
}

RowSumsFunction FastestRowSums() {
  static const RowSumsFunction fastest = AvailableRowSums().back().sum;
  return fastest;
}

}  // namespace trelvan
