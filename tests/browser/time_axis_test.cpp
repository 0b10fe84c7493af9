// The time axis: a unit that suits the span, ticks at round steps with
// labels whose decimals suit the step, '.' under any locale.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "browser/time_axis.h"

namespace trelvan {
namespace {

// Each case pairs a span in seconds with the scale to pick and the exact labels, e.g. 0.5..1.5 s
// under 2 ticks steps by 0.5: "0.5", "1.0", "1.5".
TEST(TimeAxis, FormAndTicksSuitTheZoom) {
  struct Case {
    double from, to;
    int maxTicks;
    const char* scale;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 0.010, 5, "ms", {"0", "2", "4", "6", "8", "10"}},
      {0.0011, 0.0016, 5, "us", {"1100", "1200", "1300", "1400", "1500", "1600"}},
      {2e-6, 9e-6, 3, "us", {"5"}},
      {12.0, 42.0, 3, "s", {"20", "30", "40"}},
      {0.5, 1.5, 2, "s", {"0.5", "1.0", "1.5"}},
      {125.5, 126.0, 4, "min:s", {"2:05.6", "2:05.8", "2:06.0"}},
      {0, 600, 4, "min:s", {"0:00", "5:00", "10:00"}},
      {3600, 3 * 3600, 4, "h:min:s", {"1:00:00", "1:30:00", "2:00:00", "2:30:00", "3:00:00"}},
      {3600.000001, 3600.000009, 4, "h:min:s",
       {"1:00:00.000002", "1:00:00.000004", "1:00:00.000006", "1:00:00.000008"}},
  };
  for (const Case& c : cases) {
    const TimeScale scale = ChooseTimeScale(c.from, c.to);
    EXPECT_STREQ(scale.name, c.scale) << c.from << ".." << c.to;
    std::vector<std::string> labels;
    for (const AxisTick& tick : TimeTicks(c.from, c.to, c.maxTicks, scale)) {
      // The 1e-9 slack lets a tick computed in floating point sit just outside the span's ends.
      EXPECT_GE(tick.seconds, c.from - 1e-9);
      EXPECT_LE(tick.seconds, c.to + 1e-9);
      labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, c.labels) << c.from << ".." << c.to;
  }
}

TEST(TimeAxis, DecimalPointUnderACommaLocale) {
  // The locale name is copied before switching, because the next setlocale call may overwrite the
  // returned string; a null answer falls back to "C".
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the setup script makes this locale";
  EXPECT_EQ(DecimalText(-1.25, 3), "-1.250");
  // Rounding to two places makes -0.0001 zero, and the expected text carries no minus sign.
  EXPECT_EQ(DecimalText(-0.0001, 2), "0.00");
  // Restores the saved locale so later tests in this process format under it again.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace trelvan
