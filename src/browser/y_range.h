#pragma once
// The detail chart's fixed Y range, typed by the user as two numbers of
// volts: what is taken (a point or a comma as the decimal point, finite
// values of a sensible size, the minimum below the maximum) and the words
// for what is not. Without a typed range the chart shows the recording's
// full scale.

#include <optional>
#include <string>

namespace trelvan {

class Recording;

struct YRange {
  double min = -10, max = 10;
  bool operator==(const YRange&) const = default;
};

// The largest size of a typed bound: beyond it a number is a typing slip,
// and the axis could not show it.
inline constexpr double MostYVolts = 1e6;
// The narrowest range: the window shows volts to the microvolt.
inline constexpr double LeastYSpan = 1e-6;

// The range typed as `minText` and `maxText`, or the reason it is refused
// (one line that names what was wrong).
struct YRangeInput {
  std::optional<YRange> range;
  std::string problem;
};
YRangeInput ParseYRange(const std::string& minText, const std::string& maxText);

// From minus to plus the largest full scale of the recording's files and
// channels, factors included (+-10 V when it holds no file).
YRange FullScaleRange(const Recording& recording);

// A bound as the boxes show it: the shortest text that reads back the same.
std::string YVoltsText(double volts);

}  // namespace trelvan
