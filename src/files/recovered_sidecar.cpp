#include "files/recovered_sidecar.h"

#include <dirent.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "acquisition/drop_estimator.h"
#include "files/recorded_settings.h"
#include "files/recording_json.h"

namespace trelvan {

namespace {

using nlohmann::json;

constexpr const char* RecoveryIndexSuffix = ".recording.json";
// An hour's index is a few hundred kilobytes; a bigger text is no index.
constexpr std::streamsize MaxRecoveryIndexBytes = 64 << 20;

std::string ReadIndexText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  text.resize(static_cast<std::size_t>(MaxRecoveryIndexBytes) + 1);
  in.read(text.data(), MaxRecoveryIndexBytes + 1);
  const std::streamsize got = in.gcount();
  if (got > MaxRecoveryIndexBytes) return {};
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::optional<uint64_t> CountOf(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::vector<std::string> TextsOf(const json& j, const char* key) {
  std::vector<std::string> texts;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return texts;
  for (const json& t : *it) {
    if (t.is_string()) texts.push_back(t.get<std::string>());
  }
  return texts;
}

// A loss as the index writes it; empty for anything else.
std::optional<LossAt> LossOf(const json& l) {
  if (!l.is_object()) return std::nullopt;
  const std::optional<uint64_t> row = CountOf(l, "row"), cycles = CountOf(l, "cycles");
  if (!row || !cycles) return std::nullopt;
  return LossAt{*row, *cycles};
}

bool IsRecordingIndex(const json& j) {
  return j.is_object() && j.value("format", "") == "trelvan-recording" && j.value("state", "") == "recording";
}

bool ListsFile(const json& index, const std::string& name) {
  const auto files = index.find("files");
  if (files == index.end() || !files->is_array()) return false;
  for (const json& f : *files) {
    if (f.is_object() && f.value("name", "") == name) return true;
  }
  return false;
}

}  // namespace

std::optional<SampleFileFacts> RecoveredFileFacts(const std::string& indexText, uint64_t cycles) {
  const json index = json::parse(indexText, nullptr, false);
  if (index.is_discarded() || !IsRecordingIndex(index)) return std::nullopt;
  const std::optional<RecordedSettings> settings = ParseRecordedSettings(indexText);
  const auto fullScale = index.find("full_scale_volts");
  const auto files = index.find("files");
  if (!settings || fullScale == index.end() || !fullScale->is_number() || files == index.end() || !files->is_array()) {
    return std::nullopt;
  }
  SampleFileFacts facts;
  facts.recovered = true;
  facts.cycles = cycles;
  facts.config = settings->config;
  facts.fullScaleVolts = fullScale->get<float>();
  facts.factors = settings->factors;
  facts.moduleVersions = TextsOf(index, "module_versions");
  facts.programVersion = index.value("program_version", "");
  facts.runId = index.value("run_id", "");
  if (facts.runId.empty()) return std::nullopt;
  // The file follows the last listed one: its first cycle comes after that
  // file's rows and the gaps inside them; a gap the index saw after that
  // file sits in this one, at its row counted from that file's first row.
  uint64_t firstIndex = 0, lastCycles = 0;
  uint32_t sequence = 1;
  bool known = true;
  if (!files->empty()) {
    const json& last = files->back();
    const std::optional<uint64_t> first = last.is_object() ? CountOf(last, "first_cycle_index") : std::nullopt;
    const std::optional<uint64_t> rows = last.is_object() ? CountOf(last, "cycles") : std::nullopt;
    const std::optional<uint64_t> number = last.is_object() ? CountOf(last, "sequence") : std::nullopt;
    if (!rows || !number || *number >= UINT32_MAX) return std::nullopt;
    known = first.has_value();
    lastCycles = *rows;
    firstIndex = first.value_or(0) + *rows;
    sequence = static_cast<uint32_t>(*number + 1);
    const auto inLast = last.find("losses");
    if (inLast != last.end() && inLast->is_array()) {
      for (const json& l : *inLast) {
        if (const std::optional<LossAt> loss = LossOf(l)) firstIndex += loss->cycles;
      }
    }
  }
  facts.sequence = sequence;
  const auto after = index.find("losses_after_last_file");
  if (after != index.end() && after->is_array()) {
    for (const json& l : *after) {
      const std::optional<LossAt> loss = LossOf(l);
      if (loss && loss->row >= lastCycles && loss->row - lastCycles < cycles) {
        facts.losses.push_back({loss->row - lastCycles, loss->cycles});
      }
    }
  }
  if (!known) return facts;
  facts.firstCycleIndex = firstIndex;
  const std::optional<int64_t> started = ParseUtcText(index.value("started_utc", ""));
  if (started && TriggerMode(facts.config) == 1) {
    // As the run would have written it: one period after the FIFO's start.
    facts.firstCycleUtcUs = *started + static_cast<int64_t>(firstIndex + 1) * EffectivePeriodUs(facts.config);
    facts.timeSource = "fifo_start_plus_index";
  }
  return facts;
}

namespace {

struct FoundIndex {
  std::string path, text;
};

// The index in `folder` of the run an interrupted auto-save that was to be
// named `finalName` belongs to: of the runs still recording (the program
// ended without ending them) that do not list it and began no later than
// the file was last written (`writtenUtcUs`), the one begun last. The times
// are the indexes' own (started_utc), never their names: the window names
// files by the locale's date, which does not sort by time. Empty when there
// is none.
std::optional<FoundIndex> RunIndexOf(const std::string& folder, const std::string& finalName,
                                     std::optional<int64_t> writtenUtcUs) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const std::string suffix = RecoveryIndexSuffix;
    if (name.size() > suffix.size() && name.ends_with(suffix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());  // the same choice whatever order the folder lists
  std::optional<FoundIndex> best;
  int64_t bestStarted = 0;
  for (const std::string& name : names) {
    FoundIndex found{folder + "/" + name, ReadIndexText(folder + "/" + name)};
    const json index = json::parse(found.text, nullptr, false);
    if (index.is_discarded() || !IsRecordingIndex(index) || ListsFile(index, finalName)) continue;
    const auto started = index.find("started_utc");
    const std::optional<int64_t> startedUs =
        started != index.end() && started->is_string() ? ParseUtcText(started->get<std::string>()) : std::nullopt;
    if (!startedUs || (writtenUtcUs && *startedUs > *writtenUtcUs)) continue;  // began after the file was written
    if (best && *startedUs < bestStarted) continue;
    bestStarted = *startedUs;
    best = std::move(found);
  }
  return best;
}

}  // namespace

std::optional<std::string> IndexWithRecoveredFile(const std::string& indexText, const SampleFileFacts& facts,
                                                  const std::string& fileName) {
  json index = json::parse(indexText, nullptr, false);
  if (index.is_discarded() || !IsRecordingIndex(index)) return std::nullopt;
  json& files = index["files"];
  if (!files.is_array()) return std::nullopt;
  const std::optional<uint64_t> lastCycles =
      files.empty() ? std::optional<uint64_t>(0) : (files.back().is_object() ? CountOf(files.back(), "cycles") : std::nullopt);
  if (!lastCycles || !facts.sequence) return std::nullopt;
  json entry = RunFileEntryJson(
      {fileName, *facts.sequence, facts.firstCycleIndex, facts.cycles, facts.firstCycleUtcUs, facts.losses, facts.pauses});
  entry["recovered"] = true;
  files.push_back(std::move(entry));
  // Losses after the old last file: those inside the recovered file are in
  // its entry; the rest stay after it, counted from its first row.
  json after = json::array();
  const auto old = index.find("losses_after_last_file");
  if (old != index.end() && old->is_array()) {
    for (const json& l : *old) {
      const std::optional<LossAt> loss = LossOf(l);
      if (!loss || loss->row < *lastCycles || loss->row - *lastCycles < facts.cycles) continue;
      after.push_back({{"row", loss->row - *lastCycles}, {"cycles", loss->cycles}});
    }
  }
  index["losses_after_last_file"] = after;
  const std::optional<uint64_t> stored = CountOf(index, "stored_cycles");
  index["stored_cycles"] = stored.value_or(0) + facts.cycles;
  return index.dump(2) + "\n";
}

std::optional<RecoveredFacts> RecoveredFileFactsIn(const std::string& folder, const std::string& finalName,
                                                   uint64_t cycles, std::optional<int64_t> writtenUtcUs) {
  const std::optional<FoundIndex> index = RunIndexOf(folder, finalName, writtenUtcUs);
  if (!index) return std::nullopt;
  std::optional<SampleFileFacts> facts = RecoveredFileFacts(index->text, cycles);
  if (!facts) return std::nullopt;
  return RecoveredFacts{index->path, index->text, std::move(*facts)};
}

}  // namespace trelvan
