#include "files/run_files.h"

#include <memory>

#include "acquisition/run_health.h"
#include "files/recording_json.h"

namespace trelvan {

bool EndRun(AcquisitionState& state, RunState how, int64_t endUtcUs) {
  RunRecord& run = state.run;
  if (run.runId.empty() || run.state != RunState::Recording) return false;
  run.state = how;
  run.endUtcUs = endUtcUs;
  run.lostCycles = state.health.drops.lost();
  ++run.revision;
  return true;
}

void WriteRunIndex(const AcquisitionState& state, AutoSaver& saver, AcquisitionHooks& hooks,
                   const std::string& folder, IndexWritten& written) {
  const RunRecord& run = state.run;
  if (run.runId.empty()) return;
  if (run.runId == written.first && run.revision == written.second) return;  // no news
  written = {run.runId, run.revision};
  // The text is made on the writer thread, from a copy of the record.
  auto snapshot = std::make_shared<const RunRecord>(run);
  saver.WriteIndex(hooks, run.runId, folder + run.indexName, [snapshot] { return RunIndexJson(*snapshot); });
}

uint32_t UnsavedRunTail(const AcquisitionState& state) {
  const RunRecord& run = state.run;
  const bool ended = !run.runId.empty() && run.state != RunState::Recording;
  return ended && run.storeOfRun && !run.tailHandedOver ? state.store.cycleCount : 0;
}

void WriteTailOrIndex(AcquisitionState& state, AutoSaver& saver, AcquisitionHooks& hooks,
                      const RunFilesTarget& target, bool mayHandOver, IndexWritten& written) {
  const RunRecord& run = state.run;
  if (run.runId.empty() || run.state == RunState::Recording) return;
  // Cycles still on their way to the store: the last file follows them.
  // (Reads without cycles, such as those taken after a cycle limit was
  // reached, stay queued once the run has ended: they hold nothing back.)
  if (AcquisitionPaused(state) || state.reads.Cycles() > 0) return;
  if (UnsavedRunTail(state) > 0 && mayHandOver) {
    if (saver.SaveTail(state, hooks, target.folder, target.baseName, target.now)) return;  // the index after it
    if (saver.writing()) return;  // after the write under way
  }
  WriteRunIndex(state, saver, hooks, target.folder, written);
}

void RunFileWritten(AcquisitionState& state, const std::string& name, const SampleFileFacts& facts) {
  AddRunFile(state, name, facts);
  if (state.run.tailHandedOver) state.run.storeInFile = true;
}

}  // namespace trelvan
