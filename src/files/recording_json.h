#pragma once
// The sidecar of a sample file and the index of a run, as JSON texts (the
// keys are documented in docs/recordings.md), and their safe writes.

#include <string>

#include "acquisition/run_record.h"
#include "files/file_access.h"
#include "files/safe_write.h"

namespace trelvan {

inline constexpr int SidecarVersion = 1;
inline constexpr int RunIndexVersion = 1;

// The sidecar of the sample file named `fileName` (no folder).
std::string SidecarJson(const SampleFileFacts& facts, const std::string& fileName);
// The index of `run`.
std::string RunIndexJson(const RunRecord& run);

// Writes `text` to `path` so that the name only ever holds a whole text
// (temporary name, flushed, renamed), replacing an older one.
WriteOutcome WriteJsonFile(FileWriter& writer, const std::string& path, const std::string& text);

// "<sample file path>.json".
inline std::string SidecarPath(const std::string& samplePath) { return samplePath + ".json"; }

}  // namespace trelvan
