/*
 * Simulates the module's sampling from a schedule and a FIFO. CatchUp offers the FIFO every cycle
 * the schedule has made due by a given time, adds the cycles it took to trigCnt and moves the
 * schedule past them. Start, InitFifo and changes of trigger input re-plan the schedule from the
 * configuration. Every call that changes sampling catches up to its time first.
 */
#include "sampling_engine.h"

#include <limits>

namespace kavrel_sim {

SamplingEngine::SamplingEngine(const SignalGenerator& generator, uint64_t fifoCapacity)
    : generator_(generator), fifo_(fifoCapacity) {}

void SamplingEngine::Discard() {
  running_ = false;
  schedule_ = {};
  fifo_.Clear();
}

void SamplingEngine::DefaultInputs() {
  sequence_ = false;
  tone_ = false;
  params_.sequence = false;
  params_.tone = false;
  externalPeriodUs_ = kDefaultExternalPeriodUs;
}

GenParams SamplingEngine::Params(const AdcConfig& config) const {
  GenParams p;
  p.tenVolts = (config.modeBits & 0x10u) != 0;
  p.osIndex = config.modeBits & 0x07u;
  p.sequence = sequence_;
  p.tone = tone_;
  return p;
}

void SamplingEngine::Arm(const AdcConfig& config, int64_t nowUs) {
  params_ = Params(config);
  schedule_ = PlanSchedule(config, nowUs, externalPeriodUs_, generator_, params_);
}

void SamplingEngine::EndIfLimitReached(const AdcConfig& config) {
  // maxCycles 0 means no limit; otherwise the run ends once the FIFO has accepted that many
  // cycles.
  if (running_ && config.maxCycles != 0 && fifo_.Accepted() >= config.maxCycles) running_ = false;
}

void SamplingEngine::Start(AdcConfig& config, int64_t nowUs) {
  fifo_.Clear();
  config.trigCnt = 0;
  running_ = true;
  Arm(config, nowUs);
  EndIfLimitReached(config);
}

void SamplingEngine::Stop(AdcConfig& config, int64_t nowUs) {
  // Catching up first lets cycles that fell due before the stop still reach the FIFO.
  CatchUp(config, nowUs);
  running_ = false;
}

void SamplingEngine::InitFifo(AdcConfig& config, int64_t nowUs) {
  fifo_.Clear();
  config.trigCnt = 0;
  if (running_) Arm(config, nowUs);
}

void SamplingEngine::Rearm(AdcConfig& config, int64_t nowUs) {
  if (!running_) return;
  Arm(config, nowUs);
  EndIfLimitReached(config);
}

void SamplingEngine::CatchUp(AdcConfig& config, int64_t nowUs) {
  if (!running_) return;
  const uint64_t due = schedule_.DueBy(nowUs);
  if (due == 0) return;
  uint64_t limit = std::numeric_limits<uint64_t>::max();
  if (config.maxCycles != 0) {
    // For example, with maxCycles 10 and 8 accepted, limit is 2, so at most 2 of 5 due cycles are
    // taken.
    limit = config.maxCycles > fifo_.Accepted() ? config.maxCycles - fifo_.Accepted() : 0;
  }
  const uint64_t taken = fifo_.Offer(schedule_.firstUs, schedule_.stepUs, due, limit, params_);
  config.trigCnt += static_cast<uint32_t>(taken);
  // The schedule moves past every due cycle, including those not taken, so none is offered twice.
  schedule_.firstUs += static_cast<int64_t>(due) * schedule_.stepUs;
  EndIfLimitReached(config);
}

uint64_t SamplingEngine::Read(uint8_t* out, uint64_t maxCycles) {
  return fifo_.Read(generator_, out, maxCycles);
}

void SamplingEngine::SetSource(AdcConfig& config, bool sequence, bool tone, int64_t nowUs) {
  // Catching up before the switch keeps cycles already due on the old source.
  CatchUp(config, nowUs);
  sequence_ = sequence;
  tone_ = tone;
  params_.sequence = sequence;
  params_.tone = tone;
}

void SamplingEngine::SetExternalPeriod(AdcConfig& config, int64_t periodUs, int64_t nowUs) {
  CatchUp(config, nowUs);
  externalPeriodUs_ = periodUs;
  const unsigned mode = config.trigBits & 0x03u;
  // In these modes the schedule follows the external period, so it is planned again.
  if (mode == 0 || mode == 2) Rearm(config, nowUs);  // the IO trigger modes
}

}  // namespace kavrel_sim
