#include "acquisition/drop_estimator.h"

#include <algorithm>
#include <cmath>

namespace trelvan {

namespace {

// A fitted drift is used once its reads span this much of the run.
constexpr double FitSpanUs = 2'000'000;

}  // namespace

int64_t EffectivePeriodUs(const AdcConfig& config) {
  const int64_t unit = PeriodInMilliseconds(config) ? 1000 : 1;
  const int64_t conversion = int64_t{1} << OversamplingIndex(config);
  return std::max(int64_t{config.wPeriod} * unit, conversion);
}

void DropEstimator::Begin(const AdcConfig& config, int64_t startUs) {
  *this = DropEstimator{};
  detects_ = TriggerMode(config) == 1;
  active_ = detects_;
  startUs_ = startUs;
  periodUs_ = EffectivePeriodUs(config);
  limit_ = config.maxCycles;
}

void DropEstimator::Freeze(int64_t beforeUs, int64_t afterUs) {
  if (frozen_) return;
  frozen_ = true;
  stopBeforeUs_ = beforeUs;
  stopAfterUs_ = std::max(beforeUs, afterUs);
}

int64_t DropEstimator::DueAt(int64_t us) const {
  const int64_t due = std::max<int64_t>(0, (us - startUs_) / periodUs_);
  // A limited run ends by itself once its FIFO has taken `limit_` cycles; the
  // cycles it dropped on the way were not taken, so it ran that much longer.
  if (limit_ == 0) return due;
  return std::min(due, static_cast<int64_t>(limit_ + lost_));
}

double DropEstimator::Drift() const {
  if (fitN_ < 3 || (fitLastX_ - fitFirstX_) * static_cast<double>(periodUs_) < FitSpanUs || fitSxx_ <= 0) {
    return 0;
  }
  return std::clamp(fitSxy_ / fitSxx_, -DriftAllowance, DriftAllowance);
}

void DropEstimator::Fit(double due, double level) {
  // Running means and co-moments: exact enough over billions of cycles.
  if (fitN_ == 0) fitFirstX_ = due;
  fitLastX_ = due;
  fitN_ += 1;
  const double dx = due - fitMeanX_;
  fitMeanX_ += dx / fitN_;
  fitMeanY_ += (level - fitMeanY_) / fitN_;
  fitSxx_ += dx * (due - fitMeanX_);
  fitSxy_ += dx * (level - fitMeanY_);
}

bool DropEstimator::OnRead(int64_t atUs, int64_t countedByUs, uint32_t cycles,
                                           std::optional<int64_t> fifoLeftBefore) {
  const uint64_t receivedBefore = received_;
  received_ += cycles;
  if (!active_ || !fifoLeftBefore) return false;

  const int64_t dueLow = DueAt(frozen_ ? std::min(atUs, stopBeforeUs_) : atUs);
  const int64_t dueHigh = std::max(dueLow, DueAt(frozen_ ? std::min(countedByUs, stopAfterUs_) : countedByUs));
  const double taken = static_cast<double>(receivedBefore) + static_cast<double>(*fifoLeftBefore);
  const double lost = static_cast<double>(lost_);
  // What is lost so far, less what was counted: at least `lower`, at most `upper`.
  const double lower = static_cast<double>(dueLow) - taken - lost;
  const double upper = static_cast<double>(dueHigh) - taken - lost;

  const double interval = static_cast<double>(dueLow - lastDue_);
  const double expected = lastUpper_ + Drift() * interval;
  const double allowed = static_cast<double>(FloorCycles) + DriftAllowance * std::abs(interval);
  const double excess = lower - expected;

  const bool found = excess > allowed;
  if (found) {
    const auto loss = static_cast<uint64_t>(std::llround(excess));
    lost_ += loss;
    episodeLost_ = loss;
    ++episodeCount_;
    if (episodes_.size() < KeptEpisodes) {
      const uint64_t waiting = static_cast<uint64_t>(std::max<int64_t>(0, *fifoLeftBefore));
      episodes_.push_back({atUs - startUs_, loss, receivedBefore + waiting});
    }
    lastUpper_ = upper - static_cast<double>(loss);
  } else {
    Fit(0.5 * static_cast<double>(dueLow + dueHigh), 0.5 * (lower + upper));
    lastUpper_ = upper;
  }
  lastDue_ = dueHigh;
  return found;
}

std::string LostCountText(uint64_t cycles) {
  // Whole numbers only, so the text never depends on the locale.
  const auto scaled = [](uint64_t value, uint64_t unit, const char* suffix) {
    const uint64_t tenths = (value * 10 + unit / 2) / unit;
    if (tenths < 1000) {
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + suffix;
    }
    return std::to_string((value + unit / 2) / unit) + suffix;
  };
  if (cycles < 1000) return "Lost ~" + std::to_string(cycles);
  if (cycles < 999'500) return "Lost ~" + scaled(cycles, 1000, "k");
  return "Lost ~" + scaled(cycles, 1'000'000, "M");
}

}  // namespace trelvan
