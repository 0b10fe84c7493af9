/*
 * Paints a whole recording's picture across a fixed-height strip and draws the detail view's span
 * over it as a box. The picture is painted once into a pixmap, rebuilt only after a new picture or
 * a size change, while each paint redraws the box. Cycles map linearly to pixels over [begin_,
 * end_). A press inside the box grabs it, one outside centres the view at the pressed cycle, and
 * moves while held emit centreAt until release.
 */
#include "browser/qt/overview_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "views/qt/wave_chart_style.h"

namespace trelvan {

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(80);
  setCursor(Qt::PointingHandCursor);
}

void OverviewStrip::SetPicture(ChartPicture picture, uint64_t begin, uint64_t end) {
  picture_ = std::move(picture);
  begin_ = begin;
  end_ = end;
  // A null pixmap makes the next paintEvent draw the picture again.
  drawn_ = QPixmap();
  update();
}

void OverviewStrip::SetSpan(double first, double last) {
  first_ = first;
  last_ = last;
  update();
}

double OverviewStrip::CycleAtPixel(double x) const {
  // At least one pixel of width keeps the division defined before the strip is laid out.
  return static_cast<double>(begin_) + x / std::max(width(), 1) * static_cast<double>(end_ - begin_);
}

double OverviewStrip::PixelOf(double cycle) const {
  // An empty axis puts every cycle at pixel 0.
  if (end_ == begin_) return 0;
  return (cycle - static_cast<double>(begin_)) / static_cast<double>(end_ - begin_) * width();
}

void OverviewStrip::paintEvent(QPaintEvent*) {
  // The picture changes with the recording and the size only; each move of
  // the detail's span draws the box over it again.
  const qreal ratio = devicePixelRatioF();
  // Sizes are compared in device pixels, so a change of screen ratio also redraws the picture.
  if (drawn_.isNull() || drawn_.size() != size() * ratio) {
    drawn_ = QPixmap(size() * ratio);
    drawn_.setDevicePixelRatio(ratio);
    QPainter painter(&drawn_);
    DrawPicture(painter);
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, drawn_);
  // The box is at least 3 pixels wide so that a narrow span stays visible.
  const double x0 = PixelOf(first_), x1 = std::max(PixelOf(last_), x0 + 3);
  painter.setPen(QPen(QColor(0, 90, 200), 2));
  painter.setBrush(QColor(0, 90, 200, 35));
  painter.drawRect(QRectF(x0, 1, x1 - x0, height() - 2));
}

void OverviewStrip::DrawPicture(QPainter& painter) const {
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const double top = 4, bottom = height() - 8;
  const bool flat = !(picture_.high > picture_.low);
  // A flat picture is widened by a volt on each side so yOf never divides by zero: low and high of
  // 2 give a range of 1 to 3, which draws the trace at mid-height.
  const double low = flat ? picture_.low - 1 : picture_.low, high = flat ? picture_.high + 1 : picture_.high;
  const auto yOf = [&](double v) { return bottom - (v - low) / (high - low) * (bottom - top); };
  if (std::isfinite(low) && std::isfinite(high)) {
    for (const Trace& trace : picture_.traces) {
      painter.setPen(TraceColour(trace.channel));
      for (std::size_t i = 0; i < trace.x.size(); ++i) {
        // A NaN minimum marks a column with no samples, which is left blank.
        if (std::isnan(trace.low[i])) continue;
        const double x = PixelOf(trace.x[i]);
        painter.drawLine(QPointF(x, yOf(trace.low[i])), QPointF(x, yOf(trace.high[i])));
      }
    }
  }
  for (const auto& [from, to] : picture_.holes) {
    // A hole is at least 2 pixels wide so that a short loss still shows.
    const double x0 = PixelOf(from), x1 = std::max(PixelOf(to), x0 + 2);
    painter.fillRect(QRectF(x0, 0, x1 - x0, height()), QColor(200, 0, 0, 110));
  }
  painter.setPen(palette().color(QPalette::Text));
  for (double start : picture_.fileStarts) {
    const double x = PixelOf(start);
    painter.drawLine(QPointF(x, height() - 7), QPointF(x, height()));
  }
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const double cycle = CycleAtPixel(event->position().x());
  const double centre = (first_ + last_) / 2;
  const double x = event->position().x();
  // The hit test allows 2 pixels of slack around the box, including its 3-pixel least width.
  if (x >= PixelOf(first_) - 2 && x <= std::max(PixelOf(last_), PixelOf(first_) + 3) + 2) {
    // A press at cycle 1100 on a box centred at 1000 keeps 100; moving to cycle 1500 then emits
    // centreAt(1400).
    grab_ = cycle - centre;  // the box follows the pointer from where it was taken
  } else {
    // An offset of zero lets a drag after the jump keep the centre under the pointer.
    grab_ = 0.0;
    emit centreAt(cycle);
  }
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a held press are ignored, including any after release.
  if (!grab_) return;
  emit centreAt(CycleAtPixel(event->position().x()) - *grab_);
}

void OverviewStrip::mouseReleaseEvent(QMouseEvent*) { grab_.reset(); }

}  // namespace trelvan
