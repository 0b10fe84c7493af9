// export: a stretch through the model's exports (a .bin with its sidecar and
// summary, the program's .txt, CSV, HDF5), written safely under a temporary
// name, flushed and renamed, so an interrupted export leaves no partial
// file under the name; an existing file is replaced only with --force.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "recording/recording_error.h"
#include "recording/recording_export.h"
#include "tool/stretch.h"
#include "tool/tool_commands.h"

namespace trelvan {

namespace {

ExportFormat FormatOf(const std::string& name) {
  if (name == "bin") return ExportFormat::Bin;
  if (name == "txt") return ExportFormat::Text;
  if (name == "csv") return ExportFormat::Csv;
  return ExportFormat::Hdf5;
}

// "Exporting  42% (1234567 of 2940000 cycles)" rewritten in place.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err) : err_(err) {}
  ~ProgressBar() {
    if (shown_) std::fprintf(err_, "\r\033[K");
  }
  void Show(uint64_t done, uint64_t total) {
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == last_) return;
    last_ = percent;
    shown_ = true;
    std::fprintf(err_, "\rExporting %3d%% (%" PRIu64 " of %" PRIu64 " cycles)", percent, done, total);
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  int last_ = -1;
  bool shown_ = false;
};

}  // namespace

int RunExport(const ToolCommand& c, const Recording& r, std::FILE* err, bool progress,
              const std::atomic<bool>* cancel) {
  std::error_code error;
  if (!c.force && std::filesystem::symlink_status(c.output, error).type() != std::filesystem::file_type::not_found) {
    throw StretchError{c.output + " exists: give --force to replace it"};
  }
  if (std::filesystem::is_directory(c.output, error)) throw StretchError{c.output + " is a folder"};
  const Stretch s = ResolveStretch(r, c.from, c.to);
  ProgressBar bar(err);
  ExportControl control;
  control.cancel = cancel;
  control.csvChannels = c.channels;
  if (progress) control.progress = [&](uint64_t done, uint64_t total) { bar.Show(done, total); };
  const WriteOutcome outcome = ExportToFile(r, s.first, s.last, FormatOf(c.format), c.output, SystemFileWriter(), control);
  if (!outcome.ok) {
    throw RecordingError(c.output + " was not written" +
                         (outcome.reason == "cancelled" ? std::string(": the export was interrupted") : ": " + outcome.reason));
  }
  return ToolAnswered;
}

}  // namespace trelvan
