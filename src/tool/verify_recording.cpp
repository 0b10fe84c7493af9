/*
 * Checks a recording's files against their sidecars, summaries and run index, and with repair
 * rewrites the summaries and sidecars that can be rebuilt. VerifyRecording turns the path into a
 * list of sample files, taken from a folder's newest index, a named index, a folder's .bin files
 * or one file. Verifier::File then checks each file's size, sidecar and summary in that order.
 * Files are shared out over threads through an atomic counter, each writing into its own
 * VerifyReport. The reports are merged in list order, so the output does not depend on scheduling.
 * The run-wide checks of continuity and stray folder entries come last.
 */
#include "tool/verify_recording.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "files/file_access.h"
#include "files/recording_json.h"
#include "files/summary_file.h"
#include "recording/random_access_file.h"
#include "recording/recording.h"
#include "recording/recording_error.h"
#include "recording/recording_meta.h"
#include "recording/summary_builder.h"

namespace trelvan {

namespace {

namespace fs = std::filesystem;

// A file to check. An empty entry means the file came from a folder scan, a single path or
// recovery, so the index-based checks (cycle count, first cycle index, sidecar rebuild) are
// skipped for it.
struct Listed {
  std::string path;
  std::optional<IndexedFile> entry;
};

// Only the last path component, so problem lines name files rather than full paths.
std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// "Newest" here is the name greatest in byte order, not the latest modification time. An
// unreadable folder ends the iteration at once through error and returns "", just as a folder
// without an index does.
std::string NewestIndexIn(const std::string& folder) {
  std::string newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".recording.json") && (newest.empty() || name > Name(newest))) newest = entry.path().string();
  }
  return newest;
}

// The sidecar of a listed file, made from its run's index.
std::optional<SampleFileFacts> FactsFromIndex(const RunIndexInfo& index, const nlohmann::json& j, const IndexedFile& e,
                                              uint64_t cycles) {
  // Without a conversion config, no sidecar can be made; the caller turns the nullopt into a
  // problem line.
  if (!index.conversion.config) return std::nullopt;
  SampleFileFacts facts;
  facts.cycles = cycles;
  facts.config = *index.conversion.config;
  facts.fullScaleVolts = index.conversion.fullScaleVolts;
  facts.factors = index.conversion.factors;
  // Optional index fields are copied only when present and of the right type. Non-string
  // module_versions entries are dropped rather than failing the repair.
  if (j.contains("module_versions") && j["module_versions"].is_array()) {
    for (const auto& v : j["module_versions"]) {
      if (v.is_string()) facts.moduleVersions.push_back(v.get<std::string>());
    }
  }
  if (j.contains("program_version") && j["program_version"].is_string()) {
    facts.programVersion = j["program_version"].get<std::string>();
  }
  facts.firstCycleIndex = e.firstCycleIndex;
  facts.firstCycleUtcUs = e.firstCycleUtcUs;
  // The recorded time source depends only on whether the index has a period.
  facts.timeSource = index.conversion.periodUs ? "fifo_start_plus_index" : "read_time";
  facts.losses = e.losses;
  facts.runId = index.runId;
  facts.sequence = e.sequence;
  return facts;
}

// Collects problem and repair lines into a report held by reference; repair_ decides whether
// missing sidecars and stale summaries are also written. Each file gets its own Verifier and
// report, so threads share none.
class Verifier {
 public:
  Verifier(bool repair, VerifyReport& report) : repair_(repair), report_(report) {}

  void Problem(const std::string& text) { report_.problems.push_back(text); }

  // One sample file: its size, sidecar and summary.
  void File(const Listed& f, const RunIndexInfo* index, const nlohmann::json& indexJson) {
    const std::string name = Name(f.path);
    std::string reason;
    std::unique_ptr<RandomAccessFile> file = RandomAccessFile::Open(f.path, &reason);
    if (!file) {
      // A file that cannot be opened is not counted in report.files. The line says whether the
      // index expected it and quotes Open's reason.
      Problem(name + ": missing" + (f.entry ? " (the run index lists it)" : "") + " (" + reason + ")");
      return;
    }
    ++report_.files;
    const int64_t signedSize = file->Size();
    if (signedSize < 0) {
      Problem(name + ": cannot be read");
      return;
    }
    const uint64_t size = static_cast<uint64_t>(signedSize);
    // Cycles are rounded down: with 10-byte cycles, 1005 bytes give 100 cycles and a 5-byte cut
    // reported below.
    const uint64_t cycles = size / CycleBytes;
    if (size % CycleBytes != 0) Problem(name + ": ends in " + std::to_string(size % CycleBytes) + " bytes of a cut cycle");
    if (f.entry && f.entry->cycles != cycles) {
      Problem(name + ": holds " + std::to_string(cycles) + " cycles, the run index says " +
              std::to_string(f.entry->cycles));
    }
    // Sidecar and summary are still checked after a cut cycle or a count mismatch, so one run
    // reports every problem of the file.
    Sidecar(f, index, indexJson, size, cycles);
    Summary(*file, f.path, size);
  }

  void Sidecar(const Listed& f, const RunIndexInfo* index, const nlohmann::json& indexJson, uint64_t size,
               uint64_t cycles) {
    const std::string name = Name(f.path), sidecarPath = SidecarPath(f.path);
    std::string text, reason;
    std::error_code error;
    // A missing sidecar is a problem line even when repair then writes one. Writing needs both an
    // index entry for the file and the index's conversion config.
    if (!fs::exists(sidecarPath, error)) {
      Problem(name + ": no sidecar");
      if (!repair_) return;
      const std::optional<SampleFileFacts> facts =
          index && f.entry ? FactsFromIndex(*index, indexJson, *f.entry, cycles) : std::nullopt;
      if (!facts) {
        Problem(name + ": its sidecar cannot be made (no run index knows the file's settings)");
        return;
      }
      const WriteOutcome written = WriteJsonFile(SystemFileWriter(), sidecarPath, SidecarJson(*facts, name));
      if (written.ok) {
        report_.repaired.push_back(Name(sidecarPath) + ": written from the run index");
      } else {
        Problem(Name(sidecarPath) + ": could not be written (" + written.reason + ")");
      }
      return;
    }
    // Sidecars are read up to 16 MiB (16 << 20 bytes).
    if (!ReadSmallFile(sidecarPath, &text, &reason, 16 << 20)) {
      Problem(Name(sidecarPath) + ": cannot be read (" + reason + ")");
      return;
    }
    const std::optional<SidecarInfo> sidecar = ParseSidecar(text, &reason);
    // A sidecar without codes describes a text file, so it cannot vouch for this .bin.
    if (!sidecar || !sidecar->codes) {
      Problem(Name(sidecarPath) + ": no sidecar of a .bin file (" + (sidecar ? "it describes a text file" : reason) + ")");
      return;
    }
    // Because of the else, when the sidecar records a byte count that differs, the cycle mismatch
    // that follows from it is not reported a second time.
    if (sidecar->bytes && *sidecar->bytes != size) {
      Problem(name + ": " + std::to_string(size) + " bytes, its sidecar says " + std::to_string(*sidecar->bytes));
    } else if (sidecar->cycles != cycles) {
      Problem(name + ": " + std::to_string(cycles) + " cycles, its sidecar says " + std::to_string(sidecar->cycles));
    }
    // Checked only for files the index lists. The index's value is optional, so an index without
    // it differs from a sidecar that has one.
    if (f.entry && sidecar->firstCycleIndex != f.entry->firstCycleIndex) {
      Problem(name + ": its sidecar's first_cycle_index differs from the run index's");
    }
  }

  void Summary(const RandomAccessFile& file, const std::string& path, uint64_t size) {
    const std::string name = Name(path), summaryPath = SummaryPath(path);
    std::string reason;
    // The summary covers whole cycles only; a cut tail was already reported by File. These bytes
    // are added to report.bytes even when the build fails.
    const uint64_t whole = size / CycleBytes * CycleBytes;
    std::optional<BuiltSummary> built = BuildSummary(file, whole, {}, nullptr, &reason);
    report_.bytes += whole;
    if (!built) {
      Problem(name + ": cannot be read (" + reason + ")");
      return;
    }
    // The expected summary is encoded from a fresh build and compared byte for byte with the file
    // on disk.
    const std::string expected = EncodeSummary(built->summary, built->dataBytes, built->fingerprint);
    std::string found;
    std::error_code error;
    const bool exists = fs::exists(summaryPath, error);
    // The limit of expected size plus one caps what is read. Any failed read leaves found empty,
    // which then fails the comparison like a stale summary.
    if (exists && !ReadSmallFile(summaryPath, &found, &reason, expected.size() + 1)) found.clear();
    if (exists && found == expected) return;
    // The line names the summary when it exists but differs, or the data file when there is no
    // summary.
    Problem(exists ? Name(summaryPath) + ": does not match its file" : name + ": no summary");
    if (!repair_) return;
    const WriteOutcome written =
        WriteSummaryFile(SystemFileWriter(), path, built->summary, built->dataBytes, built->fingerprint);
    if (written.ok) {
      report_.repaired.push_back(Name(summaryPath) + ": rebuilt");
    } else {
      Problem(Name(summaryPath) + ": could not be written (" + written.reason + ")");
    }
  }

 private:
  bool repair_;
  VerifyReport& report_;
};

// Each listed file's first cycle follows the file before it and its losses.
void Continuity(const std::vector<IndexedFile>& files, Verifier& v) {
  // A file starting at 1000 with 500 cycles and one loss of 20 must be followed by one starting at
  // 1520. A pair in which either start is unknown is skipped.
  for (std::size_t i = 1; i < files.size(); ++i) {
    const IndexedFile& a = files[i - 1];
    const IndexedFile& b = files[i];
    if (!a.firstCycleIndex || !b.firstCycleIndex) continue;
    uint64_t expected = *a.firstCycleIndex + a.cycles;
    for (const LossAt& l : a.losses) expected += l.cycles;
    if (*b.firstCycleIndex != expected) {
      v.Problem(b.name + ": first_cycle_index " + std::to_string(*b.firstCycleIndex) +
                ", but the file before it ends at " + std::to_string(expected) + " (losses counted)");
    }
  }
}

// Files of the run that its index does not list, and leftovers of
// interrupted writes.
void Folder(const std::string& folder, const RunIndexInfo* index, const std::vector<Listed>& listed, Verifier& v) {
  // Sorting gives problem lines a stable order whatever order the directory is read in.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // .part leftovers are reported with or without an index.
    if (name.ends_with(".part")) v.Problem(name + ": a leftover of an interrupted write");
    // An unlisted .bin is reported only when an index exists and the file's sidecar names the same
    // non-empty run id. A .bin without a readable sidecar is passed over without a line.
    if (!index || !name.ends_with(".bin")) continue;
    const bool isListed = std::any_of(listed.begin(), listed.end(), [&](const Listed& l) { return Name(l.path) == name; });
    if (isListed) continue;
    std::string text, reason;
    if (!ReadSmallFile(folder + "/" + name + ".json", &text, &reason, 16 << 20)) continue;
    const std::optional<SidecarInfo> sidecar = ParseSidecar(text);
    if (sidecar && !index->runId.empty() && sidecar->runId == index->runId) {
      v.Problem(name + ": a file of the run that its index does not list");
    }
  }
}

}  // namespace

VerifyReport VerifyRecording(const std::string& path, bool repair) {
  VerifyReport report;
  Verifier v(repair, report);
  std::error_code error;
  // A missing path, an unreadable or foreign index, a folder without recordings and a .txt path
  // are thrown to the caller rather than reported as problem lines.
  if (!fs::exists(path, error)) throw RecordingError(path + " does not exist");
  std::string indexPath, folder;
  std::vector<Listed> listed;
  // A folder with an index is checked through its newest index only. Without one, every .bin in it
  // is checked, sorted by path.
  if (fs::is_directory(path, error)) {
    folder = path;
    indexPath = NewestIndexIn(path);
    if (indexPath.empty()) {
      for (const auto& entry : fs::directory_iterator(path, error)) {
        if (entry.path().extension() == ".bin") listed.push_back({entry.path().string(), std::nullopt});
      }
      std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
      if (listed.empty()) throw RecordingError(path + " holds no recording and no .bin file");
    }
  } else if (path.ends_with(".recording.json")) {
    indexPath = path;
  } else if (path.ends_with(".txt")) {
    throw RecordingError(path + " holds volts as text, not codes: give its run, its folder or a .bin file");
  } else {
    // Any other path is taken as one .bin without an index. Folder stays empty, so no folder scan
    // runs afterwards.
    listed.push_back({path, std::nullopt});
  }
  std::optional<RunIndexInfo> index;
  nlohmann::json indexJson;
  if (!indexPath.empty()) {
    std::string text, reason;
    if (!ReadSmallFile(indexPath, &text, &reason, 64 << 20)) {
      throw RecordingError(indexPath + " could not be read (" + reason + ")");
    }
    index = ParseRunIndex(text, &reason);
    if (!index) throw RecordingError(indexPath + " is no run index of this program's (" + reason + ")");
    // Parsed again as raw JSON for fields that RunIndexInfo does not carry. On failure it holds a
    // discarded value, and FactsFromIndex's contains checks then find nothing.
    indexJson = nlohmann::json::parse(text, nullptr, false);
    folder = fs::path(indexPath).parent_path().string();
    // An index named without a folder has an empty parent path; "." keeps the joined file paths
    // and the folder scan working.
    if (folder.empty()) folder = ".";
    for (const IndexedFile& f : index->files) listed.push_back({folder + "/" + f.name, f});
    // Recovered files come after the listed ones and carry no entry, so they get only the checks
    // that need no index.
    for (const std::string& recovered : RecoveredFiles(folder, *index)) listed.push_back({recovered, std::nullopt});
  }
  // The files one after another on as many threads as there are cores,
  // each file's report kept apart and added in the files' order: while one
  // file is summed, the next is read.
  std::vector<VerifyReport> each(listed.size());
  // Each thread takes the next free index until the list runs out, so every file is checked
  // exactly once.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < listed.size(); i = next++) {
      try {
        // Each thread writes only into each[i] for indexes it took, so no lock is needed. An
        // exception becomes a problem line, so one bad file does not stop the rest.
        Verifier(repair, each[i]).File(listed[i], index ? &*index : nullptr, indexJson);
      } catch (const std::exception& e) {
        each[i].problems.push_back(Name(listed[i].path) + ": cannot be verified (" + e.what() + ")");
      }
    }
  };
  // There are never more threads than files, and the calling thread counts as one.
  // hardware_concurrency may return 0, hence the max with 1. With no files, no helper starts.
  const std::size_t threads =
      std::min<std::size_t>(listed.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  // The calling thread works too, and every helper is joined before the merge reads each.
  work();
  for (std::thread& t : helpers) t.join();
  for (VerifyReport& r : each) {
    report.problems.insert(report.problems.end(), r.problems.begin(), r.problems.end());
    report.repaired.insert(report.repaired.end(), r.repaired.begin(), r.repaired.end());
    report.files += r.files;
    report.bytes += r.bytes;
  }
  // Run-wide lines follow all per-file lines. Without an index, only a given folder is scanned,
  // and then only for .part leftovers.
  if (index) {
    Continuity(index->files, v);
    Folder(folder, &*index, listed, v);
  } else if (!folder.empty()) {
    Folder(folder, nullptr, listed, v);
  }
  return report;
}

}  // namespace trelvan
