#include "recording/recording_export.h"

#include <algorithm>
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

constexpr uint64_t PieceCycles = 1 << 16;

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

char* AppendCsvNumber(char* out, double value) { return std::to_chars(out, out + 32, value).ptr; }
char* AppendCsvNumber(char* out, float value) { return std::to_chars(out, out + 32, value).ptr; }

bool Walk(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
          const ExportControl& control, std::string* reason, Written* written) {
  const auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (last < first) return true;
  const uint64_t total = last - first + 1;
  const bool seconds = recording.periodUs().has_value();
  std::vector<char> text;
  if (format == ExportFormat::Csv) {
    const std::string header = CsvHeader(seconds);
    if (!sink.Put(header.data(), header.size())) return fail("write failed");
  }
  uint64_t rows = 0, holeSince = 0;
  bool inHole = false;
  for (uint64_t done = 0; done < total;) {
    if (control.cancel && control.cancel->load()) return fail("cancelled");
    const uint64_t n = std::min(PieceCycles, total - done);
    Rows piece;
    try {
      piece = recording.Read(first + done, n);
    } catch (const RecordingError& e) {
      return fail(e.what());
    }
    text.clear();
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t cycle = first + done + i;
      if (!piece.present[i]) {
        if (!inHole) holeSince = cycle, inHole = true;
        continue;
      }
      if (inHole) {
        if (written) written->losses.push_back({rows, cycle - holeSince});
        inHole = false;
      }
      const int16_t* codes = piece.codes.data() + i * Channels;
      const float* volts = piece.volts.data() + i * Channels;
      switch (format) {
        case ExportFormat::Bin:
          text.insert(text.end(), reinterpret_cast<const char*>(codes), reinterpret_cast<const char*>(codes + Channels));
          if (written) written->summary.Add(codes, 1);
          break;
        case ExportFormat::Text: {
          const std::size_t at = text.size();
          text.resize(at + TextLineMaxChars);
          text.resize(static_cast<std::size_t>(AppendTextLine(text.data() + at, static_cast<uint32_t>(rows), volts) - text.data()));
          break;
        }
        case ExportFormat::Csv: {
          const std::size_t at = text.size();
          text.resize(at + 9 * 34 + 2);
          char* out = text.data() + at;
          out = seconds ? AppendCsvNumber(out, *recording.Seconds(cycle)) : std::to_chars(out, out + 24, cycle).ptr;
          for (int c = 0; c < Channels; ++c) {
            *out++ = ',';
            out = AppendCsvNumber(out, volts[c]);
          }
          *out++ = '\n';
          text.resize(static_cast<std::size_t>(out - text.data()));
          break;
        }
        case ExportFormat::Hdf5:
          return fail("HDF5 is written to a file only");
      }
      ++rows;
    }
    if (!text.empty() && !sink.Put(text.data(), text.size())) return fail("write failed");
    if (written && format == ExportFormat::Bin) written->KeepEdges(text.data(), text.size());
    done += n;
    if (control.progress) control.progress(done, total);
  }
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
  facts.programVersion = "export";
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
