#pragma once
// Measurements over a stretch of a recording: the A-B stretch when both
// cursors are placed, else the cycles in view. Per channel the minimum,
// maximum, peak-to-peak, mean, RMS and standard deviation (the model's
// statistics, from its summaries), with the cycles and losses inside.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/cursors.h"
#include "browser/detail_view.h"
#include "recording/recording.h"

namespace trelvan {

// Volts are shown with six decimals (microvolts) wherever the window shows them.
inline constexpr int VoltsDecimals = 6;

struct Stretch {
  uint64_t first = 0, last = 0;  // inclusive
  bool betweenCursors = false;
};

Stretch MeasuredStretch(const Cursors& cursors, const DetailView& view);

struct Measurement {
  Stretch stretch;
  uint64_t present = 0;  // cycles in files
  uint64_t lost = 0;     // cycles in holes
  Statistics stats;
};

Measurement Measure(const Recording& recording, const Stretch& stretch);

// The table of a measurement: a row per quantity, a column per channel.
struct MeasurementRow {
  std::string name;                   // "Minimum (V)", ...
  std::array<std::string, 8> values;  // "-" without present cycles
};
std::vector<MeasurementRow> MeasurementTable(const Measurement& measurement);
// "Cycles 1,234 (A-B), losses 17" style summary line.
std::string MeasurementSummary(const Measurement& measurement);

// 1234567 as "1,234,567".
std::string GroupedNumber(uint64_t value);

}  // namespace trelvan
