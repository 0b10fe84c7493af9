/*
 * Reads what one cursor shows at a cycle and the differences between two such readings, and
 * formats UTC microseconds as text. ReadCursor takes the time values from the recording for any
 * cycle, then reads the single row only when the cycle lies inside [begin, end). Deltas subtracts
 * A from B and fills each optional only when its inputs allow.
 */
#include "browser/cursors.h"

#include <cstdio>
#include <ctime>

namespace trelvan {

CursorReading ReadCursor(const Recording& recording, uint64_t cycle) {
  CursorReading reading;
  reading.cycle = cycle;
  reading.seconds = recording.Seconds(cycle);
  reading.utcMicros = recording.UtcMicros(cycle);
  // Time values are kept even outside the axis; volts stay zero and present stays false there and
  // in a hole.
  if (cycle < recording.begin() || cycle >= recording.end()) return reading;
  const Rows rows = recording.Read(cycle, 1);
  if (rows.present.empty() || !rows.present[0]) return reading;
  reading.present = true;
  for (std::size_t c = 0; c < reading.volts.size(); ++c) reading.volts[c] = rows.volts[c];
  return reading;
}

CursorDeltas Deltas(const Recording& recording, const CursorReading& a, const CursorReading& b) {
  CursorDeltas deltas;
  deltas.cycles = static_cast<int64_t>(b.cycle) - static_cast<int64_t>(a.cycle);
  // The period is in microseconds: 500 cycles at a 20 µs period give 0.01 s and an inverseHz of
  // 100. Cursors on the same cycle give zero seconds and leave inverseHz empty rather than divide
  // by zero.
  if (const auto period = recording.periodUs()) {
    deltas.seconds = static_cast<double>(deltas.cycles) * *period * 1e-6;
    if (*deltas.seconds != 0) deltas.inverseHz = 1 / *deltas.seconds;
  }
  if (a.present && b.present) {
    for (std::size_t c = 0; c < deltas.volts.size(); ++c) deltas.volts[c] = b.volts[c] - a.volts[c];
  }
  return deltas;
}

std::string UtcDisplayText(int64_t micros) {
  // The remainder is made non-negative so times before 1970 still print: -1 µs becomes seconds -1
  // and part 999999.
  int64_t seconds = micros / 1'000'000, part = micros % 1'000'000;
  if (part < 0) {
    part += 1'000'000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(part));
  return text;
}

}  // namespace trelvan
