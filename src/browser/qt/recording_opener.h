#pragma once
// Opens recordings into Recording windows: each on a thread of its own
// (summaries missing from its files are built then) with a progress dialog
// whose Cancel stops it. Several can be open, and opening, at once. A
// failure goes to `onError` as one clear line; a cancelled opening says
// nothing and shows no window, even when the recording was opened by the
// time Cancel was pressed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "browser/qt/recording_window.h"
#include "recording/background_open.h"

class QProgressDialog;
class QWidget;

namespace trelvan {

class RecordingOpener : public QObject {
  Q_OBJECT

 public:
  using ErrorFunction = std::function<void(const QString& text)>;
  explicit RecordingOpener(ErrorFunction onError, QWidget* dialogParent = nullptr);
  ~RecordingOpener() override;

  void Open(const QString& path);
  // The look a new window takes: the last closed window's, or the kept one;
  // look() is the newest open window's while one is open.
  void SetLook(const WindowLook& look) { look_ = look; }
  // What each window's "Open in the main window" calls.
  void SetOpenInMain(RecordingWindow::OpenInMain open) { openInMain_ = std::move(open); }
  WindowLook look() const;
  // The windows opened so far that are still open.
  std::vector<RecordingWindow*> windows() const;

 signals:
  void opened(RecordingWindow* window);
  void failed(const QString& text);

 private:
  struct Opening {
    std::unique_ptr<BackgroundOpen> open;
    QProgressDialog* progress = nullptr;
  };
  void Finish(int id);

  ErrorFunction onError_;
  QWidget* dialogParent_;
  int nextId_ = 0;
  std::map<int, Opening> openings_;
  std::vector<std::unique_ptr<BackgroundOpen>> finished_;  // whose report was handled
  std::vector<QPointer<RecordingWindow>> windows_;
  WindowLook look_;
  RecordingWindow::OpenInMain openInMain_;
};

// "The recording could not be opened: <reason>".
QString OpenFailedText(const std::string& reason);

}  // namespace trelvan
