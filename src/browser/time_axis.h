#pragma once
// The detail chart's time axis: seconds from the run's start in a form that
// suits the zoom, from hours down to microseconds. Within the first second
// the ticks are numbers of ms or us (by the span); later ones are clock
// texts ("12.5" s, "2:05.6" min:s, "1:00:00.000012" h:min:s) with as many
// decimals as the step between ticks needs. '.' decimals whatever the locale.

#include <string>
#include <vector>

namespace trelvan {

struct TimeScale {
  const char* name;     // "us", "ms", "s", "min:s", "h:min:s": the axis title says it
  double unitSeconds;   // a number's unit (1 for the clock texts)
  int clockFields = 0;  // 0: a number; 1: min:s; 2: h:min:s
};

// The form of the ticks of an axis from `fromSeconds` to `toSeconds`.
TimeScale ChooseTimeScale(double fromSeconds, double toSeconds);

struct AxisTick {
  double seconds;
  std::string label;
};

// Ticks at the smallest round step (1, 2 or 5 times a power of ten; for
// clock texts also 15 and 30 s, 1, 2, 5, 10, 15 and 30 minutes, hours) of at
// least a `maxTicks`th of the span, inside [fromSeconds, toSeconds].
std::vector<AxisTick> TimeTicks(double fromSeconds, double toSeconds, int maxTicks, const TimeScale& scale);

// `value` with `decimals` digits after a '.' (never a ',').
std::string DecimalText(double value, int decimals);

}  // namespace trelvan
