#pragma once
// The settings a recording was made with, read back from a sample file's
// sidecar or a run's index: the configuration record as the module took it
// and the channel factors.

#include <array>
#include <optional>
#include <string>

#include "acquisition/sample_store.h"
#include "device/adc_config.h"

namespace trelvan {

struct RecordedSettings {
  AdcConfig config{};  // trigCnt 0, the running bit clear
  std::array<float, Channels> factors{};
};

// From the text of a sidecar or a run index of this program; empty when it
// is neither or lacks the record or the factors.
std::optional<RecordedSettings> ParseRecordedSettings(const std::string& text);

}  // namespace trelvan
