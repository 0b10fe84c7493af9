#include "browser/qt/detail_chart.h"

#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "browser/time_axis.h"
#include "views/qt/wave_chart_style.h"

namespace trelvan {

namespace {

constexpr int DragPixels = 4;       // a press that moves less is a click
constexpr double WheelStep = 1.25;  // zoom factor of one wheel notch
constexpr std::size_t MostHolesShaded = 500;
constexpr int MostTicks = 8;
constexpr int LeftMargin = 80;
constexpr double MarkedPixels = 3;  // the least room of a marked sample
constexpr int InterimMs = 40;       // the previous picture redrawn at a new range when the new one is late

}  // namespace

// The envelopes' bands between their minima and maxima: per column a
// vertical stroke in the trace's colour, drawn pixel-exact. (A fill between
// the two graphs paints the same pixels as one polygon that zigzags across
// the plot: every scanline crosses two edges per column, and a whole
// recording's wide bands took the painting hundreds of milliseconds.)
class EnvelopeBands : public QCPLayerable {
 public:
  struct Band {
    QColor colour;
    std::vector<double> x, low, high;
  };
  explicit EnvelopeBands(QCustomPlot* plot) : QCPLayerable(plot) {}
  std::vector<Band> bands;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
  QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
  void draw(QCPPainter* painter) override {
    const QCPAxis* x = mParentPlot->xAxis;
    const QCPAxis* y = mParentPlot->yAxis;
    QVector<QLineF> strokes;
    for (const Band& band : bands) {
      strokes.clear();
      for (std::size_t i = 0; i < band.x.size(); ++i) {
        if (std::isnan(band.low[i])) continue;
        const double at = x->coordToPixel(band.x[i]);
        strokes.append(QLineF(at, y->coordToPixel(band.low[i]), at, y->coordToPixel(band.high[i])));
      }
      painter->setPen(QPen(band.colour, 1));
      painter->drawLines(strokes);
    }
  }
};

DetailChart::DetailChart(QWidget* parent) : QCustomPlot(parent) {
  setLocale(QLocale::c());
  setInteractions(QCP::Interactions());
  setMouseTracking(true);
  bands_ = new EnvelopeBands(this);  // under the traces' outlines
  interim_ = new QTimer(this);
  interim_->setSingleShot(true);
  interim_->setInterval(InterimMs);
  connect(interim_, &QTimer::timeout, this, [this] { replot(QCustomPlot::rpQueuedReplot); });
  for (int ch = 0; ch < 8; ++ch) {
    low_[ch] = addGraph();
    high_[ch] = addGraph();
    const QColor colour = TraceColour(ch);
    low_[ch]->setPen(QPen(colour));
    high_[ch]->setPen(QPen(colour));
    low_[ch]->setAdaptiveSampling(false);
    high_[ch]->setAdaptiveSampling(false);
  }
  yAxis->setLabel("Volts");
  // A fixed room for the Y labels: the plot keeps its width (and so its
  // columns) whatever the numbers on the axis.
  axisRect()->setAutoMargins(QCP::msTop | QCP::msRight | QCP::msBottom);
  axisRect()->setMargins(QMargins(LeftMargin, 0, 0, 0));
  cursorA_ = CursorLine(QColor(0, 0, 0), Qt::SolidLine);
  cursorB_ = CursorLine(QColor(0, 0, 0), Qt::DashLine);
  box_ = new QCPItemRect(this);
  box_->setPen(QPen(QColor(0, 90, 200), 0, Qt::DashLine));
  box_->setBrush(QColor(0, 90, 200, 40));
  box_->setVisible(false);
}

QCPItemStraightLine* DetailChart::CursorLine(const QColor& colour, Qt::PenStyle style) {
  auto* line = new QCPItemStraightLine(this);
  line->setPen(QPen(colour, 1, style));
  line->setVisible(false);
  return line;
}

uint32_t DetailChart::Columns() const {
  const int width = axisRect()->width();
  return static_cast<uint32_t>(std::max(width, 1));
}

void DetailChart::TimeAxis(double first, double last, std::optional<double> periodSeconds) {
  if (!periodSeconds || !(*periodSeconds > 0)) {
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    xAxis->setLabel("Cycle");
    return;
  }
  // Seconds from the run's start at cycle c: (c + 1) periods.
  const double p = *periodSeconds;
  const TimeScale scale = ChooseTimeScale((first + 1) * p, (last + 1) * p);
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  ticker->setSubTickCount(4);
  for (const AxisTick& tick : TimeTicks((first + 1) * p, (last + 1) * p, MostTicks, scale)) {
    ticker->addTick(tick.seconds / p - 1, QString::fromStdString(tick.label));
  }
  xAxis->setTicker(ticker);
  xAxis->setLabel(QStringLiteral("Time from the start (%1)").arg(scale.name));
}

void DetailChart::ShowRange(double first, double last, std::optional<double> periodSeconds) {
  xAxis->setRange(first, last);
  TimeAxis(first, last, periodSeconds);
  // The picture of the new range comes within milliseconds, most often: it
  // is drawn alone then, and the previous one only when it is late.
  if (!interim_->isActive()) interim_->start();
}

void DetailChart::SetYRange(double low, double high) {
  yAxis->setRange(low, high);
  replot(QCustomPlot::rpQueuedReplot);
}

void DetailChart::Draw(const ChartPicture& picture, double first, double last,
                       std::optional<double> periodSeconds, bool fitY) {
  for (int ch = 0; ch < 8; ++ch) {
    low_[ch]->data()->clear();
    high_[ch]->data()->clear();
  }
  bands_->bands.clear();
  for (const Trace& trace : picture.traces) {
    QCPGraph* low = low_[trace.channel];
    QCPGraph* high = high_[trace.channel];
    QVector<double> x(trace.x.begin(), trace.x.end());
    // Envelopes are drawn pixel-exact (see EnvelopeBands); lines through
    // samples smoothly.
    low->setAntialiased(picture.samples);
    high->setAntialiased(picture.samples);
    if (picture.samples) {
      // Each sample marked while they lie apart; closer, the marks would
      // only thicken the line (and drawing them is most of the painting).
      const bool apart = trace.x.size() < 2 || static_cast<double>(Columns()) >= MarkedPixels *
                                                   static_cast<double>(picture.last - picture.first + 1);
      low->setScatterStyle(QCPScatterStyle(apart ? QCPScatterStyle::ssDisc : QCPScatterStyle::ssNone, 4));
      low->setData(x, QVector<double>(trace.low.begin(), trace.low.end()), true);
    } else {
      low->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
      low->setData(x, QVector<double>(trace.low.begin(), trace.low.end()), true);
      high->setData(x, QVector<double>(trace.high.begin(), trace.high.end()), true);
      QColor fill = TraceColour(trace.channel);
      fill.setAlpha(90);
      bands_->bands.push_back({fill, trace.x, trace.low, trace.high});
    }
  }
  for (QCPAbstractItem* item : marks_) removeItem(item);
  marks_.clear();
  for (std::size_t i = 0; i < picture.holes.size() && i < MostHolesShaded; ++i) {
    auto* rect = new QCPItemRect(this);
    rect->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
    rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
    rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->topLeft->setCoords(picture.holes[i].first - 0.5, 0);
    rect->bottomRight->setCoords(picture.holes[i].second - 0.5, 1);
    rect->setPen(QPen(QColor(200, 0, 0, 120)));
    rect->setBrush(QColor(200, 0, 0, 40));
    marks_.push_back(rect);
  }
  for (double start : picture.fileStarts) {
    auto* line = new QCPItemStraightLine(this);
    line->point1->setCoords(start - 0.5, 0);
    line->point2->setCoords(start - 0.5, 1);
    line->setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    marks_.push_back(line);
  }
  if (fitY && std::isfinite(picture.low) && std::isfinite(picture.high)) {
    const double margin = std::max((picture.high - picture.low) * 0.05, 1e-3);
    yAxis->setRange(picture.low - margin, picture.high + margin);
  }
  xAxis->setRange(first, last);
  TimeAxis(first, last, periodSeconds);
  interim_->stop();
  replot(QCustomPlot::rpQueuedReplot);
}

void DetailChart::ShowCursors(const Cursors& cursors, bool withNextPicture) {
  const std::pair<QCPItemStraightLine*, std::optional<uint64_t>> lines[] = {{cursorA_, cursors.a},
                                                                             {cursorB_, cursors.b}};
  bool moved = false;
  for (const auto& [line, at] : lines) {
    moved |= line->visible() != at.has_value();
    line->setVisible(at.has_value());
    if (!at) continue;
    moved |= line->point1->key() != static_cast<double>(*at);
    line->point1->setCoords(static_cast<double>(*at), 0);
    line->point2->setCoords(static_cast<double>(*at), 1);
  }
  if (!moved) return;
  if (!withNextPicture) {
    replot(QCustomPlot::rpQueuedReplot);
  } else if (!interim_->isActive()) {
    interim_->start();
  }
}

void DetailChart::resizeEvent(QResizeEvent* event) {
  QCustomPlot::resizeEvent(event);
  replot();  // lays the axes out: Columns() counts the new width
  emit resized();
}

void DetailChart::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  emit wheelZoom(CycleAtPixel(event->position().x()), std::pow(WheelStep, -notches));
  event->accept();
}

void DetailChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QCustomPlot::mousePressEvent(event);
  pressAt_ = event->position().toPoint();
  lastAt_ = *pressAt_;
  boxing_ = event->modifiers().testFlag(Qt::ShiftModifier);
  dragged_ = false;
}

void DetailChart::mouseMoveEvent(QMouseEvent* event) {
  emit pointerAt(CycleAtPixel(event->position().x()));
  if (!pressAt_) return;
  const QPoint at = event->position().toPoint();
  if (!dragged_ && (at - *pressAt_).manhattanLength() < DragPixels) return;
  dragged_ = true;
  if (boxing_) {
    box_->topLeft->setCoords(xAxis->pixelToCoord(pressAt_->x()), yAxis->pixelToCoord(pressAt_->y()));
    box_->bottomRight->setCoords(xAxis->pixelToCoord(at.x()), yAxis->pixelToCoord(at.y()));
    box_->setVisible(true);
    replot(QCustomPlot::rpQueuedReplot);
  } else {
    emit panned(CycleAtPixel(lastAt_.x()) - CycleAtPixel(at.x()));
  }
  lastAt_ = at;
}

void DetailChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressAt_) return QCustomPlot::mouseReleaseEvent(event);
  const QPoint from = *pressAt_;
  pressAt_.reset();
  if (boxing_ && dragged_) {
    box_->setVisible(false);
    emit boxZoom(CycleAtPixel(from.x()), CycleAtPixel(event->position().x()));
  } else if (!dragged_) {
    emit clicked(CycleAtPixel(event->position().x()), event->modifiers().testFlag(Qt::ControlModifier));
  }
}

}  // namespace trelvan
