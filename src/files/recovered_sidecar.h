#pragma once
// The sidecar of a sample file recovered from an interrupted auto-save, made
// from the index of its run. The index is rewritten after each complete file,
// so it knows the run's settings and conversion, the last file before the
// recovered one and the losses seen since; what happened after its last
// write is not known, and the sidecar says the file was recovered.

#include <cstdint>
#include <optional>
#include <string>

#include "acquisition/run_record.h"

namespace trelvan {

// The facts of the file of `cycles` cycles that follows the index's last
// file; empty when the text is no index of a run still recording (a run
// that ended has no file to come).
std::optional<SampleFileFacts> RecoveredFileFacts(const std::string& indexText, uint64_t cycles);

// The facts of an interrupted auto-save of `cycles` cycles that was to be
// named `finalName` in `folder`, last written at `writtenUtcUs` (its
// modification time), from the index of its run: of the runs still
// recording (the program ended without ending them) that do not list it and
// began (by their started_utc) no later than it was written, the one begun
// last; and that index's path. Empty when no index knows the file.
struct RecoveredFacts {
  std::string index;
  std::string indexText;
  SampleFileFacts facts;
};
std::optional<RecoveredFacts> RecoveredFileFactsIn(const std::string& folder, const std::string& finalName,
                                                   uint64_t cycles, std::optional<int64_t> writtenUtcUs);

// The index text with the recovered file `fileName` (of `facts`, made from
// that index) listed after its last file, marked `recovered`: its cycles
// count as stored, and the losses the index saw after its last file that
// fall inside it move into its entry. Empty when the text is no index of a
// run still recording.
std::optional<std::string> IndexWithRecoveredFile(const std::string& indexText, const SampleFileFacts& facts,
                                                  const std::string& fileName);

}  // namespace trelvan
