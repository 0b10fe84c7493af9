#pragma once
// The look of Chart1: eight line graphs AN1..AN8 without point markers, a
// bottom axis "Samples" and a left axis "Volts" that draw only their custom
// labels, right and top axes hidden, no mouse zoom or pan.

class QColor;
class QCustomPlot;
class QPalette;

namespace trelvan {

// The colour of trace `channel` (0 for AN1), the same wherever a channel is drawn.
QColor TraceColour(int channel);

// Adds graphs until there are eight and styles the chart. Numbers on the
// axes come as texts from the waveform logic, with a decimal point always.
void StyleWaveChart(QCustomPlot& chart1);

// A palette whose base is darker than mid grey.
bool IsDarkPalette(const QPalette& palette);
// Under a dark palette the chart takes the palette's base as its background,
// its text colour for the axes and their labels, and a grid between the two
// (about 3:1 against the base); under a light one nothing changes.
void ApplyChartPalette(QCustomPlot& chart1);

}  // namespace trelvan
