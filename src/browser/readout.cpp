/*
 * Builds the texts and table rows shown beside the Recording window's charts. MakeReadout reads
 * each placed cursor with ReadCursor, their differences with Deltas and the stretch with Measure,
 * then turns them into rows of eight value texts and a block of lines. PointerText,
 * RecordingInfoText and ExportDoneText each format one line from the recording's counts, times and
 * UTC lookups. ExportFormatOfName picks an export format from a file name's extension. No function
 * keeps state: each formats only what it is given.
 */
#include "browser/readout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "browser/time_axis.h"
#include "recording/recording_export.h"

namespace trelvan {

namespace {


// Seconds and UTC are added only when the recording knows them for that cycle, and the note is
// added when the cycle has no data in any file.
std::string CursorLine(const char* name, const CursorReading& r) {
  std::string line = std::string(name) + ": cycle " + GroupedNumber(r.cycle);
  if (r.seconds) line += ", " + DecimalText(*r.seconds, 6) + " s";
  if (r.utcMicros) line += ", UTC " + UtcDisplayText(*r.utcMicros);
  if (!r.present) line += " (in a hole)";
  return line;
}

// A cursor in a hole gets "-" in every column rather than a number.
std::array<std::string, 8> Values(const CursorReading& r) {
  std::array<std::string, 8> values;
  for (std::size_t c = 0; c < values.size(); ++c) values[c] = r.present ? DecimalText(r.volts[c], VoltsDecimals) : "-";
  return values;
}

}  // namespace

Readout MakeReadout(const Recording& recording, const Cursors& cursors, const Stretch& stretch) {
  Readout readout;
  // A blank row stands in for an unplaced cursor or a missing pair, so rows A, B and B - A always
  // keep their places ahead of the measurement rows.
  std::array<std::string, 8> none;
  none.fill("");
  std::vector<std::string> lines;
  std::optional<CursorReading> a, b;
  if (cursors.a) a = ReadCursor(recording, *cursors.a);
  if (cursors.b) b = ReadCursor(recording, *cursors.b);
  readout.rows.push_back(a ? Values(*a) : none);
  readout.rows.push_back(b ? Values(*b) : none);
  if (a) lines.push_back(CursorLine("A", *a));
  if (b) lines.push_back(CursorLine("B", *b));
  // The B - A row and line need both cursors; a channel whose delta is absent shows "-".
  if (a && b) {
    const CursorDeltas d = Deltas(recording, *a, *b);
    std::array<std::string, 8> deltas;
    for (std::size_t c = 0; c < deltas.size(); ++c) {
      deltas[c] = d.volts[c] ? DecimalText(*d.volts[c], VoltsDecimals) : "-";
    }
    readout.rows.push_back(deltas);
    std::string line = "B - A: " + std::to_string(d.cycles) + " cycles";
    if (d.seconds) line += ", delta T " + DecimalText(*d.seconds, 6) + " s";
    if (d.inverseHz) line += ", 1/delta T " + DecimalText(*d.inverseHz, 3) + " Hz";
    lines.push_back(line);
  } else {
    readout.rows.push_back(none);
  }
  // The measurement rows follow the three cursor rows, and the measurement's summary is the last
  // line of the text.
  const Measurement m = Measure(recording, stretch);
  for (const MeasurementRow& row : MeasurementTable(m)) readout.rows.push_back(row.values);
  lines.push_back(MeasurementSummary(m));
  // The lines are joined by newlines with none at the end.
  for (std::size_t i = 0; i < lines.size(); ++i) readout.text += (i ? "\n" : "") + lines[i];
  return readout;
}

std::string PointerText(const Recording& recording, double cycle) {
  // Written negated so that NaN is refused along with negative cycles; both give an empty text.
  if (!(cycle >= 0)) return {};
  // Rounded to the nearest whole cycle: 1233.6 reads as cycle 1,234.
  const auto at = static_cast<uint64_t>(std::llround(cycle));
  std::string text = "Cycle " + GroupedNumber(at);
  if (const auto s = recording.Seconds(at)) text += "  " + DecimalText(*s, 6) + " s";
  if (const auto utc = recording.UtcMicros(at)) text += "  UTC " + UtcDisplayText(*utc);
  return text;
}

std::string RecordingInfoText(const Recording& recording) {
  // Counts the whole axis, holes included; lost is that span less the cycles in files: 6,850 on
  // the axis with 6,500 present gives 350 lost.
  const uint64_t cycles = recording.end() - recording.begin();
  std::string text = GroupedNumber(cycles) + " cycles, " + GroupedNumber(recording.presentCycles()) +
                     " in files, " + GroupedNumber(cycles - recording.presentCycles()) + " lost, " +
                     std::to_string(recording.files().size()) + (recording.files().size() == 1 ? " file" : " files");
  // A whole period prints no decimals ("1 us"), any other prints three ("0.125 us").
  if (const auto p = recording.periodUs()) text += ", period " + DecimalText(*p, *p == std::floor(*p) ? 0 : 3) + " us";
  if (recording.state() == "recording") text += ", still recording";
  for (const std::string& note : recording.notes()) text += "; " + note;
  return text;
}

std::string ExportDoneText(const Stretch& stretch, const std::string& path) {
  // Both ends count: cycles 100 to 199 make 100 cycles.
  return "Exported cycles " + GroupedNumber(stretch.first) + " to " + GroupedNumber(stretch.last) + " (" +
         GroupedNumber(stretch.last - stretch.first + 1) + " cycles) to " + path;
}

ExportFormat ExportFormatOfName(const std::string& name) {
  std::string lower = name;
  // Lower-cased first so that ".CSV" or ".H5" match as well; each byte goes through unsigned char
  // because tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (lower.ends_with(".bin")) return ExportFormat::Bin;
  if (lower.ends_with(".txt")) return ExportFormat::Text;
  if (lower.ends_with(".h5") || lower.ends_with(".hdf5")) return ExportFormat::Hdf5;
  // Any other extension, or none, falls back to CSV.
  return ExportFormat::Csv;
}

}  // namespace trelvan
