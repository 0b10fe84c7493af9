#pragma once
// The Recording window: one recording at a glance (the overview strip),
// down to single cycles (the detail chart), with cursors A and B, the
// measurements of the A-B stretch (or of the view), Find, Export and the
// following of a run still being recorded. The logic lives in src/browser;
// this window only shows its answers and passes the user's input on. Every
// query of the model runs on a thread of its own, the newest replacing any
// that waits; the window keeps its previous picture until the new one is
// ready and never waits for a disk.

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "browser/crossing_search.h"
#include "browser/cursors.h"
#include "browser/detail_view.h"
#include "browser/latest_query.h"
#include "browser/window_look.h"
#include "recording/recording.h"
#include "recording/recording_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class QTimer;

namespace trelvan {

class DetailChart;
class OverviewStrip;

class RecordingWindow : public QMainWindow {
  Q_OBJECT

 public:
  RecordingWindow(std::shared_ptr<const Recording> recording, QString source, QWidget* parent = nullptr,
                  const WindowLook& look = {});
  ~RecordingWindow() override;

  const Recording& recording() const { return *recording_; }
  const DetailView& view() const { return view_; }
  const Cursors& cursors() const { return cursors_; }
  DetailChart* detail() const { return detail_; }
  OverviewStrip* overview() const { return overview_; }
  QTableWidget* table() const { return table_; }
  QString findStatus() const;
  QString problem() const;
  QString cursorText() const;
  std::array<QCheckBox*, 8> channelChecks() const { return checks_; }
  // Its size, shown channels and Y scaling, as kept between runs.
  WindowLook look() const;
  // The fixed Y range (typed, else the recording's full scale), and the
  // line that says why the last range typed was refused (empty: taken).
  YRange fixedY() const { return fixedY_; }
  QString yRangeStatus() const;

  // Input as the mouse, the keys and the bars give it.
  void ZoomAbout(double anchorCycle, double factor);
  void PanBy(double cycles);
  void ZoomTo(double fromCycle, double toCycle);
  void CentreOn(double cycle);
  void Key(ViewKey key);
  void PlaceCursor(bool b, std::optional<uint64_t> cycle);
  void Find(const FindRequest& request);
  // The stretch measured (A-B, else the view) to `path` in `format`.
  void ExportStretch(const QString& path, ExportFormat format);
  // Opens the recording again: files written since appear.
  void Reload();
  void SetFollow(bool on);
  // What the Y range boxes call on Enter: the typed range becomes the fixed
  // one (and the Y axis fixed), or is refused with a line in the window and
  // the range in force kept. False when refused.
  bool TakeYRange(const QString& minText, const QString& maxText);
  // What the File menu's Open entries call with the chosen path.
  void SetOpenAnother(std::function<void(const QString&)> open) { openAnother_ = std::move(open); }
  // What "Open in the main window" calls with the A-B stretch (or the view's)
  // once it is short enough for the main window's store.
  using OpenInMain = std::function<void(std::shared_ptr<const Recording>, const QString& source, uint64_t first,
                                        uint64_t last)>;
  void SetOpenInMain(OpenInMain open) { openInMain_ = std::move(open); }
  // The measured stretch into the main window (or a line saying why not).
  void OpenStretchInMain();
  // The detail chart as shown, to a PNG or PDF file / to the clipboard.
  bool SaveImage(const QString& path);
  void CopyImage();
  // Asks for the picture and measurements of the present view again.
  void Refresh();
  // The same, and the overview's picture.
  void Redraw() {
    RequestOverview();
    Refresh();
  }
  // Every picture and measurement asked for has been shown.
  bool Settled() const { return shown_ == asked_; }

 signals:
  void pictureShown();
  void overviewShown();
  void measured();
  void findFinished(bool found);
  void reloaded();
  void exportFinished(bool ok, const QString& text);
  // Any answer of a query was shown.
  void answered();
  // The window is closing: its look is the one to keep.
  void closing();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  QWidget* BuildSidePanel();
  QWidget* BuildFindBar();
  QWidget* BuildYRangeBoxes(QWidget* parent);
  void ApplyYRange();
  void Connect();
  void SetRecording(std::shared_ptr<const Recording> recording);
  // Runs `make` on the recording on `queries`' worker, and `show` with what
  // it made on the window's thread if the recording is still the one shown;
  // `kind` indexes asked_ and shown_.
  template <class Make, class Show>
  void Ask(LatestQuery& queries, int kind, Make make, Show show);
  void RequestPicture();
  void RequestOverview();
  void RequestMeasurement();
  void ShowProblem(const QString& text);
  void ShowPointer(double cycle);
  void FindFromBar(Direction direction);
  void ExportFromDialog();
  std::vector<int> ShownChannels() const;
  std::optional<double> PeriodSeconds() const;
  void Deliver(Task task);

  std::shared_ptr<const Recording> recording_;
  QString source_;
  DetailView view_;
  Cursors cursors_;
  double pointerCycle_ = 0;
  std::function<void(const QString&)> openAnother_;
  OpenInMain openInMain_;
  bool follow_ = false;
  // The newest query asked for and answered, per kind (picture, overview,
  // measurement): a query replaced by a newer one is never answered.
  std::array<uint64_t, 3> asked_{}, shown_{};

  QLabel* info_;
  QLabel* problem_;
  OverviewStrip* overview_;
  DetailChart* detail_;
  std::array<QCheckBox*, 8> checks_{};
  QComboBox* yMode_;
  QLineEdit* yMin_;
  QLineEdit* yMax_;
  QLabel* yStatus_;
  YRange fixedY_;
  bool typedY_ = false;  // fixedY_ was typed (else the full scale)
  QCheckBox* followCheck_;
  QLabel* cursorText_;
  QTableWidget* table_;
  QComboBox* findChannel_;
  QLineEdit* findThreshold_;
  QComboBox* findCrossing_;
  QLabel* findStatus_;
  QLabel* pointer_;
  QTimer* reloadTimer_;
  QProgressDialog* exportProgress_ = nullptr;

  // Last: their threads end before what their answers use goes.
  std::unique_ptr<BackgroundExport> export_;
  LatestQuery pictures_, overviews_, measurements_, finds_, reopens_;
};

}  // namespace trelvan
