// stats: per channel minimum, maximum, peak-to-peak, mean, RMS and standard
// deviation in volts (and codes with --codes) over a stretch, with the
// cycles stored and lost inside it; as a table, JSON or CSV.
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>

#include "tool/stretch.h"
#include "tool/tool_commands.h"

namespace trelvan {

// Resolves the stretch, asks the recording once for its statistics over it, and prints the
// channels asked in one of three forms: JSON (checked first), CSV, or an aligned table.
int RunStats(const ToolCommand& c, const Recording& r, std::FILE* out) {
  const Stretch s = ResolveStretch(r, c.from, c.to);
  const Statistics stats = r.Stats(s.first, s.last);
  // The stretch is inclusive, so lost = span - stored: cycles 100 to 199 with 90 stored give 10
  // lost.
  const uint64_t span = s.last - s.first + 1;
  std::vector<int> channels = c.channels;
  if (channels.empty()) {
    for (int ch = 0; ch < Channels; ++ch) channels.push_back(ch);
  }
  if (c.json) {
    nlohmann::json j;
    j["first_cycle"] = s.first;
    j["last_cycle"] = s.last;
    if (const auto a = r.Seconds(s.first)) j["first_seconds"] = *a;
    if (const auto b = r.Seconds(s.last)) j["last_seconds"] = *b;
    j["cycles"] = stats.cycles;
    j["lost"] = span - stats.cycles;
    j["channels"] = nlohmann::json::array();
    for (const int ch : channels) {
      const ChannelStatistics& x = stats.channels[static_cast<std::size_t>(ch)];
      nlohmann::json one = {{"channel", "AN" + std::to_string(ch + 1)},
                            {"min_v", x.minVolts},
                            {"max_v", x.maxVolts},
                            {"peak_to_peak_v", x.peakToPeakVolts},
                            {"mean_v", x.meanVolts},
                            {"rms_v", x.rmsVolts},
                            {"std_v", x.deviationVolts}};
      // Codes are added only with --codes, and in every form.
      if (c.codes) {
        one["min_code"] = x.minCode;
        one["max_code"] = x.maxCode;
      }
      j["channels"].push_back(one);
    }
    std::fprintf(out, "%s\n", j.dump().c_str());
    return ToolAnswered;
  }
  // The CSV repeats the stretch's stored and lost counts on every channel row, so each row stands
  // alone.
  if (c.csv) {
    std::fprintf(out, "channel,min_v,max_v,peak_to_peak_v,mean_v,rms_v,std_v%s,cycles,lost\n",
                 c.codes ? ",min_code,max_code" : "");
  } else {
    std::fprintf(out, "Cycles #%" PRIu64 " to #%" PRIu64, s.first, s.last);
    // Times beside the indices appear only when the recording has a period.
    if (r.periodUs()) std::fprintf(out, " (%s to %s)", SecondsText(r, s.first).c_str(), SecondsText(r, s.last).c_str());
    std::fprintf(out, ": %" PRIu64 " stored, %" PRIu64 " lost\n", stats.cycles, span - stats.cycles);
    std::fprintf(out, "%-7s %12s %12s %12s %12s %12s %12s%s\n", "Channel", "Min V", "Max V", "P-P V", "Mean V", "RMS V",
                 "Std V", c.codes ? "  Min code  Max code" : "");
  }
  for (const int ch : channels) {
    const ChannelStatistics& x = stats.channels[static_cast<std::size_t>(ch)];
    if (c.csv) {
      std::fprintf(out, "AN%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g", ch + 1, x.minVolts, x.maxVolts, x.peakToPeakVolts,
                   x.meanVolts, x.rmsVolts, x.deviationVolts);
      if (c.codes) std::fprintf(out, ",%d,%d", x.minCode, x.maxCode);
      std::fprintf(out, ",%" PRIu64 ",%" PRIu64 "\n", stats.cycles, span - stats.cycles);
    } else {
      // AN%-5d pads the channel number so that "AN" and the number fill the 7-wide Channel column.
      std::fprintf(out, "AN%-5d %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", ch + 1, x.minVolts, x.maxVolts,
                   x.peakToPeakVolts, x.meanVolts, x.rmsVolts, x.deviationVolts);
      if (c.codes) std::fprintf(out, "  %8d  %8d", x.minCode, x.maxCode);
      std::fprintf(out, "\n");
    }
  }
  return ToolAnswered;
}

}  // namespace trelvan
