/*
 * Runs each opening as a BackgroundOpen whose callbacks are queued back onto this object's thread,
 * keyed by an id so several openings can run at once. Start's completion callback calls Finish,
 * then shows a window, reports a failure, or stays silent when Cancel had been pressed. A finished
 * worker is still inside the job that reported, so it is parked in finished_ and dropped on a
 * later event-loop turn.
 */
#include "browser/qt/recording_opener.h"

#include <QMetaObject>
#include <QProgressDialog>

#include "browser/qt/recording_window.h"

namespace trelvan {

namespace {

// Progress is scaled to this many steps: done 3 of total 4 gives 750.
constexpr int ProgressSteps = 1000;
constexpr int ProgressDelayMs = 300;  // a quick opening shows no dialog

}  // namespace

QString OpenFailedText(const std::string& reason) {
  return QStringLiteral("The recording could not be opened: %1").arg(QString::fromStdString(reason));
}

RecordingOpener::RecordingOpener(ErrorFunction onError, QWidget* dialogParent)
    : onError_(std::move(onError)), dialogParent_(dialogParent) {}

RecordingOpener::~RecordingOpener() {
  for (auto& [id, opening] : openings_) opening.open->Cancel();
  openings_.clear();  // each worker ends before its dialog goes
  finished_.clear();
  // Windows already closed and deleted are null in their QPointer, and deleting null does nothing.
  for (const auto& window : windows_) delete window.data();
}

std::vector<RecordingWindow*> RecordingOpener::windows() const {
  std::vector<RecordingWindow*> open;
  for (const auto& window : windows_) {
    if (window) open.push_back(window.data());
  }
  return open;
}

WindowLook RecordingOpener::look() const {
  const auto open = windows();
  return open.empty() ? look_ : open.back()->look();
}

void RecordingOpener::Open(const QString& path) {
  const int id = nextId_++;
  Opening& opening = openings_[id];
  opening.open = std::make_unique<BackgroundOpen>(
      [this](Task task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); });
  opening.progress = new QProgressDialog(QStringLiteral("Opening %1 ...").arg(path), "Cancel", 0, ProgressSteps,
                                         dialogParent_);
  opening.progress->setWindowTitle("Recording");
  opening.progress->setMinimumDuration(ProgressDelayMs);
  // With both off, the dialog neither closes nor resets on reaching the maximum; Finish hides it.
  opening.progress->setAutoClose(false);
  opening.progress->setAutoReset(false);
  connect(opening.progress, &QProgressDialog::canceled, this, [this, id] {
    // Looked up by id, since the opening may already have finished and been erased.
    if (auto it = openings_.find(id); it != openings_.end()) it->second.open->Cancel();
  });
  opening.open->Start(
      path.toStdString(), RecordingOptions{},
      [this, id](uint64_t done, uint64_t total) {
        auto it = openings_.find(id);
        // A total of zero is skipped, as it would divide by zero.
        if (it == openings_.end() || total == 0) return;
        it->second.progress->setLabelText("Building the summaries of the recording's files ...");
        it->second.progress->setValue(static_cast<int>(done * ProgressSteps / total));
      },
      [this, id, path](std::shared_ptr<const Recording> recording, const std::string& reason) {
        // Read before Finish deletes the dialog; operator[] runs only once count has found the id.
        const bool cancelled = openings_.count(id) && openings_[id].progress->wasCanceled();
        Finish(id);
        // Cancel pressed after the worker's last look at it: the recording
        // it opened anyway is let go of (its summaries are whole files).
        if (cancelled) return;
        if (!recording) {
          const QString text = OpenFailedText(reason);
          if (onError_) onError_(text);
          emit failed(text);
          return;
        }
        // A window of its own that closes with the one it was opened from.
        auto* window = new RecordingWindow(std::move(recording), path, dialogParent_, look_);
        // The look a window has on closing becomes the look of the next one opened.
        connect(window, &RecordingWindow::closing, this, [this, window] { look_ = window->look(); });
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->SetOpenAnother([this](const QString& other) { Open(other); });
        window->SetOpenInMain([this](std::shared_ptr<const Recording> r, const QString& source, uint64_t first,
                                     uint64_t last) {
          if (openInMain_) openInMain_(std::move(r), source, first, last);
        });
        windows_.push_back(window);
        window->show();
        emit opened(window);
      });
}

void RecordingOpener::Finish(int id) {
  auto it = openings_.find(id);
  if (it == openings_.end()) return;
  it->second.progress->hide();
  it->second.progress->deleteLater();
  // The worker that reported is still inside its job: it is let go of later.
  finished_.push_back(std::move(it->second.open));
  openings_.erase(it);
  // Queued, so the clear runs after the reporting call has returned to the event loop.
  QMetaObject::invokeMethod(this, [this] { finished_.clear(); }, Qt::QueuedConnection);
}

}  // namespace trelvan
