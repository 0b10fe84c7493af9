#pragma once
// What a recording's JSON files say, read back: a sample file's sidecar and
// a run's index (keys as in docs/recordings.md). Unknown keys are ignored;
// a missing or mistyped key the reading needs makes the file unreadable.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/run_record.h"
#include "device/adc_config.h"

namespace trelvan {

// The conversion and timing a file's codes were recorded with.
struct RecordedConversion {
  float fullScaleVolts = 10.0f;
  std::array<float, Channels> factors{1, 1, 1, 1, 1, 1, 1, 1};
  std::optional<double> periodUs;  // Period mode only
  std::optional<AdcConfig> config;

  // volts = float32(float32(code) * float32(full scale / 32768)) * float32(factor)
  float Volts(int16_t code, int channel) const {
    return static_cast<float>(code) * (fullScaleVolts * (1.0f / 32768.0f)) *
           factors[static_cast<std::size_t>(channel)];
  }
};

struct SidecarInfo {
  bool codes = true;  // a .bin file's sidecar (not a .txt's)
  uint64_t cycles = 0;
  std::optional<uint64_t> bytes;
  RecordedConversion conversion;
  std::optional<uint64_t> firstCycleIndex;
  std::optional<int64_t> firstCycleUtcUs;
  std::string timeSource;
  std::vector<LossAt> losses;
  std::string runId;
  std::optional<uint32_t> sequence;
  bool recovered = false;  // recovered from an interrupted auto-save
};

struct IndexedFile {
  std::string name;
  uint32_t sequence = 0;
  std::optional<uint64_t> firstCycleIndex;
  uint64_t cycles = 0;
  std::optional<int64_t> firstCycleUtcUs;
  std::vector<LossAt> losses;
  bool recovered = false;  // recovered from an interrupted write, then listed
};

struct RunIndexInfo {
  std::string runId;
  std::string state;
  std::optional<int64_t> startedUtcUs;
  RecordedConversion conversion;
  std::vector<IndexedFile> files;
  std::vector<LossAt> lossesAfterLastFile;
  uint64_t lostCycles = 0;
};

std::optional<SidecarInfo> ParseSidecar(const std::string& text, std::string* reason = nullptr);
std::optional<RunIndexInfo> ParseRunIndex(const std::string& text, std::string* reason = nullptr);

}  // namespace trelvan
