#pragma once
// The run's files beside its auto-saves: its last rows as a file of their
// own once the run has ended, and its index, rewritten whenever the run's
// record changed. The window and the recorder take these steps alike.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "files/auto_saver.h"

namespace trelvan {

// Where the run's files go now and under which name.
struct RunFilesTarget {
  std::string folder;
  std::function<std::string()> baseName;
  AutoSaver::Clock::time_point now;
};

// The run and the revision of the index handed to the writer last.
using IndexWritten = std::pair<std::string, uint64_t>;

// The run under way ends (`how`, at the PC's UTC time `endUtcUs`); its
// record takes the run's final loss estimate. False when no run is under way.
bool EndRun(AcquisitionState& state, RunState how, int64_t endUtcUs);

// The run's index, rewritten on the writer thread from a copy of the
// record, unless the record is the one handed over last.
void WriteRunIndex(const AcquisitionState& state, AutoSaver& saver, AcquisitionHooks& hooks,
                   const std::string& folder, IndexWritten& written);

// The ended run's rows in the store that no file holds yet.
uint32_t UnsavedRunTail(const AcquisitionState& state);

// After the run ended, or after a write once it has: once no cycle waits
// for an auto-save any more, its last rows go to a file of their own (when
// `mayHandOver`; the index follows that file), else the index is written.
void WriteTailOrIndex(AcquisitionState& state, AutoSaver& saver, AcquisitionHooks& hooks,
                      const RunFilesTarget& target, bool mayHandOver, IndexWritten& written);

// A file of the run is written: the run's record lists it.
void RunFileWritten(AcquisitionState& state, const std::string& name, const SampleFileFacts& facts);

}  // namespace trelvan
