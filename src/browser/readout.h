#pragma once
// The texts the Recording window shows beside its charts: the recording's
// facts, the cycle, time and UTC under the pointer, the cursors with their
// differences, and the table of cursor values and measurements.

#include <array>
#include <string>
#include <vector>

#include "browser/cursors.h"
#include "browser/measurements.h"
#include "recording/recording.h"
#include "recording/recording_export.h"

namespace trelvan {

struct Readout {
  // Rows "A", "B", "B - A", then the measurement rows; eight values each.
  std::vector<std::array<std::string, 8>> rows;
  // One line per cursor and one for their differences and the stretch.
  std::string text;
};

Readout MakeReadout(const Recording& recording, const Cursors& cursors, const Stretch& stretch);

// "Cycle 1,234  0.001235 s  UTC 2026-12-11 14:30:00.001235" (what is known).
std::string PointerText(const Recording& recording, double cycle);

// "6,850 cycles, 6,500 in files, 350 lost, 3 files, period 1 us" and notes.
std::string RecordingInfoText(const Recording& recording);

// "Exported cycles 100 to 199 (100 cycles) to <path>".
std::string ExportDoneText(const Stretch& stretch, const std::string& path);

// The export formats by the name's extension (.bin, .txt, .csv, .h5 or
// .hdf5; any other: CSV), and the file dialog's filters.
ExportFormat ExportFormatOfName(const std::string& name);
inline constexpr const char* ExportFilterText =
    "CSV (*.csv);;HDF5 (*.h5 *.hdf5);;Binary with sidecar (*.bin);;Text (*.txt)";

}  // namespace trelvan
