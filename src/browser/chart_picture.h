#pragma once
// What the detail chart and the overview strip draw, made from the model
// off the window's thread: per shown channel a trace of points on the axis
// (x in cycles), a NaN wherever a hole lies so that no line joins across
// it. While the stretch holds more cycles than the chart has pixel columns
// a trace is a min/max envelope (one point of each per column); once fewer,
// the samples themselves.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "recording/recording.h"

namespace trelvan {

struct Trace {
  int channel = 0;
  std::vector<double> x, low, high;  // low == high for samples
};

struct ChartPicture {
  uint64_t first = 0, last = 0;  // the stretch drawn, inclusive
  bool samples = false;          // the samples themselves (else envelopes)
  std::vector<Trace> traces;     // in the order of the channels asked for
  std::vector<std::pair<double, double>> holes;  // [from, to) in cycles
  std::vector<double> fileStarts;                // where a file begins after another
  double low = std::numeric_limits<double>::quiet_NaN();  // over every trace
  double high = std::numeric_limits<double>::quiet_NaN();
};

// The stretch [first, last] drawn `columns` pixel columns wide.
ChartPicture MakeChartPicture(const Recording& recording, uint64_t first, uint64_t last, uint32_t columns,
                              const std::vector<int>& channels);

}  // namespace trelvan
