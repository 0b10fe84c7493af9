#pragma once
// The Recording window's detail chart: draws a ChartPicture (envelopes as
// bands between their minima and maxima, samples as lines with points,
// holes shaded and never joined, file starts dashed, cursors A and B) and
// turns the mouse into requests on the axis: the wheel zooms about the
// pointer, a drag pans, a Shift-drag draws a box to zoom to, a click places
// cursor A (Ctrl+click: B). It holds no view of its own.

#include <QPoint>
#include <optional>
#include <qcustomplot.h>

class QTimer;

#include "browser/chart_picture.h"
#include "browser/cursors.h"

namespace trelvan {

class EnvelopeBands;

class DetailChart : public QCustomPlot {
  Q_OBJECT

 public:
  explicit DetailChart(QWidget* parent = nullptr);

  // The picture over the axis range [first, last] (cycles); `period` in
  // seconds names the time axis (none: cycles).
  void Draw(const ChartPicture& picture, double first, double last, std::optional<double> periodSeconds,
            bool fitY);
  // `withNextPicture`: a picture was asked for, and shows them (or the
  // interim replot does when it is late).
  void ShowCursors(const Cursors& cursors, bool withNextPicture = false);
  // The Y range while it is fixed (Draw without fitY keeps it).
  void SetYRange(double low, double high);
  // Only the x range: the picture shown stays until the next one is ready
  // (redrawn at the new range if that one is late).
  void ShowRange(double first, double last, std::optional<double> periodSeconds);
  // Columns of the plot area: one envelope column each.
  uint32_t Columns() const;
  double CycleAtPixel(double x) const { return xAxis->pixelToCoord(x); }

 signals:
  void wheelZoom(double anchorCycle, double factor);
  void panned(double cycles);
  void boxZoom(double fromCycle, double toCycle);
  void clicked(double cycle, bool cursorB);
  void pointerAt(double cycle);
  void resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TimeAxis(double first, double last, std::optional<double> periodSeconds);
  QCPItemStraightLine* CursorLine(const QColor& colour, Qt::PenStyle style);

  EnvelopeBands* bands_;
  QTimer* interim_;  // ShowRange's replot, unless a picture comes first
  QCPGraph* low_[8]{};
  QCPGraph* high_[8]{};
  QCPItemStraightLine* cursorA_;
  QCPItemStraightLine* cursorB_;
  QCPItemRect* box_;
  std::vector<QCPAbstractItem*> marks_;  // holes and file starts of the picture shown
  std::optional<QPoint> pressAt_;
  QPoint lastAt_;
  bool boxing_ = false, dragged_ = false;
};

}  // namespace trelvan
