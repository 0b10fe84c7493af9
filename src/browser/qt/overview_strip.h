#pragma once
// The strip across the top of the Recording window: the whole recording's
// envelope per shown channel (a vertical stroke per column), its holes
// marked in red (at least two pixels wide, so that every loss shows), file
// boundaries as ticks, and the detail chart's span as a box. A click
// centres the detail there; dragging the box moves it.

#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "browser/chart_picture.h"

class QPainter;

namespace trelvan {

class OverviewStrip : public QWidget {
  Q_OBJECT

 public:
  explicit OverviewStrip(QWidget* parent = nullptr);

  void SetPicture(ChartPicture picture, uint64_t begin, uint64_t end);
  void SetSpan(double first, double last);
  const ChartPicture& picture() const { return picture_; }
  // The columns to ask the model for.
  uint32_t Columns() const { return static_cast<uint32_t>(std::max(width(), 1)); }
  double CycleAtPixel(double x) const;
  double PixelOf(double cycle) const;

 signals:
  void centreAt(double cycle);
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent*) override { emit resized(); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The envelopes, holes and file ticks (all but the span's box).
  void DrawPicture(QPainter& painter) const;

  ChartPicture picture_;
  QPixmap drawn_;  // DrawPicture's, at the present size
  uint64_t begin_ = 0, end_ = 0;
  double first_ = 0, last_ = 0;
  std::optional<double> grab_;  // cycles between the pointer and the box's centre
};

}  // namespace trelvan
