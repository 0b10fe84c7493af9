// The drop estimate against a model of the module's FIFO: cycles fall due on
// the module's own clock (which may run off the PC's), wait in a FIFO of
// 2,000,000 cycles, are dropped while it is full, and a read takes at most
// 1,600,000 of them. The PC's clock is read before and after the FIFO's
// level, with the reading thread sometimes held in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "acquisition/drop_estimator.h"

namespace trelvan {
namespace {

constexpr int64_t FifoCycles = 2'000'000;
constexpr int64_t ReadCycles = 1'600'000;
constexpr int64_t Minute = 60'000'000;

struct ModelRun {
  AdcConfig config{};
  double moduleClockRate = 1.0;  // module seconds per PC second
  int64_t nowUs = 1'000'000;     // the PC's clock
  int64_t startUs = 0;
  int64_t produced = 0, fifo = 0, dropped = 0, accepted = 0;
  bool stopped = false;  // at its cycle limit
  DropEstimator estimator;
  struct Report {
    int64_t atUs;
    uint64_t lost;
    int64_t droppedThen;
  };
  std::vector<Report> reports;  // every read that showed a loss
  std::mt19937 random{7};
  int64_t maxHoldUs = 0;  // the reader may be held this long between clock and level

  ModelRun(unsigned triggerMode, uint16_t periodUs, unsigned oversampling = 0) {
    config.modeBits = static_cast<uint8_t>(oversampling & 7u);  // microseconds, +/-5 V
    config.trigBits = static_cast<uint8_t>(triggerMode);
    config.wPeriod = periodUs;
    startUs = nowUs;
    estimator.Begin(config, startUs);
  }
  void Advance(int64_t us) {
    nowUs += us;
    const double moduleUs = static_cast<double>(nowUs - startUs) * moduleClockRate;
    const int64_t due = static_cast<int64_t>(moduleUs) / EffectivePeriodUs(config);
    if (stopped) return;
    const int64_t fresh = due - produced;
    produced = due;
    const int64_t taken = std::min(fresh, FifoCycles - fifo);
    const int64_t toLimit = int64_t{config.maxCycles} - accepted;
    if (config.maxCycles != 0 && toLimit <= taken) {
      // It stops the moment its FIFO has taken its limit: nothing more falls due.
      fifo += toLimit;
      accepted += toLimit;
      stopped = true;
      return;
    }
    accepted += taken;
    fifo += taken;
    dropped += fresh - taken;
  }
  bool Read() {
    const int64_t atUs = nowUs;
    if (maxHoldUs > 0) Advance(std::uniform_int_distribution<int64_t>(0, maxHoldUs)(random));
    const int64_t left = fifo;
    const int64_t countedByUs = nowUs;
    const int64_t cycles = std::min(fifo, ReadCycles);
    fifo -= cycles;
    const bool found = estimator.OnRead(atUs, countedByUs, static_cast<uint32_t>(cycles), left);
    if (found) reports.push_back({atUs - startUs, estimator.episodeLost(), dropped});
    return found;
  }
  void Polls(int count, int64_t intervalUs = 200'000) {
    for (int i = 0; i < count; ++i) {
      Advance(intervalUs);
      Read();
    }
  }
  // Polls until the run is `us` old.
  void PollUntil(int64_t us) {
    while (nowUs - startUs + 200'000 <= us) Polls(1);
  }
};

double Tolerance(double cycles) { return std::max(0.01 * cycles, 2000.0); }

TEST(DropEstimator, CleanHoursRaiseNoAlarm) {
  struct Case {
    const char* name;
    uint16_t periodUs;
    unsigned oversampling;
    double ppm;
    int64_t maxHoldUs;
  } cases[] = {
      {"1 us", 1, 0, 0, 0},
      {"1 us, module 100 ppm slow", 1, 0, -100, 0},
      {"1 us, module 100 ppm fast", 1, 0, 100, 0},
      {"1 us, module 100 ppm fast, reader held up to 30 ms", 1, 0, 100, 30'000},
      {"1 us, module 100 ppm slow, reader held up to 30 ms", 1, 0, -100, 30'000},
      {"1 us with 8x oversampling (8 us a cycle)", 1, 3, -100, 5'000},
      {"50000 us", 50000, 0, 100, 5'000},
  };
  for (const Case& c : cases) {
    ModelRun run(1, c.periodUs, c.oversampling);
    run.moduleClockRate = 1.0 + c.ppm * 1e-6;
    run.maxHoldUs = c.maxHoldUs;
    run.PollUntil(60 * Minute);
    EXPECT_EQ(run.dropped, 0) << c.name;
    EXPECT_TRUE(run.reports.empty()) << c.name << ": " << run.reports.front().lost;
    EXPECT_EQ(run.estimator.lost(), 0u) << c.name;
    if (c.maxHoldUs == 0 && c.periodUs == 1) {
      EXPECT_NEAR(run.estimator.driftPpm(), -c.ppm, 1.0) << c.name << ": the drift is tracked";
    }
  }
}

// Stalls at minutes 1, 30 and 59 of an hour: the reader is held for the
// FIFO's two seconds and then for as long again as the loss.
TEST(DropEstimator, EveryStallOfAnHourIsReportedOnceAtTheReadAfterIt) {
  for (const double ppm : {0.0, 100.0, -100.0}) {
    for (const int64_t lossUs : {15'000, 500'000, 3'000'000}) {
      ModelRun run(1, 1);
      run.moduleClockRate = 1.0 + ppm * 1e-6;
      std::vector<int64_t> lossesSeen;
      for (const int64_t minute : {1, 30, 59}) {
        run.PollUntil(minute * Minute);
        const int64_t droppedBefore = run.dropped;
        const size_t reportsBefore = run.reports.size();
        run.Advance(2'000'000 + lossUs + 200'000);
        EXPECT_TRUE(run.Read()) << ppm << " ppm, " << lossUs << " us at minute " << minute;
        const double dropped = static_cast<double>(run.dropped - droppedBefore);
        ASSERT_EQ(run.reports.size(), reportsBefore + 1);
        EXPECT_NEAR(static_cast<double>(run.reports.back().lost), dropped, Tolerance(dropped))
            << ppm << " ppm, " << lossUs << " us at minute " << minute;
      }
      run.PollUntil(60 * Minute);
      EXPECT_EQ(run.reports.size(), 3u) << ppm << " ppm, " << lossUs << " us";
      EXPECT_EQ(run.estimator.episodeCount(), 3u);
      const double dropped = static_cast<double>(run.dropped);
      EXPECT_NEAR(static_cast<double>(run.estimator.lost()), dropped, 3 * Tolerance(dropped / 3));
      ASSERT_EQ(run.estimator.episodes().size(), 3u);
      const int64_t lastAt = run.estimator.episodes()[2].atUs;
      EXPECT_TRUE(lastAt > 59 * Minute && lastAt < 59 * Minute + 6'000'000) << lastAt;
    }
  }
}

TEST(DropEstimator, AReaderHeldWhileItsLevelIsReadIsLateNeverWrong) {
  // The thread is held between the clock and the level around a loss: the
  // count is never more than was lost, and short of it by at most the hold.
  for (const int64_t holdUs : {1'500, 40'000}) {
    ModelRun run(1, 1);
    run.PollUntil(10 * Minute);
    run.maxHoldUs = holdUs;
    run.Polls(20);
    const int64_t before = run.dropped;
    run.Advance(2'012'000);
    run.Read();
    run.Polls(50);
    ASSERT_EQ(run.reports.size(), 1u) << holdUs;
    const double dropped = static_cast<double>(run.dropped - before);
    EXPECT_LE(static_cast<double>(run.estimator.lost()), dropped + 2) << holdUs;
    EXPECT_GE(static_cast<double>(run.estimator.lost()), dropped - static_cast<double>(holdUs) - 2) << holdUs;
  }
}

TEST(DropEstimator, AReaderThatCannotKeepUpMakesAGapAtEachRead) {
  ModelRun run(1, 1);
  run.Polls(10);
  // Reads every 2.2 s take 1.6M of 2.2M cycles due: the FIFO fills and
  // every read loses some, until reading keeps up again.
  int64_t before = run.dropped;
  std::vector<int64_t> gaps;
  for (int i = 0; i < 20; ++i) {
    run.Polls(1, 2'200'000);
    gaps.push_back(run.dropped - before);
    before = run.dropped;
  }
  run.Polls(20);
  const auto lossy = std::count_if(gaps.begin(), gaps.end(), [](int64_t g) { return g > 0; });
  ASSERT_EQ(run.reports.size(), static_cast<size_t>(lossy));
  for (size_t i = 0, r = 0; i < gaps.size(); ++i) {
    if (gaps[i] == 0) continue;
    EXPECT_NEAR(static_cast<double>(run.reports[r++].lost), static_cast<double>(gaps[i]), 2000.0) << i;
  }
  const double dropped = static_cast<double>(run.dropped);
  EXPECT_NEAR(static_cast<double>(run.estimator.lost()), dropped, Tolerance(dropped));
}

TEST(DropEstimator, AfterTheStopOnlyTheFifosRestIsRead) {
  ModelRun run(1, 1);
  run.Polls(100);
  // The reader is held past the FIFO, then the module stops: the reads of
  // what the FIFO holds find the loss once and nothing more, however late.
  run.Advance(2'500'000);
  const int64_t stopAt = run.nowUs;
  run.estimator.Freeze(stopAt, stopAt + 50);
  const int64_t dropped = run.dropped;
  run.nowUs += 10'000'000;  // the module no longer produces
  run.Read();
  run.Read();
  run.nowUs += 1'000'000;
  run.Read();
  EXPECT_EQ(run.fifo, 0);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_NEAR(static_cast<double>(run.reports[0].lost), static_cast<double>(dropped), 2000.0);
}

TEST(DropEstimator, ARunAtItsCycleLimitHasStoppedNotLost) {
  // Read on time, and with the reader held past the FIFO once before the
  // limit: after the limit the empty FIFO is no loss, whenever it is read.
  for (const int64_t heldUs : {int64_t{0}, int64_t{2'500'000}}) {
    ModelRun run(1, 1);
    run.config.maxCycles = 5'000'000;
    run.estimator.Begin(run.config, run.startUs);
    run.Polls(5);
    run.Advance(heldUs);
    run.Polls(100);
    EXPECT_EQ(run.accepted, 5'000'000) << heldUs;
    EXPECT_EQ(run.fifo, 0) << heldUs;
    ASSERT_EQ(run.reports.size(), heldUs ? 1u : 0u) << heldUs;
    EXPECT_NEAR(static_cast<double>(run.estimator.lost()), static_cast<double>(run.dropped), 2000.0) << heldUs;
  }
}

TEST(DropEstimator, OtherTriggerModesAndUnknownFifoCountsEstimateNothing) {
  for (unsigned mode : {0u, 2u, 3u}) {
    ModelRun run(mode, 1);
    run.Polls(5);
    run.Advance(5'000'000);
    run.Read();
    EXPECT_FALSE(run.estimator.active());
    EXPECT_FALSE(run.estimator.detects());
    EXPECT_TRUE(run.reports.empty());
  }
  ModelRun run(1, 1);
  EXPECT_TRUE(run.estimator.detects());
  run.Advance(5'000'000);
  EXPECT_FALSE(run.estimator.OnRead(run.nowUs, run.nowUs, 1'600'000, std::nullopt));
  EXPECT_EQ(run.estimator.lost(), 0u);
}

TEST(DropEstimator, EffectivePeriodIsTheLongerOfPeriodAndConversion) {
  struct Case {
    uint8_t modeBits;
    uint16_t wPeriod;
    int64_t us;
  } cases[] = {{0x00, 1, 1}, {0x03, 1, 8}, {0x06, 100, 100}, {0x06, 10, 64},
               {0x20, 100, 100'000}, {0x00, 0, 1}};
  for (const Case& c : cases) {
    AdcConfig config{};
    config.modeBits = c.modeBits;
    config.wPeriod = c.wPeriod;
    EXPECT_EQ(EffectivePeriodUs(config), c.us) << int{c.modeBits} << " " << c.wPeriod;
  }
}

TEST(DropEstimator, LostCountTexts) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "Lost ~0"},          {999, "Lost ~999"},       {1000, "Lost ~1.0k"},
      {12'345, "Lost ~12.3k"}, {99'949, "Lost ~99.9k"},  {99'950, "Lost ~100k"},
      {850'000, "Lost ~850k"}, {999'499, "Lost ~999k"},  {999'500, "Lost ~1.0M"},
      {1'500'000, "Lost ~1.5M"}, {123'456'789, "Lost ~123M"}};
  for (const auto& [cycles, text] : cases) EXPECT_EQ(LostCountText(cycles), text) << cycles;
}

}  // namespace
}  // namespace trelvan
