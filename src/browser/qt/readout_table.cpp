/*
 * Copies a Readout's text into the table's cells, making any missing item right-aligned; it stops
 * at whichever has fewer rows, the table or the readout, and never goes past eight columns.
 */
#include "browser/qt/readout_table.h"

#include <QTableWidget>

#include "browser/readout.h"

namespace trelvan {

void FillReadoutTable(QTableWidget& table, const Readout& readout) {
  for (int r = 0; r < table.rowCount() && r < static_cast<int>(readout.rows.size()); ++r) {
    for (int c = 0; c < table.columnCount() && c < 8; ++c) {
      const QString text = QString::fromStdString(readout.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
      QTableWidgetItem* item = table.item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table.setItem(r, c, item);
      }
      // Text equal to what the cell already shows is left alone, so a repeated readout sets no
      // item.
      if (item->text() != text) item->setText(text);
    }
  }
}

}  // namespace trelvan
