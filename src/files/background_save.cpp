#include "files/background_save.h"

#include "files/recording_json.h"

#include "device/log_colours.h"
#include "files/beside_files.h"
#include "files/safe_write.h"
#include "files/sample_save.h"
#include "files/summary_file.h"

#include <sys/resource.h>
#include <unistd.h>

namespace trelvan {

namespace {

// A Save As yields to the window: a little less of the cores when they are
// all busy, all of a free one.
constexpr int SaveNice = 5;

struct SavedFiles {
  WriteOutcome file;
  WriteOutcome sidecar{true, {}, {}};
};

// The file, then with `facts` its sidecar and for a .bin its summary: both
// made and flushed on threads of their own while the file is flushed, and
// named after it; one flush of the folder then completes the three. The
// threads have ended on return. A summary that cannot be written is built
// again when the file is opened.
SavedFiles SaveWithSidecar(FileWriter& writer, const std::string& path, bool bin,
                           const int16_t* raw, const float* volts, uint32_t count,
                           const SampleFileFacts* facts,
                           const std::function<bool(uint32_t)>& progress,
                           const std::function<void()>& started) {
  const std::string finalPath = FinalPathOf(writer, path);
  BesideFiles beside(writer, finalPath);
  SavedFiles saved;
  saved.file = WriteFileFolderLater(writer, path, NameRule::Replace, [&](FileSink& sink) {
    started();
    const bool ok = bin ? WriteBinRows(raw, count, sink, progress)
                        : WriteTextRows(volts, count, sink, 0, progress);
    if (ok && facts) {
      beside.Start([](const std::string& sample) { return SidecarPath(sample); },
                   [&] {
                     SampleFileFacts described = *facts;
                     described.text = !bin;
                     const std::size_t slash = finalPath.rfind('/');
                     return SidecarJson(
                         described, finalPath.substr(slash == std::string::npos ? 0 : slash + 1));
                   });
    }
    if (ok && bin) {
      beside.Start([](const std::string& sample) { return SummaryPath(sample); },
                   [&] { return EncodeSummaryOfRows(raw, count); });
    }
    return ok;
  });
  if (!saved.file.ok) return saved;
  const std::vector<std::string> failures = beside.Name(saved.file.path);
  if (facts && !failures.front().empty()) saved.sidecar = WriteOutcome{false, {}, failures.front()};
  saved.file = FlushFolderOf(writer, saved.file.path);
  return saved;
}

}  // namespace

std::string SaveCancelledMessage(const std::string& path) {
  return "Save to " + path + " was cancelled: nothing was written!";
}

BackgroundSave::BackgroundSave(FileWriter& writer, Deliver deliver)
    : writer_(&writer), worker_(std::move(deliver)) {}

BackgroundSave::~BackgroundSave() {
  if (cancel_) cancel_->store(true);
}

void BackgroundSave::Cancel() {
  if (cancel_) cancel_->store(true);
}

void BackgroundSave::Start(SaveRows rows, SampleFormat format, std::string path,
                           AcquisitionHooks& hooks, std::function<void(int)> progress,
                           std::function<void(bool)> done) {
  running_ = true;
  path_ = path;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const bool bin = format == SampleFormat::Bin;
  const int16_t* raw = rows.raw.get();
  const float* volts = rows.volts.get();
  const uint32_t count = rows.count;
  FileWorker* worker = &worker_;
  FileWriter* writer = writer_;
  AcquisitionHooks* log = &hooks;
  auto cancel = cancel_;
  // The arrays stay with the owner's side (in the end report) so that they
  // are released on the owner's thread; the job reads them by address.
  auto keep = std::make_shared<SaveRows>(std::move(rows));
  worker_.Post([=, this]() mutable {
    // The window's thread goes first when the cores are busy; the .txt
    // formatting threads started from here take this priority with them.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), SaveNice);
    int shown = -1;
    const auto written = [&](uint32_t rowsDone) {
      const int percent = count == 0 ? 100 : static_cast<int>(uint64_t{rowsDone} * 100 / count);
      if (percent != shown) {
        shown = percent;
        worker->Report([progress, percent] { if (progress) progress(percent); });
      }
      return !cancel->load();
    };
    const SavedFiles saved =
        SaveWithSidecar(*writer, path, bin, raw, volts, count, keep->facts.get(), written, [&] {
          worker->Report([log, bin] {
            log->LogMessage(bin ? "Start saving to bin ..." : "Start saving to txt ...", LogBlue);
          });
        });
    const WriteOutcome& outcome = saved.file;
    const WriteOutcome& sidecar = saved.sidecar;
    const bool cancelled = !outcome.ok && cancel->load();
    // The last reference to the arrays goes with the report.
    worker->Report([this, log, held = std::move(keep), outcome, sidecar, cancelled, path, done]() mutable {
      running_ = false;
      // Arrays nobody else holds any more are let go of on the worker.
      worker_.Release(std::move(held->raw));
      worker_.Release(std::move(held->volts));
      held.reset();
      if (outcome.ok) {
        if (!sidecar.ok) log->LogMessage(SaveFailedMessage(SidecarPath(path), sidecar.reason), LogRed);
        log->LogMessage("Save completed!", LogBlue);
      } else if (cancelled) {
        log->LogMessage(SaveCancelledMessage(path), LogBlue);
      } else {
        log->LogMessage(SaveFailedMessage(path, outcome.reason), LogRed);
      }
      if (done) done(outcome.ok);
    });
  });
}

}  // namespace trelvan
