#pragma once
// Cycles the module dropped because its FIFO was full, estimated from the
// clock: in the Period trigger mode a cycle falls due every effective period
// (the configured period, or the oversampling conversion time when that is
// longer), so the cycles due by the moment the FIFO's level was read, less
// those received before and those in the FIFO then, were lost.
//
// Each read is compared with the one before it, not with the start, so the
// smallest loss it sees is the same an hour into a run as in its first
// second. The level is read between two clock readings; the earlier one
// gives a lower bound of the loss so far, the later one an upper bound, and
// a loss is counted only when this read's lower bound passes the previous
// read's upper bound: a thread held between the clock and the level makes
// the estimate late, never wrong. The module's clock may run a little off
// the PC's: the drift is fitted over the clean reads and projected over each
// interval, and what a drift of that size could still explain is allowed.
// A run with a cycle limit stops by itself once its FIFO has taken that
// many cycles: nothing falls due after that. The caller feeds the times, so
// tests drive it by hand. Other trigger modes estimate nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/adc_config.h"

namespace trelvan {

// The sampling interval of the Period trigger mode in microseconds.
int64_t EffectivePeriodUs(const AdcConfig& config);

// One loss: a gap in the run's cycles, found by the read after it. A reader
// held past the FIFO again and again makes one gap at each such read.
struct LossEpisode {
  int64_t atUs = 0;          // since the run's start: the read that showed it
  uint64_t lost = 0;         // cycles
  uint64_t afterCycle = 0;   // cycles of the run received before the gap
};

class DropEstimator {
 public:
  // Episodes kept in detail; further ones are only counted.
  static constexpr size_t KeptEpisodes = 1000;
  // The module's clock is taken to be within this fraction of the PC's when
  // a fit is not yet possible; a fitted drift is trusted to this much.
  static constexpr double DriftAllowance = 5e-4;
  // Cycles an exact pair of readings may still be off by (two roundings).
  static constexpr int64_t FloorCycles = 2;


  // A new run: the FIFO was initialised at `startUs`. Forgets earlier losses.
  void Begin(const AdcConfig& config, int64_t startUs);
  // The module stopped between `beforeUs` and `afterUs`: nothing falls due
  // after it; reads of what the FIFO still holds are estimated as before.
  void Freeze(int64_t beforeUs, int64_t afterUs);
  // No more estimates; the losses found so far stay.
  void End() { active_ = false; }

  // After a successful FIFO read that delivered `cycles`. The level was read
  // between the clock readings `atUs` and `countedByUs`; `fifoLeftBefore` is
  // empty when that call failed (then only the count is kept). True when it
  // shows a loss: the caller reports `episodeLost()` once.
  bool OnRead(int64_t atUs, int64_t countedByUs, uint32_t cycles,
               std::optional<int64_t> fifoLeftBefore);

  bool active() const { return active_; }
  // The run's trigger mode lets cycles fall due on a clock.
  bool detects() const { return detects_; }
  // The latest loss, and every loss of the run.
  uint64_t episodeLost() const { return episodeLost_; }
  uint64_t lost() const { return lost_; }
  uint64_t episodeCount() const { return episodeCount_; }
  const std::vector<LossEpisode>& episodes() const { return episodes_; }
  // The fitted drift of the module's clock against the PC's, in parts per
  // million (positive: the module's runs slow).
  double driftPpm() const { return Drift() * 1e6; }

 private:
  double Drift() const;
  void Fit(double due, double level);
  int64_t DueAt(int64_t us) const;

  bool active_ = false;
  bool detects_ = false;
  bool frozen_ = false;
  int64_t startUs_ = 0;
  int64_t periodUs_ = 1;
  uint64_t limit_ = 0;  // the run's cycle limit (maxCycles), 0: none
  int64_t stopBeforeUs_ = 0;
  int64_t stopAfterUs_ = 0;
  uint64_t received_ = 0;
  // The previous estimating read: its due count (at the later reading) and
  // the upper bound of the loss, less the losses counted.
  int64_t lastDue_ = 0;
  double lastUpper_ = 0;
  uint64_t episodeLost_ = 0;
  uint64_t lost_ = 0;
  uint64_t episodeCount_ = 0;
  std::vector<LossEpisode> episodes_;
  // The drift fit: due count against level over the clean reads.
  double fitN_ = 0, fitMeanX_ = 0, fitMeanY_ = 0, fitSxx_ = 0, fitSxy_ = 0;
  double fitFirstX_ = 0, fitLastX_ = 0;
};

// "Lost ~1.5M", "Lost ~850k", "Lost ~12".
std::string LostCountText(uint64_t cycles);

}  // namespace trelvan
