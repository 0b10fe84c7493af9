/*
 * Keeps a run's RunHealth in step with pauses and FIFO reads, and turns it into log lines and
 * panel 0's state. TrackPause opens a pause episode when AcquisitionPaused becomes true and closes
 * it when it turns false, recording the duration and the largest held count. The closing summary
 * is either logged at once or marked pending, so the next TrackRead can log it with the losses
 * that read reveals. TrackRead also counts failed reads in a row, reports the failure and the
 * recovery, and feeds successful reads to the DropEstimator.
 */
#include "acquisition/run_health.h"

#include <algorithm>

#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "acquisition/run_record.h"
#include "device/log_colours.h"

namespace trelvan {

namespace {

void LogSummary(RunHealth& health, AcquisitionHooks& hooks, std::optional<uint64_t> lost) {
  // Clearing the flag first means each pause is summarised once. The text is kept so
  // RelogRunWarnings can repeat it after the log is emptied.
  health.summaryPending = false;
  health.pauseSummary = PauseSummaryMessage(health.pauseDurationUs, health.pauseHeld, lost);
  hooks.LogMessage(health.pauseSummary, LogRed);
}

std::optional<uint64_t> LostSincePause(const RunHealth& health) {
  // No count is given when the estimator is inactive and has counted nothing. Otherwise the result
  // is the losses since the pause began, with the min keeping the unsigned difference from
  // wrapping below zero.
  if (!health.drops.active() && health.drops.lost() == 0) return std::nullopt;
  return health.drops.lost() - std::min(health.drops.lost(), health.lostAtPauseStart);
}

}  // namespace

bool AcquisitionPaused(const AcquisitionState& state) {
  // A full store whose last auto-save failed counts as paused even when no cycles wait.
  return state.paused() || (state.store.full() && state.health.saveFailed);
}

// Assigning a fresh value also resets the DropEstimator and empties the kept pause summary.
void ResetRunHealth(RunHealth& health) { health = RunHealth{}; }

void TrackPause(AcquisitionState& state, AcquisitionHooks& hooks, int64_t nowUs, bool reading) {
  RunHealth& health = state.health;
  const bool paused = AcquisitionPaused(state);
  // Only the first paused call stamps the start. Later paused calls only raise pauseHeld; for
  // example, waiting counts of 40, 120, then 80 leave it at 120.
  if (paused && !health.pauseOpen) {
    health.pauseOpen = true;
    RunPauseBegins(state);
    health.pauseStartUs = nowUs;
    health.pauseHeld = state.waitingCycles;
    health.lostAtPauseStart = health.drops.lost();
  } else if (paused) {
    health.pauseHeld = std::max(health.pauseHeld, state.waitingCycles);
  } else if (health.pauseOpen) {
    health.pauseOpen = false;
    health.pauseDurationUs = nowUs - health.pauseStartUs;
    RunPauseEnded(state, health.pauseDurationUs);
    health.pauseSummary.clear();
    // A new pause is a new episode: its failure is logged again.
    hooks.ForgetAutoSaveReports();
    health.summaryPending = true;
    // When a read follows at once and the estimator is active, the summary stays pending so that
    // it includes the losses that read reveals.
    if (!reading || !health.drops.active()) LogSummary(health, hooks, LostSincePause(health));
  }
  hooks.UpdateConnectionPanel();
}

void TrackRead(AcquisitionState& state, AcquisitionHooks& hooks, int64_t atUs, int64_t countedByUs,
               bool ok, uint32_t cycles, std::optional<int64_t> fifoLeft) {
  // The read's own time serves as now, so the failure start and the recovery duration are measured
  // in read times.
  const int64_t nowUs = atUs;
  RunHealth& health = state.health;
  if (!ok) {
    // The post-increment stamps the time on the first failure of a streak. The line is logged on
    // exactly the fifth failure, not on later ones.
    if (health.failedReads++ == 0) health.firstFailureUs = nowUs;
    if (health.failedReads == FailedReadsReported) {
      health.failureReported = true;
      hooks.LogMessage(ReadsFailingMessage(), LogRed);
    }
    // A pending summary is not held back by failing reads; it is logged with the losses known so
    // far.
    if (health.summaryPending) LogSummary(health, hooks, LostSincePause(health));
    hooks.UpdateConnectionPanel();
    return;
  }
  // The recovery line follows only a reported failure; a streak shorter than FailedReadsReported
  // ends silently.
  if (health.failureReported) {
    hooks.LogMessage(ReadsRecoveredMessage(nowUs - health.firstFailureUs), LogBlue);
  }
  health.failedReads = 0;
  health.failureReported = false;
  // When OnRead returns true, a line with the current episode's count is logged.
  if (health.drops.OnRead(atUs, countedByUs, cycles, fifoLeft)) {
    hooks.LogMessage(LostCyclesMessage(health.drops.episodeLost()), LogRed);
  }
  if (health.summaryPending) LogSummary(health, hooks, LostSincePause(health));
  hooks.UpdateConnectionPanel();
}

void RelogRunWarnings(const AcquisitionState& state, AcquisitionHooks& hooks) {
  const DropEstimator& drops = state.health.drops;
  // A single episode gets the short loss line; several episodes get the total together with their
  // number.
  if (drops.episodeCount() == 1) {
    hooks.LogMessage(LostCyclesMessage(drops.lost()), LogRed);
  } else if (drops.episodeCount() > 1) {
    hooks.LogMessage(RunLossesMessage(drops.lost(), drops.episodeCount()), LogRed);
  }
  if (!state.health.pauseSummary.empty()) hooks.LogMessage(state.health.pauseSummary, LogRed);
  if (const std::string behind = hooks.WriterBehindWarning(); !behind.empty()) hooks.LogMessage(behind, LogRed);
}

namespace {

// The checks are in priority order, and the first match decides the text: disconnected, paused,
// unwritten rows, failing reads, losses, then connected.
ConnectionPanel PanelState(const AcquisitionState& state, uint32_t unwrittenFailed) {
  if (state.deviceIndex == NoDevice) return {"Disconnected", false, {}};
  const RunHealth& health = state.health;
  if (AcquisitionPaused(state)) return {"Paused: auto-save", true, {}};
  if (unwrittenFailed > 0) return {"Rows waiting unwritten", true, {}};
  if (health.failureReported) return {"FIFO reads failing", true, {}};
  if (health.drops.lost() > 0) return {LostCountText(health.drops.lost()), true, {}};
  return {"Connected", false, {}};
}

}  // namespace

ConnectionPanel ComputeConnectionPanel(const AcquisitionState& state, uint32_t unwrittenFailed) {
  ConnectionPanel panel = PanelState(state, unwrittenFailed);
  panel.tooltip = panel.text;
  // The tooltip is the panel text followed by the loss list, which is left out while no device is
  // connected.
  const std::string losses = state.deviceIndex == NoDevice ? std::string() : LossListText(state.health.drops);
  if (!losses.empty()) panel.tooltip += "\n" + losses;
  return panel;
}

std::string LossListText(const DropEstimator& drops) {
  if (drops.episodeCount() == 0) return {};
  std::string text = RunLossesMessage(drops.lost(), drops.episodeCount());
  for (const LossEpisode& episode : drops.episodes()) {
    text += "\n" + SecondsText(episode.atUs) + " into the run: about " + std::to_string(episode.lost) +
            " cycles, after cycle " + std::to_string(episode.afterCycle);
  }
  // The estimator can count more episodes than it lists; for example, 12 counted and 10 listed
  // adds "2 later losses are counted above".
  if (drops.episodeCount() > drops.episodes().size()) {
    text += "\n" + std::to_string(drops.episodeCount() - drops.episodes().size()) + " later losses are counted above";
  }
  return text;
}

std::string LostCyclesMessage(uint64_t cycles) {
  return "About " + std::to_string(cycles) + " cycles were lost: the module's FIFO was full";
}

std::string RunLossesMessage(uint64_t cycles, uint64_t episodes) {
  if (episodes == 1) return "About " + std::to_string(cycles) + " cycles were lost in this run";
  return "About " + std::to_string(cycles) + " cycles were lost in this run, in " + std::to_string(episodes) +
         " losses";
}

std::string NoLossDetectionMessage() {
  return "In this trigger mode no cycle falls due on a clock: cycles the module drops cannot be "
         "detected!";
}

std::string PauseSummaryMessage(int64_t durationUs, uint32_t held, std::optional<uint64_t> lost) {
  std::string text = "Acquisition was paused for an auto-save for " + SecondsText(durationUs) +
                     ": " + std::to_string(held) + " read cycles waited";
  // The loss clause appears only when a count is known and nonzero.
  if (lost && *lost > 0) text += ", about " + std::to_string(*lost) + " cycles were lost in the module";
  return text;
}

std::string ReadsFailingMessage() {
  return "Reading the module's FIFO has failed for a second: no cycles are read until it works "
         "again!";
}

std::string ReadsRecoveredMessage(int64_t durationUs) {
  return "Reading the module's FIFO works again after failing for " + SecondsText(durationUs);
}

std::string SecondsText(int64_t durationUs) {
  // Rounds to the nearest tenth and shows negatives as zero: 1,234,567 us gives (1,234,567 +
  // 50,000) / 100,000 = 12 tenths, "1.2 s".
  const int64_t tenths = (std::max<int64_t>(0, durationUs) + 50'000) / 100'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace trelvan
