#pragma once
// The per-channel minimum, maximum, sum and sum of squares of a run of rows
// (eight int16 codes each), the inner loop of every summary. One way per
// instruction set; the fastest the processor has is chosen once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvan {

struct ChannelSums;

// At most this many rows per call: the sums stay within 32 bits inside.
inline constexpr std::size_t RowSumsMaxRows = 1 << 15;

// The sums of `count` rows (at most RowSumsMaxRows) added into sums[0..7].
using RowSumsFunction = void (*)(const int16_t* rows, std::size_t count, ChannelSums* sums);

struct RowSumsKernel {
  const char* name;
  RowSumsFunction sum;
};

// Every way this build has that the processor can run, the plain one first
// and the fastest last.
std::vector<RowSumsKernel> AvailableRowSums();
// The fastest of them.
RowSumsFunction FastestRowSums();

}  // namespace trelvan
