#pragma once
// The detail chart's time axis: seconds from the run's start in a unit that
// suits the span shown (hours down to microseconds), with ticks at round
// steps of that unit and their labels ('.' decimals whatever the locale).

#include <string>
#include <vector>

namespace trelvan {

struct TimeUnit {
  const char* name;  // "h", "min", "s", "ms", "us"
  double seconds;    // one unit in seconds
};

// The largest unit of which the span holds at least one.
TimeUnit ChooseTimeUnit(double spanSeconds);

struct AxisTick {
  double seconds;
  std::string label;  // in `unit`, as many decimals as the step needs
};

// Ticks at a round step (1, 2 or 5 times a power of ten of the unit) inside
// [fromSeconds, toSeconds], at most `maxTicks` of them.
std::vector<AxisTick> TimeTicks(double fromSeconds, double toSeconds, int maxTicks, const TimeUnit& unit);

// `value` with `decimals` digits after a '.' (never a ',').
std::string DecimalText(double value, int decimals);

}  // namespace trelvan
