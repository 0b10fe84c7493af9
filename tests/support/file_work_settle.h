#pragma once
// Runs the window's events until its file work (auto-save writer, Save As,
// Load From) has reported, for tests that drive the poll by hand.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/main_form.h"
#include "app/parts/file_operations.h"

namespace trelvan::testing {

// Settled: no file work, and none started by the events that came after it
// ended (a retry's timer may start one more write).
inline void SettleFileWork(TMainForm& form) {
  const auto busy = [&] { return form.files().Busy() || form.files().WritingIndex(); };
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 30'000) {
    if (busy()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      continue;
    }
    QCoreApplication::processEvents();
    if (!busy()) break;
  }
  ASSERT_FALSE(form.files().Busy());
}

// The store's rows no file holds: none once the run's last file has them.
inline uint32_t StoreRowsInNoFile(const TMainForm& form) {
  return form.acq.run.storeInFile ? 0 : form.acq.store.cycleCount;
}

}  // namespace trelvan::testing
