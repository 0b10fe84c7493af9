#pragma once
// verify: every file of a recording against its sidecar (size, cycles) and
// its summary (rebuilt in memory and compared byte for byte), the run index
// against the folder (files listed and present, first_cycle_index
// continuous with the losses, files of the run it does not list), and the
// leftovers of interrupted writes. With `repair`, missing or stale
// summaries are written again and, where the run's index knows the file,
// missing sidecars; nothing else is changed.

#include <string>
#include <vector>

namespace trelvan {

struct VerifyReport {
  std::vector<std::string> problems;  // one line each
  std::vector<std::string> repaired;  // what --repair wrote
  uint64_t files = 0;
  uint64_t bytes = 0;  // of sample files read
};

// Throws RecordingError when `path` names nothing to verify (no such path,
// an index that cannot be read, a folder without recordings).
VerifyReport VerifyRecording(const std::string& path, bool repair);

}  // namespace trelvan
