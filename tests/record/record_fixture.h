#pragma once
// The recorder's loop driven from a test on the simulated module's
// hand-driven clock: the module samples only when the test moves its clock
// (1 us a cycle), the PC's clock moves with it, the auto-saves go to a
// temporary folder through a disk whose flushes the test can hold, and
// the loop runs on the test's thread, a step at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/linked/linked_device_library.h"
#include "files/file_test_support.h"
#include "kavrel_sim.h"
#include "record/recorder.h"

namespace trelvan::testing {

struct KeptOutput : RecordOutput {
  std::vector<std::pair<std::string, bool>> lines;  // text, red
  void Line(const std::string& text, bool red) override { lines.emplace_back(text, red); }
  bool Has(const std::string& start) const {
    for (const auto& line : lines) {
      if (line.first.starts_with(start)) return true;
    }
    return false;
  }
};

class RecordFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t Capacity = 500'000;      // cycles a file holds
  static constexpr uint64_t ChunkCycles = 100'000;   // the module's cycles between two reads

  RecorderSetup Configure() {
    KavrelSim_Reset();
    KavrelSim_SetManualClock(1);
    KavrelSim_SelectSource(KAVREL_SIM_SEQUENCE);
    disk.syncGate.OpenForGood();
    RecorderSetup setup;
    setup.device = &device;
    setup.disk = &disk;
    setup.folder = temp.folder();
    setup.settings.period = "1";
    setup.settings.periodUnit = "US";
    setup.settings.trigMode = "Period";
    setup.storeCapacity = Capacity;
    setup.engineIntervalMs = 1;
    setup.steadyUs = [this] { return pcClockUs.load(); };
    setup.programVersion = "test";
    return setup;
  }
  // The engine is paced by hand: it reads only when Sample lets it, after
  // both clocks have stepped (a read between the module's step and the
  // PC's would count the step's cycles as lost).
  void Open(RecorderSetup setup) {
    recorder = std::make_unique<Recorder>(std::move(setup), output);
    recorder->engine().PaceByHand(true);
    ASSERT_TRUE(recorder->Start());
  }
  void TearDown() override {
    disk.syncGate.OpenForGood();
    recorder.reset();
    KavrelSim_Reset();
  }

  template <class Done>
  bool StepUntil(Done&& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      recorder->Step(5);
    }
    return true;
  }
  // The module samples `cycles` more, a read's worth at a time, and the
  // recorder stores each (unless a pause holds it).
  void Sample(uint64_t cycles) {
    for (uint64_t done = 0; done < cycles && !recorder->finished(); done += ChunkCycles) {
      KavrelSim_AdvanceClock(ChunkCycles);
      pcClockUs += ChunkCycles;
      sampled += ChunkCycles;
      ASSERT_TRUE(StepUntil([&] {
        // Every cycle sampled is read, or the module dropped it.
        const uint64_t accounted = recorder->state().adcConfig.trigCnt + KavrelSim_DroppedCycles();
        if (recorder->finished() || accounted >= sampled || recorder->state().paused()) {
          return true;
        }
        recorder->engine().StepRead();  // one read, unless the engine may not read now
        return false;
      }));
    }
  }
  void Signal() { recorder->signals().Notify(SIGINT); }
  bool Finish() { return StepUntil([&] { return recorder->finished(); }); }

  // The cycle numbers of the run's .bin files in the order of their names'
  // first cycles (the test pattern), each file's list apart.
  std::vector<std::string> BinFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : temp.names()) {
      if (name.ends_with(".bin")) names.push_back(name);
    }
    return names;
  }
  // Every cycle number from 0 once and in order across the files; returns
  // how many.
  uint64_t ExpectGaplessFiles() const {
    std::vector<std::vector<uint32_t>> files;
    for (const std::string& name : BinFiles()) {
      const std::vector<uint8_t> bytes = ReadAll(temp.file(name));
      files.push_back(CycleNumbers(bytes.data(), bytes.size() / 16));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return !a.empty() && (b.empty() || a[0] < b[0]); });
    uint64_t next = 0;
    for (const auto& numbers : files) {
      for (const uint32_t n : numbers) {
        EXPECT_EQ(n, next);
        if (n != next) return next;
        ++next;
      }
    }
    return next;
  }

  LinkedDeviceLibrary device;
  TempFolder temp;
  GatedWriter disk;
  KeptOutput output;
  std::atomic<int64_t> pcClockUs{1'000'000};
  uint64_t sampled = 0;
  std::unique_ptr<Recorder> recorder;
};

}  // namespace trelvan::testing
