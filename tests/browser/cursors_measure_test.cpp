// Cursors and measurements against the rows: the values under each cursor
// (a hole reads as one), the differences between them, and the statistics
// of the A-B stretch or of the view with its cycles and losses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "browser/measurements.h"
#include "browser/time_axis.h"
#include "browser_fixture.h"

namespace trelvan {
namespace {

using testing::SpikyRecording;

// Cursor A sits in the first file and B in the third, so the difference spans the first file
// boundary, the 50-cycle hole inside the second file and the 300-cycle hole before the third.
TEST(Cursors, ReadingsAndDifferences) {
  SpikyRecording r;
  const uint64_t a = r.made.Position(0, 10), b = r.made.Position(2, 3);
  const CursorReading ra = ReadCursor(*r.recording, a), rb = ReadCursor(*r.recording, b);
  ASSERT_TRUE(ra.present && rb.present);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ra.volts[c], r.made.Volts(a, c));
  EXPECT_EQ(ra.utcMicros, r.recording->UtcMicros(a));
  const CursorDeltas d = Deltas(*r.recording, ra, rb);
  ASSERT_TRUE(r.recording->periodUs());
  EXPECT_EQ(d.cycles, static_cast<int64_t>(b - a));
  ASSERT_TRUE(d.seconds && d.inverseHz);
  // The seconds count every axis cycle between the cursors, lost ones included, times the period
  // in microseconds.
  EXPECT_DOUBLE_EQ(*d.seconds, static_cast<double>(b - a) * *r.recording->periodUs() * 1e-6);
  EXPECT_DOUBLE_EQ(*d.inverseHz, 1 / *d.seconds);
  for (int c = 0; c < 8; ++c) EXPECT_DOUBLE_EQ(*d.volts[c], double(r.made.Volts(b, c)) - r.made.Volts(a, c));

  // The cycle just before the third file's first row lies in the hole, so this reading has no
  // values.
  const CursorReading hole = ReadCursor(*r.recording, r.made.Position(2, 0) - 1);
  EXPECT_FALSE(hole.present);
  const CursorDeltas none = Deltas(*r.recording, hole, hole);
  // Equal cursors give zero seconds, which leaves no inverse frequency, and a hole gives no volts
  // to subtract.
  EXPECT_EQ(none.seconds, 0.0);
  EXPECT_FALSE(none.inverseHz);
  EXPECT_FALSE(none.volts[0]);
  EXPECT_EQ(UtcDisplayText(1'796'999'400'000'010), "2026-12-11 14:30:00.000010");
}

TEST(Measurements, OfTheCursorStretchOrTheView) {
  SpikyRecording r;
  DetailView view(r.recording->begin(), r.recording->end());
  // ZoomTo's end is exclusive, so the view's cycles are 100 to 199.
  view.ZoomTo(100, 200);
  struct Case {
    Cursors cursors;
    uint64_t first, last;
    bool between;
  } cases[] = {
      {{r.made.Position(2, 9), r.made.Position(0, 2990)}, r.made.Position(0, 2990), r.made.Position(2, 9), true},
      {{r.made.Position(1, 5), std::nullopt}, 100, 199, false},
      {{}, 100, 199, false},
  };
  // Reversed cursors are put in order, and with only A or no cursor the view's cycles are measured
  // instead.
  for (const Case& c : cases) {
    const Stretch stretch = MeasuredStretch(c.cursors, view);
    EXPECT_EQ(stretch.first, c.first);
    EXPECT_EQ(stretch.last, c.last);
    EXPECT_EQ(stretch.betweenCursors, c.between);
    const Measurement m = Measure(*r.recording, stretch);
    uint64_t present = 0;
    double low = INFINITY, high = -INFINITY, sum = 0;
    // The expected figures come straight from the rows, skipping cycles that are not in files.
    for (uint64_t i = c.first; i <= c.last; ++i) {
      if (!r.made.Present(i)) continue;
      ++present;
      low = std::min<double>(low, r.made.Volts(i, 3));
      high = std::max<double>(high, r.made.Volts(i, 3));
      sum += r.made.Code(i, 3);
    }
    EXPECT_EQ(m.present, present);
    EXPECT_EQ(m.lost, c.last - c.first + 1 - present);
    ASSERT_EQ(m.stats.channels.size(), 8u);
    EXPECT_EQ(m.stats.channels[3].minVolts, low);
    EXPECT_EQ(m.stats.channels[3].maxVolts, high);
    EXPECT_NEAR(m.stats.channels[3].meanVolts, sum / present * 10.0 / 32768 * 3.0, 1e-6);
    const auto table = MeasurementTable(m);
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0].name, "Minimum (V)");
    EXPECT_EQ(table[0].values[3], DecimalText(low, 6));
  }
  // The files hold 3000 + 2000 + 1500 = 6500 cycles, and the holes add 50 + 300 = 350 lost, for
  // 6850 on the axis.
  const Measurement whole = Measure(*r.recording, {0, r.made.axisCycles() - 1, true});
  EXPECT_EQ(whole.lost, 350u);
  EXPECT_EQ(MeasurementSummary(whole), "A-B: cycles 6,850, in files 6,500, lost 350");
}

}  // namespace
}  // namespace trelvan
