// The spectrum of a stretch (src/recording/spectrum) on a run of the
// simulated module at 1 us (10,000,000 cycles in five files, in the page
// cache after the first repetition), wall time:
// - Welch over 10,000,000 cycles of one channel with 65,536-point segments
//   (304 of them) against FFTW alone executing the same 304 transforms with
//   the same kind of plan on data already in memory (the floor: reading,
//   converting, windowing and averaging are what the spectrum adds), with
//   its helper reading ahead and on one thread;
// - all eight channels on two threads against that one channel;
// - a stretch of 1,000,000 cycles (29 segments), one channel and eight: what
//   the window pays each time the cursors move.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>

#include "recording/recording.h"
#include "recording/sim_recording.h"
#include "recording/spectrum.h"

namespace {

using namespace trelvan;

constexpr uint64_t LongCycles = 10'000'000;
constexpr uint32_t Segment = 65536;

struct Run {
  std::unique_ptr<testing::TempFolder> folder = std::make_unique<testing::TempFolder>();
  std::unique_ptr<testing::SimRecording> made;
  std::shared_ptr<const Recording> recording;
};

const Run& TheRun() {
  static const Run* run = [] {
    auto* r = new Run;
    std::vector<testing::SimFilePlan> plans(5, testing::SimFilePlan{2'000'000, 0});
    r->made = std::make_unique<testing::SimRecording>(*r->folder, plans);
    r->recording = Recording::Open(r->made->indexPath());
    return r;
  }();
  return *run;
}

SpectrumRequest Ask(uint64_t cycles, int channels, unsigned threads) {
  SpectrumRequest ask;
  ask.first = 0;
  ask.last = cycles - 1;
  for (int c = 0; c < channels; ++c) ask.channels.push_back(c);
  ask.segment = Segment;
  ask.threads = threads;
  return ask;
}

void BM_Welch(benchmark::State& s) {
  const Run& run = TheRun();
  const SpectrumRequest ask =
      Ask(static_cast<uint64_t>(s.range(0)), static_cast<int>(s.range(1)), static_cast<unsigned>(s.range(2)));
  uint64_t segments = 0;
  for (auto _ : s) {
    const Spectrum spectrum = ComputeSpectrum(*run.recording, ask);
    segments = spectrum.segmentsUsed;
    benchmark::DoNotOptimize(spectrum.channels.data());
  }
  s.counters["segments"] = static_cast<double>(segments);
}
// threads:2 with one channel: a helper reads ahead; threads:1: the same
// work as FFTW alone plus the reading, windowing and averaging, on one
// thread (a machine busy with other work slows both alike).
BENCHMARK(BM_Welch)
    ->ArgNames({"cycles", "channels", "threads"})
    ->Args({LongCycles, 1, 2})
    ->Args({LongCycles, 1, 1})
    ->Args({LongCycles, 8, 2})
    ->Args({1'000'000, 1, 2})
    ->Args({1'000'000, 8, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// FFTW alone: the same count of single-precision transforms of the same
// length with an estimated plan, as the spectrum makes them, on a windowed
// tone already in memory.
void BM_FftwAlone(benchmark::State& s) {
  const uint64_t segments = (static_cast<uint64_t>(s.range(0)) - Segment) / (Segment / 2) + 1;
  float* in = fftwf_alloc_real(Segment);
  fftwf_complex* out = fftwf_alloc_complex(Segment / 2 + 1);
  fftwf_plan plan;
  {
    std::lock_guard lock(FftwPlannerMutex());
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(Segment), in, out, FFTW_ESTIMATE);
  }
  const std::vector<double> w = WindowValues(SpectrumWindow::Hann, Segment);
  for (uint32_t i = 0; i < Segment; ++i) {
    in[i] = static_cast<float>(w[i] * std::sin(2 * std::numbers::pi * 1000.0 * i / 1e6));
  }
  for (auto _ : s) {
    for (uint64_t k = 0; k < segments; ++k) {
      fftwf_execute_dft_r2c(plan, in, out);
      benchmark::DoNotOptimize(out[k % (Segment / 2)][0]);
    }
  }
  s.counters["segments"] = static_cast<double>(segments);
  {
    std::lock_guard lock(FftwPlannerMutex());
    fftwf_destroy_plan(plan);
  }
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_FftwAlone)->ArgNames({"cycles"})->Arg(LongCycles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
