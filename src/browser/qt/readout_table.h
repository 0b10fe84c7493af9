#pragma once
// The Recording window's table of cursor values and measurements, filled
// from a Readout: a row per quantity, a column per channel.

class QTableWidget;

namespace trelvan {

struct Readout;

void FillReadoutTable(QTableWidget& table, const Readout& readout);

}  // namespace trelvan
