// The chart under a light and a dark palette, painted offscreen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <qcustomplot.h>

#include "views/qt/wave_chart_style.h"

namespace trelvan {
namespace {

// Relative luminance: each sRGB channel is made linear, then weighted, so white gives 1 and black
// gives 0.
double Luminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
// The ratio runs from 1 for equal colours up to 21 for white on black, since (1 + 0.05) / (0 +
// 0.05) = 21.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ChartPalette, LightKeepsTheWhiteChartDarkTakesThePalette) {
  {
    QCustomPlot light;
    const QPen grid = light.xAxis->grid()->pen();
    StyleWaveChart(light);
    // Under the default palette the styling must leave the grid pen as it was.
    EXPECT_EQ(light.xAxis->grid()->pen(), grid);
    EXPECT_EQ(light.xAxis->tickLabelColor(), QColor(Qt::black));
    light.resize(300, 200);
    // Pixel (2, 2), near the corner, shows the chart background.
    EXPECT_EQ(light.toPixmap(300, 200).toImage().pixelColor(2, 2), QColor(Qt::white));
  }
  QCustomPlot dark;
  QPalette palette;
  palette.setColor(QPalette::Base, QColor(42, 42, 42));
  palette.setColor(QPalette::Text, Qt::white);
  dark.setPalette(palette);
  // ASSERT stops the test here, because the dark checks mean nothing if this palette is not taken
  // as dark.
  ASSERT_TRUE(IsDarkPalette(dark.palette()));
  StyleWaveChart(dark);
  dark.resize(300, 200);
  const QImage shot = dark.toPixmap(300, 200).toImage();
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(42, 42, 42)) << "the palette's background";
  for (QCPAxis* axis : {dark.xAxis, dark.yAxis}) {
    // Tick labels need a ratio of at least 4.5 against the background, and grid lines need at
    // least 3.
    EXPECT_GE(Contrast(axis->tickLabelColor(), palette.color(QPalette::Base)), 4.5);
    const double grid = Contrast(axis->grid()->pen().color(), palette.color(QPalette::Base));
    EXPECT_GE(grid, 3.0) << "a grid that shows";
    // The grid must also contrast less than the labels, so it stays behind the text.
    EXPECT_LT(grid, Contrast(axis->tickLabelColor(), palette.color(QPalette::Base))) << "fainter than the text";
  }
}

}  // namespace
}  // namespace trelvan
