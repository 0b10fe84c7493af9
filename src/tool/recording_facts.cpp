/*
 * Works out what info reports beyond the recording's own queries. FactsOf names the kind of path
 * from its form. It walks the recording's segments to find the stretches of the axis with no
 * stored cycle. When a run index was found or given, it reads that index's pause list and places
 * each pause on the axis through AxisOf.
 */
#include "tool/recording_facts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "recording/random_access_file.h"

namespace trelvan {

namespace {

namespace fs = std::filesystem;

// Picks the .recording.json whose file name sorts last. A folder that cannot be listed sets the
// error and yields no entries, so the result is empty.
std::string NewestIndexIn(const std::string& folder) {
  std::string newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".recording.json") && (newest.empty() || name > fs::path(newest).filename().string())) {
      newest = entry.path().string();
    }
  }
  return newest;
}

// The axis position of a file's row (a row at the file's end: the position after its last).
std::optional<uint64_t> AxisOf(const Recording& r, uint32_t file, uint64_t row) {
  std::optional<uint64_t> after;
  for (const Segment& s : r.segments()) {
    if (s.file != file) continue;
    // Example: a segment of file 0 starting at row 10, with 5 rows at axis position 1000, places
    // row 12 at 1002. It places row 15 at 1005 unless another segment of that file holds row 15.
    if (row >= s.row && row < s.row + s.count) return s.first + (row - s.row);
    if (row == s.row + s.count) after = s.first + s.count;
  }
  return after;
}

// Pauses the run index lists, placed on the axis.
std::vector<Pause> PausesOf(const std::string& index, const Recording& r) {
  std::vector<Pause> pauses;
  std::string text, reason;
  // An index that cannot be read, cannot be parsed (parsing here throws nothing) or has no files
  // array gives no pauses rather than an error.
  if (!ReadSmallFile(index, &text, &reason, 64 << 20)) return pauses;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("files") || !j["files"].is_array()) return pauses;
  for (const nlohmann::json& f : j["files"]) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("pauses") ||
        !f["pauses"].is_array()) {
      continue;
    }
    const std::string name = f["name"].get<std::string>();
    for (uint32_t i = 0; i < r.files().size(); ++i) {
      if (fs::path(r.files()[i]->path()).filename() != name) continue;
      for (const nlohmann::json& p : f["pauses"]) {
        if (!p.is_object() || !p.contains("row") || !p["row"].is_number_unsigned()) continue;
        const double seconds = p.contains("seconds") && p["seconds"].is_number() ? p["seconds"].get<double>() : 0.0;
        if (const auto at = AxisOf(r, i, p["row"].get<uint64_t>())) pauses.push_back({*at, seconds});
      }
    }
  }
  std::sort(pauses.begin(), pauses.end(), [](const Pause& a, const Pause& b) { return a.cycle < b.cycle; });
  return pauses;
}

}  // namespace

RecordingFacts FactsOf(const std::string& path, const Recording& r) {
  RecordingFacts facts;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    facts.index = NewestIndexIn(path);
    facts.kind = facts.index.empty() ? "folder of .bin files" : "folder of a run";
  } else if (path.ends_with(".recording.json")) {
    facts.kind = "run index";
    facts.index = path;
  } else {
    facts.kind = ".bin file";
  }
  // Example: begin 0, segments at 0 (100 cycles) and 150 (50 cycles), and end 250 give holes of 50
  // at 100 and 50 at 200, so 100 cycles are lost. max stops an overlapping segment from moving the
  // position back.
  uint64_t at = r.begin();
  for (const Segment& s : r.segments()) {
    if (s.first > at) facts.holes.push_back({at, s.first - at});
    at = std::max(at, s.first + s.count);
  }
  if (r.end() > at) facts.holes.push_back({at, r.end() - at});
  for (const Hole& h : facts.holes) facts.lostCycles += h.cycles;
  if (!facts.index.empty()) facts.pauses = PausesOf(facts.index, r);
  return facts;
}

}  // namespace trelvan
