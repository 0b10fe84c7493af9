/*
 * Chooses the stretch to measure, clips it to the recording, asks the recording for statistics
 * over it and turns the result into table rows and a summary line. Present cycles come from the
 * statistics' cycle count; lost cycles are the rest of the clipped stretch.
 */
#include "browser/measurements.h"

#include <algorithm>

#include "browser/time_axis.h"

namespace trelvan {

Stretch MeasuredStretch(const Cursors& cursors, const DetailView& view) {
  if (cursors.a && cursors.b) {
    // The cursors may be placed in either order; the stretch always runs from the smaller to the
    // larger.
    return {std::min(*cursors.a, *cursors.b), std::max(*cursors.a, *cursors.b), true};
  }
  return {view.FirstCycle(), view.LastCycle(), false};
}

Measurement Measure(const Recording& recording, const Stretch& stretch) {
  Measurement m;
  m.stretch = stretch;
  // An empty recording keeps the stretch as asked, with zero present and lost cycles.
  if (recording.end() == recording.begin()) return m;
  const uint64_t first = std::max(stretch.first, recording.begin());
  const uint64_t last = std::min(stretch.last, recording.end() - 1);
  m.stretch.first = first;
  m.stretch.last = last;
  // A stretch wholly outside the recording ends with first above last after clipping and is left
  // unmeasured.
  if (first > last) return m;
  m.stats = recording.Stats(first, last);
  m.present = m.stats.cycles;
  // A stretch of cycles 100 to 199 with 90 cycles in files gives 10 lost.
  m.lost = last - first + 1 - m.present;
  return m;
}

std::vector<MeasurementRow> MeasurementTable(const Measurement& measurement) {
  using Field = double ChannelStatistics::*;
  // Pointers to members let one loop fill each row from a different statistic.
  const std::pair<const char*, Field> fields[] = {
      {"Minimum (V)", &ChannelStatistics::minVolts},   {"Maximum (V)", &ChannelStatistics::maxVolts},
      {"Peak-to-peak (V)", &ChannelStatistics::peakToPeakVolts}, {"Mean (V)", &ChannelStatistics::meanVolts},
      {"RMS (V)", &ChannelStatistics::rmsVolts},        {"Std dev (V)", &ChannelStatistics::deviationVolts}};
  std::vector<MeasurementRow> rows;
  for (const auto& [name, field] : fields) {
    MeasurementRow row{name, {}};
    for (std::size_t c = 0; c < row.values.size(); ++c) {
      // Every column shows "-" when the stretch has no present cycles or the statistics hold fewer
      // channels.
      row.values[c] = c < measurement.stats.channels.size() && measurement.present > 0
                          ? DecimalText(measurement.stats.channels[c].*field, VoltsDecimals)
                          : "-";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three counted from the right: for "1234567", i = 1 leaves
    // 6 digits, and i = 4 leaves 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string MeasurementSummary(const Measurement& m) {
  // The cycle count includes both ends of the inclusive stretch.
  return std::string(m.stretch.betweenCursors ? "A-B" : "View") + ": cycles " +
         GroupedNumber(m.stretch.last - m.stretch.first + 1) + ", in files " + GroupedNumber(m.present) +
         ", lost " + GroupedNumber(m.lost);
}

}  // namespace trelvan
