/*
 * Tests Start, Stop and Read Once against a fake device library and hooks that record every
 * display call and log line, on a state whose store holds ten cycles. Each test drives
 * StartSample, StopSample, ReadOnce or Timer1Timer on one AcquisitionState, then checks the order
 * of device operations and hook calls, the log's lines with their colours, and the store's count.
 * The fixture's inputs carry an auto-save folder, eight factor texts with 2 on AN8, and a time
 * text that Start writes into its first log line.
 */
#include <gtest/gtest.h>

#include "acquisition/poll.h"
#include "acquisition/run_health.h"
#include "acquisition/sampling_control.h"
#include "acquisition/store_clear.h"
#include "device/input_error.h"
#include "device/log_colours.h"
#include "support/recording_hooks.h"

namespace trelvan {
namespace {

struct SamplingFixture : ::testing::Test {
  // Ten cycles, so ten Read Onces fill the store and a poll read of 15 leaves 5 waiting.
  AcquisitionState state{10};
  testing::FakeDeviceLibrary device;
  testing::RecordingHooks hooks{state};
  StartInputs inputs{"/tmp/data/", {"1", "1", "1", "1", "1", "1", "1", "2"}, "10.12.2026 15:40:07"};

  void SetUp() override {
    state.deviceIndex = 0;
    state.fullScaleVolts = 10.0f;
    state.channelFactor.fill(1.0f);
  }
  // Each read takes the fixture's current factor texts, so a test that edits inputs.factorTexts
  // changes the reads that follow.
  void ReadSingles(int n) {
    for (int i = 0; i < n; ++i) ReadOnce(state, device, hooks, inputs.factorTexts);
  }
};

TEST_F(SamplingFixture, StartRunsItsStepsInOrder) {
  // Three stored cycles and a count of 9 give Start something to clear: both are zero afterwards.
  ReadSingles(3);
  state.adcConfig.trigCnt = 9;
  hooks.calls.clear();
  device.calls.clear();
  StartSample(state, device, hooks, inputs);
  EXPECT_EQ(device.ops(), (std::vector<std::string>{"ADCStart", "InitFIFO"}));
  // The default trigger mode has no clock, so Start warns that drops cannot be detected before it
  // refreshes the controls.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                             "ResetWaveStart", "ResetTableView cc=0", "ClearStatsDisplay",
                             "ClearWaveSeries", "UpdateStatusPanels", "RefreshWaveLabels",
                             "LimitWaveZoom", "SetPollTimer on 200",
                             "Log start sample... 10.12.2026 15:40:07", 
                             "Log In this trigger mode no cycle falls due on a clock: cycles the "
                             "module drops cannot be detected!",
                             "RefreshControls"}));
  EXPECT_TRUE(IsRunning(state.adcConfig));
  EXPECT_EQ(state.adcConfig.trigCnt, 0u);
  EXPECT_EQ(state.store.cycleCount, 0u);
  EXPECT_EQ(state.channelFactor[7], 2.0f);
}

TEST_F(SamplingFixture, StartRefusalsAndFailures) {
  ReadSingles(2);
  // An empty auto-save folder: a message box, nothing else.
  inputs.autoSavePath.clear();
  hooks.calls.clear();
  StartSample(state, device, hooks, inputs);
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"ShowMessage AutoSave path empty!!!"});
  EXPECT_EQ(state.store.cycleCount, 2u);

  // A bad Factor box: reported before anything changes (the module is not started).
  inputs.autoSavePath = "/tmp/";
  inputs.factorTexts[3] = "x";
  hooks.calls.clear();
  // The factor texts are parsed before any step, so the throw leaves no hook call, no ADCStart and
  // the store untouched.
  EXPECT_THROW(StartSample(state, device, hooks, inputs), InputError);
  EXPECT_TRUE(hooks.calls.empty());
  EXPECT_EQ(device.count("ADCStart"), 0);
  EXPECT_EQ(state.store.cycleCount, 2u);

  // The module refuses: the store is emptied all the same.
  inputs.factorTexts[3] = "1";
  // A start result of 0 is a refusal: the store is still emptied, the timer stays off and the FIFO
  // is never initialised.
  device.startResult = 0;
  StartSample(state, device, hooks, inputs);
  EXPECT_EQ(hooks.log.back(), std::make_pair(std::string("Fail to call Kavrel_ADCStart!"), LogRed));
  EXPECT_EQ(hooks.calls.back(), "RefreshControls");
  EXPECT_EQ(state.store.cycleCount, 0u);
  EXPECT_FALSE(IsRunning(state.adcConfig));
  EXPECT_FALSE(hooks.timerEnabled);
  EXPECT_EQ(device.count("InitFIFO"), 0);
}

TEST_F(SamplingFixture, StopSucceedsOrKeepsSampling) {
  StartSample(state, device, hooks, inputs);
  // A failed stop keeps the run and its poll timer going.
  device.stopResult = 0;
  StopSample(state, device, hooks);
  EXPECT_EQ(hooks.log.back(), std::make_pair(std::string("Fail to call Kavrel_ADCStop!"), LogRed));
  EXPECT_TRUE(IsRunning(state.adcConfig));
  EXPECT_TRUE(hooks.timerEnabled);
  device.stopResult = 1;
  hooks.calls.clear();
  StopSample(state, device, hooks);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"SetPollTimer off 200", "RefreshControls"}));
  EXPECT_FALSE(IsRunning(state.adcConfig));
}

// What Stop cannot read of the FIFO is counted in red, or said to be
// unknown when the level cannot be read either.
TEST_F(SamplingFixture, AStopThatCannotReadTheFifoSaysWhatItLeaves) {
  // A level result of 1 means the FIFO level could be read, so its 500 cycles are counted; 0
  // leaves the amount unknown.
  struct Case {
    uint8_t fifoLeftResult;
    const char* line;
  } cases[] = {
      {1, "500 cycles were left in the module's FIFO at Stop: they could not be read!"},
      {0, "Cycles may be left in the module's FIFO at Stop: it could not be read!"},
  };
  for (const Case& c : cases) {
    StartSample(state, device, hooks, inputs);
    device.readFifoResult = 0;
    device.fifoLeft = 500;
    device.fifoLeftResult = c.fifoLeftResult;
    hooks.log.clear();
    StopSample(state, device, hooks);
    EXPECT_FALSE(IsRunning(state.adcConfig));
    // Stop tries ReadFIFO MaxDrainFailures times before it gives up and reports what remains.
    EXPECT_EQ(device.count("ReadFIFO"), MaxDrainFailures) << c.line;
    EXPECT_EQ(hooks.log, (std::vector<std::pair<std::string, uint32_t>>{{c.line, LogRed}}));
    device.readFifoResult = 1;
    device.fifoLeftResult = 1;
    device.calls.clear();
  }
}

TEST_F(SamplingFixture, ReadOnceStoresCountsAndShowsOneCycle) {
  // Little-endian codes: 0x8000 on AN1 gives -10 V at 10 V full scale; 0x4000 on AN8 gives 5 V,
  // times factor 2 is 10 V.
  device.cycle = {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40};
  hooks.calls.clear();
  ReadSingles(2);
  EXPECT_EQ(state.store.cycleCount, 2u);
  EXPECT_EQ(state.adcConfig.trigCnt, 2u);
  EXPECT_EQ(state.store.voltsRow(1)[0], -10.0f);
  EXPECT_EQ(state.store.voltsRow(1)[7], 10.0f);  // factor 2 on AN8
  // Each single read makes these four display calls for one row, so two reads give the list twice.
  const std::vector<std::string> one = {"ShowNewestRows 1", "AppendWaveRows 1", "ShowChannelStats",
                                        "UpdateStatusPanels"};
  std::vector<std::string> two = one;
  two.insert(two.end(), one.begin(), one.end());
  EXPECT_EQ(hooks.calls, two);
  EXPECT_TRUE(hooks.log.empty());
}

TEST_F(SamplingFixture, ReadOnceFailures) {
  // A failed device read adds a red line and changes neither the store nor the count.
  device.readResult = 0;
  ReadSingles(1);
  EXPECT_EQ(hooks.log.back(), std::make_pair(std::string("Fail to call Kavrel_ADCRead!"), LogRed));
  EXPECT_EQ(state.store.cycleCount, 0u);
  EXPECT_EQ(state.adcConfig.trigCnt, 0u);

  device.readResult = 1;
  // An empty factor text throws before the device is read.
  inputs.factorTexts[0] = "";
  device.calls.clear();
  EXPECT_THROW(ReadSingles(1), InputError);
  EXPECT_EQ(device.count("ADCRead"), 0);
}

TEST_F(SamplingFixture, ReadOnceWithAFullStoreSavesFirstOrRefuses) {
  ReadSingles(10);
  ASSERT_TRUE(state.store.full());
  // With the store full and its save failing, the read is refused: no device read, counts stay at
  // 10.
  hooks.autoSaveResults = {false};
  hooks.log.clear();
  ReadSingles(1);
  ASSERT_EQ(hooks.log.size(), 1u);
  EXPECT_EQ(hooks.log[0], std::make_pair(FullStoreNotSavedMessage(), LogRed));
  EXPECT_EQ(state.store.cycleCount, 10u);
  EXPECT_EQ(state.adcConfig.trigCnt, 10u);

  hooks.log.clear();
  // This time the save succeeds: it is logged and empties the store, even though the read after it
  // fails.
  device.readResult = 0;
  ReadSingles(1);  // the store is still full: saved first
  EXPECT_EQ(hooks.log[0], std::make_pair(std::string("Previos sample data saved!"), LogBlue));
  EXPECT_EQ(hooks.log[1].first, "Fail to call Kavrel_ADCRead!");
  EXPECT_EQ(state.store.cycleCount, 0u);
}

TEST_F(SamplingFixture, ReadOnceDuringAPauseSavesTheStoreAndSaysSo) {
  // Fifteen cycles into a store of ten: ten fill it, the save fails and five wait, pausing the
  // poll.
  device.fifoChunks.push_back(testing::SequenceCycles(15));
  hooks.autoSaveResults = {false};
  Timer1Timer(state, device, hooks);
  ASSERT_EQ(state.waitingCycles, 5u);
  hooks.log.clear();
  ReadSingles(1);
  ASSERT_EQ(hooks.log.size(), 2u);
  // Read Once ends the pause first (no time has passed, five waited), then saves; the store gets
  // the five waiting cycles and the new one.
  EXPECT_EQ(hooks.log[0], std::make_pair(PauseSummaryMessage(0, 5, std::nullopt), LogRed));
  EXPECT_EQ(hooks.log[1], std::make_pair(std::string("Previos sample data saved!"), LogBlue));
  EXPECT_EQ(state.store.cycleCount, 6u) << "the 5 waiting cycles, then the single read";
  EXPECT_EQ(hooks.saved.size(), 10u);
}

}  // namespace
}  // namespace trelvan
