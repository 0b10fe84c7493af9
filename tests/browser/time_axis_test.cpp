// The time axis: a unit that suits the span, ticks at round steps with
// labels whose decimals suit the step, '.' under any locale.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "browser/time_axis.h"

namespace trelvan {
namespace {

TEST(TimeAxis, UnitSuitsTheSpan) {
  const std::pair<double, std::string> cases[] = {
      {7200, "h"}, {3600, "h"}, {3599, "min"}, {60, "min"}, {59.9, "s"}, {1, "s"},
      {0.5, "ms"}, {1e-3, "ms"}, {9.99e-4, "us"}, {1e-5, "us"}, {0, "us"}};
  for (const auto& [span, name] : cases) EXPECT_EQ(ChooseTimeUnit(span).name, name) << span;
}

TEST(TimeAxis, TicksAtRoundStepsWithTheirDecimals) {
  struct Case {
    double from, to;
    int maxTicks;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 0.010, 5, {"0", "2", "4", "6", "8", "10"}},            // ms, step 2
      {0.0011, 0.0016, 5, {"1.2", "1.4", "1.6"}},                  // ms, step 0.2
      {125.5, 126.0, 4, {"125.6", "125.8", "126.0"}},               // s, step 0.2
      {3600, 3 * 3600, 4, {"1.0", "1.5", "2.0", "2.5", "3.0"}},    // h, step 0.5
      {2e-6, 9e-6, 3, {"5"}},                                        // us, step 5
  };
  for (const Case& c : cases) {
    const TimeUnit unit = ChooseTimeUnit(c.to - c.from);
    std::vector<std::string> labels;
    for (const AxisTick& tick : TimeTicks(c.from, c.to, c.maxTicks, unit)) {
      EXPECT_GE(tick.seconds, c.from - 1e-12);
      EXPECT_LE(tick.seconds, c.to + 1e-12);
      labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, c.labels) << c.from << ".." << c.to;
  }
}

TEST(TimeAxis, DecimalPointUnderACommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the setup script makes this locale";
  EXPECT_EQ(DecimalText(-1.25, 3), "-1.250");
  EXPECT_EQ(DecimalText(-0.0001, 2), "0.00");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace trelvan
