// What the recordings add to the window's thread: the facts of a full store
// at its hand-over (its first cycle in the run, its losses) and the run's
// index after each file (a copy of the run's record; the writer makes the
// text), at an hour's 600 files with a loss in each. The sidecar's and the
// index's texts are made and written on the writer thread. Baseline: the
// window's own store step of one tick at 1 us (200,000 cycles), which it
// does five times a second; a file comes every 6 s.
#include <benchmark/benchmark.h>

#include <vector>

#include "acquisition/conversion.h"
#include "acquisition/run_record.h"
#include "files/recording_json.h"

namespace {

using namespace trelvan;

constexpr uint32_t TickCycles = 200'000;
constexpr int HourFiles = 600;

std::unique_ptr<AcquisitionState> RunState(int files) {
  auto state = std::make_unique<AcquisitionState>(TickCycles);
  state->fullScaleVolts = 10.0f;
  state->channelFactor.fill(1.0f);
  state->adcConfig.trigBits = 0x81;
  state->adcConfig.wPeriod = 1;
  RunOrigin origin;
  origin.utcNowUs = 1'800'000'000'000'000;
  origin.indexName = "run.recording.json";
  origin.moduleVersions = {"LIB_V1.04;x", "SYS_V2.13;x", "MCU_V3.07;x", "DFU_V1.02;x"};
  origin.programVersion = "1.0";
  state->health.drops.Begin(state->adcConfig, 0);
  BeginRunRecord(*state, origin);
  // A loss in each file: a read held past the FIFO every 6 s.
  int64_t now = 0;
  int64_t received = 0;
  for (int f = 0; f < files; ++f) {
    now += 6'000'000;
    state->health.drops.OnRead(now, now, 1'600'000, now - received - 10'000);
    received += 1'600'000;
    SampleFileFacts facts = StoreRowsFacts(*state, StoreCapacity, true);
    StoreRowsLeft(*state, StoreCapacity);
    AddRunFile(*state, "file " + std::to_string(f) + ".bin", facts);
  }
  return state;
}

void BM_TickStoreStep(benchmark::State& s) {
  std::vector<uint8_t> read(std::size_t{TickCycles} * CycleBytes, 7);
  auto state = std::make_unique<AcquisitionState>(TickCycles);
  state->fullScaleVolts = 10.0f;
  state->channelFactor.fill(1.0f);
  StoreCycles(*state, read.data(), TickCycles);
  for (auto _ : s) {
    state->store.cycleCount = 0;
    StoreCycles(*state, read.data(), TickCycles);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TickStoreStep)->Unit(benchmark::kMicrosecond);

void BM_FullStoreFacts(benchmark::State& s) {
  auto state = RunState(HourFiles);
  for (auto _ : s) {
    state->run.nextSequence = 1;
    benchmark::DoNotOptimize(StoreRowsFacts(*state, StoreCapacity, true));
  }
}
BENCHMARK(BM_FullStoreFacts)->Unit(benchmark::kMicrosecond);

void BM_RunIndexText(benchmark::State& s) {
  auto state = RunState(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(RunIndexJson(state->run));
}
BENCHMARK(BM_RunIndexText)->Arg(1)->Arg(HourFiles)->Unit(benchmark::kMicrosecond);

// What the window's thread does for the index after each file: a copy of
// the run's record, from which the writer makes the text.
void BM_RunRecordCopy(benchmark::State& s) {
  auto state = RunState(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(std::make_shared<const RunRecord>(state->run));
}
BENCHMARK(BM_RunRecordCopy)->Arg(1)->Arg(HourFiles)->Unit(benchmark::kMicrosecond);

// For comparison: the sidecar text, made on the writer thread.
void BM_SidecarText(benchmark::State& s) {
  auto state = RunState(HourFiles);
  const SampleFileFacts facts = StoreRowsFacts(*state, StoreCapacity, true);
  for (auto _ : s) benchmark::DoNotOptimize(SidecarJson(facts, "file.bin"));
}
BENCHMARK(BM_SidecarText)->Unit(benchmark::kMicrosecond);

}  // namespace
