// Runs of the recorder on the simulated module's hand-driven clock: how
// each run ends, what its files, its index and its summary say.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <fstream>

#include "files/recorded_settings.h"
#include "files/recording_json.h"
#include "record/record_fixture.h"

namespace trelvan {
namespace {

using testing::ReadAll;

nlohmann::json Json(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
}

struct RecorderRun : testing::RecordFixture {
  nlohmann::json Index() { return Json(recorder->Summary().index); }
  // The summary and the run's index say the same of the run.
  void ExpectIndexAgrees(const RecordSummary& s) {
    const nlohmann::json index = Index();
    EXPECT_EQ(index["stored_cycles"], s.storedCycles);
    EXPECT_EQ(index["estimated_lost_cycles"], s.lostCycles);
    EXPECT_EQ(index["files"].size(), s.files);
    EXPECT_EQ(index["run_id"], s.runId);
  }
};

// The duration and the cycle limit end a run with every cycle in its
// files: full stores and the last one.
TEST_F(RecorderRun, DurationAndCycleLimitEndACleanRun) {
  const struct {
    const char* what;
    std::optional<int64_t> durationUs;
    const char* cycles;
    RecordEnd end;
    uint64_t received;
  } cases[] = {
      {"duration", 1'200'000, nullptr, RecordEnd::Duration, 1'200'000},
      {"cycle limit", std::nullopt, "700000", RecordEnd::Limit, 700'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecorderSetup setup = Configure();
    setup.durationUs = c.durationUs;
    if (c.cycles) setup.settings.maxCycles = c.cycles;
    Open(std::move(setup));
    Sample(1'500'000);
    ASSERT_TRUE(Finish());
    const RecordSummary s = recorder->Summary();
    EXPECT_EQ(s.exitStatus, CleanExitStatus) << s.reason;
    EXPECT_EQ(s.end, c.end);
    EXPECT_EQ(s.receivedCycles, c.received);
    EXPECT_EQ(s.storedCycles, c.received);
    EXPECT_EQ(s.files, (c.received + Capacity - 1) / Capacity);
    EXPECT_EQ(ExpectGaplessFiles(), c.received);
    EXPECT_EQ(Index()["state"], "ended");
    ExpectIndexAgrees(s);
    EXPECT_TRUE(output.Has("The run finished: " + std::to_string(c.received) + " cycles in"));
    TearDown();
    output.lines.clear();
    sampled = 0;
    for (const std::string& name : temp.names()) std::filesystem::remove(temp.file(name));
  }
}

// SIGINT while the writer holds a full store: sampling stops, a second
// SIGINT says what is still being written, no sample file has its final
// name before it is complete, and the last rows follow once the disk is free.
TEST_F(RecorderRun, SignalDuringAHeldAutoSaveWritesEverythingWhole) {
  Open(Configure());
  disk.syncGate.Close();
  Sample(600'000);  // a store handed over (its flush held), 100,000 in the next
  ASSERT_TRUE(disk.syncGate.WaitArrived(1));
  Signal();
  recorder->Step(5);
  EXPECT_FALSE(recorder->finished());
  EXPECT_FALSE(IsRunning(recorder->state().adcConfig));
  Signal();
  recorder->Step(5);
  EXPECT_TRUE(output.Has("Still being written: 500000 cycles to a file in " + temp.folder()));
  EXPECT_TRUE(output.lines.back().first.find("the run's last 100000 cycles") != std::string::npos)
      << output.lines.back().first;
  EXPECT_TRUE(BinFiles().empty());
  for (int i = 0; i < 20; ++i) recorder->Step(1);
  EXPECT_FALSE(recorder->finished());  // it waits as long as the disk does

  disk.syncGate.OpenForGood();
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  EXPECT_EQ(s.exitStatus, CleanExitStatus) << s.reason;
  EXPECT_EQ(s.end, RecordEnd::Signal);
  EXPECT_EQ(s.files, 2u);
  EXPECT_EQ(ExpectGaplessFiles(), 600'000u);
  for (const std::string& name : temp.names()) {
    EXPECT_TRUE(name.ends_with(".bin") || name.ends_with(".bin.json") || name.ends_with(".bin.summary") ||
                name.ends_with(".recording.json"))
        << name;
  }
  ExpectIndexAgrees(s);
}

// The module is pulled off the bus: what was read is written, the index
// says "removed", and the run is an error.
TEST_F(RecorderRun, RemovalEndsTheRunWithItsCyclesWritten) {
  Open(Configure());
  Sample(700'000);
  KavrelSim_Unplug();
  ASSERT_TRUE(KavrelSim_WaitNotifications(5000));
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  EXPECT_EQ(s.exitStatus, ErrorExitStatus);
  EXPECT_EQ(s.end, RecordEnd::Removed);
  EXPECT_EQ(s.reason, "the module was removed");
  EXPECT_EQ(s.storedCycles, 700'000u);
  EXPECT_EQ(ExpectGaplessFiles(), 700'000u);
  EXPECT_EQ(Index()["state"], "removed");
  ExpectIndexAgrees(s);
  EXPECT_TRUE(output.Has("The device was removed while sampling"));
}

// A disk that refuses every file: once the auto-saves have failed for the
// time allowed (none here) sampling stops, one more try is made, and the run
// ends as an error that counts what could not be written.
TEST_F(RecorderRun, ADiskThatKeepsFailingEndsTheRun) {
  RecorderSetup setup = Configure();
  setup.diskGiveUpUs = 0;
  disk.fault = testing::FaultyWriter::Fault::RefuseCreate;  // from the run's first index on
  Open(std::move(setup));
  Sample(600'000);
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  EXPECT_EQ(s.exitStatus, ErrorExitStatus);
  EXPECT_EQ(s.end, RecordEnd::DiskFailed);
  EXPECT_GE(s.receivedCycles, Capacity);
  EXPECT_EQ(s.unsavedCycles, s.receivedCycles);
  EXPECT_EQ(s.storedCycles, 0u);
  const std::vector<std::string> names = temp.names();
  EXPECT_TRUE(names.empty()) << names.front();
  EXPECT_TRUE(output.Has("The run ends: the auto-saves to " + temp.folder() + " have failed for"));
  EXPECT_TRUE(output.lines.back().second);  // the summary line, red
}

// A disk that stops taking the data but still takes the small index: the
// run ends as an error, and its index says how it ended and how many of its
// cycles no file holds, instead of staying "recording".
TEST_F(RecorderRun, AGivenUpDiskLeavesAnIndexThatCountsWhatNoFileHolds) {
  RecorderSetup setup = Configure();
  setup.diskGiveUpUs = 0;
  Open(std::move(setup));
  Sample(Capacity + 10'000);
  ASSERT_TRUE(StepUntil([&] { return Json(recorder->Summary().index)["files"].size() == 1; }));  // the first file
  disk.failAfterBytes = 64 * 1024;
  disk.fault = testing::FaultyWriter::Fault::FailWrite;  // ENOSPC past 64 KiB of a file
  Sample(2 * Capacity);
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  EXPECT_EQ(s.exitStatus, ErrorExitStatus);
  EXPECT_EQ(s.end, RecordEnd::DiskFailed);
  ASSERT_GT(s.unsavedCycles, 0u);
  const nlohmann::json index = Index();
  EXPECT_EQ(index["state"], "ended");
  EXPECT_FALSE(index["ended_utc"].is_null());
  EXPECT_EQ(index["stored_cycles"], Capacity);
  EXPECT_EQ(index["unwritten_cycles"], s.unsavedCycles);
  EXPECT_EQ(index["stored_cycles"].get<uint64_t>() + s.unsavedCycles, s.receivedCycles);
}

// The module's FIFO overflows while nothing reads it: the run ends with
// status 3 and the loss counted alike in the summary, the index and the file
// that holds the gap.
TEST_F(RecorderRun, OverflowEndsWithLossesCounted) {
  Open(Configure());
  Sample(300'000);
  constexpr uint64_t Held = 3'000'000;  // the FIFO holds 2,000,000
  recorder->engine().End();  // no read under way; the recorder's next tick runs it again
  KavrelSim_AdvanceClock(Held);
  pcClockUs += Held;
  sampled += Held;
  Sample(300'000);
  const uint64_t dropped = KavrelSim_DroppedCycles();  // until the module is closed
  ASSERT_GT(dropped, 0u);
  Signal();
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  EXPECT_EQ(s.exitStatus, LostExitStatus) << s.reason;
  EXPECT_NEAR(static_cast<double>(s.lostCycles), static_cast<double>(dropped), 4.0);
  EXPECT_EQ(s.lossEpisodes, 1u);
  EXPECT_EQ(s.receivedCycles + dropped, sampled);
  EXPECT_EQ(s.storedCycles, s.receivedCycles);
  ExpectIndexAgrees(s);
  // The full FIFO kept the 2,000,000 cycles after the first 300,000 and
  // dropped the rest: the gap follows cycle 2,300,000, in the file that
  // holds the first cycle after it (cycles 2,000,000 on), at its row.
  std::vector<std::pair<uint64_t, nlohmann::json>> losses;  // file's first cycle index, its losses
  for (const std::string& name : BinFiles()) {
    const nlohmann::json sidecar = Json(temp.file(name + ".json"));
    if (!sidecar["losses"].empty()) losses.emplace_back(sidecar["first_cycle_index"], sidecar["losses"]);
  }
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0].first, 2'000'000u);
  EXPECT_EQ(losses[0].second, nlohmann::json::parse(R"([{"row": 300000, "cycles": )" + std::to_string(s.lostCycles) + "}]"));
  EXPECT_TRUE(output.Has("The run finished with losses"));
}

// Cycles that Stop cannot read out of the module's FIFO are not a clean
// end: the summary counts them (or says it cannot), and the status is 3.
TEST_F(RecorderRun, CyclesLeftInTheFifoAtStopAreCountedInTheResult) {
  const struct {
    const char* failing;
    int64_t left;
    const char* said;
  } cases[] = {
      {"Kavrel_ReadFIFO", 40'000, "; 40000 cycles were left in the module's FIFO at Stop"},
      {"Kavrel_GetFIFOLeft", -1, "; cycles may be left in the module's FIFO at Stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    Open(Configure());
    Sample(300'000);
    recorder->engine().End();  // no read under way; the next one fails
    KavrelSim_AdvanceClock(40'000);
    pcClockUs += 40'000;
    ASSERT_EQ(KavrelSim_FailNext("Kavrel_ReadFIFO", 1000), 1);
    if (c.left < 0) ASSERT_EQ(KavrelSim_FailNext("Kavrel_GetFIFOLeft", 1000), 1);
    Signal();
    ASSERT_TRUE(Finish());
    KavrelSim_FailNext("Kavrel_ReadFIFO", 0);
    KavrelSim_FailNext("Kavrel_GetFIFOLeft", 0);
    const RecordSummary s = recorder->Summary();
    EXPECT_EQ(s.exitStatus, LostExitStatus) << s.reason;
    EXPECT_EQ(s.leftInFifoCycles, c.left);
    EXPECT_EQ(s.storedCycles, 300'000u);
    EXPECT_TRUE(SummaryLine(s).ends_with(c.said)) << SummaryLine(s);
    const nlohmann::json json = nlohmann::json::parse(SummaryJson(s));
    EXPECT_EQ(json["left_in_fifo_cycles"], c.left < 0 ? nlohmann::json(nullptr) : nlohmann::json(c.left));
    EXPECT_EQ(json["result"], "lost");
    TearDown();
    output.lines.clear();
    sampled = 0;
    for (const std::string& name : temp.names()) std::filesystem::remove(temp.file(name));
  }
}

// --like: a window run's sidecar gives the module the configuration and the
// factors it was recorded with, and the recorder's own files say the same.
TEST_F(RecorderRun, LikeTakesTheSettingsOfASidecar) {
  SampleFileFacts facts;
  facts.cycles = 10;
  SetDefaultConfig(facts.config);
  facts.config.modeBits = 0x02;  // +/-5 V, microseconds, 4 x oversampling
  facts.config.trigBits = 0x81;  // Period, running when the file was written
  facts.config.wPeriod = 7;
  facts.config.trigVolMv = 1234;
  facts.config.mainChannel = 4;
  facts.config.trigCnt = 4242;
  facts.fullScaleVolts = 5.0f;
  facts.factors = {1.0f, 2.5f, -1.0f, 0.1f, 3.0f, 1.0f, 1.0f, 7.75f};
  const std::string window = temp.file("window.bin.json");
  {
    std::ofstream out(window);
    out << SidecarJson(facts, "window.bin");
  }
  std::string error;
  const std::optional<RecordedSettings> like = ParseRecordedSettings(std::string(
      [&] { auto b = ReadAll(window); return std::string(b.begin(), b.end()); }()));
  ASSERT_TRUE(like);
  std::filesystem::remove(window);

  RecorderSetup setup = Configure();
  setup.settings = {};
  setup.like = like;
  setup.durationUs = 210'000;  // 30,000 cycles of 7 us
  Open(std::move(setup));
  AdcConfig expected = facts.config;
  expected.trigCnt = 0;
  SetRunning(expected, false);
  AdcConfig sent{};
  ASSERT_TRUE(device.ADCGetConfig(recorder->state().deviceIndex, &sent));
  sent.trigCnt = 0;
  SetRunning(sent, false);
  EXPECT_EQ(std::memcmp(&sent, &expected, sizeof sent), 0);
  EXPECT_EQ(recorder->state().channelFactor, facts.factors);
  KavrelSim_AdvanceClock(210'000);
  pcClockUs += 210'000;
  ASSERT_TRUE(Finish());
  EXPECT_EQ(recorder->Summary().exitStatus, CleanExitStatus);
  const std::vector<std::string> files = BinFiles();
  ASSERT_EQ(files.size(), 1u);
  const auto again = ParseRecordedSettings(
      [&] { auto b = ReadAll(temp.file(files[0] + ".json")); return std::string(b.begin(), b.end()); }());
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(&again->config, &expected, sizeof expected), 0);
  EXPECT_EQ(again->factors, facts.factors);
}

// What an interrupted run left in the folder is recovered before the run
// begins: an auto-save's temporary as a file of its own, with its sidecar
// from the run's index; other temporaries are named in red.
TEST_F(RecorderRun, AnInterruptedRunsLeftoversAreRecoveredFirst) {
  RunRecord cut;
  cut.runId = "20260101T000000.000000Z";
  cut.startUtcUs = *ParseUtcText("2026-01-01T00:00:00.000000Z");
  cut.config.trigBits = 0x01;
  cut.config.wPeriod = 1;
  cut.files.push_back({"2026-01-01 00-00-06.bin", 1, 0, 6, std::nullopt, {}, {}});
  {
    std::ofstream index(temp.file("2026-01-01 00-00-00.recording.json"));
    index << RunIndexJson(cut);
    std::ofstream part(temp.file("2026-01-01 00-00-12.bin.part"), std::ios::binary);
    part << std::string(4 * 16, '\1');
    std::ofstream text(temp.file("mine.txt.part"));
    text << "L";
  }
  RecorderSetup setup = Configure();
  setup.durationUs = 100'000;
  Open(std::move(setup));
  const std::string recovered = temp.file("2026-01-01 00-00-12 (recovered).bin");
  EXPECT_TRUE(output.Has("An interrupted write left " + temp.file("2026-01-01 00-00-12.bin.part") +
                         ": recovered as " + recovered + " (4 cycles), with a sidecar from "));
  EXPECT_TRUE(output.Has("An interrupted write left " + temp.file("mine.txt.part") + " (1 byte): it was not recovered"));
  const nlohmann::json sidecar = nlohmann::json::parse(
      [&] { auto b = ReadAll(recovered + ".json"); return std::string(b.begin(), b.end()); }());
  EXPECT_EQ(sidecar["run_id"], cut.runId);
  EXPECT_EQ(sidecar["first_cycle_index"], 6);
  EXPECT_EQ(sidecar["sequence"], 2);
  KavrelSim_AdvanceClock(100'000);
  pcClockUs += 100'000;
  ASSERT_TRUE(Finish());
  EXPECT_EQ(recorder->Summary().exitStatus, CleanExitStatus);
}

}  // namespace
}  // namespace trelvan
