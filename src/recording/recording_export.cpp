#include "recording/recording_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "files/beside_files.h"
#include "files/block_summary.h"
#include "files/recording_json.h"
#include "files/sample_formats.h"
#include "files/summary_file.h"
#include "recording/piece_writer.h"
#include "recording/recording_error.h"

namespace trelvan {

namespace {

constexpr uint64_t ExportPieceCycles = 1 << 16;
// Rows of .txt handed to the Save As writer at once (its row count is 32
// bits): its threads read and convert the rows as they format them.
constexpr uint64_t ExportTextCallRows = uint64_t{1} << 30;

// What the written rows were: for the .bin's sidecar and summary.
struct Written {
  uint64_t rows = 0;
  std::vector<LossAt> losses;
  SummaryComputer summary;
  std::vector<uint8_t> head, tail;  // the file's first and last bytes, for its fingerprint
  void KeepEdges(const char* bytes, std::size_t size) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    const std::size_t toHead = std::min(size, FingerprintEdgeBytes - head.size());
    head.insert(head.end(), b, b + toHead);
    const std::size_t keep = std::min(size, FingerprintEdgeBytes);
    tail.insert(tail.end(), b + (size - keep), b + size);
    if (tail.size() > FingerprintEdgeBytes) tail.erase(tail.begin(), tail.end() - FingerprintEdgeBytes);
  }
};

// The CSV texts of a conversion's volts, made the first time a code is met
// (the shortest text that reads back as the same float).
class VoltsTexts {
 public:
  VoltsTexts() : length_(std::size_t{Channels} << 16, 0), text_(std::size_t{Channels} << 20) {}
  // The conversion of the rows to come.
  void Use(const RecordedConversion& conversion) {
    if (!(conversion.fullScaleVolts == conversion_.fullScaleVolts && conversion.factors == conversion_.factors)) {
      std::fill(length_.begin(), length_.end(), 0);
      conversion_ = conversion;
    }
  }
  char* Append(char* out, int channel, int16_t code) {
    const std::size_t at = (static_cast<std::size_t>(channel) << 16) | static_cast<uint16_t>(code);
    char* text = text_.data() + at * 16;
    if (length_[at] == 0) {
      length_[at] = static_cast<uint8_t>(std::to_chars(text, text + 16, conversion_.Volts(code, channel)).ptr - text);
    }
    std::memcpy(out, text, 16);
    return out + length_[at];
  }

 private:
  RecordedConversion conversion_{0.0f, {}, {}, {}};
  std::vector<uint8_t> length_;
  std::vector<char> text_;
};

// The time of a cycle in seconds: from whole microseconds as digits when
// the period is a whole number of microseconds (the same double when read
// back), else the shortest text of the double.
char* AppendSeconds(char* out, const Recording& recording, uint64_t cycle) {
  const double period = *recording.periodUs();
  const uint64_t index = recording.runAxis() ? cycle + 1 : cycle;
  if (period == std::floor(period) && period <= 1e9 && index < (uint64_t{1} << 40)) {
    const uint64_t micros = index * static_cast<uint64_t>(period);
    out = std::to_chars(out, out + 24, micros / 1'000'000).ptr;
    *out++ = '.';
    uint64_t fraction = micros % 1'000'000;
    for (int d = 5; d >= 0; --d, fraction /= 10) out[d] = static_cast<char>('0' + fraction % 10);
    return out + 6;
  }
  return std::to_chars(out, out + 32, *recording.Seconds(cycle)).ptr;
}

// The same texts as AppendSeconds for a run of cycles whose times are all
// whole microseconds: the seconds' digits made again only when they change,
// the six decimals two at a time.
class SecondsTexts {
 public:
  // Whether AppendSeconds takes whole microseconds for cycles [first, end).
  static bool Whole(const Recording& recording, uint64_t end) {
    const double period = *recording.periodUs();
    const uint64_t index = recording.runAxis() ? end : end - 1;  // the last cycle's
    return period == std::floor(period) && period <= 1e9 && index < (uint64_t{1} << 40);
  }
  char* Append(char* out, uint64_t micros) {
    const uint64_t seconds = micros / 1'000'000;
    if (seconds != seconds_ || length_ == 0) {
      seconds_ = seconds;
      length_ = static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, seconds).ptr - text_);
      text_[length_] = '.';
    }
    std::memcpy(out, text_, 16);
    out += length_ + 1;
    const auto fraction = static_cast<uint32_t>(micros - seconds * 1'000'000);
    std::memcpy(out, Pairs() + 2 * (fraction / 10'000), 2);
    std::memcpy(out + 2, Pairs() + 2 * (fraction / 100 % 100), 2);
    std::memcpy(out + 4, Pairs() + 2 * (fraction % 100), 2);
    return out + 6;
  }

 private:
  static const char* Pairs() {
    static const auto pairs = [] {
      std::array<char, 200> p{};
      for (int i = 0; i < 100; ++i) p[2 * i] = static_cast<char>('0' + i / 10), p[2 * i + 1] = static_cast<char>('0' + i % 10);
      return p;
    }();
    return pairs.data();
  }
  uint64_t seconds_ = 0;
  std::size_t length_ = 0;
  char text_[32] = {};  // the seconds' digits and the point; 16 bytes are copied at once
};

// The .txt text of [first, last]: the Save As writer's formatting threads
// each read and convert the rows of the block they format, so the whole
// stretch goes through one writer and no thread waits for a conversion.
bool WalkText(const Recording& recording, uint64_t first, uint64_t last, ByteSink& sink, const ExportControl& control,
              std::string* reason) {
  const auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const auto cancelled = [&control] { return control.cancel && control.cancel->load(); };
  if (cancelled()) return fail("cancelled");
  const std::vector<Recording::Piece> pieces = recording.Pieces(first, last + 1);
  std::vector<uint64_t> starts;  // each piece's first row in the text
  uint64_t rows = 0;
  for (const Recording::Piece& piece : pieces) starts.push_back(rows), rows += piece.count;
  // The axis position after the text's first `row` rows.
  const auto axisAfter = [&](uint64_t row) {
    const std::size_t p = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), row - 1) - starts.begin() - 1);
    return pieces[p].first + (row - starts[p]);
  };
  const uint64_t total = last - first + 1;
  std::mutex failing;
  std::string failure;  // a read that failed on a formatting thread
  for (uint64_t callStart = 0; callStart < rows;) {
    const auto count = static_cast<uint32_t>(std::min(rows - callStart, ExportTextCallRows));
    const VoltsSource source = [&, callStart](uint32_t a, uint32_t b, float* out) {
      std::vector<int16_t> codes(std::size_t{b - a} * Channels);
      uint64_t row = callStart + a;
      const uint64_t end = callStart + b;
      auto p = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin() - 1);
      int16_t* code = codes.data();
      try {
        for (; row < end; ++p) {
          const Recording::Piece& piece = pieces[p];
          const RecordingFile& file = *recording.files()[piece.file];
          const uint64_t inPiece = row - starts[p];
          const uint64_t n = std::min(end - row, piece.count - inPiece);
          file.ReadRows(piece.row + inPiece, n, code);
          const RecordedConversion& conversion = file.conversion();
          for (uint64_t i = 0; i < n * Channels; ++i) *out++ = conversion.Volts(code[i], static_cast<int>(i % Channels));
          code += n * Channels;
          row += n;
        }
      } catch (const RecordingError& e) {
        std::lock_guard lock(failing);
        if (failure.empty()) failure = e.what();
        return false;
      }
      return true;
    };
    const auto written = [&, callStart](uint32_t done) {
      if (cancelled()) return false;
      if (control.progress) control.progress(axisAfter(callStart + done) - first, total);
      return true;
    };
    if (!WriteTextRows(source, count, sink, 0, written, static_cast<uint32_t>(callStart))) {
      std::lock_guard lock(failing);
      if (!failure.empty()) return fail(failure);
      return fail(cancelled() ? "cancelled" : "write failed");
    }
    callStart += count;
  }
  if (control.progress && (rows == 0 || axisAfter(rows) <= last)) control.progress(total, total);
  return true;
}

bool Walk(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
          const ExportControl& control, std::string* reason, Written* written) {
  const auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (format == ExportFormat::Hdf5) return fail("HDF5 is written to a file only");
  if (last < first) return true;
  if (format == ExportFormat::Text) return WalkText(recording, first, last, sink, control, reason);
  const uint64_t total = last - first + 1;
  const bool seconds = recording.periodUs().has_value();
  std::vector<int> columns = control.csvChannels;
  if (columns.empty()) {
    for (int c = 0; c < Channels; ++c) columns.push_back(c);
  }
  for (const int c : columns) {
    if (c < 0 || c >= Channels) return fail("no channel " + std::to_string(c + 1));
  }
  if (format == ExportFormat::Csv) {
    const std::string header = CsvHeader(seconds, control.csvChannels);
    if (!sink.Put(header.data(), header.size())) return fail("write failed");
  }
  std::unique_ptr<VoltsTexts> texts;
  if (format == ExportFormat::Csv) texts = std::make_unique<VoltsTexts>();
  const uint64_t pieceCycles = ExportPieceCycles;
  std::vector<int16_t> codes(format == ExportFormat::Bin ? 0 : pieceCycles * Channels);
  // A row is at most a time (32) and eight volts (16 copied, 15 kept) with
  // their commas, and its newline.
  constexpr std::size_t CsvRowRoom = 32 + Channels * 17 + 1 + 16;
  SecondsTexts secondsTexts;
  // CSV text is made, and .bin rows read and summed, on this thread while
  // the piece before is written.
  std::optional<PieceWriter> ahead;
  if (format == ExportFormat::Csv || format == ExportFormat::Bin) ahead.emplace(sink);
  uint64_t rows = 0;
  uint64_t next = first;  // the axis position after the last cycle written
  try {
    for (const Recording::Piece& piece : recording.Pieces(first, last + 1)) {
      if (piece.first > next && written) written->losses.push_back({rows, piece.first - next});
      const RecordingFile& file = *recording.files()[piece.file];
      const RecordedConversion& conversion = file.conversion();
      for (uint64_t done = 0; done < piece.count;) {
        if (control.cancel && control.cancel->load()) return fail("cancelled");
        const uint64_t n = std::min(pieceCycles, piece.count - done);
        const uint64_t cycle0 = piece.first + done;
        if (format == ExportFormat::Bin) {
          char* const bytes = ahead->Buffer(n * CycleBytes);
          file.ReadRows(piece.row + done, n, reinterpret_cast<int16_t*>(bytes));
          if (written) {
            written->summary.Add(reinterpret_cast<const int16_t*>(bytes), n);
            written->KeepEdges(bytes, n * CycleBytes);
          }
          if (!ahead->Hand(n * CycleBytes)) return fail("write failed");
        } else {
          file.ReadRows(piece.row + done, n, codes.data());
        }
        switch (format) {
          case ExportFormat::Bin:
            break;
          case ExportFormat::Text:
          case ExportFormat::Csv: {
            texts->Use(conversion);
            char* const start = ahead->Buffer(n * CsvRowRoom);
            char* out = start;
            const bool whole = seconds && SecondsTexts::Whole(recording, cycle0 + n);
            const uint64_t period = whole ? static_cast<uint64_t>(*recording.periodUs()) : 0;
            const uint64_t index0 = recording.runAxis() ? cycle0 + 1 : cycle0;
            for (uint64_t i = 0; i < n; ++i) {
              if (whole) {
                out = secondsTexts.Append(out, (index0 + i) * period);
              } else {
                out = seconds ? AppendSeconds(out, recording, cycle0 + i) : std::to_chars(out, out + 24, cycle0 + i).ptr;
              }
              const int16_t* row = codes.data() + i * Channels;
              for (const int c : columns) {
                *out++ = ',';
                out = texts->Append(out, c, row[c]);
              }
              *out++ = '\n';
            }
            if (!ahead->Hand(static_cast<std::size_t>(out - start))) return fail("write failed");
            break;
          }
          case ExportFormat::Hdf5:
            break;
        }
        rows += n;
        done += n;
        if (control.progress) control.progress(cycle0 + n - first, total);
      }
      next = piece.first + piece.count;
    }
  } catch (const RecordingError& e) {
    return fail(e.what());
  }
  if (ahead && !ahead->Finish()) return fail("write failed");
  if (control.progress && next <= last) control.progress(total, total);
  if (written) written->rows = rows;
  return true;
}

// The sidecar of an exported .bin: the conversion of the stretch's first
// file, the stretch's start as its first cycle, its holes as losses.
SampleFileFacts ExportFacts(const Recording& recording, uint64_t first, const Written& written) {
  SampleFileFacts facts;
  facts.cycles = written.rows;
  const auto pieces = recording.Pieces(first, recording.end());
  if (!pieces.empty()) {
    const RecordedConversion& conversion = recording.files()[pieces.front().file]->conversion();
    facts.fullScaleVolts = conversion.fullScaleVolts;
    facts.factors = conversion.factors;
    if (conversion.config) facts.config = *conversion.config;
  }
  facts.firstCycleIndex = first;
  if (const auto utc = recording.UtcMicros(first)) {
    uint64_t lost0 = 0;
    for (const LossAt& l : written.losses) lost0 += l.row == 0 ? l.cycles : 0;
    facts.firstCycleUtcUs = recording.UtcMicros(first + lost0);
    facts.timeSource = "fifo_start_plus_index";
  }
  facts.losses = written.losses;
  facts.programVersion = "";  // the stretch may come from files of several versions
  return facts;
}

std::string Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string CsvHeader(bool seconds, const std::vector<int>& channels) {
  std::string header = seconds ? "time_s" : "cycle";
  for (int c = 0; c < Channels; ++c) {
    const int channel = channels.empty() ? c : c < static_cast<int>(channels.size()) ? channels[static_cast<std::size_t>(c)] : -1;
    if (channel >= 0) header += ",AN" + std::to_string(channel + 1) + "_V";
  }
  return header + "\n";
}

bool ExportRows(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
                const ExportControl& control, std::string* reason) {
  return Walk(recording, first, last, format, sink, control, reason, nullptr);
}

WriteOutcome ExportToFile(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format,
                          const std::string& path, FileWriter& writer, const ExportControl& control) {
  if (format == ExportFormat::Hdf5) {
    // Its new name is made lasting as every other file's is.
    const WriteOutcome written = ExportHdf5(recording, first, last, path, control);
    return written.ok ? FlushFolderOf(writer, written.path) : written;
  }
  Written written;
  std::string reason;
  // A .bin's sidecar and summary are made once its rows are written, each
  // on a thread of its own, and written and flushed under a temporary name
  // while the .bin is flushed; they are named after it, and one flush of the
  // folder completes the three.
  const std::string bin = FinalPathOf(writer, path);
  BesideFiles beside(writer, bin);
  const WriteOutcome outcome = WriteFileFolderLater(writer, path, NameRule::Replace, [&](FileSink& sink) {
    if (!Walk(recording, first, last, format, sink, control, &reason, &written)) {
      throw RecordingError(reason);  // the reason goes into the outcome
    }
    if (format != ExportFormat::Bin) return true;
    beside.Start([](const std::string& sample) { return SidecarPath(sample); },
                 [&] { return SidecarJson(ExportFacts(recording, first, written), Name(bin)); });
    beside.Start([](const std::string& sample) { return SummaryPath(sample); }, [&] {
      const uint64_t size = written.rows * CycleBytes;
      return EncodeSummary(written.summary.Finish(), size,
                           DataFingerprint(size, written.head.data(), written.head.size(), written.tail.data(),
                                           written.tail.size()));
    });
    return true;
  });
  if (!outcome.ok) return outcome;
  const std::vector<std::string> failures =
      format == ExportFormat::Bin ? beside.Name(outcome.path) : std::vector<std::string>{};
  const WriteOutcome flushed = FlushFolderOf(writer, outcome.path);
  static const char* const Beside[] = {"its sidecar: ", "its summary: "};
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (!failures[i].empty()) return WriteOutcome{false, outcome.path, Beside[i] + failures[i]};
  }
  return flushed;
}

void BackgroundExport::Start(std::shared_ptr<const Recording> recording, uint64_t first, uint64_t last,
                             ExportFormat format, std::string path, std::function<void(uint64_t, uint64_t)> progress,
                             std::function<void(const WriteOutcome&)> done, FileWriter& writer) {
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  FileWorker* worker = &worker_;
  worker_.Post([=, cancel = cancel_, writer = &writer] {
    ExportControl control;
    control.cancel = cancel.get();
    int shown = -1;
    control.progress = [&](uint64_t doneCycles, uint64_t total) {
      const int percent = static_cast<int>(doneCycles * 100 / std::max<uint64_t>(total, 1));
      if (percent == shown) return;
      shown = percent;
      worker->Report([progress, doneCycles, total] {
        if (progress) progress(doneCycles, total);
      });
    };
    const WriteOutcome outcome = ExportToFile(*recording, first, last, format, path, *writer, control);
    worker->Report([done, outcome] {
      if (done) done(outcome);
    });
  });
}

}  // namespace trelvan
