// Spectra of runs recorded from the simulated module: its 1 kHz tone on AN1
// and its white noise on AN8 at the 1 us period, against their known
// levels; the windows' corrections, Parseval's relation, segments across a
// loss, the refusal of recordings without evenly spaced cycles, Cancel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "recording/recording.h"
#include "recording/sim_recording.h"
#include "recording/spectrum.h"

namespace trelvan {
namespace {

using testing::SimRecording;
using testing::TempFolder;

constexpr double ToneRms = KAVREL_SIM_TONE_VOLTS / 1.4142135623730951;
constexpr int Tone = 0, Noise = 7;  // AN1, AN8

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// One run of 1,048,576 cycles (about a second), shared by the tests that
// read it.
class SpectrumOfTone : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new TempFolder;
    made = new SimRecording(*folder, {{1u << 20, 0}});
  }
  static void TearDownTestSuite() {
    delete made;
    delete folder;
  }
  static std::shared_ptr<const Recording> Open() { return Recording::Open(made->indexPath()); }
  static SpectrumRequest Ask(uint64_t first, uint64_t last, std::vector<int> channels = {Tone, Noise}) {
    SpectrumRequest r;
    r.first = first;
    r.last = last;
    r.channels = std::move(channels);
    return r;
  }
  static TempFolder* folder;
  static SimRecording* made;
};
TempFolder* SpectrumOfTone::folder = nullptr;
SimRecording* SpectrumOfTone::made = nullptr;

TEST_F(SpectrumOfTone, EachWindowFindsTheToneAtItsFrequencyAndLevel) {
  const auto recording = Open();
  struct Case {
    SpectrumWindow window;
    double coherentGain, enbwBins;  // the windows' published figures
    uint32_t lobe;                  // bins of the main lobe either side
  };
  const Case cases[] = {{SpectrumWindow::Hann, 0.5, 1.5, 2},
                        {SpectrumWindow::BlackmanHarris, 0.35875, 2.0044, 4},
                        {SpectrumWindow::FlatTop, 0.21557895, 3.7702, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(WindowName(k.window));
    SpectrumRequest ask = Ask(0, (1u << 20) - 1);
    ask.window = k.window;
    ask.segment = 16384;  // 1000 Hz falls 0.384 of a bin off bin 16
    const Spectrum s = ComputeSpectrum(*recording, ask);
    EXPECT_NEAR(s.facts.coherentGain, k.coherentGain, 1e-6);
    EXPECT_NEAR(s.facts.enbwBins, k.enbwBins, 1e-4);
    EXPECT_EQ(s.sampleRateHz, 1e6);
    EXPECT_EQ(s.segmentsUsed, 127u);
    EXPECT_EQ(s.segmentsSkipped, 0u);
    ASSERT_FALSE(s.channels[0].peaks.empty());
    const SpectrumPeak& peak = s.channels[0].peaks[0];
    EXPECT_NEAR(peak.frequencyHz, KAVREL_SIM_TONE_HZ, 0.02 * s.binHz);
    EXPECT_NEAR(Db(peak.rmsVolts / ToneRms), 0.0, 0.02);
    EXPECT_EQ(peak.bin, 16u);
    // The flat-top window needs no refining: its highest bin is the tone's
    // level within 0.1 dB wherever the tone falls.
    if (k.window == SpectrumWindow::FlatTop) {
      EXPECT_NEAR(Db(s.Rms(0, 16) / ToneRms), 0.0, 0.1);
    }
    // What the removed mean leaves around 0 Hz is no peak (with the
    // flat-top window it stood 43 dB under the tone on bin 1).
    for (const SpectrumPeak& p : s.channels[0].peaks) EXPECT_GE(p.bin, k.lobe);
    // The noise channel has no tone: its largest peak is noise, far below.
    ASSERT_FALSE(s.channels[1].peaks.empty());
    EXPECT_LT(s.channels[1].peaks[0].rmsVolts, 0.02);
  }
}

TEST_F(SpectrumOfTone, NoiseDensityIsTheModulesWhiteNoise) {
  const auto recording = Open();
  // sigma / sqrt(fs / 2): white noise spread evenly up to the Nyquist frequency.
  const double expected = KAVREL_SIM_NOISE_VOLTS_RMS / std::sqrt(1e6 / 2);
  for (const SpectrumWindow window : {SpectrumWindow::Hann, SpectrumWindow::FlatTop}) {
    SpectrumRequest ask = Ask(0, (1u << 20) - 1, {Noise});
    ask.window = window;
    const Spectrum s = ComputeSpectrum(*recording, ask);
    double power = 0;
    const std::size_t from = 8;  // past the removed mean's leakage
    for (std::size_t b = from; b + 1 < s.bins(); ++b) power += s.channels[0].power[b];
    const double density = std::sqrt(power / static_cast<double>(s.bins() - 1 - from) / s.enbwHz);
    EXPECT_NEAR(density / expected, 1.0, 0.05) << WindowName(window);
    // Each bin on its own too, within the spread of an average of 31 segments.
    EXPECT_NEAR(s.Density(0, s.bins() / 3) / expected, 1.0, 0.5);
  }
}

TEST_F(SpectrumOfTone, ParsevalTheSpectrumsSumIsTheStretchsVariance) {
  const auto recording = Open();
  // 32 segments of 32,768 with half overlap cover exactly 33 halves.
  const uint64_t first = 1000, last = first + 33 * 16384 - 1;
  SpectrumRequest ask = Ask(first, last);
  ask.segment = 32768;
  const Spectrum s = ComputeSpectrum(*recording, ask);
  ASSERT_EQ(s.segmentsUsed, 32u);
  const Statistics stats = recording->Stats(first, last);
  for (std::size_t c = 0; c < 2; ++c) {
    double sum = 0;  // V^2: density^2 times the bin width
    for (std::size_t b = 0; b < s.bins(); ++b) sum += s.Density(c, b) * s.Density(c, b) * s.binHz;
    const double deviation = stats.channels[static_cast<std::size_t>(s.channels[c].channel)].deviationVolts;
    EXPECT_NEAR(std::sqrt(sum) / deviation, 1.0, 0.005) << "AN" << s.channels[c].channel + 1;
  }
  // The tone's power lies in its peak: its RMS is the channel's.
  EXPECT_NEAR(s.channels[0].peaks[0].rmsVolts / stats.channels[Tone].deviationVolts, 1.0, 0.002);
}

TEST_F(SpectrumOfTone, SinglePrecisionMatchesDoubleAndThreadsChangeNothing) {
  const auto recording = Open();
  SpectrumRequest ask = Ask(12'345, 700'000, {0, 1, 2, 3, 4, 5, 6, 7});
  ask.segment = 8192;
  ask.window = SpectrumWindow::BlackmanHarris;
  const Spectrum single = ComputeSpectrum(*recording, ask);
  ask.threads = 1;
  const Spectrum oneThread = ComputeSpectrum(*recording, ask);
  ask.doublePrecision = true;
  const Spectrum reference = ComputeSpectrum(*recording, ask);
  for (std::size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(single.channels[c].power, oneThread.channels[c].power) << c;
    const std::vector<double>& p = single.channels[c].power;
    const std::vector<double>& q = reference.channels[c].power;
    const double top = *std::max_element(q.begin(), q.end());
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t b = 0; b < p.size(); ++b) {
      // Relative to the bin, down to the floor single precision can reach
      // under the channel's largest bin (a 1e-9 power ratio: -90 dB).
      const double e = std::fabs(p[b] - q[b]) / std::max(q[b], 1e-9 * top);
      if (e > worst) worst = e, at = b;
    }
    EXPECT_LT(worst, 1e-4) << "AN" << c + 1 << " bin " << at << " of " << q[at] << " (top " << top << ")";
  }
}

TEST_F(SpectrumOfTone, AShortStretchGetsOneTransformOfItsLargestPowerOfTwo) {
  const auto recording = Open();
  SpectrumRequest ask = Ask(5000, 5000 + 9999, {Tone});
  const Spectrum s = ComputeSpectrum(*recording, ask);
  EXPECT_TRUE(s.single);
  EXPECT_EQ(s.segment, 8192u);
  EXPECT_EQ(s.segmentsUsed, 1u);
  EXPECT_NEAR(s.channels[0].peaks[0].frequencyHz, KAVREL_SIM_TONE_HZ, 0.05 * s.binHz);
  EXPECT_NEAR(Db(s.channels[0].peaks[0].rmsVolts / ToneRms), 0.0, 0.05);

  ask.last = ask.first + 254;
  EXPECT_THROW(ComputeSpectrum(*recording, ask), RecordingError);
  ask.last = ask.first + 100'000;
  for (const uint32_t bad : {128u, 1000u, 1u << 21}) {
    ask.segment = bad;
    EXPECT_THROW(ComputeSpectrum(*recording, ask), RecordingError) << bad;
  }
}

TEST_F(SpectrumOfTone, CancelStopsTheWorkWithoutAnAnswer) {
  const auto recording = Open();
  std::atomic<bool> cancel{false};
  SpectrumRequest ask = Ask(0, (1u << 20) - 1, {0, 1, 2, 3, 4, 5, 6, 7});
  ask.segment = 4096;
  ask.cancel = &cancel;
  uint64_t calls = 0, lastDone = 0, total = 0;
  ask.progress = [&](uint64_t done, uint64_t all) {
    EXPECT_GT(done, lastDone);
    lastDone = done;
    total = all;
    if (++calls == 3) cancel = true;
  };
  EXPECT_THROW(ComputeSpectrum(*recording, ask), SpectrumCancelled);
  EXPECT_EQ(total, 511u * 8);
  EXPECT_LT(lastDone, total);
  // Set before it starts: nothing is done.
  calls = 0;
  ask.progress = [&](uint64_t, uint64_t) { ++calls; };
  EXPECT_THROW(ComputeSpectrum(*recording, ask), SpectrumCancelled);
  EXPECT_EQ(calls, 0u);
}

TEST(SpectrumAcrossLosses, SegmentsSpanningALossAreSkippedAndTheRestAveraged) {
  TempFolder folder;
  // 300,000 cycles, 50,000 lost, 300,000: the hole is [300,000, 350,000).
  const SimRecording made(folder, {{300'000, 0}, {300'000, 50'000}});
  const auto recording = Recording::Open(made.indexPath());
  ASSERT_EQ(recording->end(), 650'000u);
  SpectrumRequest ask;
  ask.channels = {Tone, Noise};
  ask.first = 0;
  ask.last = 649'999;
  const Spectrum whole = ComputeSpectrum(*recording, ask);
  // Segments j cover [32768 j, 32768 j + 65536): 18 of them; 8, 9 and 10
  // meet the hole.
  EXPECT_EQ(whole.segmentsUsed + whole.segmentsSkipped, 18u);
  EXPECT_EQ(whole.segmentsSkipped, 3u);
  // The same as the two sides' own spectra (0-7 and 11-17) averaged.
  ask.last = 7 * 32768 + 65535;
  const Spectrum before = ComputeSpectrum(*recording, ask);
  ask.first = 11 * 32768;
  ask.last = 17 * 32768 + 65535;
  const Spectrum after = ComputeSpectrum(*recording, ask);
  ASSERT_EQ(before.segmentsUsed, 8u);
  ASSERT_EQ(after.segmentsUsed, 7u);
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t b = 0; b < whole.bins(); ++b) {
      const double mixed = (8 * before.channels[c].power[b] + 7 * after.channels[c].power[b]) / 15;
      ASSERT_NEAR(whole.channels[c].power[b], mixed, 1e-9 * mixed + 1e-30) << c << " bin " << b;
    }
  }
  EXPECT_NEAR(Db(whole.channels[0].peaks[0].rmsVolts / ToneRms), 0.0, 0.02);
  // A stretch whose every segment meets the hole is refused, plainly.
  ask.first = 280'000;
  ask.last = 380'000;
  try {
    ComputeSpectrum(*recording, ask);
    ADD_FAILURE() << "no refusal";
  } catch (const RecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("spans a loss"), std::string::npos) << e.what();
  }
}

TEST(SpectrumRefused, RecordingsWhoseCyclesAreNotEvenlySpaced) {
  struct Case {
    uint8_t trigBits;
    const char* mode;
  };
  const Case cases[] = {{0x04, "IO trigger"}, {0x02 | 0x04, "IO and Period"}};
  for (const Case& k : cases) {
    TempFolder folder;
    AdcConfig config = SimRecording::PeriodUs(10);
    config.trigBits = k.trigBits;
    const SimRecording made(folder, {{1000, 0}}, config);
    const auto recording = Recording::Open(made.indexPath());
    SpectrumRequest ask;
    ask.channels = {Tone};
    ask.last = 999;
    ask.segment = 256;
    try {
      ComputeSpectrum(*recording, ask);
      ADD_FAILURE() << "no refusal for " << k.mode;
    } catch (const RecordingError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("made in the ") + k.mode + " mode"), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("not evenly spaced"), std::string::npos) << e.what();
    }
  }
}

// The run python/tests/test_spectrum.py reads to compare trelvan-recording's
// spectra with an independent computation: written into the folder that
// TRELVAN_SPECTRUM_FIXTURE names (by scripts/test.sh), else skipped.
TEST(SpectrumFixture, WritesTheRunThePythonCheckReads) {
  const char* folder = std::getenv("TRELVAN_SPECTRUM_FIXTURE");
  if (folder == nullptr || *folder == 0) GTEST_SKIP() << "TRELVAN_SPECTRUM_FIXTURE is not set";
  std::filesystem::create_directories(folder);
  // A loss of 20,000 cycles between the two files: the check's stretch lies
  // before it.
  const SimRecording made(std::string(folder) + "/", {{400'000, 0}, {100'000, 20'000}});
  EXPECT_TRUE(std::filesystem::exists(made.indexPath()));
}

}  // namespace
}  // namespace trelvan
