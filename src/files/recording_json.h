#pragma once
// The sidecar of a sample file and the index of a run, as JSON texts (the
// keys are documented in docs/recordings.md), and their safe writes.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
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
// One file's entry in the index's "files".
nlohmann::json RunFileEntryJson(const RunFileEntry& file);

// The conversion a sidecar says its file was recorded with.
struct FileConversion {
  float fullScaleVolts = 10.0f;
  std::array<float, Channels> factors{};
};
// From a sidecar's text; empty when it is no sidecar of this program's or
// lacks the keys.
std::optional<FileConversion> ParseSidecarConversion(const std::string& text);
// The red line of a Load From whose file was recorded with another range or
// factors than the ones it is loaded with (the range now set, no factors).
std::string ConversionDiffersMessage(const std::string& path, const FileConversion& recorded,
                                     float loadedFullScaleVolts);

// Writes `text` to `path` so that the name only ever holds a whole text
// (temporary name, flushed, renamed), replacing an older one.
WriteOutcome WriteJsonFile(FileWriter& writer, const std::string& path, const std::string& text);

// "<sample file path>.json".
inline std::string SidecarPath(const std::string& samplePath) { return samplePath + ".json"; }

}  // namespace trelvan
