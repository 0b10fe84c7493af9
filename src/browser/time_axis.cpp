#include "browser/time_axis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace trelvan {

namespace {

constexpr std::array<TimeUnit, 5> Units{{{"h", 3600}, {"min", 60}, {"s", 1}, {"ms", 1e-3}, {"us", 1e-6}}};

}  // namespace

TimeUnit ChooseTimeUnit(double spanSeconds) {
  for (const TimeUnit& unit : Units) {
    if (spanSeconds >= unit.seconds) return unit;
  }
  return Units.back();
}

std::string DecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  std::array<char, 64> text{};
  auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 17));
  if (error != std::errc()) return "-";
  std::string out(text.data(), end);
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);  // "-0.00"
  return out;
}

std::vector<AxisTick> TimeTicks(double fromSeconds, double toSeconds, int maxTicks, const TimeUnit& unit) {
  std::vector<AxisTick> ticks;
  if (!(toSeconds > fromSeconds) || maxTicks < 1) return ticks;
  const double span = (toSeconds - fromSeconds) / unit.seconds;
  const double rough = span / maxTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= rough) break;
  }
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  const double from = fromSeconds / unit.seconds, to = toSeconds / unit.seconds;
  for (double k = std::ceil(from / step); k * step <= to + step * 1e-9; k += 1) {
    const double value = k * step;
    ticks.push_back({value * unit.seconds, DecimalText(value, decimals)});
    if (static_cast<int>(ticks.size()) > maxTicks) break;
  }
  return ticks;
}

}  // namespace trelvan
