#pragma once
// What a finished run says at its end: how it ended, what it wrote, what
// was lost, and the exit status that follows (0 a clean run with nothing
// lost, 3 a run that finished with cycles lost or left in the module's
// FIFO at Stop, 2 a run an error ended).

#include <cstdint>
#include <string>

namespace trelvan {

enum class RecordEnd { Duration, Limit, Signal, Removed, DiskFailed, StartFailed };

constexpr int CleanExitStatus = 0;
constexpr int ErrorExitStatus = 2;
constexpr int LostExitStatus = 3;

struct RecordSummary {
  int exitStatus = ErrorExitStatus;
  RecordEnd end = RecordEnd::StartFailed;
  std::string reason;      // the error that ended the run, if any
  std::string runId;
  std::string folder;
  std::string index;       // the run index's path
  uint64_t files = 0;      // sample files of the run
  uint64_t storedCycles = 0;    // cycles in those files
  uint64_t receivedCycles = 0;  // cycles the module delivered
  uint64_t lostCycles = 0;      // the estimate of cycles the module lost
  uint64_t lossEpisodes = 0;
  uint64_t pauses = 0;
  uint64_t unsavedCycles = 0;   // cycles that could not be written
  int64_t leftInFifoCycles = 0; // cycles Stop left in the module's FIFO; -1: not known how many
  double seconds = 0;           // from the start to the end of sampling
};

// "duration", "cycles", "signal", "removed", "disk", "start".
std::string RecordEndName(RecordEnd end);
// One JSON object on one line, with a line break.
std::string SummaryJson(const RecordSummary& summary);
// The last log line: the run's result in words.
std::string SummaryLine(const RecordSummary& summary);

}  // namespace trelvan
