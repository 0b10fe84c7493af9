#pragma once
// Cursors A and B on a recording's axis: what each reads (time, cycle, the
// eight values, or a hole) and the differences between them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "recording/recording.h"

namespace trelvan {

struct Cursors {
  std::optional<uint64_t> a, b;
};

struct CursorReading {
  uint64_t cycle = 0;
  std::optional<double> seconds;
  std::optional<int64_t> utcMicros;
  bool present = false;  // false: the cycle lies in a hole
  std::array<double, 8> volts{};
};

CursorReading ReadCursor(const Recording& recording, uint64_t cycle);

struct CursorDeltas {
  int64_t cycles = 0;                 // B - A
  std::optional<double> seconds;      // B - A, when the period is known
  std::optional<double> inverseHz;    // 1 / (B - A) for a nonzero time
  std::array<std::optional<double>, 8> volts;  // B - A, when both are in a file
};

CursorDeltas Deltas(const Recording& recording, const CursorReading& a, const CursorReading& b);

// "2026-12-11 14:30:00.000010" (UTC) of microseconds since 1970.
std::string UtcDisplayText(int64_t micros);

}  // namespace trelvan
