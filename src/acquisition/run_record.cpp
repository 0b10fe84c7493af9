/*
 * Maintains the RunRecord that ties a run's stored rows to the files written from them.
 * BeginRunRecord snapshots the configuration at Start. StoreRowsFacts describes the rows about to
 * be written: their first cycle index including earlier losses, the losses and pauses within them,
 * and the first cycle's UTC time. StoreRowsLeft then advances the received-cycle counter once
 * those rows leave the store, and AddRunFile records the written file. Positions such as
 * afterCycle count received cycles, while firstCycleIndex also counts estimated lost ones.
 */
#include "acquisition/run_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "acquisition/acquisition_state.h"
#include "acquisition/drop_estimator.h"

namespace trelvan {

namespace {

// A gap or a pause belongs to the file that holds the next cycle stored
// after it: rows 0 to `cycles` - 1 of a file whose first row is the run's
// received cycle `first`.
bool InFile(uint64_t afterCycle, uint64_t first, uint64_t cycles) {
  // The range is half-open; for example, with first 1000 and cycles 500, cycles 1000 to 1499
  // match, and a gap after 1500 belongs to the next file.
  return afterCycle >= first && afterCycle < first + cycles;
}

std::vector<LossAt> LossesIn(const DropEstimator& drops, uint64_t first, uint64_t cycles) {
  std::vector<LossAt> losses;
  for (const LossEpisode& e : drops.episodes()) {
    // The position is rebased to a row within the file.
    if (InFile(e.afterCycle, first, cycles)) losses.push_back({e.afterCycle - first, e.lost});
  }
  return losses;
}

// Cycles lost before received cycle `received` (not at it).
uint64_t LostBefore(const DropEstimator& drops, uint64_t received) {
  uint64_t lost = 0;
  for (const LossEpisode& e : drops.episodes()) {
    // The comparison is strict, so a loss recorded after cycle `received` is counted in this file,
    // not before it.
    if (e.afterCycle < received) lost += e.lost;
  }
  return lost;
}

}  // namespace

void BeginRunRecord(AcquisitionState& state, RunOrigin origin) {
  const int64_t utcNowUs = origin.utcNowUs;
  const int64_t steadyNowUs = origin.steadyNowUs;
  RunRecord& run = state.run;
  run = RunRecord{};
  run.programVersion = std::move(origin.programVersion);
  std::string id = UtcText(utcNowUs);  // "2026-12-11T14:30:00.000001Z"
  // Removing dashes and colons leaves only digits, the T, the point and the Z in the id.
  std::erase_if(id, [](char c) { return c == '-' || c == ':'; });
  run.runId = id;
  run.indexName = std::move(origin.indexName);
  run.startUtcUs = utcNowUs;
  run.startSteadyUs = steadyNowUs;
  run.config = state.adcConfig;
  run.fullScaleVolts = state.fullScaleVolts;
  run.factors = state.channelFactor;
  run.moduleVersions = std::move(origin.moduleVersions);
  // Both read times start at the run's start, so rows stored before any read take the start time.
  run.storeFirstReadUs = steadyNowUs;
  run.currentReadUs = steadyNowUs;
  run.storeOfRun = true;
}

SampleFileFacts StoreRowsFacts(AcquisitionState& state, uint32_t cycles, bool forRun) {
  RunRecord& run = state.run;
  SampleFileFacts facts;
  facts.cycles = cycles;
  facts.config = state.adcConfig;
  facts.fullScaleVolts = state.fullScaleVolts;
  facts.factors = state.channelFactor;
  // A store not filled by a run, or a run without an id, gets only the current settings, with no
  // run fields and no sequence number.
  if (!state.run.storeOfRun || run.runId.empty()) return facts;
  facts.config = run.config;
  facts.fullScaleVolts = run.fullScaleVolts;
  facts.factors = run.factors;
  facts.moduleVersions = run.moduleVersions;
  facts.programVersion = run.programVersion;
  facts.runId = run.runId;
  const DropEstimator& drops = state.health.drops;
  const uint64_t first = run.storeFirstReceived;
  // For example, with first 1000, a loss of 30 after cycle 400 and a loss of 5 after cycle 1000,
  // the index is 1030; the second loss falls inside this file.
  facts.firstCycleIndex = first + LostBefore(drops, first);
  facts.losses = LossesIn(drops, first, cycles);
  for (const PauseAt& p : run.pauses) {
    if (InFile(p.row, first, cycles)) facts.pauses.push_back({p.row - first, p.durationUs});
  }
  // In trigger mode 1 the time comes from the index: index 1030 with a 1000 us period gives start
  // + 1,031,000 us. Other modes use the first stored read's offset from the start on the steady
  // clock.
  if (TriggerMode(run.config) == 1) {
    // The first cycle falls due one period after the FIFO's initialisation.
    facts.firstCycleUtcUs = run.startUtcUs + static_cast<int64_t>(*facts.firstCycleIndex + 1) * EffectivePeriodUs(run.config);
    facts.timeSource = "fifo_start_plus_index";
  } else {
    facts.firstCycleUtcUs = run.startUtcUs + (run.storeFirstReadUs - run.startSteadyUs);
    facts.timeSource = "read_time";
  }
  // Only facts for the run take a sequence number, so other uses do not leave gaps in the
  // numbering.
  if (forRun) facts.sequence = run.nextSequence++;
  return facts;
}

void StoreRowsLeft(AcquisitionState& state, uint32_t cycles) {
  // The rows now in files are counted as received, so the store's next first row follows them.
  state.run.storeFirstReceived += cycles;
  state.run.storeInFile = false;
  state.run.tailHandedOver = false;
}

void AddRunFile(AcquisitionState& state, const std::string& name, const SampleFileFacts& facts) {
  RunRecord& run = state.run;
  // Facts from another run, or facts without a sequence number, are ignored.
  if (facts.runId != run.runId || !facts.sequence) return;
  run.files.push_back(
      {name, *facts.sequence, facts.firstCycleIndex, facts.cycles, facts.firstCycleUtcUs, facts.losses, facts.pauses});
  ++run.revision;
  const DropEstimator& drops = state.health.drops;
  run.lostCycles = drops.lost();
  uint64_t inFiles = 0;
  for (const RunFileEntry& f : run.files) inFiles += f.cycles;
  run.lossesAfterLastFile.clear();
  for (const LossEpisode& e : drops.episodes()) {
    // Losses at or past the rows now in files are rebased to the last file's first row; for
    // example, with files of 1000 and 500 cycles, a loss after cycle 1600 is stored as 600.
    if (e.afterCycle >= inFiles) run.lossesAfterLastFile.push_back({e.afterCycle - (inFiles - run.files.back().cycles), e.lost});
  }
}

uint64_t RunCyclesReceived(const AcquisitionState& state) {
  // The count includes cycles still in the store, cycles waiting for an auto-save, and the
  // engine's queued reads.
  return state.run.storeFirstReceived + state.store.cycleCount + state.waitingCycles + state.reads.Cycles();
}

void RunPauseBegins(AcquisitionState& state) {
  // Every cycle received so far sits before the pause.
  state.run.pauseAfterCycle = RunCyclesReceived(state);
}

void RunPauseEnded(AcquisitionState& state, int64_t durationUs) {
  if (!state.run.storeOfRun || state.run.runId.empty()) return;
  state.run.pauses.push_back({state.run.pauseAfterCycle, durationUs});
}

std::string UtcText(int64_t utcUs) {
  // Floor division keeps micros between 0 and 999,999 for negative times: -1 us gives seconds -1
  // and micros 999,999.
  const int64_t seconds = utcUs >= 0 ? utcUs / 1'000'000 : (utcUs - 999'999) / 1'000'000;
  const int64_t micros = utcUs - seconds * 1'000'000;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
  return text;
}

std::optional<int64_t> ParseUtcText(const std::string& text) {
  int year, month, day, hour, minute, second;
  char micros[7] = {};
  // Exactly 27 characters and all seven fields are required. Second 60 is allowed for a leap
  // second, and the day is not checked against the month's length.
  if (text.size() != 27 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6[0-9]Z", &year, &month, &day, &hour,
                                       &minute, &second, micros) != 7 ||
      std::strlen(micros) != 6 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  // Days from the civil date (proleptic Gregorian).
  const int y = year - (month <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  // The six fractional digits are added as microseconds.
  return ((days * 24 + hour) * 60 + minute) * 60'000'000 + int64_t{second} * 1'000'000 + std::atoi(micros);
}

}  // namespace trelvan
