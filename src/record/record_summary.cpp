/*
 * Renders a RecordSummary in two forms: SummaryJson as one machine-readable object and SummaryLine
 * as the closing sentence of the log. Both read exitStatus to choose the result. The JSON names it
 * clean, lost or error, and the line picks one of three wordings. Empty texts and a negative FIFO
 * count become JSON null rather than "" or -1.
 */
#include "record/record_summary.h"

#include <nlohmann/json.hpp>

namespace trelvan {

std::string RecordEndName(RecordEnd end) {
  switch (end) {
    case RecordEnd::Duration: return "duration";
    case RecordEnd::Limit: return "cycles";
    case RecordEnd::Signal: return "signal";
    case RecordEnd::Removed: return "removed";
    case RecordEnd::DiskFailed: return "disk";
    // StartFailed falls out of the switch, so it and any value outside the enum both give "start".
    case RecordEnd::StartFailed: break;
  }
  return "start";
}

std::string SummaryJson(const RecordSummary& s) {
  nlohmann::json j;
  j["exit_status"] = s.exitStatus;
  // Any status other than 0 and 3 is called error, not only 2.
  j["result"] = s.exitStatus == CleanExitStatus ? "clean" : s.exitStatus == LostExitStatus ? "lost" : "error";
  j["ended_by"] = RecordEndName(s.end);
  j["error"] = s.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.reason);
  j["run_id"] = s.runId.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.runId);
  j["folder"] = s.folder;
  j["index"] = s.index.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.index);
  j["files"] = s.files;
  j["stored_cycles"] = s.storedCycles;
  j["received_cycles"] = s.receivedCycles;
  j["estimated_lost_cycles"] = s.lostCycles;
  j["loss_episodes"] = s.lossEpisodes;
  j["pauses"] = s.pauses;
  j["unsaved_cycles"] = s.unsavedCycles;
  // -1 means the count is unknown, so null is written instead of a number.
  j["left_in_fifo_cycles"] = s.leftInFifoCycles < 0 ? nlohmann::json(nullptr) : nlohmann::json(s.leftInFifoCycles);
  j["seconds"] = s.seconds;
  // The trailing line break lets several summaries be appended as JSON lines.
  return j.dump() + "\n";
}

namespace {

// "; N cycles were left in the module's FIFO at Stop", or nothing.
std::string LeftInFifoText(const RecordSummary& s) {
  // An unknown count still adds a clause, worded as a possibility.
  if (s.leftInFifoCycles < 0) return "; cycles may be left in the module's FIFO at Stop";
  if (s.leftInFifoCycles == 0) return {};
  return "; " + std::to_string(s.leftInFifoCycles) + (s.leftInFifoCycles == 1 ? " cycle was" : " cycles were") +
         " left in the module's FIFO at Stop";
}

}  // namespace

std::string SummaryLine(const RecordSummary& s) {
  const std::string written = std::to_string(s.storedCycles) + " cycles in " + std::to_string(s.files) +
                              (s.files == 1 ? " file" : " files");
  if (s.exitStatus == ErrorExitStatus) {
    // The error's own text is used first. When it is empty, the end's name stands in, e.g. "disk".
    std::string line = "The run ended with an error: " + (s.reason.empty() ? RecordEndName(s.end) : s.reason) + "; " +
                       written;
    if (s.unsavedCycles > 0) line += "; " + std::to_string(s.unsavedCycles) + " cycles could not be written";
    if (s.lostCycles > 0) line += "; about " + std::to_string(s.lostCycles) + " cycles were lost";
    return line + LeftInFifoText(s);
  }
  if (s.exitStatus == LostExitStatus) {
    std::string line = "The run finished with losses: " + written;
    if (s.lostCycles > 0) {
      // For 1200 lost cycles in 1 episode, this adds "; about 1200 cycles were lost in 1 gap".
      line += "; about " + std::to_string(s.lostCycles) + " cycles were lost in " + std::to_string(s.lossEpisodes) +
              (s.lossEpisodes == 1 ? " gap" : " gaps");
    }
    return line + LeftInFifoText(s);
  }
  // Any status that is neither error nor lost gets the clean wording, so the status alone decides
  // it, not lostCycles.
  return "The run finished: " + written + ", nothing lost";
}

}  // namespace trelvan
