/*
 * Opens a recording from a folder, a run index or one .bin file. Each file's rows are laid onto
 * one cycle axis as segments, split where losses leave holes. Open lists the files, then reuses
 * them from a previous Recording or opens them and finds or builds their summaries. Place sorts
 * the segments and sets the axis bounds. Queries (Envelope, Stats, Find, Read) cut a range into
 * pieces through Pieces, and each piece maps axis positions to one file's rows.
 */
#include "recording/recording.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "files/file_access.h"
#include "files/recording_json.h"
#include "files/summary_file.h"
#include "recording/recording_error.h"
#include "recording/summary_builder.h"

namespace trelvan {

namespace {

namespace fs = std::filesystem;

constexpr const char* IndexSuffix = ".recording.json";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One file as the index or the folder names it, before it is opened.
struct Listed {
  std::string path;
  std::optional<IndexedFile> entry;  // from the run's index
};

// The newest run index of a folder (by its name: the run's start).
std::optional<std::string> NewestIndex(const fs::path& folder) {
  // Filenames are compared as text, not by path or modification time. A folder that cannot be read
  // yields no entries and no index.
  std::optional<std::string> newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (EndsWith(name, IndexSuffix) && (!newest || name > fs::path(*newest).filename().string())) {
      newest = entry.path().string();
    }
  }
  return newest;
}

std::vector<std::string> BinFiles(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path().string());
  }
  // Sorted by full path, so within the folder the order is by name.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Recovered .bin files that belong to this run but are not listed in its index, ordered by the
// sequence their sidecar gives.
std::vector<std::string> RecoveredFiles(const std::string& folder, const RunIndexInfo& index) {
  std::vector<std::pair<uint32_t, std::string>> found;
  // With no run id, no sidecar could be matched, so nothing is returned.
  if (index.runId.empty()) return {};
  uint32_t last = 0;
  // The highest listed sequence. With no listed files it stays 0, so any positive sequence
  // qualifies.
  for (const IndexedFile& f : index.files) last = std::max(last, f.sequence);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!EndsWith(name, ".bin") || name.find(" (recovered") == std::string::npos) continue;
    std::string text, reason;
    if (!ReadSmallFile(SidecarPath(entry.path().string()), &text, &reason, 16 << 20)) continue;
    const std::optional<SidecarInfo> sidecar = ParseSidecar(text);
    // A file is kept only if its sidecar is marked recovered, names this run, and gives a sequence
    // past the last listed one.
    if (!sidecar || !sidecar->recovered || sidecar->runId != index.runId || !sidecar->sequence ||
        *sidecar->sequence <= last) {
      continue;
    }
    const bool listed = std::any_of(index.files.begin(), index.files.end(),
                                    [&](const IndexedFile& f) { return f.name == name; });
    if (!listed) found.emplace_back(*sidecar->sequence, entry.path().string());
  }
  // Pairs sort by sequence first, then by path.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

namespace {

// For example, "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The summary of `file`: beside it, or in the cache folder, or built now
// (and kept beside it, in the cache folder, or only in memory).
std::unique_ptr<SummaryReader> SummaryOf(const RandomAccessFile& file, uint64_t size, const RecordingOptions& options,
                                         uint64_t& done, uint64_t total, std::vector<std::string>& notes) {
  // Tried in order: the summary beside the file, then the one in the cache folder, then a new
  // build. A summary is accepted only if it matches the file's size and fingerprint.
  const std::optional<uint64_t> fingerprint = FileFingerprint(file, size);
  if (!fingerprint) throw RecordingError(file.path() + " could not be read");
  std::string reason;
  const std::string beside = SummaryPath(file.path());
  if (auto reader = SummaryReader::Open(beside, size, *fingerprint, &reason)) return reader;
  // Kept for the note below: "none" when no summary lay beside the file, otherwise why it was
  // rejected.
  const std::string besideReason = fs::exists(beside) ? reason : "none";
  const std::string cached = CachedSummaryPath(file.path(), options.cacheFolder);
  if (auto reader = SummaryReader::Open(cached, size, *fingerprint, &reason)) return reader;

  // Progress continues from the bytes earlier builds read. For example, after one file of 100
  // bytes was built, reading 30 bytes of the next reports 130.
  const uint64_t start = done;
  std::optional<BuiltSummary> built = BuildSummary(
      file, size,
      [&](uint64_t bytes) {
        done = start + bytes;
        if (options.progress) options.progress(done, total);
      },
      options.cancel, &reason);
  if (!built) throw RecordingError(reason == "cancelled" ? "Opening the recording was cancelled" : reason);
  PosixFileWriter& writer = SystemFileWriter();
  std::string kept = beside;
  // The summary goes to the cache folder when summaries beside are disabled or could not be
  // written there. kept is empty when that write fails too.
  if (!options.summariesBeside ||
      !WriteSummaryFile(writer, file.path(), built->summary, built->dataBytes, built->fingerprint).ok) {
    std::error_code ignored;
    fs::create_directories(fs::path(cached).parent_path(), ignored);
    kept = WriteSummaryFile(writer, cached.substr(0, cached.size() - 8), built->summary, built->dataBytes,
                            built->fingerprint).ok
               ? cached
               : std::string();
  }
  notes.push_back(file.path() + ": summary (" + besideReason + ") built" +
                  (kept.empty() ? ", kept in memory only" : " and kept as " + kept));
  // A summary kept on disk is read back from there. If that fails, the in-memory summary is used.
  if (!kept.empty()) {
    if (auto reader = SummaryReader::Open(kept, size, *fingerprint, &reason)) return reader;
  }
  return std::make_unique<SummaryReader>(std::move(built->summary));
}

}  // namespace

// Scans all 65536 codes. lo is set at the first code past the threshold and hi at each later one,
// so the interval spans from the first to the last matching code. It stays empty when none
// matches.
CodeInterval CodesBeyond(const RecordedConversion& conversion, int channel, double threshold, Crossing crossing) {
  CodeInterval codes;
  for (int32_t code = INT16_MIN; code <= INT16_MAX; ++code) {
    const double v = conversion.Volts(static_cast<int16_t>(code), channel);
    if (crossing == Crossing::Above ? v > threshold : v < threshold) {
      if (codes.empty()) codes.lo = code;
      codes.hi = code;
    }
  }
  return codes;
}

std::shared_ptr<const Recording> Recording::Open(const std::string& path, const RecordingOptions& options) {
  return Open(path, options, nullptr);
}

// `previous` is the recording this one replaces. Its files are reused where their path and size
// are unchanged and it had a sidecar.
std::shared_ptr<const Recording> Recording::Open(const std::string& path, const RecordingOptions& options,
                                                 const Recording* previous) {
  std::shared_ptr<Recording> recording(new Recording);
  recording->source_ = path;
  std::error_code error;
  std::string indexPath;
  std::vector<Listed> listed;
  std::optional<RunIndexInfo> index;
  // A folder gives its newest run index, or failing that all its .bin files in name order. A path
  // ending in the index suffix is an index. Any other path is taken as one file.
  if (fs::is_directory(path, error)) {
    if (auto newest = NewestIndex(path)) {
      indexPath = *newest;
    } else {
      for (const std::string& bin : BinFiles(path)) listed.push_back({bin, std::nullopt});
      if (listed.empty()) throw RecordingError(path + " holds no recording and no .bin file");
    }
  } else if (EndsWith(path, IndexSuffix)) {
    indexPath = path;
  } else {
    listed.push_back({path, std::nullopt});
  }
  if (!indexPath.empty()) {
    std::string text, reason;
    if (!ReadSmallFile(indexPath, &text, &reason)) throw RecordingError(indexPath + " could not be read (" + reason + ")");
    index = ParseRunIndex(text, &reason);
    if (!index) throw RecordingError(indexPath + " is no run index of this program's (" + reason + ")");
    const auto noteRecovered = [&](const std::string& file) {
      recording->notes_.push_back(file + " was recovered from an interrupted write: read with its run");
    };
    for (const IndexedFile& f : index->files) {
      // Indexed files are found beside the index, whatever folder was opened.
      listed.push_back({Folder(indexPath) + "/" + f.name, f});
      if (f.recovered) noteRecovered(listed.back().path);
    }
    // Recovered files are appended after the indexed ones with no entry, so their place on the
    // axis comes from their sidecars.
    for (const std::string& recovered : RecoveredFiles(Folder(indexPath), *index)) {
      listed.push_back({recovered, std::nullopt});
      noteRecovered(recovered);
    }
    recording->state_ = index->state;
    recording->startUtcUs_ = index->startedUtcUs;
    recording->periodUs_ = index->conversion.periodUs;
    // Positions on a run's axis are cycle indices from the run's start, not the files' order.
    recording->runAxis_ = true;
  }

  // Sizes first, so that the progress of summaries to build has its total.
  struct Opened {
    std::unique_ptr<RandomAccessFile> file;
    std::shared_ptr<const RecordingFile> reused;  // taken over from `previous`
    uint64_t size = 0;
    std::optional<SidecarInfo> sidecar;
  };
  std::unordered_map<std::string, std::size_t> before;  // path -> file of `previous`
  if (previous) {
    for (std::size_t f = 0; f < previous->files_.size(); ++f) before.emplace(previous->files_[f]->path(), f);
  }
  std::vector<Opened> opened(listed.size());
  uint64_t total = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    std::string reason;
    // Reused files add nothing to the total, because no summary is built for them.
    if (const auto was = before.find(listed[i].path); was != before.end()) {
      // Named files are not written again: the same size is the same file.
      const Kept& kept = previous->kept_[was->second];
      std::error_code error;
      const uint64_t size = fs::file_size(listed[i].path, error);
      if (!error && size == kept.size && kept.sidecar) {
        opened[i].reused = previous->files_[was->second];
        opened[i].size = size;
        opened[i].sidecar = kept.sidecar;
        continue;
      }
    }
    opened[i].file = RandomAccessFile::Open(listed[i].path, &reason);
    if (!opened[i].file) {
      // A file named directly or found in the folder must open. One named by the index only leaves
      // a note, and its cycles become a hole.
      if (!listed[i].entry) throw RecordingError(listed[i].path + " could not be opened (" + reason + ")");
      recording->notes_.push_back(listed[i].path + " is missing (" + reason + "): its " +
                                  std::to_string(listed[i].entry->cycles) + " cycles are a hole");
      continue;
    }
    const int64_t size = opened[i].file->Size();
    if (size < 0) throw RecordingError(listed[i].path + " could not be read");
    opened[i].size = static_cast<uint64_t>(size);
    total += opened[i].size;
    std::string text;
    // A missing sidecar is normal and leaves no note. A sidecar that cannot be parsed or has no
    // codes is dropped with a note.
    if (ReadSmallFile(SidecarPath(listed[i].path), &text, &reason, 16 << 20)) {
      opened[i].sidecar = ParseSidecar(text, &reason);
      if (!opened[i].sidecar || !opened[i].sidecar->codes) {
        recording->notes_.push_back(SidecarPath(listed[i].path) + " is no sidecar of a .bin file (" + reason +
                                    "): ignored");
        opened[i].sidecar.reset();
      }
    }
  }

  uint64_t done = 0;
  uint64_t next = 0;  // where a file of no run goes
  for (std::size_t i = 0; i < listed.size(); ++i) {
    Opened& o = opened[i];
    const std::optional<IndexedFile>& entry = listed[i].entry;
    if (!o.file && !o.reused) {
      // A missing file of the index: its cycles stay a hole.
      continue;
    }
    const std::string& p = listed[i].path;
    // Whole cycles only. A file of 10 cycles and 5 more bytes reads as 10 cycles with a note of 5
    // cut bytes.
    uint64_t cycles = o.size / CycleBytes;
    if (o.size % CycleBytes != 0) {
      recording->notes_.push_back(p + " ends in " + std::to_string(o.size % CycleBytes) +
                                  " bytes of a cut cycle: left out");
    }
    // What the sidecar and the index say the file holds.
    const std::optional<uint64_t> said = entry ? std::optional<uint64_t>(entry->cycles)
                                         : o.sidecar ? std::optional<uint64_t>(o.sidecar->cycles)
                                                     : std::nullopt;
    // A byte count differing from the sidecar's takes precedence, so a file gets at most one of
    // these two notes.
    if (o.sidecar && o.sidecar->bytes && *o.sidecar->bytes != o.size) {
      recording->notes_.push_back(p + " holds " + std::to_string(o.size) + " bytes, its sidecar says " +
                                  std::to_string(*o.sidecar->bytes) + ": the file's own rows are shown");
    } else if (said && *said != cycles) {
      recording->notes_.push_back(p + " holds " + std::to_string(cycles) + " cycles, its run says " +
                                  std::to_string(*said) + ": the file's own rows are shown");
    }
    // The conversion comes from the sidecar if there is one, then from the run index, then from
    // the current settings.
    RecordedConversion conversion = options.current;
    if (o.sidecar) {
      conversion = o.sidecar->conversion;
    } else if (index) {
      conversion = index->conversion;
      recording->notes_.push_back(p + " has no sidecar: the run index's conversion is taken");
    } else {
      recording->notes_.push_back(p + " has no sidecar: the current settings are taken");
    }
    // Without a period from the index, the first file that has one gives it.
    if (!recording->periodUs_) recording->periodUs_ = conversion.periodUs;

    const std::vector<LossAt>& losses = entry ? entry->losses : o.sidecar ? o.sidecar->losses : std::vector<LossAt>{};
    // A lone file with a sidecar that knows its cycle index is placed on its run's axis. Its start
    // time is worked back from the first cycle's time, since cycle k ends at (k+1) periods. For
    // example, index 9 at 100 µs gives start = first UTC − 1000 µs.
    if (!index && listed.size() == 1 && o.sidecar && o.sidecar->firstCycleIndex) {
      recording->runAxis_ = true;
      if (o.sidecar->firstCycleUtcUs && conversion.periodUs) {
        const double dueUs = static_cast<double>(*o.sidecar->firstCycleIndex + 1) * *conversion.periodUs;
        recording->startUtcUs_ = *o.sidecar->firstCycleUtcUs - static_cast<int64_t>(std::llround(dueUs));
      }
    }
    // A run's file sits at its first cycle index (the index's word first).
    uint64_t base = next;
    if (recording->runAxis_ && entry && entry->firstCycleIndex) {
      base = *entry->firstCycleIndex;
    } else if (recording->runAxis_ && o.sidecar && o.sidecar->firstCycleIndex) {
      base = *o.sidecar->firstCycleIndex;
    }

    const uint32_t fileIndex = static_cast<uint32_t>(recording->files_.size());
    if (o.reused) {
      recording->files_.push_back(std::move(o.reused));
    } else {
      auto summary = SummaryOf(*o.file, o.size, options, done, total, recording->notes_);
      recording->files_.push_back(
          std::make_shared<const RecordingFile>(std::move(o.file), o.size, std::move(summary), conversion));
    }
    // kept_ stays parallel to files_, so that a later Reopen can check size and sidecar.
    recording->kept_.push_back({o.size, o.sidecar});

    // Rows split at each loss inside the file; the loss's cycles lie before
    // its row on the axis.
    std::vector<LossAt> sorted = losses;
    // Example: 100 cycles at base 0 with a loss of 5 cycles at row 40. This gives segment {0, 40,
    // file, 0}, then segment {45, 60, file, 40}, and the next file starts at 105.
    std::sort(sorted.begin(), sorted.end(), [](const LossAt& a, const LossAt& b) { return a.row < b.row; });
    uint64_t row = 0;
    uint64_t position = base;
    for (const LossAt& loss : sorted) {
      // Losses past the file's rows are ignored. A loss at row == cycles still moves the following
      // file along.
      if (loss.row > cycles) break;
      // A loss at row 0, or at the row of the previous loss, only moves the position.
      if (loss.row > row) {
        recording->segments_.push_back({position, loss.row - row, fileIndex, row});
        position += loss.row - row;
        row = loss.row;
      }
      position += loss.cycles;
    }
    if (cycles > row) recording->segments_.push_back({position, cycles - row, fileIndex, row});
    // A file with no run position goes right after this one's last cycle.
    next = position + (cycles - row);
  }
  recording->Place(options);
  if (index && !index->lossesAfterLastFile.empty()) {
    // Losses after the last file extend the axis's end only; present_ does not count them.
    for (const LossAt& l : index->lossesAfterLastFile) recording->end_ += l.cycles;
  }
  return recording;
}

void Recording::Place(const RecordingOptions&) {
  // On a run's axis the range starts at cycle 0, so a hole before the first file is part of the
  // axis. Otherwise the range starts at the first segment.
  std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) { return a.first < b.first; });
  begin_ = runAxis_ ? 0 : (segments_.empty() ? 0 : segments_.front().first);
  end_ = begin_;
  present_ = 0;
  for (const Segment& s : segments_) {
    // Segments must not overlap. present_ > 0 exempts the first segment, since end_ starts at
    // begin_.
    if (s.first < end_ && present_ > 0) {
      throw RecordingError(files_[s.file]->path() + " overlaps the file before it on the recording's axis");
    }
    end_ = s.first + s.count;
    present_ += s.count;
  }
}

std::shared_ptr<const Recording> Recording::Reopen(const RecordingOptions& options) const {
  // Passing this lets unchanged files keep their open descriptors and summaries.
  return Open(source_, options, this);
}

std::optional<double> Recording::Seconds(uint64_t cycle) const {
  if (!periodUs_) return std::nullopt;
  // On a run's axis, cycle k ends at (k+1) periods. At 100 µs, cycle 0 is 0.0001 s there and 0 s
  // off the axis.
  return static_cast<double>(runAxis_ ? cycle + 1 : cycle) * *periodUs_ / 1e6;
}

std::optional<int64_t> Recording::UtcMicros(uint64_t cycle) const {
  const std::optional<double> seconds = Seconds(cycle);
  if (!seconds || !startUtcUs_) return std::nullopt;
  return *startUtcUs_ + static_cast<int64_t>(std::llround(*seconds * 1e6));
}

std::vector<Recording::Piece> Recording::Pieces(uint64_t first, uint64_t end) const {
  std::vector<Piece> pieces;
  Pieces(first, end, pieces);
  return pieces;
}

void Recording::Pieces(uint64_t first, uint64_t end, std::vector<Piece>& pieces) const {
  pieces.clear();
  // upper_bound finds the first segment starting after `first`. Stepping back gives the one that
  // may contain `first`.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), first,
                             [](uint64_t v, const Segment& s) { return v < s.first; });
  if (it != segments_.begin()) --it;
  for (; it != segments_.end() && it->first < end; ++it) {
    // Clipped to the range. Segment {100, 50, f, 20} with range 120 to 200 gives piece {120, 30,
    // f, 40}. Holes yield no piece.
    const uint64_t a = std::max(first, it->first), b = std::min(end, it->first + it->count);
    if (a < b) pieces.push_back({a, b - a, it->file, it->row + (a - it->first)});
  }
}

std::vector<EnvelopeColumn> Recording::Envelope(uint64_t first, uint64_t last, uint32_t columns,
                                                const std::vector<int>& channels) const {
  std::vector<EnvelopeColumn> result;
  // An empty range or zero columns gives no columns, without checking the channels.
  if (last < first || columns == 0) return result;
  for (const int c : channels) {
    if (c < 0 || c >= Channels) throw RecordingError("no channel " + std::to_string(c + 1));
  }
  result.resize(columns);
  // Kept in 128 bits: last − first + 1 overflows 64 bits when the range spans the whole axis, and
  // so could n * i below.
  const unsigned __int128 n = static_cast<unsigned __int128>(last - first) + 1;
  // Columns are independent: a range of many blocks is shared with a second
  // thread, each half with its own read cache; a short one is not worth it.
  const bool split = columns >= EnvelopeSplitColumns && n >= static_cast<unsigned __int128>(columns) * SummaryBaseCycles;
  if (!split) {
    EnvelopeColumns(first, n, columns, 0, columns, channels, result);
    return result;
  }
  const uint32_t half = columns / 2;
  std::exception_ptr failed;
  // Each thread writes only its own columns of the already-sized vector, so no lock is needed.
  std::thread second([&] {
    try {
      EnvelopeColumns(first, n, columns, half, columns, channels, result);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  try {
    EnvelopeColumns(first, n, columns, 0, half, channels, result);
  } catch (...) {
    // The second thread is joined before rethrowing, since destroying a joinable std::thread
    // terminates the program.
    second.join();
    throw;
  }
  second.join();
  if (failed) std::rethrow_exception(failed);
  return result;
}

void Recording::EnvelopeColumns(uint64_t first, unsigned __int128 n, uint32_t columns, uint32_t from, uint32_t to,
                                const std::vector<int>& channels, std::vector<EnvelopeColumn>& result) const {
  std::vector<Piece> pieces;
  ReadCache cache;
  // The cache is told to fetch only minima and maxima, for the asked channels.
  cache.minMaxOnly = true;
  cache.asked.fill(false);
  for (const int c : channels) cache.asked[static_cast<std::size_t>(c)] = true;
  for (uint32_t i = from; i < to; ++i) {
    EnvelopeColumn& column = result[i];
    // Column bounds are split evenly by integer division. n = 10 over 4 columns starts them at 0,
    // 2, 5 and 7, with lengths 2, 3, 2 and 3.
    const uint64_t a = first + static_cast<uint64_t>(n * i / columns);
    const uint64_t b = first + static_cast<uint64_t>(n * (i + 1) / columns);
    column.first = a;
    column.cycles = b - a;
    Pieces(a, b, pieces);
    for (const Piece& p : pieces) {
      const RecordingFile& file = *files_[p.file];
      BlockSums sums;
      file.AddSums(p.row, p.row + p.count, sums, cache);
      // Filled on the first piece, so a column lying wholly in a hole keeps no channels and
      // present 0.
      if (column.present == 0) column.channels.assign(channels.size(), ChannelEnvelope{INT16_MAX, INT16_MIN, INFINITY, -INFINITY});
      for (std::size_t k = 0; k < channels.size(); ++k) {
        const ChannelSums& s = sums[static_cast<std::size_t>(channels[k])];
        ChannelEnvelope& e = column.channels[k];
        e.minCode = std::min(e.minCode, s.min);
        e.maxCode = std::max(e.maxCode, s.max);
        // Both extremes are converted, because a negative factor swaps which code gives the lower
        // volts.
        const float v1 = file.conversion().Volts(s.min, channels[k]);
        const float v2 = file.conversion().Volts(s.max, channels[k]);
        e.minVolts = std::min({e.minVolts, v1, v2});
        e.maxVolts = std::max({e.maxVolts, v1, v2});
      }
      column.present += p.count;
    }
  }
}

Statistics Recording::Stats(uint64_t first, uint64_t last) const {
  Statistics result;
  // An inverted range returns the empty result, the same as a range that lies only in holes.
  if (last < first) return result;
  struct Acc {
    int16_t minCode = INT16_MAX, maxCode = INT16_MIN;
    int64_t sum = 0;
    unsigned __int128 squares = 0;
    double minV = INFINITY, maxV = -INFINITY, sumV = 0, squaresV = 0;
  };
  std::array<Acc, Channels> acc;
  std::optional<std::array<double, Channels>> commonFactor;  // volts per code, when every piece shares it
  bool mixed = false;
  ReadCache cache;
  for (const Piece& p : Pieces(first, last + 1)) {
    const RecordingFile& file = *files_[p.file];
    BlockSums sums;
    file.AddSums(p.row, p.row + p.count, sums, cache);
    std::array<double, Channels> k;
    for (int c = 0; c < Channels; ++c) {
      // Volts per code for each channel, computed as the conversion does (in float) and then
      // widened.
      k[static_cast<std::size_t>(c)] = static_cast<double>(file.conversion().fullScaleVolts * (1.0f / 32768.0f)) *
                                       static_cast<double>(file.conversion().factors[static_cast<std::size_t>(c)]);
    }
    if (!commonFactor) commonFactor = k;
    // Set once any piece's factors differ from the first piece's.
    mixed = mixed || *commonFactor != k;
    for (int c = 0; c < Channels; ++c) {
      const ChannelSums& s = sums[static_cast<std::size_t>(c)];
      Acc& a = acc[static_cast<std::size_t>(c)];
      a.minCode = std::min(a.minCode, s.min);
      a.maxCode = std::max(a.maxCode, s.max);
      a.sum += s.sum;
      a.squares += s.sumSquares;
      const double kc = k[static_cast<std::size_t>(c)];
      const double v1 = file.conversion().Volts(s.min, c), v2 = file.conversion().Volts(s.max, c);
      a.minV = std::min({a.minV, v1, v2});
      a.maxV = std::max({a.maxV, v1, v2});
      a.sumV += static_cast<double>(s.sum) * kc;
      a.squaresV += static_cast<double>(s.sumSquares) * kc * kc;
    }
    result.cycles += p.count;
  }
  if (result.cycles == 0) return result;
  const double n = static_cast<double>(result.cycles);
  result.channels.resize(Channels);
  for (int c = 0; c < Channels; ++c) {
    const Acc& a = acc[static_cast<std::size_t>(c)];
    ChannelStatistics& s = result.channels[static_cast<std::size_t>(c)];
    s.minCode = a.minCode;
    s.maxCode = a.maxCode;
    s.sum = a.sum;
    s.sumSquares = a.squares;
    s.minVolts = a.minV;
    s.maxVolts = a.maxV;
    s.peakToPeakVolts = a.maxV - a.minV;
    if (!mixed) {
      // One conversion: mean, RMS and deviation from the exact integers.
      const double kc = (*commonFactor)[static_cast<std::size_t>(c)];
      s.meanVolts = static_cast<double>(a.sum) / n * kc;
      s.rmsVolts = std::sqrt(static_cast<double>(a.squares) / n) * std::fabs(kc);
      // n·Σx² − (Σx)² in exact integers. Its square root over n gives the population deviation
      // without rounding loss.
      const __int128 spread = static_cast<__int128>(a.squares) * static_cast<__int128>(result.cycles) -
                              static_cast<__int128>(a.sum) * a.sum;
      s.deviationVolts = std::sqrt(static_cast<double>(spread)) / n * std::fabs(kc);
    } else {
      s.meanVolts = a.sumV / n;
      s.rmsVolts = std::sqrt(a.squaresV / n);
      // Mixed conversions work from the double sums, and rounding can make the variance slightly
      // negative, hence the floor at 0.
      s.deviationVolts = std::sqrt(std::max(0.0, a.squaresV / n - s.meanVolts * s.meanVolts));
    }
  }
  return result;
}

std::optional<uint64_t> Recording::Find(int channel, double thresholdVolts, Crossing crossing, uint64_t from,
                                        Direction direction) const {
  if (channel < 0 || channel >= Channels) throw RecordingError("no channel " + std::to_string(channel + 1));
  const bool forward = direction == Direction::Forward;
  // An empty axis has nothing to search.
  if (end_ == 0) return std::nullopt;
  // Backward search covers begin_ through `from` (held below end_), and the pieces are then walked
  // from the last one.
  std::vector<Piece> pieces = forward ? Pieces(from, end_) : Pieces(begin_, std::min(from, end_ - 1) + 1);
  if (!forward) std::reverse(pieces.begin(), pieces.end());
  std::optional<RecordedConversion> known;
  CodeInterval codes;
  for (const Piece& p : pieces) {
    const RecordingFile& file = *files_[p.file];
    const RecordedConversion& conversion = file.conversion();
    // The matching codes are recomputed only when the channel's conversion changes from piece to
    // piece.
    if (!known || known->fullScaleVolts != conversion.fullScaleVolts ||
        known->factors[static_cast<std::size_t>(channel)] != conversion.factors[static_cast<std::size_t>(channel)]) {
      known = conversion;
      codes = CodesBeyond(conversion, channel, thresholdVolts, crossing);
    }
    // The file's row is mapped back to the axis through its piece.
    if (auto row = file.Find(channel, codes, p.row, p.row + p.count, forward)) return p.first + (*row - p.row);
  }
  return std::nullopt;
}

// Rows in holes stay zero in codes and volts, and present marks them 0.
Rows Recording::Read(uint64_t first, uint64_t count) const {
  Rows rows;
  rows.first = first;
  rows.codes.assign(count * Channels, 0);
  rows.volts.assign(count * Channels, 0.0f);
  rows.present.assign(count, 0);
  for (const Piece& p : Pieces(first, first + count)) {
    const RecordingFile& file = *files_[p.file];
    const uint64_t at = p.first - first;
    int16_t* codes = rows.codes.data() + at * Channels;
    file.ReadRows(p.row, p.count, codes);
    float* volts = rows.volts.data() + at * Channels;
    for (uint64_t i = 0; i < p.count * Channels; ++i) volts[i] = file.conversion().Volts(codes[i], static_cast<int>(i % Channels));
    std::fill_n(rows.present.begin() + static_cast<std::ptrdiff_t>(at), p.count, 1);
  }
  return rows;
}

}  // namespace trelvan
