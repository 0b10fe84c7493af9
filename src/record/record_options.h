#pragma once
// The recorder's command line as plain values: the ADC settings as the
// window's settings boxes take them, the factors, where the settings and
// the files come from and go, when the run ends and what is shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/sample_store.h"

namespace trelvan {

// Texts for the window's ADC settings boxes; an empty one keeps what the
// module (or --like) has.
struct AdcSettingTexts {
  std::optional<std::string> mainChan, maxCycles, period, periodUnit, trigMode, ioType, trigVol,
      trigDirection, range, oversampling;
  std::array<std::optional<std::string>, Channels> factors;
};

struct RecordOptions {
  AdcSettingTexts settings;
  std::string like;                   // --like: a sidecar or a run index
  std::string folder;                 // --folder; empty: the default auto-save folder
  std::optional<int64_t> durationUs;  // --duration
  bool quiet = false;                 // --quiet: no status line, only red log lines
  bool json = false;                  // --json: a summary on standard output at the end
  std::string logPath;                // --log: log lines go to this file
};

enum class RecordAction { Record, PrintHelp, PrintVersion, Refuse };

struct RecordCommand {
  RecordAction action = RecordAction::Record;
  RecordOptions options;
  std::string refusal;  // why the command line is refused (action Refuse)
};

// --help wins over everything; then the first bad argument is refused; then
// --version. Option values follow as the next argument or after "=".
RecordCommand ReadRecordCommand(const std::vector<std::string>& args);

// "20" (seconds), "20s", "1.5min", "1h": microseconds, more than 0.
std::optional<int64_t> ParseDuration(std::string_view text);

}  // namespace trelvan
