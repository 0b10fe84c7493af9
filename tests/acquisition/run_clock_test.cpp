// The run clock against the PC's clocks as time synchronisation and a
// suspend move them: a slew of the monotonic clock raises no loss alarm, a
// suspend while the module samples counts the cycles its FIFO could not
// hold. The module, its 2,000,000-cycle FIFO and the three clocks are
// modelled; the loss estimate is fed either the run clock or the monotonic
// clock (what a steady clock gives) to show the difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "acquisition/drop_estimator.h"
#include "acquisition/run_clock.h"

namespace trelvan {
namespace {

TEST(RunClock, IgnoresASlewAndCountsASuspend) {
  struct Case {
    const char* name;
    int64_t raw, boot, monotonic, expected;
  } cases[] = {
      {"at rest", 1'000, 1'000, 1'000, 1'000},
      {"monotonic slewed 8.3% fast", 1'000'000, 1'083'000, 1'083'000, 1'000'000},
      {"monotonic slewed slow", 1'000'000, 917'000, 917'000, 1'000'000},
      {"5 s suspended", 1'000'000, 6'000'000, 1'000'000, 6'000'000},
      {"slewed, then suspended", 1'000'000, 6'083'000, 1'083'000, 6'000'000},
  };
  for (const Case& c : cases) EXPECT_EQ(RunClockUs(c.raw, c.boot, c.monotonic), c.expected) << c.name;
  int64_t last = RunClockUs();
  for (int i = 0; i < 10'000; ++i) {
    const int64_t now = RunClockUs();
    ASSERT_GE(now, last);
    last = now;
  }
}

enum class Fed { RunClock, Monotonic };

// The module samples at 1 us on true time; the PC's clocks follow it as the
// scenario moves them; the reader reads every 200 ms of true time while the
// PC runs.
struct ClockedRun {
  Fed fed;
  int64_t trueUs = 1'000'000, raw = 1'000'000, boot = 1'000'000, monotonic = 1'000'000;
  int64_t produced = 0, fifo = 0, dropped = 0;
  int64_t startTrueUs = trueUs;
  DropEstimator estimator;

  explicit ClockedRun(Fed f) : fed(f) {
    AdcConfig config{};
    config.trigBits = 1;  // Period
    config.wPeriod = 1;   // 1 us
    estimator.Begin(config, Clock());
  }
  int64_t Clock() const { return fed == Fed::RunClock ? RunClockUs(raw, boot, monotonic) : monotonic; }
  void Sample(int64_t us) {
    trueUs += us;
    const int64_t due = trueUs - startTrueUs;
    const int64_t fresh = due - produced;
    produced = due;
    const int64_t taken = std::min(fresh, 2'000'000 - fifo);
    fifo += taken;
    dropped += fresh - taken;
  }
  // The PC runs `us`, its monotonic clock slewed by `slew` (0.083: 8.3% fast).
  void Run(int64_t us, double slew = 0) {
    for (int64_t done = 0; done < us; done += 200'000) {
      Sample(200'000);
      raw += 200'000;
      const auto slewed = static_cast<int64_t>(200'000 * (1 + slew));
      monotonic += slewed;
      boot += slewed;
      Read();
    }
  }
  void Suspend(int64_t us) {
    Sample(us);
    boot += us;
  }
  void Read() {
    const int64_t now = Clock();
    const int64_t cycles = std::min<int64_t>(fifo, 1'600'000);
    const int64_t left = fifo;
    fifo -= cycles;
    estimator.OnRead(now, now, static_cast<uint32_t>(cycles), left);
  }
};

TEST(RunClock, TheLossEstimateOnASlewedAndASuspendedPc) {
  struct Case {
    const char* name;
    Fed fed;
    double slew;
    int64_t suspendUs;
    bool lossExpected;  // the estimate counts a loss
  } cases[] = {
      {"slewed 8.3% fast, run clock", Fed::RunClock, 0.083, 0, false},
      {"slewed 8.3% slow, run clock", Fed::RunClock, -0.083, 0, false},
      {"slewed 8.3% fast, monotonic clock: a false alarm", Fed::Monotonic, 0.083, 0, true},
      {"5 s suspended, run clock", Fed::RunClock, 0, 5'000'000, true},
      {"5 s suspended, monotonic clock: a loss missed", Fed::Monotonic, 0, 5'000'000, false},
  };
  for (const Case& c : cases) {
    ClockedRun run(c.fed);
    run.Run(10'000'000);
    run.Run(60'000'000, c.slew);
    if (c.suspendUs > 0) run.Suspend(c.suspendUs);
    run.Run(10'000'000);
    const double lost = static_cast<double>(run.estimator.lost());
    const double dropped = static_cast<double>(run.dropped);
    EXPECT_EQ(lost > 0, c.lossExpected) << c.name;
    if (c.fed == Fed::RunClock) {
      EXPECT_NEAR(lost, dropped, 4000.0) << c.name;
    } else {
      EXPECT_GT(std::abs(lost - dropped), 100'000.0) << c.name << ": the monotonic clock misleads the estimate";
    }
  }
}

}  // namespace
}  // namespace trelvan
