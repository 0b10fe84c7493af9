/*
 * Builds a window around one shared Recording and a DetailView of cycles: the overview strip,
 * detail chart, channel checkboxes, Y-range controls, readout table and find bar. Each user action
 * changes view_ or cursors_ and calls Refresh, which pushes the span to the widgets and asks for a
 * new detail picture and measurement. Pictures, overviews, measurements, finds and reloads are
 * each posted to their own LatestQuery; results come back as tasks queued onto this window's
 * thread through Deliver, and are dropped when the recording has been replaced meanwhile. A timer
 * reopens a recording whose state is still "recording", and the reopened one replaces it only when
 * something changed.
 */
#include "browser/qt/recording_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "browser/chart_picture.h"
#include "browser/measurements.h"
#include "browser/stretch_reader.h"
#include "browser/qt/detail_chart.h"
#include "browser/qt/overview_strip.h"
#include "browser/qt/readout_table.h"
#include "browser/readout.h"
#include "views/qt/wave_chart_style.h"

namespace trelvan {

namespace {

constexpr const char* OpenFilterText = "Recordings (*.recording.json *.bin);;All files (*)";
constexpr int ReloadMs = 1000;  // how often a run still recording is looked at again
// Labels of the readout table's rows, in the order FillReadoutTable fills them; their count sets
// the table's row count.
const char* const RowNames[] = {"A", "B", "B - A", "Minimum", "Maximum", "Peak-to-peak", "Mean", "RMS",
                                "Std dev"};

// Asks for the height of all its rows; takes less (and scrolls) in a small window.
class ReadoutTableWidget : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // Asks for the header plus 20 pixels per row, the default section size set in BuildLayout; nine
  // rows ask for the header, 180 pixels and the frames.
  QSize sizeHint() const override {
    return {QTableWidget::sizeHint().width(), horizontalHeader()->height() + 20 * rowCount() + 2 * frameWidth()};
  }
};

}  // namespace

// Every worker delivers through Deliver, so its results run on this window's thread. The widgets
// must exist before the look is applied to them, and SetRecording comes last so its requests see
// the shown channels and Y mode.
RecordingWindow::RecordingWindow(std::shared_ptr<const Recording> recording, QString source, QWidget* parent,
                                 const WindowLook& look)
    : QMainWindow(parent),
      recording_(std::move(recording)),
      source_(std::move(source)),
      view_(recording_->begin(), recording_->end()),
      pictures_([this](Task t) { Deliver(std::move(t)); }),
      overviews_([this](Task t) { Deliver(std::move(t)); }),
      measurements_([this](Task t) { Deliver(std::move(t)); }),
      finds_([this](Task t) { Deliver(std::move(t)); }),
      reopens_([this](Task t) { Deliver(std::move(t)); }) {
  setWindowTitle("Recording");
  setObjectName("RecordingWindow");
  BuildLayout();
  BuildMenus();
  resize(look.width, look.height);
  // The look's shown flags override BuildSidePanel's all-checked default.
  for (int c = 0; c < 8; ++c) checks_[c]->setChecked(look.shown[static_cast<std::size_t>(c)]);
  yMode_->setCurrentIndex(look.fitY ? 0 : 1);
  // typedY_ records whether the fixed range was typed; without one, the recording's full-scale
  // range is used, and look() leaves it out.
  typedY_ = look.fixedY.has_value();
  fixedY_ = look.fixedY.value_or(FullScaleRange(*recording_));
  yMin_->setText(QString::fromStdString(YVoltsText(fixedY_.min)));
  yMax_->setText(QString::fromStdString(YVoltsText(fixedY_.max)));
  ApplyYRange();
  // Signals are connected only now, so setting the checks and Y mode above asked for no picture
  // before SetRecording.
  Connect();
  SetRecording(recording_);
}

RecordingWindow::~RecordingWindow() {
  // A running export is asked to stop before export_ and its worker go.
  if (export_) export_->Cancel();
}

WindowLook RecordingWindow::look() const {
  WindowLook look;
  look.width = width();
  look.height = height();
  for (int c = 0; c < 8; ++c) look.shown[static_cast<std::size_t>(c)] = checks_[c]->isChecked();
  look.fitY = yMode_->currentIndex() == 0;
  // The fixed range is saved only when typed, so a window opened from this look otherwise falls
  // back to its own recording's full scale.
  if (typedY_) look.fixedY = fixedY_;
  return look;
}

void RecordingWindow::closeEvent(QCloseEvent* event) {
  // Lets the opener keep this window's look before the window is deleted.
  emit closing();
  QMainWindow::closeEvent(event);
}

void RecordingWindow::Deliver(Task task) {
  // The task runs later from this object's event loop, on its thread, whatever thread called
  // Deliver.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void RecordingWindow::BuildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  info_ = new QLabel(central);
  info_->setObjectName("RecordingInfo");
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  problem_ = new QLabel(central);
  problem_->setStyleSheet("color: #c00000;");
  problem_->setWordWrap(true);
  problem_->hide();
  overview_ = new OverviewStrip(central);
  detail_ = new DetailChart(central);
  detail_->setMinimumSize(400, 160);
  detail_->setFocusPolicy(Qt::StrongFocus);
  auto* middle = new QHBoxLayout;
  // The detail chart takes all spare width; the side panel keeps its own.
  middle->addWidget(detail_, 1);
  middle->addWidget(BuildSidePanel());
  cursorText_ = new QLabel(central);
  cursorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cursorText_->setMinimumHeight(cursorText_->fontMetrics().lineSpacing() * 4 + 4);  // A, B, B - A, the stretch
  cursorText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // One row per RowNames entry by eight channel columns, AN1 to AN8.
  table_ = new ReadoutTableWidget(static_cast<int>(std::size(RowNames)), 8, central);
  for (int c = 0; c < 8; ++c) {
    auto* header = new QTableWidgetItem(QStringLiteral("AN%1").arg(c + 1));
    header->setForeground(TraceColour(c));
    table_->setHorizontalHeaderItem(c, header);
  }
  for (int r = 0; r < table_->rowCount(); ++r) table_->setVerticalHeaderItem(r, new QTableWidgetItem(RowNames[r]));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->verticalHeader()->setDefaultSectionSize(20);
  // At least the header and three 20-pixel rows; the size hint asks for all rows, and the Maximum
  // policy keeps the table from growing past that.
  table_->setMinimumHeight(22 + 20 * 3);
  table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  column->addWidget(info_);
  column->addWidget(problem_);
  column->addWidget(overview_);
  // Only the middle row stretches vertically.
  column->addLayout(middle, 1);
  column->addWidget(cursorText_);
  column->addWidget(table_);
  column->addWidget(BuildFindBar());
  setCentralWidget(central);
  pointer_ = new QLabel(this);
  statusBar()->addWidget(pointer_, 1);
  reloadTimer_ = new QTimer(this);
  // Not started here; SetRecording starts it only for a recording still growing.
  reloadTimer_->setInterval(ReloadMs);
}

QWidget* RecordingWindow::BuildSidePanel() {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  auto* grid = new QGridLayout;  // AN1..AN4 beside AN5..AN8
  for (int c = 0; c < 8; ++c) {
    auto* check = new QCheckBox(QStringLiteral("AN%1").arg(c + 1), panel);
    check->setChecked(true);
    QPalette palette = check->palette();
    palette.setColor(QPalette::WindowText, TraceColour(c));
    check->setPalette(palette);
    checks_[c] = check;
    // Row c % 4, column c / 4: AN3 (c = 2) lands in row 2, column 0, and AN7 (c = 6) in row 2,
    // column 1.
    grid->addWidget(check, c % 4, c / 4);
  }
  column->addLayout(grid);
  column->addSpacing(8);
  column->addWidget(new QLabel("Y axis", panel));
  yMode_ = new QComboBox(panel);
  yMode_->addItems({"Fit the view", "Fixed"});
  yMode_->setObjectName("YAxisMode");
  column->addWidget(yMode_);
  column->addWidget(BuildYRangeBoxes(panel));
  followCheck_ = new QCheckBox("Follow", panel);
  column->addWidget(followCheck_);
  auto* fit = new QPushButton("Fit all", panel);
  connect(fit, &QPushButton::clicked, this, [this] { Key(ViewKey::Fit); });
  column->addWidget(fit);
  auto* exportButton = new QPushButton("Export...", panel);
  exportButton->setToolTip("Writes the A-B stretch (or the view) to a file");
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportFromDialog(); });
  column->addWidget(exportButton);
  auto* mainButton = new QPushButton("Open in the main window", panel);
  mainButton->setObjectName("OpenInMainButton");
  mainButton->setToolTip("Loads the A-B stretch (or the view) into the main window's store, as Load From would");
  connect(mainButton, &QPushButton::clicked, this, [this] { OpenStretchInMain(); });
  column->addWidget(mainButton);
  column->addStretch(1);
  return panel;
}

QWidget* RecordingWindow::BuildFindBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel("Find", bar));
  findChannel_ = new QComboBox(bar);
  for (int c = 0; c < 8; ++c) findChannel_->addItem(QStringLiteral("AN%1").arg(c + 1));
  findCrossing_ = new QComboBox(bar);
  findCrossing_->addItems({"above", "below"});
  findThreshold_ = new QLineEdit("0", bar);
  findThreshold_->setObjectName("FindThreshold");
  findThreshold_->setMaximumWidth(100);
  auto* previous = new QPushButton("Previous", bar);
  auto* next = new QPushButton("Next", bar);
  findStatus_ = new QLabel(bar);
  row->addWidget(findChannel_);
  row->addWidget(findCrossing_);
  row->addWidget(findThreshold_);
  row->addWidget(new QLabel("V", bar));
  row->addWidget(previous);
  row->addWidget(next);
  row->addWidget(findStatus_, 1);
  connect(previous, &QPushButton::clicked, this, [this] { FindFromBar(Direction::Backward); });
  connect(next, &QPushButton::clicked, this, [this] { FindFromBar(Direction::Forward); });
  // Enter in the threshold box searches forward, as Next does.
  connect(findThreshold_, &QLineEdit::returnPressed, this, [this] { FindFromBar(Direction::Forward); });
  return bar;
}

void RecordingWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Open...", this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Open a recording", QString(), OpenFilterText);
    // The chosen path goes to the callback the opener set; with no callback set, it is ignored.
    if (!path.isEmpty() && openAnother_) openAnother_(path);
  });
  file->addAction("Open &folder...", this, [this] {
    const QString path = QFileDialog::getExistingDirectory(this, "Open the newest run of a folder");
    if (!path.isEmpty() && openAnother_) openAnother_(path);
  });
  file->addAction("&Export...", this, [this] { ExportFromDialog(); });
  file->addAction("Open in the &main window", this, [this] { OpenStretchInMain(); });
  file->addSeparator();
  QAction* close = file->addAction("&Close", this, &QWidget::close);
  close->setShortcut(QKeySequence::Close);
  // This menu is not on the menu bar; it appears only as the detail chart's right-click menu.
  auto* image = new QMenu(this);
  const auto save = [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Save image", QString(), "PNG (*.png);;PDF (*.pdf)");
    // A failed save is reported in the problem line.
    if (!path.isEmpty() && !SaveImage(path)) ShowProblem(QStringLiteral("The image was not saved: %1").arg(path));
  };
  image->addAction("Save image...", this, save);
  image->addAction("Copy image", this, [this] { CopyImage(); });
  detail_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(detail_, &QWidget::customContextMenuRequested, this,
          [this, image](const QPoint& at) { image->popup(detail_->mapToGlobal(at)); });
}

bool RecordingWindow::SaveImage(const QString& path) {
  // Any name not ending in .pdf, in any letter case, is saved as PNG.
  return path.endsWith(".pdf", Qt::CaseInsensitive) ? detail_->savePdf(path) : detail_->savePng(path);
}

void RecordingWindow::CopyImage() { QGuiApplication::clipboard()->setPixmap(detail_->toPixmap()); }

void RecordingWindow::Connect() {
  connect(detail_, &DetailChart::wheelZoom, this, &RecordingWindow::ZoomAbout);
  connect(detail_, &DetailChart::panned, this, &RecordingWindow::PanBy);
  connect(detail_, &DetailChart::boxZoom, this, &RecordingWindow::ZoomTo);
  connect(detail_, &DetailChart::pointerAt, this, &RecordingWindow::ShowPointer);
  connect(detail_, &DetailChart::clicked, this, [this](double cycle, bool b) {
    // The clicked cycle is rounded to a whole sample and held at zero or above: 12.6 becomes 13
    // and -0.4 becomes 0; b picks which cursor moves.
    PlaceCursor(b, static_cast<uint64_t>(std::max(0.0, std::round(cycle))));
  });
  // A resized chart has a different column count, so a new picture is asked for.
  connect(detail_, &DetailChart::resized, this, &RecordingWindow::RequestPicture);
  connect(overview_, &OverviewStrip::resized, this, &RecordingWindow::RequestOverview);
  connect(overview_, &OverviewStrip::centreAt, this, &RecordingWindow::CentreOn);
  for (QCheckBox* check : checks_) {
    // Shown channels change both pictures, so both are asked for again.
    connect(check, &QCheckBox::toggled, this, [this] {
      RequestPicture();
      RequestOverview();
    });
  }
  // In fit mode ApplyYRange sets nothing; the new picture is drawn with fitY read from the combo.
  connect(yMode_, &QComboBox::currentIndexChanged, this, [this] {
    ApplyYRange();
    RequestPicture();
  });
  connect(followCheck_, &QCheckBox::toggled, this, &RecordingWindow::SetFollow);
  connect(reloadTimer_, &QTimer::timeout, this, &RecordingWindow::Reload);
}

QString RecordingWindow::findStatus() const { return findStatus_->text(); }
QString RecordingWindow::yRangeStatus() const { return yStatus_->text(); }
QString RecordingWindow::problem() const { return problem_->text(); }
QString RecordingWindow::cursorText() const { return cursorText_->text(); }

std::vector<int> RecordingWindow::ShownChannels() const {
  std::vector<int> channels;
  for (int c = 0; c < 8; ++c) {
    if (checks_[c]->isChecked()) channels.push_back(c);
  }
  return channels;
}

std::optional<double> RecordingWindow::PeriodSeconds() const {
  // periodUs is in microseconds, so 50 becomes 5e-5 s; with no period the chart gets nullopt.
  if (const auto us = recording_->periodUs()) return *us * 1e-6;
  return std::nullopt;
}

void RecordingWindow::ShowProblem(const QString& text) {
  problem_->setText(text);
  // An empty text hides the line, which is how ShowProblem({}) clears it.
  problem_->setVisible(!text.isEmpty());
}

void RecordingWindow::SetRecording(std::shared_ptr<const Recording> recording) {
  recording_ = std::move(recording);
  view_.SetAxis(recording_->begin(), recording_->end(), follow_);
  info_->setText(QString::fromStdString(RecordingInfoText(*recording_)) + "   " + source_);
  // Only the state "recording" counts as growing; the timer runs while it holds and stops on any
  // other state.
  const bool growing = recording_->state() == "recording";
  // The isActive check keeps a running timer from being restarted, which would push its next tick
  // back.
  if (growing && !reloadTimer_->isActive()) reloadTimer_->start();
  if (!growing) reloadTimer_->stop();
  // The overview is asked for here and not in Refresh, because it covers the whole recording and
  // view changes leave it as it is.
  RequestOverview();
  Refresh();
}

// Every change of the view ends here; only the overview's span box moves, while the detail picture
// and measurement are asked for again.
void RecordingWindow::Refresh() {
  overview_->SetSpan(view_.first(), view_.last());
  detail_->ShowRange(view_.first(), view_.last(), PeriodSeconds());
  detail_->ShowCursors(cursors_, recording_->end() != recording_->begin());
  RequestPicture();
  RequestMeasurement();
}

template <class Make, class Show>
void RecordingWindow::Ask(LatestQuery& queries, int kind, Make make, Show show) {
  auto recording = recording_;
  const uint64_t id = ++asked_[kind];
  queries.Post([this, recording, kind, id, make = std::move(make), show = std::move(show)]() -> Task {
    try {
      // The result is held in a shared_ptr so it outlives the worker's call and can travel in the
      // task; show gets a mutable reference, which lets the overview move the picture out.
      auto made = std::make_shared<decltype(make(*recording))>(make(*recording));
      return [this, recording, made, kind, id, show] {
        // Set even when the answer is dropped, so the answered ids keep up with asked_.
        shown_[kind] = id;
        if (recording == recording_) show(*made);
        emit answered();
      };
    } catch (const std::exception& e) {
      return [this, kind, id, text = QString::fromUtf8(e.what())] {
        shown_[kind] = id;
        ShowProblem(text);
        emit answered();
      };
    }
  });
}

void RecordingWindow::RequestPicture() {
  // An empty recording, with end equal to begin, gets no picture; the other requests share this
  // guard.
  if (recording_->end() == recording_->begin()) return;
  const uint64_t first = view_.FirstCycle(), last = view_.LastCycle();
  const uint32_t columns = detail_->Columns();
  const std::vector<int> channels = ShownChannels();
  const bool fitY = yMode_->currentIndex() == 0;
  Ask(
      pictures_, 0,
      [first, last, columns, channels](const Recording& r) { return MakeChartPicture(r, first, last, columns, channels); },
      [this, fitY](ChartPicture& picture) {
        detail_->Draw(picture, view_.first(), view_.last(), PeriodSeconds(), fitY);
        emit pictureShown();
      });
}

void RecordingWindow::RequestOverview() {
  if (recording_->end() == recording_->begin()) return;
  const uint32_t columns = overview_->Columns();
  const std::vector<int> channels = ShownChannels();
  // The overview spans the whole recording: end is one past the last cycle, so begin 0 and end
  // 1000 ask for cycles 0 to 999.
  Ask(
      overviews_, 1,
      [columns, channels](const Recording& r) { return MakeChartPicture(r, r.begin(), r.end() - 1, columns, channels); },
      [this](ChartPicture& picture) {
        overview_->SetPicture(std::move(picture), recording_->begin(), recording_->end());
        emit overviewShown();
      });
}

void RecordingWindow::RequestMeasurement() {
  if (recording_->end() == recording_->begin()) return;
  const Cursors cursors = cursors_;
  // The stretch is taken now from the cursors and view, so the worker measures what was on screen
  // when asked.
  const Stretch stretch = MeasuredStretch(cursors, view_);
  Ask(
      measurements_, 2, [cursors, stretch](const Recording& r) { return MakeReadout(r, cursors, stretch); },
      [this](Readout& readout) {
        FillReadoutTable(*table_, readout);
        cursorText_->setText(QString::fromStdString(readout.text));
        emit measured();
      });
}

void RecordingWindow::ShowPointer(double cycle) {
  // Kept so that the A and B keys can place a cursor under the pointer.
  pointerCycle_ = cycle;
  pointer_->setText(QString::fromStdString(PointerText(*recording_, cycle)));
}

// ZoomAbout, PanBy, ZoomTo, CentreOn and Key each change the view and then refresh everything that
// depends on it.
void RecordingWindow::ZoomAbout(double anchorCycle, double factor) {
  view_.ZoomAbout(anchorCycle, factor);
  Refresh();
}

void RecordingWindow::PanBy(double cycles) {
  view_.PanBy(cycles);
  Refresh();
}

void RecordingWindow::ZoomTo(double fromCycle, double toCycle) {
  view_.ZoomTo(fromCycle, toCycle);
  Refresh();
}

void RecordingWindow::CentreOn(double cycle) {
  view_.CentreOn(cycle);
  Refresh();
}

void RecordingWindow::Key(ViewKey key) {
  view_.Key(key);
  Refresh();
}

void RecordingWindow::PlaceCursor(bool b, std::optional<uint64_t> cycle) {
  // Clamped into the recording: with begin 100 and end 200, cycle 250 becomes 199. An empty
  // recording leaves the cycle unclamped, and nullopt removes the cursor.
  if (cycle && recording_->end() > recording_->begin()) {
    cycle = std::clamp(*cycle, recording_->begin(), recording_->end() - 1);
  }
  (b ? cursors_.b : cursors_.a) = cycle;
  // Cursors move without changing the view, so only the cursors and the measurement are renewed,
  // not the picture.
  detail_->ShowCursors(cursors_);
  RequestMeasurement();
}

void RecordingWindow::keyPressEvent(QKeyEvent* event) {
  // A pointer cycle at or below zero falls back to the middle of the view: first 1000 with span
  // 500 gives 1250.
  const auto atPointer = [this] {
    return static_cast<uint64_t>(std::max(0.0, std::round(pointerCycle_ > 0 ? pointerCycle_
                                                                              : view_.first() + view_.span() / 2)));
  };
  switch (event->key()) {
    case Qt::Key_Plus: case Qt::Key_Equal: Key(ViewKey::ZoomIn); break;
    case Qt::Key_Minus: Key(ViewKey::ZoomOut); break;
    case Qt::Key_Left: Key(ViewKey::Left); break;
    case Qt::Key_Right: Key(ViewKey::Right); break;
    case Qt::Key_Home: Key(ViewKey::Home); break;
    case Qt::Key_End: Key(ViewKey::End); break;
    case Qt::Key_F: Key(ViewKey::Fit); break;
    case Qt::Key_A: PlaceCursor(false, atPointer()); break;
    case Qt::Key_B: PlaceCursor(true, atPointer()); break;
    case Qt::Key_Escape:
      PlaceCursor(false, std::nullopt);
      PlaceCursor(true, std::nullopt);
      break;
    // Other keys go to QMainWindow and are not accepted here.
    default: QMainWindow::keyPressEvent(event); return;
  }
  event->accept();
}

void RecordingWindow::FindFromBar(Direction direction) {
  QString text = findThreshold_->text().trimmed();
  // A decimal comma becomes a point and the C locale parses the rest, so "1,5" and "1.5" both give
  // 1.5 V.
  text.replace(',', '.');
  bool ok = false;
  const double volts = QLocale::c().toDouble(text, &ok);
  if (!ok) {
    findStatus_->setText(QStringLiteral("'%1' is not a number of volts").arg(findThreshold_->text()));
    return;
  }
  // The channel is the combo's index, 0 to 7; the crossing combo's first entry, "above", picks
  // Crossing::Above.
  Find({findChannel_->currentIndex(), volts, findCrossing_->currentIndex() == 0 ? Crossing::Above : Crossing::Below,
        direction});
}

void RecordingWindow::Find(const FindRequest& request) {
  auto recording = recording_;
  const Cursors cursors = cursors_;
  // Copies are taken so the worker searches a snapshot while the window goes on changing.
  const DetailView view = view_;
  findStatus_->setText("Searching...");
  finds_.Post([this, recording, cursors, view, request]() -> Task {
    try {
      Cursors c = cursors;
      DetailView v = view;
      const bool found = FindAndShow(*recording, request, c, v);
      return [this, recording, found, at = c.a] {
        // An answer for a recording since replaced is dropped without emitting findFinished.
        if (recording != recording_) return;
        if (found) {
          findStatus_->clear();
          cursors_.a = at;
          // Only cursor A comes back from the search; adding 0.5 centres on the middle of its
          // sample, so cycle 40 centres at 40.5.
          view_.CentreOn(static_cast<double>(*at) + 0.5);
          Refresh();
        } else {
          findStatus_->setText(NotFoundText);
        }
        emit findFinished(found);
      };
    } catch (const std::exception& e) {
      return [this, text = QString::fromUtf8(e.what())] {
        findStatus_->setText(text);
        emit findFinished(false);
      };
    }
  });
}

void RecordingWindow::SetFollow(bool on) {
  follow_ = on;
  // The check keeps setChecked from running again through toggled when the call came from the
  // checkbox itself.
  if (followCheck_->isChecked() != on) followCheck_->setChecked(on);
  // Turning follow off leaves the view where it is; turning it on resets the axis with following
  // and redraws.
  if (on) {
    view_.SetAxis(recording_->begin(), recording_->end(), true);
    Refresh();
  }
}

void RecordingWindow::Reload() {
  auto recording = recording_;
  reopens_.Post([this, recording]() -> Task {
    try {
      // Reopen runs on the reload worker, so reading the files does not hold up the window.
      auto again = recording->Reopen();
      // Nothing landed since: the pictures shown stay (a run's files land
      // seconds apart, and the window looks every second).
      const bool same = again->end() == recording->end() && again->files().size() == recording->files().size() &&
                        again->state() == recording->state() && again->notes() == recording->notes();
      return [this, again, same] {
        // A successful reopen clears any earlier problem line, such as one left by a failed
        // reload.
        ShowProblem({});
        if (!same) SetRecording(again);
        emit reloaded();
      };
    } catch (const std::exception& e) {
      return [this, text = QString::fromUtf8(e.what())] {
        ShowProblem(text);
        emit reloaded();
      };
    }
  });
}

void RecordingWindow::OpenStretchInMain() {
  const Stretch stretch = MeasuredStretch(cursors_, view_);
  // A stretch the main window would refuse is not sent; the reason shows in the problem line.
  if (const auto refusal = OpenInMainRefusal(stretch.first, stretch.last)) {
    ShowProblem(QString::fromStdString(*refusal));
    return;
  }
  if (openInMain_) openInMain_(recording_, source_, stretch.first, stretch.last);
}

void RecordingWindow::ExportFromDialog() {
  const QString path = QFileDialog::getSaveFileName(this, "Export", QString(), ExportFilterText);
  if (path.isEmpty()) return;
  // The format follows the name of the chosen file.
  ExportStretch(path, ExportFormatOfName(path.toStdString()));
}

void RecordingWindow::ExportStretch(const QString& path, ExportFormat format) {
  if (export_) return;  // one at a time
  // The stretch is fixed now, so cursors moved during the export do not change what is written.
  const Stretch stretch = MeasuredStretch(cursors_, view_);
  export_ = std::make_unique<BackgroundExport>([this](Task t) { Deliver(std::move(t)); });
  exportProgress_ = new QProgressDialog("Exporting...", "Cancel", 0, 1000, this);
  exportProgress_->setWindowTitle("Recording");
  exportProgress_->setMinimumDuration(500);
  connect(exportProgress_, &QProgressDialog::canceled, this, [this] {
    if (export_) export_->Cancel();
  });
  export_->Start(
      recording_, stretch.first, stretch.last, format, path.toStdString(),
      [this](uint64_t done, uint64_t total) {
        // Scaled to 0..1000, so done 40 of 160 gives 250; a total of zero sends nothing.
        if (exportProgress_ && total > 0) exportProgress_->setValue(static_cast<int>(done * 1000 / total));
      },
      [this, stretch](const WriteOutcome& outcome) {
        const QString text = outcome.ok ? QString::fromStdString(ExportDoneText(stretch, outcome.path))
                                        : QStringLiteral("The export failed: %1").arg(QString::fromStdString(outcome.reason));
        // The pointer is cleared along with the deletion, so a later progress report no longer
        // reaches the dialog.
        if (exportProgress_) exportProgress_->deleteLater();
        exportProgress_ = nullptr;
        // Every outcome shows in the status bar; a failure also stays in the problem line.
        statusBar()->showMessage(text);
        if (!outcome.ok) ShowProblem(text);
        // The worker's thread ends once this report is handled.
        QMetaObject::invokeMethod(this, [this] { export_.reset(); }, Qt::QueuedConnection);
        emit exportFinished(outcome.ok, text);
      });
}

QWidget* RecordingWindow::BuildYRangeBoxes(QWidget* parent) {
  auto* boxes = new QWidget(parent);
  auto* grid = new QGridLayout(boxes);
  grid->setContentsMargins(0, 0, 0, 0);
  yMin_ = new QLineEdit(boxes);
  yMin_->setObjectName("YMinimum");
  yMax_ = new QLineEdit(boxes);
  yMax_->setObjectName("YMaximum");
  const QString tip = "The fixed Y range in volts; Enter takes it";
  yMin_->setToolTip(tip);
  yMax_->setToolTip(tip);
  grid->addWidget(new QLabel("Max", boxes), 0, 0);
  grid->addWidget(yMax_, 0, 1);
  grid->addWidget(new QLabel("V", boxes), 0, 2);
  grid->addWidget(new QLabel("Min", boxes), 1, 0);
  grid->addWidget(yMin_, 1, 1);
  grid->addWidget(new QLabel("V", boxes), 1, 2);
  yStatus_ = new QLabel(boxes);
  yStatus_->setStyleSheet("color: #c00000;");
  yStatus_->setWordWrap(true);
  yStatus_->setMaximumWidth(180);
  yStatus_->hide();
  grid->addWidget(yStatus_, 2, 0, 1, 3);
  // Enter in either box takes both boxes together.
  for (QLineEdit* box : {yMin_, yMax_}) {
    connect(box, &QLineEdit::returnPressed, this, [this] { TakeYRange(yMin_->text(), yMax_->text()); });
  }
  return boxes;
}

bool RecordingWindow::TakeYRange(const QString& minText, const QString& maxText) {
  const YRangeInput input = ParseYRange(minText.toStdString(), maxText.toStdString());
  // Bad input leaves fixedY_ as it was, and the message names the range that is kept.
  if (!input.range) {
    yStatus_->setText(QStringLiteral("%1; the range stays %2 to %3 V")
                          .arg(QString::fromStdString(input.problem), QString::fromStdString(YVoltsText(fixedY_.min)),
                               QString::fromStdString(YVoltsText(fixedY_.max))));
    yStatus_->show();
    return false;
  }
  yStatus_->clear();
  yStatus_->hide();
  fixedY_ = *input.range;
  typedY_ = true;
  // The boxes are rewritten in YVoltsText's form, so they show exactly the range now held.
  yMin_->setText(QString::fromStdString(YVoltsText(fixedY_.min)));
  yMax_->setText(QString::fromStdString(YVoltsText(fixedY_.max)));
  // Switching to Fixed fires currentIndexChanged, whose handler applies the range and asks for a
  // picture; when already Fixed, only ApplyYRange is called.
  if (yMode_->currentIndex() != 1) {
    yMode_->setCurrentIndex(1);  // applies it
  } else {
    ApplyYRange();
  }
  return true;
}

void RecordingWindow::ApplyYRange() {
  // In fit mode nothing is set here; the chart fits when drawn with fitY.
  if (yMode_->currentIndex() == 1) detail_->SetYRange(fixedY_.min, fixedY_.max);
}

}  // namespace trelvan
