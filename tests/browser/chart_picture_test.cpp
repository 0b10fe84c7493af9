// What the charts draw against the model and the rows: envelopes equal the
// model's per column, samples equal the rows, and no line joins across a
// hole or across a column that holds one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "browser/chart_picture.h"
#include "browser_fixture.h"

namespace trelvan {
namespace {

using testing::SpikyRecording;

// No two neighbouring points of a trace lie on both sides of a hole.
void ExpectNoJoinAcrossHoles(const ChartPicture& picture) {
  for (const Trace& trace : picture.traces) {
    for (std::size_t i = 1; i < trace.x.size(); ++i) {
      if (std::isnan(trace.low[i - 1]) || std::isnan(trace.low[i])) continue;
      for (const auto& [from, to] : picture.holes) {
        EXPECT_FALSE(trace.x[i - 1] < to && trace.x[i] >= from)
            << "AN" << trace.channel + 1 << " joins " << trace.x[i - 1] << " and " << trace.x[i] << " across ["
            << from << ", " << to << ")";
      }
    }
  }
}

TEST(ChartPicture, EnvelopesAreTheModelsWithBreaksAtHoles) {
  SpikyRecording r;
  const std::vector<int> channels{0, 3, 4};
  struct Case {
    uint64_t first, last;
    uint32_t columns;
  } cases[] = {{0, r.made.axisCycles() - 1, 1600}, {0, r.made.axisCycles() - 1, 37}, {2900, 3900, 200}};
  for (const Case& c : cases) {
    const ChartPicture picture = MakeChartPicture(*r.recording, c.first, c.last, c.columns, channels);
    ASSERT_FALSE(picture.samples);
    const auto model = r.recording->Envelope(c.first, c.last, c.columns, channels);
    for (std::size_t k = 0; k < channels.size(); ++k) {
      const Trace& trace = picture.traces[k];
      EXPECT_EQ(trace.channel, channels[k]);
      std::size_t points = 0, shown = 0;
      for (std::size_t i = 0; i < trace.x.size(); ++i) {
        if (std::isnan(trace.low[i])) continue;
        ++points;
        // The model's column under the point, and its extremes.
        const auto column = std::prev(std::upper_bound(model.begin(), model.end(), trace.x[i],
                                                       [](double x, const EnvelopeColumn& e) { return x < e.first; }));
        ASSERT_LT(trace.x[i], column->first + column->cycles);
        ASSERT_GT(column->present, 0u);
        EXPECT_EQ(trace.low[i], column->channels[k].minVolts);
        EXPECT_EQ(trace.high[i], column->channels[k].maxVolts);
      }
      for (const EnvelopeColumn& column : model) shown += column.present > 0;
      EXPECT_GE(points, shown);  // every column with cycles in files is drawn
      EXPECT_LE(points, shown + 2 * picture.holes.size());
    }
    EXPECT_EQ(picture.high, 32000 * 10.0f / 32768.0f);  // the spikes of AN1
    ExpectNoJoinAcrossHoles(picture);
  }
}

TEST(ChartPicture, SamplesOnceFewerCyclesThanColumnsWithHolesAndFileStarts) {
  SpikyRecording r;
  // The hole inside the second file and the one before the third.
  const uint64_t first = r.made.Position(1, 690), last = r.made.Position(2, 5);
  const ChartPicture picture = MakeChartPicture(*r.recording, first, last, 5000, {1, 4});
  ASSERT_TRUE(picture.samples);
  const Trace& trace = picture.traces[1];
  std::size_t present = 0;
  for (std::size_t i = 0; i < trace.x.size(); ++i) {
    const auto cycle = static_cast<uint64_t>(trace.x[i]);
    if (std::isnan(trace.low[i])) {
      EXPECT_FALSE(r.made.Present(cycle)) << cycle;
      continue;
    }
    ++present;
    EXPECT_EQ(trace.low[i], r.made.Volts(cycle, 4)) << cycle;
  }
  uint64_t want = 0;
  for (uint64_t i = first; i <= last; ++i) want += r.made.Present(i);
  EXPECT_EQ(present, want);
  ASSERT_EQ(picture.holes.size(), 2u);
  EXPECT_EQ(picture.holes[0], std::make_pair(double(r.made.Position(1, 699) + 1), double(r.made.Position(1, 700))));
  EXPECT_EQ(picture.holes[1].second, double(r.made.Position(2, 0)));
  EXPECT_EQ(picture.fileStarts, std::vector<double>{double(r.made.Position(2, 0))});
  ExpectNoJoinAcrossHoles(picture);

  const ChartPicture whole = MakeChartPicture(*r.recording, 0, r.made.axisCycles() - 1, 800, {0});
  EXPECT_EQ(whole.fileStarts, (std::vector<double>{double(r.made.Position(1, 0)), double(r.made.Position(2, 0))}));
}

}  // namespace
}  // namespace trelvan
