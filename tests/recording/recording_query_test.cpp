// Every query of a recording against a plain walk over its rows: one file,
// three files with losses (inside the second, before the third), and a run
// still being written.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <atomic>
#include <thread>

#include "files/auto_saver.h"
#include "recording/recording.h"
#include "recording/recording_error.h"
#include "recording_fixture.h"

namespace trelvan {
namespace {

using testing::FilePlan;
using testing::MadeRecording;
using testing::TempFolder;

// One recording layout that every RecordingQueries test runs on: the files to write, each with its
// rows and the losses before them.
struct Shape {
  const char* name;
  std::vector<FilePlan> plans;
};

// The second layout's axis has 33,000 + 20,000 + 9,000 = 62,000 rows and 1,234 + 5 + 4,096 holes,
// 67,335 cycles in all. The second file's rows 0..699 sit at 33,000..33,699, and its first hole
// fills 33,700..34,933. Several ranges below straddle these points.
std::vector<Shape> Shapes() {
  return {
      {"one file", {{40'000, {}}}},
      {"three files, losses in the second and before the third",
       {{33'000, {}}, {20'000, {{700, 1234}, {15'000, 5}}}, {9'000, {{0, 4096}}}}},
  };
}

struct RecordingQueries : ::testing::TestWithParam<Shape> {
  // Members are built in declaration order. The folder therefore exists before `made` writes into
  // it with seed 11, and the recording is opened through the index only after every file and the
  // index are written.
  RecordingQueries() : made(folder, GetParam().plans, 11) { recording = Recording::Open(made.indexPath()); }
  TempFolder folder;
  MadeRecording made;
  std::shared_ptr<const Recording> recording;
};

TEST_P(RecordingQueries, AxisHasTheRunsCyclesWithHolesForLosses) {
  EXPECT_EQ(recording->begin(), 0u);
  EXPECT_EQ(recording->end(), made.axisCycles());
  uint64_t present = 0;
  // A bool adds 1 for each cycle holding a row, so holes are left out of the count.
  for (uint64_t i = 0; i < made.axisCycles(); ++i) present += made.Present(i);
  EXPECT_EQ(recording->presentCycles(), present);
  // gtest evaluates the streamed message only when the check fails, so front() is never reached on
  // empty notes.
  EXPECT_TRUE(recording->notes().empty()) << recording->notes().front();
  // The fixture stamps a file's first row at start + due + loss-at-row-0 + 1 microseconds. With 0
  // and 0 here, cycle 0 is 1e-6 s into the run and cycle 9 is at start + 10 µs.
  EXPECT_EQ(recording->Seconds(0), 1e-6);
  EXPECT_EQ(recording->UtcMicros(9), 1'796'999'400'000'010);
}

// Each range is cut into columns. Every column's row count and per-channel min/max code and volts
// must equal a walk over the same cycles. The channels asked for include channel 6, whose factor
// is zero.
TEST_P(RecordingQueries, EnvelopeIsExactPerColumn) {
  const uint64_t n = made.axisCycles();
  struct Range {
    uint64_t first, last;
    uint32_t columns;
  } ranges[] = {{0, n - 1, 1600}, {0, n - 1, 7}, {33'000 - 300, 33'000 + 2000, 999},
                {5, 40, 100},      {n - 3, n - 1, 3}, {1000, 30'000, 1},
                // columns of a block or more: answered by two threads
                {0, n - 1, 64},    {0, n - 1, 101}};
  const std::vector<int> channels{0, 1, 3, 4, 6, 7};
  for (const Range& range : ranges) {
    // Drops any range that would run past this layout's axis.
    if (range.last >= n) continue;
    const auto columns = recording->Envelope(range.first, range.last, range.columns, channels);
    ASSERT_EQ(columns.size(), range.columns);
    uint64_t next = range.first;
    for (const EnvelopeColumn& column : columns) {
      // Columns must tile the range with no gap or overlap: each starts where the previous one
      // ended, and the check after the loop makes the last one end at range.last.
      ASSERT_EQ(column.first, next);
      next += column.cycles;
      uint64_t present = 0;
      // Each minimum starts at the largest value and each maximum at the smallest, so the first
      // present row sets both.
      std::vector<ChannelEnvelope> want(channels.size(), {INT16_MAX, INT16_MIN, INFINITY, -INFINITY});
      for (uint64_t i = column.first; i < column.first + column.cycles; ++i) {
        if (!made.Present(i)) continue;
        ++present;
        for (std::size_t k = 0; k < channels.size(); ++k) {
          want[k].minCode = std::min(want[k].minCode, made.Code(i, channels[k]));
          want[k].maxCode = std::max(want[k].maxCode, made.Code(i, channels[k]));
          want[k].minVolts = std::min(want[k].minVolts, made.Volts(i, channels[k]));
          want[k].maxVolts = std::max(want[k].maxVolts, made.Volts(i, channels[k]));
        }
      }
      ASSERT_EQ(column.present, present) << column.first;
      // A column holding only holes has no extremes to compare.
      if (present == 0) continue;
      for (std::size_t k = 0; k < channels.size(); ++k) {
        const ChannelEnvelope& got = column.channels[k];
        ASSERT_EQ(std::tie(got.minCode, got.maxCode, got.minVolts, got.maxVolts),
                  std::tie(want[k].minCode, want[k].maxCode, want[k].minVolts, want[k].maxVolts))
            << "column at " << column.first << " channel " << channels[k];
      }
    }
    EXPECT_EQ(next, range.last + 1);
  }
}

// Extremes, sums and sums of squares must match exactly. Mean, RMS and deviation are compared
// within a tolerance against long double arithmetic.
TEST_P(RecordingQueries, StatisticsAreExactToTheLastBit) {
  const uint64_t n = made.axisCycles();
  // The ranges are the whole axis, all but its ends, three cycles around 512, 32,900..34,500
  // across the file boundary and into the first hole of the three-file layout, and the last cycle
  // alone.
  for (const auto& [first, last] : std::vector<std::pair<uint64_t, uint64_t>>{
           {0, n - 1}, {1, n - 2}, {511, 513}, {32'900, 34'500}, {n - 1, n - 1}}) {
    const Statistics stats = recording->Stats(first, last);
    uint64_t cycles = 0;
    for (uint64_t i = first; i <= last; ++i) cycles += made.Present(i);
    ASSERT_EQ(stats.cycles, cycles);
    if (cycles == 0) continue;
    for (int c = 0; c < Channels; ++c) {
      int16_t lo = INT16_MAX, hi = INT16_MIN;
      int64_t sum = 0;
      unsigned __int128 squares = 0;
      float loV = INFINITY, hiV = -INFINITY;
      for (uint64_t i = first; i <= last; ++i) {
        if (!made.Present(i)) continue;
        const int16_t code = made.Code(i, c);
        lo = std::min(lo, code);
        hi = std::max(hi, code);
        sum += code;
        // Each square is non-negative and at most 32,768² = 2^30, so casting the int64 product to
        // uint64 loses nothing.
        squares += static_cast<uint64_t>(int64_t{code} * code);
        loV = std::min(loV, made.Volts(i, c));
        hiV = std::max(hiV, made.Volts(i, c));
      }
      const ChannelStatistics& s = stats.channels[static_cast<std::size_t>(c)];
      ASSERT_EQ(std::tie(s.minCode, s.maxCode, s.sum), std::tie(lo, hi, sum)) << c;
      ASSERT_TRUE(s.sumSquares == squares) << c;
      EXPECT_EQ(s.minVolts, loV);
      EXPECT_EQ(s.maxVolts, hiV);
      // Peak-to-peak is the difference of the float extremes taken in double, so it must match to
      // the bit.
      EXPECT_EQ(s.peakToPeakVolts, double{hiV} - double{loV});
      // Volts per code for channel c: 10/32768 rounded to float, widened, then times the channel's
      // factor. For channel 6 (factor 0), the mean, RMS and deviation all come out 0.
      const double k = double{10.0f / 32768.0f} * double{testing::TestFactors[static_cast<std::size_t>(c)]};
      const long double mean = static_cast<long double>(sum) / cycles;
      const long double meanSquare = static_cast<long double>(squares) / cycles;
      EXPECT_NEAR(s.meanVolts, static_cast<double>(mean * k), 1e-12);
      EXPECT_NEAR(s.rmsVolts, static_cast<double>(std::sqrt(meanSquare) * std::fabs(k)), 1e-12);
      // Mean square minus squared mean can dip just below zero through rounding, so it is clamped
      // before the square root. The looser tolerance allows for cancellation in that difference.
      EXPECT_NEAR(s.deviationVolts, static_cast<double>(std::sqrt(std::max<long double>(0, meanSquare - mean * mean)) * std::fabs(k)), 1e-9);
    }
  }
}

// Read gives row-major codes and volts, Channels per row, plus a present flag per cycle. Codes and
// volts are checked only where a row exists.
TEST_P(RecordingQueries, ReadGivesEveryRowAndMarksHoles) {
  const uint64_t n = made.axisCycles();
  // The ranges are the whole axis, 800 cycles across the 33,000 file boundary, 1,300 cycles from
  // just before the first hole through its far side, and the last five cycles.
  for (const auto& [first, count] : std::vector<std::pair<uint64_t, uint64_t>>{
           {0, n}, {32'990, 800}, {33'690, 1300}, {n - 5, 5}}) {
    const Rows rows = recording->Read(first, count);
    for (uint64_t i = 0; i < count; ++i) {
      ASSERT_EQ(rows.present[i] != 0, made.Present(first + i)) << first + i;
      for (int c = 0; c < Channels && rows.present[i]; ++c) {
        ASSERT_EQ(rows.codes[i * Channels + static_cast<std::size_t>(c)], made.Code(first + i, c));
        ASSERT_EQ(rows.volts[i * Channels + static_cast<std::size_t>(c)], made.Volts(first + i, c));
      }
    }
  }
}

// Find against a plain walk, both ways, from many places; channels with
// factors of either sign and of zero.
TEST_P(RecordingQueries, FindMatchesAPlainWalk) {
  const uint64_t n = made.axisCycles();
  // Volts = code × 10/32768 × factor. Channel 0 (×1) passes 8.5 V only at codes of 27,853 or more.
  // Channel 6 (×0) always reads 0 V, so Above 0.0 never hits and Below 0.5 hits at the first row
  // reached. Channel 4 (×−1) cannot reach 100 V, so its answer is always none.
  struct Question {
    int channel;
    double volts;
    Crossing crossing;
  } questions[] = {{0, 8.5, Crossing::Above}, {1, 20.0, Crossing::Above}, {1, -22.0, Crossing::Below},
                   {3, -25.0, Crossing::Below}, {6, 0.0, Crossing::Above}, {6, 0.5, Crossing::Below},
                   {4, 100.0, Crossing::Above}};
  for (const Question& q : questions) {
    // The start cycle itself is tested first, in either direction.
    for (const uint64_t from : {uint64_t{0}, uint64_t{17}, n / 3, n / 2, n - 1}) {
      for (const Direction direction : {Direction::Forward, Direction::Backward}) {
        std::optional<uint64_t> want;
        const auto hits = [&](uint64_t i) {
          if (!made.Present(i)) return false;  // a hole has no row to read
          const double v = made.Volts(i, q.channel);
          return q.crossing == Crossing::Above ? v > q.volts : v < q.volts;
        };
        if (direction == Direction::Forward) {
          for (uint64_t i = from; i < n && !want; ++i) if (hits(i)) want = i;
        } else {
          // Counts down from `from` to 0 inclusive; the post-decrement tests before it steps, so
          // the unsigned index never wraps.
          for (uint64_t i = from + 1; i-- > 0 && !want;) if (hits(i)) want = i;
        }
        EXPECT_EQ(recording->Find(q.channel, q.volts, q.crossing, from, direction), want)
            << "channel " << q.channel << " " << q.volts << " from " << from;
      }
    }
  }
}

// Names the two instances by their index in Shapes(), since gtest parameter names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, RecordingQueries, ::testing::ValuesIn(Shapes()),
                         [](const auto& info) { return std::string(info.index == 0 ? "OneFile" : "ThreeFilesWithLosses"); });

// The one crossing sits in the first cycle, the last cycle, and either side
// of a file boundary; Find reaches each from far away in both directions.
TEST(RecordingFind, CrossingsAtTheEdgesAndAtAFileBoundary) {
  TempFolder folder;
  // Two files without losses, so the second file's first row is at 33,000 and the last cycle is
  // 52,999.
  MadeRecording made(folder, {{33'000, {}}, {20'000, {}}}, 5);
  const uint64_t last = made.axisCycles() - 1;
  const uint64_t boundary = made.Position(1, 0);
  for (const uint64_t at : {uint64_t{0}, last, boundary, boundary - 1}) {
    SCOPED_TRACE(at);
    // Each pass builds the same recording again from seed 5, rewriting every file in the folder,
    // so only this pass's spike is on disk.
    MadeRecording spiked(folder, {{33'000, {}}, {20'000, {}}}, 5);
    spiked.Set(at, 2, INT16_MAX);
    // Set changes the codes in memory only. Writing the file that holds `at` puts the spike on
    // disk before the open.
    spiked.WriteFile(at < boundary ? 0 : 1);
    const auto recording = Recording::Open(spiked.indexPath());
    // Every other code stays within ±30,000, which is at most 30,000 × 10/32768 × 0.5 ≈ 4.58 V.
    const double threshold = 4.99;  // only the spike: 32767 x 10/32768 x 0.5
    EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, 0, Direction::Forward), at);
    EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, last, Direction::Backward), at);
    EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, at, Direction::Forward), at);
    EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, at, Direction::Backward), at);
    // Starting just past the spike and moving away from it must find nothing. The guards keep the
    // start inside the axis.
    if (at < last) {
      EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, at + 1, Direction::Forward), std::nullopt);
    }
    if (at > 0) {
      EXPECT_EQ(recording->Find(2, threshold, Crossing::Above, at - 1, Direction::Backward), std::nullopt);
    }
  }
}

// The envelope skips a stretch at a column's edge when the block holding it
// cannot widen the column's minimum or maximum. On flat codes with single
// bumps one code above or below, at block boundaries of every level and
// beside column edges, every column still gets exactly its rows' extremes.
TEST(RecordingEnvelope, EdgeStretchesAreSkippedOnlyWhenTheyCannotMatter) {
  TempFolder folder;
  constexpr uint64_t cycles = 300'000;  // five levels
  std::vector<int16_t> codes(cycles * Channels);
  // Channel c is flat at code 100 × c, so each bump is the only differing code on its channel.
  for (uint64_t r = 0; r < cycles; ++r) {
    for (int c = 0; c < Channels; ++c) codes[r * Channels + static_cast<std::size_t>(c)] = static_cast<int16_t>(100 * c);
  }
  std::vector<uint64_t> bumps;
  // Bumps go just before, at and just after 512, 4,096, 32,768 and 262,144 (each eight times the
  // last), and at 3 × block − 2. That last one is 786,430 for 262,144, past the end, so it is
  // dropped.
  for (const uint64_t block : {uint64_t{512}, uint64_t{4096}, uint64_t{32'768}, uint64_t{262'144}}) {
    for (const uint64_t at : {block - 1, block, block + 1, 3 * block - 2}) {
      if (at < cycles) bumps.push_back(at);
    }
  }
  // Twelve more bumps are spread from 7 to 274,886.
  for (uint64_t i = 0; i < 12; ++i) bumps.push_back(7 + 24'989 * i);
  // Bump i lands on channel i mod 8 and is +1 when i is even. Since 8 is even, channels 0, 2, 4
  // and 6 only rise by one and the odd channels only fall by one.
  for (std::size_t i = 0; i < bumps.size(); ++i) {
    int16_t& code = codes[bumps[i] * Channels + i % Channels];
    code = static_cast<int16_t>(code + (i % 2 == 0 ? 1 : -1));
  }
  PosixFileWriter writer;
  // The file is written without sidecar facts and opened by its .bin path alone, not through an
  // index.
  ASSERT_TRUE(WriteAutoSaveFile(writer, codes.data(), cycles, folder.folder(), "flat").reason.empty());
  const auto recording = Recording::Open(folder.file("flat.bin"));

  struct Range {
    uint64_t first, last;
    uint32_t columns;
  };
  std::vector<Range> ranges{{0, cycles - 1, 1600}, {0, cycles - 1, 3}, {1, cycles - 2, 7}, {511, 262'145, 2}};
  for (const uint64_t at : bumps) {
    // Column edges at, just beside and a little away from the bump, so that
    // edge stretches end at it, start at it, or hold it across a block
    // boundary.
    for (const int64_t offset : {-300, -100, -1, 0, 1, 2, 100, 300}) {
      const int64_t edge = static_cast<int64_t>(at) + offset;
      for (const int64_t half : {700, 3000, 20'000}) {
        // edge−half..edge+half−1 spans 2 × half cycles centred on edge, so the two columns meet
        // there. Ranges that would leave 0..cycles are skipped.
        if (edge >= half && edge + half <= static_cast<int64_t>(cycles)) {
          ranges.push_back({static_cast<uint64_t>(edge - half), static_cast<uint64_t>(edge + half - 1), 2});
        }
      }
    }
  }
  const std::vector<int> channels{0, 1, 2, 3, 4, 5, 6, 7};
  for (const Range& range : ranges) {
    const auto columns = recording->Envelope(range.first, range.last, range.columns, channels);
    for (const EnvelopeColumn& column : columns) {
      for (int c = 0; c < Channels; ++c) {
        int16_t lo = INT16_MAX, hi = INT16_MIN;
        // Indexes the codes directly by axis position; this lone file has no losses, so positions
        // are its rows.
        for (uint64_t r = column.first; r < column.first + column.cycles; ++r) {
          lo = std::min(lo, codes[r * Channels + static_cast<std::size_t>(c)]);
          hi = std::max(hi, codes[r * Channels + static_cast<std::size_t>(c)]);
        }
        const ChannelEnvelope& got = column.channels[static_cast<std::size_t>(c)];
        ASSERT_EQ(std::tie(got.minCode, got.maxCode), std::tie(lo, hi))
            << "range " << range.first << ".." << range.last << " in " << range.columns << ", column at "
            << column.first << ", channel " << c;
      }
    }
  }
}

// A run still being written: its index lists more files each time it is
// rewritten, and opening it again shows them.
TEST(RecordingGrowing, NewFilesAppearWhenOpenedAgain) {
  TempFolder folder;
  // Three 5,000-row files, the second with a 3-cycle hole at row 10, built from seed 9. The index
  // lists only the first, so the run is still recording. The recording is opened by its folder.
  MadeRecording made(folder, {{5000, {}}, {5000, {{10, 3}}}, {5000, {}}}, 9, 1);
  const auto first = Recording::Open(folder.folder());
  EXPECT_EQ(first->state(), "recording");
  EXPECT_EQ(first->presentCycles(), 5000u);
  // Listing all three marks the run ended; the axis is then 15,003 cycles.
  made.WriteIndex(3);
  const auto later = first->Reopen();
  EXPECT_EQ(later->state(), "ended");
  EXPECT_EQ(later->presentCycles(), 15'000u);
  EXPECT_EQ(later->end(), made.axisCycles());
  EXPECT_EQ(first->presentCycles(), 5000u) << "an open recording never changes";
  const Statistics stats = later->Stats(0, later->end() - 1);
  int64_t sum = 0;
  for (uint64_t i = 0; i < made.axisCycles(); ++i) sum += made.Present(i) ? made.Code(i, 5) : 0;
  EXPECT_EQ(stats.channels[5].sum, sum);

  // The files already open are taken over; one whose size changed is read
  // again, and what it holds now is said.
  EXPECT_EQ(later->files()[0], first->files()[0]);
  {
    // Appends one cycle of 8 channels × 2 bytes, taking the third file from 5,000 × 16 = 80,000 to
    // 80,016 bytes.
    std::ofstream grown(made.binPath(2), std::ios::binary | std::ios::app);
    grown.write(std::string(16, '\0').data(), 16);
  }
  const auto again = later->Reopen();
  // The second file kept its size and is taken over. The third grew, so a new object reads it, now
  // holding 5,001 cycles.
  EXPECT_EQ(again->files()[1], later->files()[1]);
  EXPECT_NE(again->files()[2], later->files()[2]);
  EXPECT_EQ(again->files()[2]->cycles(), 5001u);
  EXPECT_EQ(again->presentCycles(), 15'001u);
  const auto& notes = again->notes();
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                          [](const std::string& n) { return n.find("holds 80016 bytes, its sidecar says 80000") != std::string::npos; }));
}

}  // namespace
}  // namespace trelvan

namespace trelvan {
namespace {

// Queries of one recording from several threads at once give what they give
// one at a time.
TEST(RecordingThreads, QueriesAtOnceAgreeWithQueriesAlone) {
  TempFolder folder;
  // Two 20,000-row files, the second with a 100-cycle hole at row 5; n is 40,100.
  MadeRecording made(folder, {{20'000, {}}, {20'000, {{5, 100}}}}, 13);
  const auto recording = Recording::Open(made.indexPath());
  const uint64_t n = recording->end();
  // Reference answers are taken on this thread before any other starts.
  const auto envelope = recording->Envelope(0, n - 1, 333, {0, 5});
  const auto stats = recording->Stats(17, n - 17);
  const auto found = recording->Find(3, 0.0, Crossing::Below, n / 2, Direction::Backward);
  std::vector<std::thread> threads;
  // Atomic because three threads count into it at once.
  std::atomic<int> differ{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        const auto e = recording->Envelope(0, n - 1, 333, {0, 5});
        for (std::size_t c = 0; c < e.size(); ++c) {
          // Compares each column's row count and, where it has rows, the maximum code of channel
          // 5, the second channel asked for.
          if (e[c].present != envelope[c].present ||
              (e[c].present && e[c].channels[1].maxCode != envelope[c].channels[1].maxCode)) {
            ++differ;
          }
        }
        if (recording->Stats(17, n - 17).channels[2].sum != stats.channels[2].sum) ++differ;
        if (recording->Find(3, 0.0, Crossing::Below, n / 2, Direction::Backward) != found) ++differ;
      }
    });
  }
  // Joining before reading the count makes every thread's increments visible.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(differ.load(), 0);
}

}  // namespace
}  // namespace trelvan
