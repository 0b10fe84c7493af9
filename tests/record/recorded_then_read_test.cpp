// A run the recorder writes on the simulated module (the test pattern, a
// loss forced by a FIFO that overflows), then read by trelvan-recording as
// a script reads it after the night: the same cycles stored and lost, the
// loss where the module dropped its cycles, every file intact.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record/record_fixture.h"
#include "tool/tool_runner.h"

namespace trelvan {
namespace {

using RecordedThenRead = testing::RecordFixture;

TEST_F(RecordedThenRead, InfoStatsAndVerifyAgreeWithTheRun) {
  Open(Configure());
  Sample(300'000);
  recorder->engine().End();
  KavrelSim_AdvanceClock(3'000'000);  // the FIFO holds 2,000,000 of them
  pcClockUs += 3'000'000;
  sampled += 3'000'000;
  Sample(300'000);
  Signal();
  ASSERT_TRUE(Finish());
  const RecordSummary s = recorder->Summary();
  ASSERT_GT(s.lostCycles, 0u);

  const testing::Ran info = testing::RunTool({"info", temp.folder(), "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json j = nlohmann::json::parse(info.out);
  EXPECT_EQ(j["cycles_stored"], s.storedCycles);
  EXPECT_EQ(j["cycles_lost"], s.lostCycles);
  EXPECT_EQ(j["state"], "ended");
  ASSERT_EQ(j["holes"].size(), 1u);
  EXPECT_EQ(j["holes"][0]["cycle"], 2'300'000u);  // after the cycles the full FIFO kept
  EXPECT_EQ(j["holes"][0]["seconds"], 2.300001);

  // The test pattern numbers each cycle in AN7:AN8: the low half of the
  // last stored number is AN8's code there.
  const testing::Ran stats = testing::RunTool({"stats", temp.folder(), "--from", "#0", "--to", "#32767",
                                               "--channels", "AN8", "--codes", "--json"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  const nlohmann::json an8 = nlohmann::json::parse(stats.out)["channels"][0];
  EXPECT_EQ(an8["min_code"], 0);
  EXPECT_EQ(an8["max_code"], 32767);

  const testing::Ran verify = testing::RunTool({"verify", temp.folder()});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

}  // namespace
}  // namespace trelvan
