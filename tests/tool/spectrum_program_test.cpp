// trelvan-recording spectrum as a script runs it, on runs recorded from the
// simulated module: its answers are the model's, its notes and refusals
// come on standard error with the tool's exit statuses, and a file it
// writes replaces another only when told.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "recording/sim_recording.h"
#include "recording/spectrum.h"
#include "tool_runner.h"

namespace trelvan {
namespace {

using nlohmann::json;
using testing::RunTool;
using testing::SimRecording;
using testing::TempFolder;

// The made run has 200,000 cycles, a loss of 10,000, then 100,000 more, so its axis runs from
// cycle 0 to 309,999. The tool's JSON over that whole stretch must carry the same doubles as
// ComputeSpectrum, with 300,000 stored and 10,000 lost cycles counted apart.
TEST(SpectrumProgram, JsonIsTheModelsSpectrumAndSaysWhatWasSkipped) {
  TempFolder folder;
  // 200,000 cycles, 10,000 lost, 100,000: the hole is [200,000, 210,000).
  const SimRecording made(folder, {{200'000, 0}, {100'000, 10'000}});
  const testing::Ran ran = RunTool({"spectrum", made.indexPath(), "--channels", "AN1,AN8", "--segment", "16384",
                                    "--window", "blackman-harris", "--format", "json", "--scale", "density"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The note about skipped segments goes to standard error while the status stays 0. Its count is
  // checked again below as segments_skipped.
  EXPECT_EQ(ran.err, "trelvan-recording: 3 of 36 segments skipped: they span a loss\n");
  const json j = json::parse(ran.out);

  const auto recording = Recording::Open(made.indexPath());
  SpectrumRequest ask;
  ask.first = 0;
  ask.last = 309'999;
  // Channels are zero-based here: 0 and 7 are the AN1 and AN8 named on the command line.
  ask.channels = {0, 7};
  ask.segment = 16384;
  ask.window = SpectrumWindow::BlackmanHarris;
  const Spectrum s = ComputeSpectrum(*recording, ask);
  EXPECT_EQ(j["format"], "trelvan-spectrum");
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["cycles"], 300'000u);
  EXPECT_EQ(j["lost"], 10'000u);
  EXPECT_EQ(j["segments_used"], s.segmentsUsed);
  EXPECT_EQ(j["segments_skipped"], 3u);
  EXPECT_EQ(j["window"], "blackman-harris");
  EXPECT_EQ(j["mean_removed"], true);
  EXPECT_EQ(j["enbw_hz"], s.enbwHz);
  EXPECT_EQ(j["unit"], "V/sqrt(Hz)");
  ASSERT_EQ(j["channels"].size(), 2u);
  ASSERT_EQ(j["frequencies_hz"].size(), s.bins());
  for (std::size_t c = 0; c < 2; ++c) {
    // Every 97th bin is compared, spread over the whole range. The comparison is exact, so the
    // values must reach the JSON as the model's own doubles on the density scale the command asked
    // for.
    for (std::size_t b = 0; b < s.bins(); b += 97) {
      EXPECT_EQ(j["channels"][c]["values"][b].get<double>(), s.Density(c, b)) << c << " " << b;
    }
  }
  // The first peak listed for AN1 must be the model's first peak, lie within 1 Hz of
  // KAVREL_SIM_TONE_HZ, and have a level within 0.02 dB of -3.0103 dBV.
  const json& tone = j["channels"][0]["peaks"][0];
  EXPECT_EQ(j["channels"][0]["channel"], "AN1");
  EXPECT_EQ(tone["frequency_hz"].get<double>(), s.channels[0].peaks[0].frequencyHz);
  EXPECT_NEAR(tone["frequency_hz"].get<double>(), KAVREL_SIM_TONE_HZ, 1.0);
  EXPECT_NEAR(tone["dbv"].get<double>(), -3.0103, 0.02);
}

TEST(SpectrumProgram, CsvOfBinsOrOfPeaksAndAFileReplacedOnlyWhenTold) {
  TempFolder folder;
  const SimRecording made(folder, {{100'000, 0}});
  // A stretch shorter than a segment: one transform, said on standard error.
  const testing::Ran bins = RunTool({"spectrum", made.indexPath(), "--channels", "AN1", "--from", "#0", "--to",
                                     "#9999", "--scale", "dbv"});
  // The stretch #0 to #9999 holds 10,000 cycles, fewer than the default segment of 65,536. The
  // tool transforms its first 8192 cycles and says so on standard error instead of refusing.
  ASSERT_EQ(bins.status, 0) << bins.err;
  EXPECT_NE(bins.err.find("shorter than one segment of 65536 cycles: one transform of its first 8192"),
            std::string::npos)
      << bins.err;
  std::istringstream lines(bins.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "frequency_hz,AN1_dbv");
  int rows = 0;
  while (std::getline(lines, line)) ++rows;
  // A transform of 8192 cycles gives 8192 / 2 + 1 = 4097 one-sided bins, one row each after the
  // header.
  EXPECT_EQ(rows, 4097);

  const std::string out = folder.file("peaks.csv");
  // Two peaks for each of AN1 and AN2 should give four rows after the header. With -o, nothing at
  // all goes to standard output.
  const std::vector<std::string> peaks = {"spectrum", made.indexPath(), "--channels", "AN1,AN2", "--window",
                                          "flat-top", "--segment", "8192", "--peaks", "2", "-o", out};
  const testing::Ran wrote = RunTool(peaks);
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, "");
  std::ifstream in(out);
  std::getline(in, line);
  EXPECT_EQ(line, "channel,rank,frequency_hz,v_rms,dbv,bin");
  std::getline(in, line);
  ASSERT_TRUE(line.starts_with("AN1,1,")) << line;
  // The first six characters are "AN1,1,", so the text from offset 6 starts with the frequency
  // column.
  EXPECT_NEAR(std::stod(line.substr(6)), KAVREL_SIM_TONE_HZ, 1.0) << line;  // the tone, on 122 Hz bins
  int more = 0;
  while (std::getline(in, line)) ++more;
  EXPECT_EQ(more, 3);  // AN1's second, AN2's two

  // Running the same command again finds peaks.csv in place and gets status 2 with a hint. Only
  // the added --force lets it write.
  const testing::Ran again = RunTool(peaks);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("exists: give --force"), std::string::npos) << again.err;
  std::vector<std::string> forced = peaks;
  forced.push_back("--force");
  EXPECT_EQ(RunTool(forced).status, 0);
}

// The second recording uses the IO trigger on rising edges, so its cycles follow input edges
// rather than the period. The tool refuses it with status 2 and prints nothing on standard output.
TEST(SpectrumProgram, RefusesARunClockedByItsInputAndAStretchTooShort) {
  TempFolder folder;
  AdcConfig io = SimRecording::PeriodUs(10);
  io.trigBits = 0x04;  // IO trigger, rising edges
  const SimRecording made(folder, {{2000, 0}});
  TempFolder other;
  const SimRecording clocked(other, {{2000, 0}}, io);
  const testing::Ran refused = RunTool({"spectrum", clocked.indexPath(), "--segment", "256"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("trelvan-recording: the recording was made in the IO trigger mode: its cycles are "
                             "not evenly spaced in time"),
            std::string::npos)
      << refused.err;
  // --to #99 leaves cycles 0 to 99, 100 in all, which is under the minimum of 256 that the message
  // names.
  const testing::Ran tooShort = RunTool({"spectrum", made.indexPath(), "--to", "#99"});
  EXPECT_EQ(tooShort.status, 2);
  EXPECT_NE(tooShort.err.find("the stretch holds 100 cycles: a spectrum needs at least 256"), std::string::npos)
      << tooShort.err;
}

}  // namespace
}  // namespace trelvan
