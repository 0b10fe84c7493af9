/*
 * Builds a ChartPicture for the inclusive stretch [first, last] of a Recording. MakeChartPicture
 * clamps the stretch into the recording, then collects the holes (cycle ranges no piece covers)
 * and the cycles where the data switches to another file. It then fills one trace per requested
 * channel with either raw samples or per-column min/max envelopes. Breaks are NaN entries in low
 * and high. The picture's low and high widen over every value added and stay NaN when none is.
 */
#include "browser/chart_picture.h"

#include <algorithm>
#include <cmath>

namespace trelvan {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void Widen(ChartPicture& picture, double low, double high) {
  // The negated comparisons make the NaN starting value always give way to the first real value.
  if (!(picture.low <= low)) picture.low = low;
  if (!(picture.high >= high)) picture.high = high;
}

void AddBreak(Trace& trace, double x) {
  // Consecutive breaks collapse into one: a break is added only to an empty trace or after a real
  // value.
  if (!trace.x.empty() && std::isnan(trace.low.back())) return;
  trace.x.push_back(x);
  trace.low.push_back(NaN);
  trace.high.push_back(NaN);
}

void HolesAndFiles(const Recording& recording, ChartPicture& picture) {
  uint64_t at = picture.first;
  const uint64_t end = picture.last + 1;
  // Any gap between the end of the previous piece and the next piece's first cycle is a hole. For
  // example, with first 0, last 99 and pieces [10,30) and [50,100), the holes are [0,10) and
  // [30,50).
  for (const Recording::Piece& p : recording.Pieces(picture.first, end)) {
    if (p.first > at) picture.holes.emplace_back(static_cast<double>(at), static_cast<double>(p.first));
    at = p.first + p.count;
  }
  // Covers a gap after the last piece, up to last + 1.
  if (at < end) picture.holes.emplace_back(static_cast<double>(at), static_cast<double>(end));
  const auto& segments = recording.segments();
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    // A file change exactly at `first` is the stretch's own edge and is not marked.
    if (s.file != segments[i - 1].file && s.first > picture.first && s.first <= picture.last) {
      picture.fileStarts.push_back(static_cast<double>(s.first));
    }
  }
}

// A column that holds a hole draws a point at the middle of each of its
// stretches in files, with a break wherever a hole begins or ends: a line
// never enters a hole. (Each point carries the whole column's extremes: a
// column is one pixel wide.)
void Envelopes(const Recording& recording, uint32_t columns, const std::vector<int>& channels,
               ChartPicture& picture) {
  const auto envelope = recording.Envelope(picture.first, picture.last, columns, channels);
  // Holes and columns both come in ascending order, so this index only moves forward.
  std::size_t hole = 0;  // the first hole that may reach into the column
  for (const EnvelopeColumn& column : envelope) {
    const double from = static_cast<double>(column.first);
    const double to = from + static_cast<double>(column.cycles);
    // A column with no present cycle becomes a single break at its centre.
    if (column.present == 0) {
      for (Trace& trace : picture.traces) AddBreak(trace, (from + to) / 2);
      continue;
    }
    while (hole < picture.holes.size() && picture.holes[hole].second <= from) ++hole;
    double at = from;
    for (std::size_t h = hole;; ++h) {
      // Hole h affects this column only if it starts before the column ends.
      const bool inside = h < picture.holes.size() && picture.holes[h].first < to;
      // The current part runs up to the hole's start, or to the column's end when no hole follows.
      const double partEnd = inside ? std::max(picture.holes[h].first, at) : to;
      if (partEnd > at) {
        for (std::size_t k = 0; k < picture.traces.size(); ++k) {
          Trace& trace = picture.traces[k];
          // A part that begins after the column's start follows a hole, so a break is placed half
          // a cycle before it.
          if (at > from) AddBreak(trace, at - 0.5);
          const ChannelEnvelope& e = column.channels[k];
          // For example, column [100,110) with hole [103,106) gives a point at 101.5, a break at
          // 105.5 and a point at 108.
          trace.x.push_back((at + partEnd) / 2);
          trace.low.push_back(e.minVolts);
          trace.high.push_back(e.maxVolts);
          Widen(picture, e.minVolts, e.maxVolts);
        }
      }
      if (!inside) break;
      at = std::min(picture.holes[h].second, to);
      // A hole that runs to the column's end leaves a trailing break at to - 0.5.
      if (at >= to) {
        for (Trace& trace : picture.traces) AddBreak(trace, to - 0.5);
        break;
      }
    }
  }
}

void Samples(const Recording& recording, ChartPicture& picture) {
  const uint64_t count = picture.last - picture.first + 1;
  const Rows rows = recording.Read(picture.first, count);
  for (uint64_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(picture.first + i);
    for (Trace& trace : picture.traces) {
      // An absent cycle adds a break at its own x, once per trace.
      if (!rows.present[i]) {
        AddBreak(trace, x);
        continue;
      }
      // Volts are stored eight channels per cycle, so cycle i, channel c is at index i*8 + c.
      const double v = rows.volts[i * 8 + static_cast<std::size_t>(trace.channel)];
      trace.x.push_back(x);
      trace.low.push_back(v);
      trace.high.push_back(v);
      Widen(picture, v, v);
    }
  }
}

}  // namespace

ChartPicture MakeChartPicture(const Recording& recording, uint64_t first, uint64_t last, uint32_t columns,
                              const std::vector<int>& channels) {
  ChartPicture picture;
  // An empty recording or zero columns returns the default picture: first and last 0, no traces,
  // low and high NaN.
  if (recording.end() == recording.begin() || columns == 0) return picture;
  // For example, for a recording covering [100,200), first 50 becomes 100 and last 500 becomes
  // 199; a last below first is raised to first.
  picture.first = std::clamp(first, recording.begin(), recording.end() - 1);
  picture.last = std::clamp(last, picture.first, recording.end() - 1);
  for (int channel : channels) picture.traces.push_back({channel, {}, {}, {}});
  const uint64_t count = picture.last - picture.first + 1;
  // For example, 300 cycles in 400 columns are drawn as samples, and 500 cycles as envelopes.
  picture.samples = count <= columns;
  // Holes are found before the traces are filled, because Envelopes walks them.
  HolesAndFiles(recording, picture);
  if (picture.samples) {
    Samples(recording, picture);
  } else {
    Envelopes(recording, columns, channels, picture);
  }
  return picture;
}

}  // namespace trelvan
