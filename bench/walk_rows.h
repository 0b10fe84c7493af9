#pragma once
// The rows the recording benchmarks write: a random walk per channel
// within +-30000 codes, so a spike of 32000 set by a benchmark is the only
// one of its kind. The same seed every time: the same files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

#include "acquisition/sample_store.h"

namespace trelvan::bench {

inline std::unique_ptr<int16_t[]> WalkRows(std::size_t cycles) {
  auto rows = std::make_unique_for_overwrite<int16_t[]>(cycles * Channels);
  std::mt19937 random(5);
  int32_t w[Channels] = {};
  for (std::size_t r = 0; r < cycles; ++r) {
    const uint32_t bits = random();
    for (int c = 0; c < Channels; ++c) {
      w[c] = std::clamp<int32_t>(w[c] + static_cast<int32_t>((bits >> (c * 4)) & 15) - 7, -30000, 30000);
      rows[r * Channels + static_cast<std::size_t>(c)] = static_cast<int16_t>(w[c]);
    }
  }
  return rows;
}

}  // namespace trelvan::bench
