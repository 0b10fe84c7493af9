/*
 * Builds the JSON texts of a sample file's sidecar and of a run's index, and reads a sidecar's
 * conversion back. Both texts take their conversion, settings and timing keys from Common, so the
 * two describe a recording the same way. The settings carry the raw AdcConfig bytes as a hex
 * "record", the string ParseRecordedSettings decodes. WriteJsonFile hands a finished text to
 * WriteFileSafely, which replaces any older file of that name.
 */
#include "files/recording_json.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "acquisition/drop_estimator.h"
#include "files/sample_formats.h"

namespace trelvan {

namespace {

using nlohmann::json;

const char* TriggerModeName(const AdcConfig& config) {
  // Modes 0 to 2 have their own names; any other value is reported as "voltage".
  switch (TriggerMode(config)) {
    case 0: return "none";
    case 1: return "period";
    case 2: return "io";
    default: return "voltage";
  }
}

json Settings(const AdcConfig& config, float fullScaleVolts) {
  // Two hex characters per byte, plus the terminating null that snprintf writes.
  char record[2 * sizeof(AdcConfig) + 1];
  const auto* bytes = reinterpret_cast<const uint8_t*>(&config);
  // Each snprintf writes two lowercase digits and a null, and the next call overwrites that null,
  // so only the last null stays.
  for (std::size_t i = 0; i < sizeof(AdcConfig); ++i) std::snprintf(record + 2 * i, 3, "%02x", bytes[i]);
  return {{"mode_bits", config.modeBits},
          {"trig_bits", config.trigBits},
          {"io_edge", IoEdge(config)},
          {"trigger_below", TriggerBelow(config)},
          {"main_channel", config.mainChannel},
          {"period", config.wPeriod},
          {"period_unit", PeriodInMilliseconds(config) ? "ms" : "us"},
          {"oversampling", OversamplingIndex(config)},
          {"range_volts", fullScaleVolts},
          {"trig_vol_mv", config.trigVolMv},
          {"max_cycles", config.maxCycles},
          {"record", std::string(record)}};
}

json Pauses(const std::vector<PauseAt>& pauses) {
  json list = json::array();
  for (const PauseAt& p : pauses) {
    // Durations are kept in microseconds: 2'500'000 becomes 2.5 seconds.
    list.push_back({{"row", p.row}, {"seconds", static_cast<double>(p.durationUs) / 1e6}});
  }
  return list;
}

json Losses(const std::vector<LossAt>& losses) {
  json list = json::array();
  for (const LossAt& l : losses) list.push_back({{"row", l.row}, {"cycles", l.cycles}});
  return list;
}

template <class T>
json OrNull(const std::optional<T>& value) {
  // An empty optional becomes JSON null rather than a missing key.
  return value ? json(*value) : json(nullptr);
}

json Utc(const std::optional<int64_t>& utcUs) { return utcUs ? json(UtcText(*utcUs)) : json(nullptr); }

// What the sidecar and the index both say of the conversion and timing.
void Common(json& j, const AdcConfig& config, float fullScaleVolts, const std::array<float, Channels>& factors,
            const std::vector<std::string>& moduleVersions, const std::string& programVersion) {
  j["full_scale_volts"] = fullScaleVolts;
  j["factors"] = factors;
  j["conversion"] = "volts = float32(float32(code) * float32(full_scale_volts / 32768)) * float32(factor)";
  j["settings"] = Settings(config, fullScaleVolts);
  j["trigger_mode"] = TriggerModeName(config);
  // A period and a rate exist only for period triggering; other modes write null, so the keys are
  // always present. Example: a period of 250 us gives 4000 Hz.
  if (TriggerMode(config) == 1) {
    const int64_t period = EffectivePeriodUs(config);
    j["period_us"] = period;
    j["sample_rate_hz"] = 1e6 / static_cast<double>(period);
  } else {
    j["period_us"] = nullptr;
    j["sample_rate_hz"] = nullptr;
  }
  j["module_versions"] = moduleVersions;
  j["program_version"] = programVersion;
}

}  // namespace

std::string SidecarJson(const SampleFileFacts& facts, const std::string& fileName) {
  json j;
  j["format"] = "trelvan-sample-file";
  j["version"] = SidecarVersion;
  j["file"] = fileName;
  j["content"] = facts.text ? "volts_text" : "codes";
  j["layout"] = {{"sample_type", "int16le"}, {"channels", Channels}, {"interleaved", true}, {"bytes_per_cycle", CycleBytes}};
  j["cycles"] = facts.cycles;
  // A text file's size is not cycles times CycleBytes, so its byte count is null.
  j["bytes"] = facts.text ? json(nullptr) : json(facts.cycles * CycleBytes);
  Common(j, facts.config, facts.fullScaleVolts, facts.factors, facts.moduleVersions, facts.programVersion);
  j["first_cycle_index"] = OrNull(facts.firstCycleIndex);
  j["first_cycle_utc"] = Utc(facts.firstCycleUtcUs);
  j["first_cycle_time_source"] = facts.timeSource;
  j["losses"] = Losses(facts.losses);
  j["pauses"] = Pauses(facts.pauses);
  j["run_id"] = facts.runId.empty() ? json(nullptr) : json(facts.runId);
  j["sequence"] = OrNull(facts.sequence);
  // The key is present only for recovered files.
  if (facts.recovered) j["recovered"] = true;
  // Indented by two spaces and ended with a newline.
  return j.dump(2) + "\n";
}

json RunFileEntryJson(const RunFileEntry& f) {
  return {{"name", f.name},
          {"sequence", f.sequence},
          {"first_cycle_index", OrNull(f.firstCycleIndex)},
          {"cycles", f.cycles},
          {"first_cycle_utc", Utc(f.firstCycleUtcUs)},
          {"losses", Losses(f.losses)},
          {"pauses", Pauses(f.pauses)}};
}

std::string RunIndexJson(const RunRecord& run) {
  json j;
  j["format"] = "trelvan-recording";
  j["version"] = RunIndexVersion;
  j["run_id"] = run.runId;
  // Any state other than Recording and Ended is written as "removed".
  j["state"] = run.state == RunState::Recording ? "recording" : run.state == RunState::Ended ? "ended" : "removed";
  j["started_utc"] = UtcText(run.startUtcUs);
  j["ended_utc"] = Utc(run.endUtcUs);
  Common(j, run.config, run.fullScaleVolts, run.factors, run.moduleVersions, run.programVersion);
  json files = json::array();
  // stored_cycles is the sum of the listed files' cycles, counted here rather than read from the
  // run.
  uint64_t stored = 0;
  for (const RunFileEntry& f : run.files) {
    files.push_back(RunFileEntryJson(f));
    stored += f.cycles;
  }
  j["files"] = files;
  j["stored_cycles"] = stored;
  j["estimated_lost_cycles"] = run.lostCycles;
  j["losses_after_last_file"] = Losses(run.lossesAfterLastFile);
  j["unwritten_cycles"] = run.unwrittenCycles;
  return j.dump(2) + "\n";
}

std::optional<FileConversion> ParseSidecarConversion(const std::string& text) {
  const json j = json::parse(text, nullptr, false);
  // Only sidecars are accepted; a run index holds the same keys but gives empty.
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != "trelvan-sample-file") return std::nullopt;
  const auto fullScale = j.find("full_scale_volts");
  const auto factors = j.find("factors");
  // The factors must be exactly Channels numbers; a single non-number below also gives empty.
  if (fullScale == j.end() || !fullScale->is_number() || factors == j.end() || !factors->is_array() ||
      factors->size() != Channels) {
    return std::nullopt;
  }
  FileConversion conversion;
  conversion.fullScaleVolts = fullScale->get<float>();
  for (std::size_t c = 0; c < Channels; ++c) {
    if (!(*factors)[c].is_number()) return std::nullopt;
    conversion.factors[c] = (*factors)[c].get<float>();
  }
  return conversion;
}

std::string ConversionDiffersMessage(const std::string& path, const FileConversion& recorded,
                                     float loadedFullScaleVolts) {
  const auto number = [](float value) {
    char text[32];
    // %g drops trailing zeros: 10 prints as "10" and 0.5 as "0.5".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return std::string(text);
  };
  std::string factors;
  for (const float f : recorded.factors) factors += (factors.empty() ? "" : " ") + number(f);
  return path + " was recorded at +/-" + number(recorded.fullScaleVolts) + " V with the factors " + factors +
         "; it is loaded at +/-" + number(loadedFullScaleVolts) +
         " V without factors: its volts are not the recorded ones!";
}

WriteOutcome WriteJsonFile(FileWriter& writer, const std::string& path, const std::string& text) {
  // The whole text goes to the sink in one Put, and the lambda returns what Put reports.
  return WriteFileSafely(writer, path, NameRule::Replace,
                         [&](FileSink& sink) { return sink.Put(text.data(), text.size()); });
}

}  // namespace trelvan
