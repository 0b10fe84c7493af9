#include "recording/recording_export.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "files/block_summary.h"
#include "files/recording_json.h"
#include "files/sample_formats.h"
#include "files/summary_file.h"
#include "recording/recording_error.h"

namespace trelvan {

namespace {

constexpr uint64_t ExportPieceCycles = 1 << 16;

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
  char* Append(char* out, const RecordedConversion& conversion, int channel, int16_t code) {
    if (!(conversion.fullScaleVolts == conversion_.fullScaleVolts && conversion.factors == conversion_.factors)) {
      std::fill(length_.begin(), length_.end(), 0);
      conversion_ = conversion;
    }
    const std::size_t at = (static_cast<std::size_t>(channel) << 16) | static_cast<uint16_t>(code);
    char* text = text_.data() + at * 16;
    if (length_[at] == 0) {
      length_[at] = static_cast<uint8_t>(std::to_chars(text, text + 16, conversion.Volts(code, channel)).ptr - text);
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

bool Walk(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
          const ExportControl& control, std::string* reason, Written* written) {
  const auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (format == ExportFormat::Hdf5) return fail("HDF5 is written to a file only");
  if (last < first) return true;
  const uint64_t total = last - first + 1;
  const bool seconds = recording.periodUs().has_value();
  if (format == ExportFormat::Csv) {
    const std::string header = CsvHeader(seconds);
    if (!sink.Put(header.data(), header.size())) return fail("write failed");
  }
  std::unique_ptr<VoltsTexts> texts;
  if (format == ExportFormat::Csv) texts = std::make_unique<VoltsTexts>();
  std::vector<int16_t> codes(ExportPieceCycles * Channels);
  std::vector<float> volts(ExportPieceCycles * Channels);
  std::vector<char> text;
  uint64_t rows = 0;
  uint64_t next = first;  // the axis position after the last cycle written
  try {
    for (const Recording::Piece& piece : recording.Pieces(first, last + 1)) {
      if (piece.first > next && written) written->losses.push_back({rows, piece.first - next});
      const RecordingFile& file = *recording.files()[piece.file];
      const RecordedConversion& conversion = file.conversion();
      for (uint64_t done = 0; done < piece.count;) {
        if (control.cancel && control.cancel->load()) return fail("cancelled");
        const uint64_t n = std::min(ExportPieceCycles, piece.count - done);
        file.ReadRows(piece.row + done, n, codes.data());
        const uint64_t cycle0 = piece.first + done;
        switch (format) {
          case ExportFormat::Bin:
            if (!sink.Put(reinterpret_cast<const char*>(codes.data()), n * CycleBytes)) return fail("write failed");
            if (written) {
              written->summary.Add(codes.data(), n);
              written->KeepEdges(reinterpret_cast<const char*>(codes.data()), n * CycleBytes);
            }
            break;
          case ExportFormat::Text:
            for (uint64_t i = 0; i < n * Channels; ++i) volts[i] = conversion.Volts(codes[i], static_cast<int>(i % Channels));
            // Formatted by the Save As writer's threads, its labels going on.
            if (!WriteTextRows(volts.data(), static_cast<uint32_t>(n), sink, 0, {}, static_cast<uint32_t>(rows))) {
              return fail("write failed");
            }
            break;
          case ExportFormat::Csv:
            text.resize(n * (9 * 33 + 2));
            {
              char* out = text.data();
              for (uint64_t i = 0; i < n; ++i) {
                out = seconds ? AppendSeconds(out, recording, cycle0 + i)
                              : std::to_chars(out, out + 24, cycle0 + i).ptr;
                for (int c = 0; c < Channels; ++c) {
                  *out++ = ',';
                  out = texts->Append(out, conversion, c, codes[i * Channels + static_cast<std::size_t>(c)]);
                }
                *out++ = '\n';
              }
              text.resize(static_cast<std::size_t>(out - text.data()));
            }
            if (!sink.Put(text.data(), text.size())) return fail("write failed");
            break;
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

std::string CsvHeader(bool seconds) {
  std::string header = seconds ? "time_s" : "cycle";
  for (int c = 1; c <= Channels; ++c) header += ",AN" + std::to_string(c) + "_V";
  return header + "\n";
}

bool ExportRows(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
                const ExportControl& control, std::string* reason) {
  return Walk(recording, first, last, format, sink, control, reason, nullptr);
}

WriteOutcome ExportToFile(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format,
                          const std::string& path, FileWriter& writer, const ExportControl& control) {
  if (format == ExportFormat::Hdf5) return ExportHdf5(recording, first, last, path, control);
  Written written;
  std::string reason;
  WriteOutcome outcome = WriteFileSafely(writer, path, NameRule::Replace, [&](FileSink& sink) {
    if (Walk(recording, first, last, format, sink, control, &reason, &written)) return true;
    throw RecordingError(reason);  // the reason goes into the outcome
  });
  if (!outcome.ok || format != ExportFormat::Bin) return outcome;
  SampleFileFacts facts = ExportFacts(recording, first, written);
  const WriteOutcome sidecar = WriteJsonFile(writer, SidecarPath(outcome.path), SidecarJson(facts, Name(outcome.path)));
  if (!sidecar.ok) return WriteOutcome{false, outcome.path, "its sidecar: " + sidecar.reason};
  const uint64_t size = written.rows * CycleBytes;
  const WriteOutcome summary =
      WriteSummaryFile(writer, outcome.path, written.summary.Finish(), size,
                       DataFingerprint(size, written.head.data(), written.head.size(), written.tail.data(),
                                       written.tail.size()));
  if (!summary.ok) return WriteOutcome{false, outcome.path, "its summary: " + summary.reason};
  return outcome;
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
