/*
 * Styles a QCustomPlot as the wave chart and recolours it for a dark palette. StyleWaveChart adds
 * graphs up to Channels and gives each a name and a colour from TraceColours. It styles both
 * visible axes through StyleAxis, hides the top and right axes, and finishes with
 * ApplyChartPalette, which can also be called again on its own when the palette changes.
 */
#include "views/qt/wave_chart_style.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QPen>
#include <array>
#include <qcustomplot.h>

#include "acquisition/sample_store.h"

namespace trelvan {
namespace {

// Indexed by channel number: TraceColour wraps with a modulo, while StyleWaveChart indexes it
// directly.
const std::array<QColor, Channels> TraceColours = {
    QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 128, 0),   QColor(0, 0, 255),
    QColor(255, 0, 255), QColor(0, 128, 128), QColor(128, 128, 128), QColor(128, 128, 0)};

constexpr int TitlePixels = 16;
constexpr int SubTicksPerLabel = 3;

// A text ticker draws only the tick texts it is given; three sub ticks fall between each pair of
// labels.
void StyleAxis(QCPAxis& axis, const QString& title) {
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  ticker->setSubTickCount(SubTicksPerLabel);
  axis.setTicker(ticker);
  axis.setLabel(title);
  QFont font = axis.labelFont();
  font.setPixelSize(TitlePixels);
  axis.setLabelFont(font);
}

// Blends each colour channel linearly and drops alpha. Share 0 gives a and 1 gives b; a black base
// with white text at 0.4 gives 0.4 grey.
QColor Between(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// A pen width of 0 draws a one-pixel cosmetic line. The grid keeps its own pen style and only
// takes the new colour.
void ColourAxis(QCPAxis& axis, const QColor& text, const QColor& grid) {
  QPen pen(text, 0);
  axis.setBasePen(pen);
  axis.setTickPen(pen);
  axis.setSubTickPen(pen);
  axis.setTickLabelColor(text);
  axis.setLabelColor(text);
  QPen gridPen = axis.grid()->pen();
  gridPen.setColor(grid);
  axis.grid()->setPen(gridPen);
}

}  // namespace

QColor TraceColour(int channel) { return TraceColours[static_cast<std::size_t>(channel) % TraceColours.size()]; }

// Lightness runs from 0 to 255, so 128 is the mid-grey boundary.
bool IsDarkPalette(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

void ApplyChartPalette(QCustomPlot& chart1) {
  const QPalette& palette = chart1.palette();
  if (!IsDarkPalette(palette)) return;  // a light palette keeps the chart's own white look
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  const QColor grid = Between(base, text, 0.4);
  chart1.setBackground(base);
  ColourAxis(*chart1.xAxis, text, grid);
  ColourAxis(*chart1.yAxis, text, grid);
}

void StyleWaveChart(QCustomPlot& chart1) {
  // The C locale always uses a decimal point, whatever the system locale is.
  chart1.setLocale(QLocale::c());
  // An empty set turns off dragging, zooming and selection.
  chart1.setInteractions(QCP::Interactions());
  while (chart1.graphCount() < Channels) chart1.addGraph();
  for (int ch = 0; ch < Channels; ++ch) {
    QCPGraph* graph = chart1.graph(ch);
    graph->setName(QStringLiteral("AN%1").arg(ch + 1));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    graph->setPen(QPen(TraceColours[ch]));
    graph->setAdaptiveSampling(true);
  }

  StyleAxis(*chart1.xAxis, QStringLiteral("Samples"));
  chart1.xAxis->setTickLabelRotation(-90);  // positive turns clockwise: -90 reads upwards

  StyleAxis(*chart1.yAxis, QStringLiteral("Volts"));
  // Major ticks get no length; sub ticks reach one pixel inward.
  chart1.yAxis->setTickLength(0, 0);
  chart1.yAxis->setSubTickLength(1, 0);

  chart1.xAxis2->setVisible(false);
  chart1.yAxis2->setVisible(false);
  // Applied last, so the dark colours replace the pens set above.
  ApplyChartPalette(chart1);
}

}  // namespace trelvan
