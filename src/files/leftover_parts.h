#pragma once
// Temporary files an interrupted write left in a folder (the program was
// killed, the power went): "<name>.part" or "<name>.<n>.part" beside the name
// it was to get. A sample file's temporary holds cycles that no other file
// has; it is given a name that says it was recovered, where a "*.bin" filter
// finds it. Any other temporary (a text file's, a sidecar's, a summary's, an
// index's) is named, never removed. A temporary that a writer still holds
// open (it keeps a lock on it while it writes) is left alone.

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_access.h"

namespace trelvan {

struct Leftover {
  std::string path;       // the temporary file
  std::string recovered;  // its new name; empty when it was not recovered
  uint64_t bytes = 0;
  std::string reason;     // why it was not recovered
  // A recovered auto-save's sidecar, made from the index of its run.
  std::string sidecarFrom;    // the index; empty when no run index knows it
  std::string sidecarFailed;  // why the sidecar could not be written
  // Why the recovered file could not be listed in its run's index (it is
  // listed there, marked recovered, when this is empty).
  std::string indexFailed;
};

// Looks through `folder` (no subfolders) and recovers what it can.
std::vector<Leftover> RecoverLeftovers(FileWriter& writer, const std::string& folder);

// The log line of a leftover (blue when recovered with what belongs to it,
// else red).
std::string LeftoverMessage(const Leftover& leftover);
// Whether that line is red.
bool LeftoverIsBad(const Leftover& leftover);

}  // namespace trelvan
