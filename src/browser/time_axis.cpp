/*
 * Chooses how the detail chart's time axis is labelled and where its ticks go. ChooseTimeScale
 * picks a unit or clock form from where the axis ends. TimeTicks divides the span by maxTicks,
 * rounds that up to a step with RoundStep, takes the decimals the step needs from DecimalsOf, and
 * labels each multiple of the step with DecimalText or ClockText. DecimalText formats with
 * std::to_chars, so the decimal point never follows the locale.
 */
#include "browser/time_axis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace trelvan {

namespace {

// Clock steps in seconds above one second.
constexpr std::array<double, 15> ClockSteps{1,   2,    5,    10,   15,   30,   60,    120,
                                            300, 600,  900,  1800, 3600, 7200, 18000};

double RoundStep(double rough, bool clock) {
  // Clock labels above one second take a step from the table; beyond its 5 h end the step is
  // rounded up to whole hours, so a rough step of 20000 s becomes 21600.
  if (clock && rough > 1) {
    for (double step : ClockSteps) {
      if (step >= rough) return step;
    }
    return std::ceil(rough / 3600) * 3600;
  }
  // Otherwise the first of 1, 2 or 5 times the power of ten at or above rough: 0.37 gives power
  // 0.1 and step 0.5. The 1e-9 slack keeps a rough step that is round up to float error from
  // jumping to the next size.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

// At most nine: a tick step is never below a nanosecond.
int DecimalsOf(double step) {
  // Decimals the step needs: 0.05 gives floor(-1.30) = -2, so two decimals; steps of 1 or more
  // need none.
  return std::clamp(-static_cast<int>(std::floor(std::log10(step) + 1e-9)), 0, 9);
}

std::string ClockText(double seconds, int decimals, int fields) {
  const double scale = std::pow(10.0, decimals);
  // Rounds in units of the last decimal before splitting into whole seconds and fraction, so
  // 59.9996 s at three decimals carries to 1:00.000. Negative seconds are shown as zero.
  const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0) * scale));
  const auto whole = static_cast<long long>(scale);
  long long s = total / whole;
  const long long part = total % whole;
  char text[64];
  int n = 0;
  if (fields == 2) {
    n = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    n = std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  std::string out(text, static_cast<std::size_t>(n));
  if (decimals > 0) {
    // The fraction is padded with leading zeros to the decimals: part 12 at three decimals reads
    // ".012".
    const std::string digits = std::to_string(part);
    out += '.' + std::string(static_cast<std::size_t>(decimals) - std::min<std::size_t>(digits.size(), decimals), '0') +
           digits;
  }
  return out;
}

}  // namespace

TimeScale ChooseTimeScale(double fromSeconds, double toSeconds) {
  const double span = toSeconds - fromSeconds;
  // Chosen by where the axis ends: ending below 1 s it is ms when it spans at least 1 ms, else us;
  // below a minute plain seconds, below an hour min:s, beyond that h:min:s.
  if (toSeconds < 1) return span >= 1e-3 ? TimeScale{"ms", 1e-3, 0} : TimeScale{"us", 1e-6, 0};
  if (toSeconds < 60) return {"s", 1, 0};
  if (toSeconds < 3600) return {"min:s", 1, 1};
  return {"h:min:s", 1, 2};
}

std::string DecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  std::array<char, 400> text{};
  auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 17));
  if (error != std::errc()) return "-";
  std::string out(text.data(), end);
  // A negative value that rounds to zero, such as -0.001 at two decimals, loses its sign.
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);  // "-0.00"
  return out;
}

std::vector<AxisTick> TimeTicks(double fromSeconds, double toSeconds, int maxTicks, const TimeScale& scale) {
  std::vector<AxisTick> ticks;
  // An empty or reversed span, a NaN bound or no room for ticks gives no ticks.
  if (!(toSeconds > fromSeconds) || maxTicks < 1) return ticks;
  const bool clock = scale.clockFields > 0;
  const double from = fromSeconds / scale.unitSeconds, to = toSeconds / scale.unitSeconds;
  const double step = RoundStep((to - from) / maxTicks, clock);
  const int decimals = DecimalsOf(step);
  // Starts at the first multiple of the step at or above from; the 1e-9 slack keeps a bound that
  // is a multiple up to float error on the axis. Values are in the scale's unit and are turned
  // back into seconds for each tick's place.
  for (double k = std::ceil(from / step - 1e-9); k * step <= to + step * 1e-9; k += 1) {
    const double value = k * step;
    ticks.push_back({value * scale.unitSeconds,
                     clock ? ClockText(value, decimals, scale.clockFields) : DecimalText(value, decimals)});
    // Stops once maxTicks + 1 ticks are made, the most a span of maxTicks steps holds when both
    // ends fall on multiples.
    if (static_cast<int>(ticks.size()) > maxTicks) break;
  }
  return ticks;
}

}  // namespace trelvan
