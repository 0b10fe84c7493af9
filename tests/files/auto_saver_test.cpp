#include "files/auto_saver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "acquisition/conversion.h"
#include "device/log_colours.h"
#include "files/file_test_support.h"

namespace trelvan {
namespace {

using testing::FaultyWriter;
using testing::LogLine;
using Fault = FaultyWriter::Fault;
using namespace std::chrono_literals;

constexpr uint32_t Capacity = 100;

struct AutoSaverTest : ::testing::Test {
  AutoSaverTest() : state(Capacity) {
    state.fullScaleVolts = 10.0f;
    state.channelFactor.fill(1.0f);
    saver.SetDeliver(reports.deliver());
    Fill(0);
  }
  void Fill(uint32_t first) {
    const std::vector<uint8_t> cycles = testing::NumberedCycles(Capacity, first);
    StoreCycles(state, cycles.data(), Capacity);
  }
  bool Save(const std::string& folder, std::string name = "2024-3-5 9-07-02") {
    return saver.Save(state, hooks, folder, [name] { return name; }, now);
  }
  void Written() { ASSERT_TRUE(reports.RunUntil([this] { return !saver.writing(); })); }

  testing::TempFolder temp;
  FaultyWriter writer;
  testing::ReportQueue reports;
  AcquisitionState state;
  testing::RecordingHooks hooks;
  AutoSaver::Clock::time_point now{100s};
  AutoSaver saver{writer};  // last: its writer thread goes first
};

TEST(AutoSaveName, DateAndTimeTexts) {
  struct Case {
    const char* date;
    const char* time;
    const char* name;
  } cases[] = {
      {"2024/3/5", "9:07:02", "2024-3-5 9-07-02"},
      {"5.3.2024", "9:07:02 PM", "5.3.2024 9-07-02 PM"},
      {"05/03/2024", "21:07:02", "05-03-2024 21-07-02"},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoSaveBaseName(c.date, c.time), c.name);
}

// The store is emptied at the hand-off, before anything is written; the
// file holds every row, and its array comes back as the store's spare.
TEST_F(AutoSaverTest, HandsTheRowsOverAtOnceAndWritesEveryOne) {
  const auto stats = state.channelStats;
  const uint64_t emptyings = state.storeEmptyings;
  const int16_t* handed = state.store.rawRow(0);
  ASSERT_TRUE(Save(temp.folder()));
  EXPECT_EQ(state.store.cycleCount, 0u);
  EXPECT_NE(state.store.rawRow(0), handed) << "the store goes on in another array";
  EXPECT_EQ(state.storeEmptyings, emptyings + 1);
  EXPECT_EQ(state.channelStats[0].maxVolts, stats[0].maxVolts);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"ClearWaveSeries", "ResetTableView"}));
  EXPECT_EQ(saver.unwrittenCycles(), Capacity);
  EXPECT_TRUE(hooks.log.empty()) << "logged when the writer reports";

  Written();
  EXPECT_EQ(testing::ReadAll(temp.file("2024-3-5 9-07-02.bin")), testing::NumberedCycles(Capacity));
  EXPECT_EQ(hooks.log, (std::vector<LogLine>{{"create file 2024-3-5 9-07-02", LogBlue}}));
  EXPECT_EQ(saver.unwrittenCycles(), 0u);
  EXPECT_TRUE(state.store.hasSpare());

  // The next full store goes on in the spare: no third array.
  Fill(Capacity);
  ASSERT_TRUE(Save(temp.folder()));
  EXPECT_EQ(state.store.rawRow(0), handed);
  Written();
  EXPECT_EQ(testing::ReadAll(temp.file("2024-3-5 9-07-02 (2).bin")), testing::NumberedCycles(Capacity, Capacity));
  EXPECT_EQ(hooks.log.back().text, "create file 2024-3-5 9-07-02 (2)") << "the earlier file stays";
}

// A failed write keeps its rows and says why, in red; the store goes on,
// and a second full store is refused while they are unwritten.
TEST_F(AutoSaverTest, FailureKeepsTheRowsAndRefusesASecondStore) {
  struct Case {
    const char* what;
    Fault fault;
    int64_t freeBytes;
    bool missingFolder;
    const char* reason;
  } cases[] = {
      {"missing folder", Fault::None, -1, true, "No such file or directory"},
      {"refused", Fault::RefuseCreate, -1, false, "Permission denied"},
      {"disk full", Fault::FailWrite, -1, false, "No space left on device"},
      {"short write", Fault::WriteShort, -1, false, "short write: 800 of 1600 bytes written"},
      {"little room", Fault::None, 1599, false, "less than 1600 bytes free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AutoSaver fresh(writer);
    fresh.SetDeliver(reports.deliver());
    hooks.log.clear();
    writer.fault = c.fault;
    writer.failAfterBytes = 800;
    writer.freeBytes = c.freeBytes;
    const std::string folder = c.missingFolder ? temp.folder() + "unplugged/" : temp.folder();
    const auto name = [] { return std::string("n"); };
    if (state.store.cycleCount == 0) Fill(0);
    EXPECT_TRUE(fresh.Save(state, hooks, folder, name, now));
    ASSERT_TRUE(reports.RunUntil([&] { return !fresh.writing(); }));
    EXPECT_EQ(fresh.unwrittenCycles(), Capacity);
    EXPECT_TRUE(fresh.failing());
    EXPECT_TRUE(temp.names().empty());
    EXPECT_EQ(hooks.log, (std::vector<LogLine>{{"Fail to create file n", LogRed},
                                               {AutoSavePausedMessage(folder, c.reason), LogRed}}));
    Fill(Capacity);
    EXPECT_FALSE(fresh.Save(state, hooks, folder, name, now));
    EXPECT_EQ(state.store.cycleCount, Capacity) << "refused: the store stays full";
    EXPECT_EQ(fresh.DiscardUnwritten(), Capacity);
  }
}

// The .bin, its summary and its sidecar are named together and one folder
// flush puts the three names on the disk (each flush of a slow medium takes
// its time); a taken name gives the sidecar of the numbered .bin instead.
// A folder that cannot be flushed fails the file, whose rows are kept.
TEST_F(AutoSaverTest, OneFolderFlushNamesTheFileWithItsSummaryAndSidecar) {
  const std::string folder = temp.folder().substr(0, temp.folder().size() - 1);
  ASSERT_TRUE(Save(temp.folder(), "n"));
  Written();
  const std::string bin = temp.file("n.bin");
  EXPECT_EQ(writer.naming, (std::vector<std::string>{"rename " + bin, "rename " + bin + ".summary",
                                                     "rename " + bin + ".json", "flush " + folder}));

  writer.naming.clear();
  Fill(Capacity);
  ASSERT_TRUE(Save(temp.folder(), "n"));
  Written();
  const std::string second = temp.file("n (2).bin");
  EXPECT_EQ(writer.naming.front(), "rename " + second);
  EXPECT_EQ(writer.naming.back(), "flush " + folder);
  const std::vector<uint8_t> sidecar = testing::ReadAll(second + ".json");
  EXPECT_NE(std::string(sidecar.begin(), sidecar.end()).find("\"file\": \"n (2).bin\""), std::string::npos);
  EXPECT_EQ(temp.names(), (std::vector<std::string>{"n (2).bin", "n (2).bin.json", "n (2).bin.summary", "n.bin",
                                                    "n.bin.json", "n.bin.summary"}));

  // The rows are whole in the file: said in red, never written again (a
  // second file would hold the same cycles twice).
  writer.fault = Fault::FailFolderSync;
  Fill(2 * Capacity);
  ASSERT_TRUE(Save(temp.folder(), "n"));
  Written();
  EXPECT_FALSE(saver.failing());
  EXPECT_EQ(saver.unwrittenCycles(), 0u);
  EXPECT_EQ(hooks.log.back(), (LogLine{"Fail to create file n (3).bin (Input/output error; the file is complete as " +
                                           temp.file("n (3).bin") + ")",
                                       LogRed}));
  writer.fault = Fault::None;
  now += AutoSaver::RetryInterval;
  EXPECT_FALSE(saver.Retry(hooks, temp.folder(), [] { return std::string("n"); }, now));
  EXPECT_EQ(testing::ReadAll(temp.file("n (3).bin")).size(), Capacity * CycleBytes);
  EXPECT_FALSE(std::filesystem::exists(temp.file("n (4).bin")));
}

// On a medium whose flushes are slow the next store's rows are handed over
// and written while the last file's folder is still being flushed.
TEST_F(AutoSaverTest, TheNextStoreIsWrittenWhileTheLastFilesFolderIsFlushed) {
  testing::GatedWriter gated;
  gated.syncGate.OpenForGood();
  gated.gateFolders = true;
  AutoSaver slow(gated);
  slow.SetDeliver(reports.deliver());
  ASSERT_TRUE(slow.Save(state, hooks, temp.folder(), [] { return std::string("a"); }, now));
  ASSERT_TRUE(reports.RunUntil([&] { return slow.unwrittenCycles() == 0; }));
  ASSERT_TRUE(gated.folderGate.WaitArrived(1));
  EXPECT_EQ(hooks.log.back(), (LogLine{"create file a", LogBlue}));
  EXPECT_TRUE(slow.writing()) << "its name is not on the disk yet";
  Fill(Capacity);
  ASSERT_TRUE(slow.Save(state, hooks, temp.folder(), [] { return std::string("b"); }, now));
  EXPECT_EQ(state.store.cycleCount, 0u);
  gated.folderGate.OpenForGood();
  ASSERT_TRUE(reports.RunUntil([&] { return !slow.writing(); }));
  EXPECT_EQ(testing::ReadAll(temp.file("b.bin")).size(), Capacity * CycleBytes);
}

// A slow medium: full stores wait in memory in the order they filled and
// the writer takes each in turn; the writer falling behind (past half the
// budget) and a store refused beyond the budget are each said once, in red.
// Discarding while a write is under way drops only the stores behind it.
TEST_F(AutoSaverTest, FullStoresWaitInTheirOrderWithinTheBudget) {
  const uint64_t storeBytes = uint64_t{Capacity} * CycleBytes;
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discarded behind the write" : "all written");
    testing::TempFolder folder;
    testing::GatedWriter gated;
    gated.syncGate.Close();
    AutoSaver queued(gated);
    queued.SetDeliver(reports.deliver());
    queued.SetBudgetBytes(3 * storeBytes);
    hooks.log.clear();
    const auto save = [&] { return queued.Save(state, hooks, folder.folder(), [] { return std::string("n"); }, now); };
    for (uint32_t i = 0; i < 3; ++i) {
      if (state.store.cycleCount == 0) Fill(i * Capacity);
      EXPECT_TRUE(save()) << "store " << i;
    }
    EXPECT_EQ(queued.waitingStores(), 3u);
    EXPECT_EQ(queued.unwrittenCycles(), 3 * Capacity);
    Fill(3 * Capacity);
    EXPECT_FALSE(save());
    EXPECT_FALSE(save());
    EXPECT_EQ(state.store.cycleCount, Capacity) << "refused: the store stays full";
    EXPECT_EQ(hooks.log, (std::vector<LogLine>{{AutoSaveBehindMessage(2 * storeBytes, 3 * storeBytes), LogRed},
                                               {AutoSaveBudgetUsedMessage(3 * storeBytes), LogRed}}));
    if (discard) EXPECT_EQ(queued.DiscardUnwritten(), 2 * Capacity);
    gated.syncGate.OpenForGood();
    ASSERT_TRUE(reports.RunUntil([&] { return !queued.writing(); }));
    EXPECT_EQ(queued.unwrittenCycles(), 0u);
    EXPECT_EQ(testing::ReadAll(folder.file("n.bin")), testing::NumberedCycles(Capacity, 0));
    if (discard) {
      EXPECT_FALSE(std::filesystem::exists(folder.file("n (2).bin")));
    } else {
      EXPECT_EQ(testing::ReadAll(folder.file("n (2).bin")), testing::NumberedCycles(Capacity, Capacity));
      EXPECT_EQ(testing::ReadAll(folder.file("n (3).bin")), testing::NumberedCycles(Capacity, 2 * Capacity));
    }
    EXPECT_TRUE(save()) << "room again";
    ASSERT_TRUE(reports.RunUntil([&] { return !queued.writing(); }));
    state.store.Restart();
  }
}

// A run's index is written beside the auto-saves, not behind them: it is
// not held up by a .bin whose flush waits on the medium.
TEST_F(AutoSaverTest, TheIndexIsNotHeldUpByAnAutoSave) {
  testing::GatedWriter gated;
  AutoSaver slow(gated);
  slow.SetDeliver(reports.deliver());
  ASSERT_TRUE(slow.Save(state, hooks, temp.folder(), [] { return std::string("n"); }, now));
  ASSERT_TRUE(gated.syncGate.WaitArrived(1));
  slow.WriteIndex(hooks, "run", temp.file("n.recording.json"), [] { return std::string("{}"); });
  EXPECT_TRUE(reports.RunUntil([&] { return !slow.writingIndex(); }));
  EXPECT_TRUE(slow.writing());
  EXPECT_EQ(testing::ReadAll(temp.file("n.recording.json")), (std::vector<uint8_t>{'{', '}'}));
  gated.syncGate.OpenForGood();
  ASSERT_TRUE(reports.RunUntil([&] { return !slow.writing(); }));
  EXPECT_EQ(hooks.log.back(), (LogLine{"create file n", LogBlue}));
}

// Index writes that come while one is under way on a slow medium are one
// write of the newest text, not a queue that grows behind the disk.
TEST_F(AutoSaverTest, IndexWritesWaitingBehindOneUnderWayBecomeOneOfTheNewest) {
  testing::GatedWriter gated;
  gated.syncGate.OpenForGood();
  gated.gateFolders = true;
  AutoSaver slow(gated);
  slow.SetDeliver(reports.deliver());
  const std::string index = temp.file("n.recording.json");
  slow.WriteIndex(hooks, "run", index, [] { return std::string("1"); });
  ASSERT_TRUE(gated.folderGate.WaitArrived(1));
  slow.WriteIndex(hooks, "run", index, [] { return std::string("2"); });
  slow.WriteIndex(hooks, "run", index, [] { return std::string("3"); });
  gated.folderGate.OpenForGood();
  ASSERT_TRUE(reports.RunUntil([&] { return !slow.writingIndex(); }));
  EXPECT_EQ(testing::ReadAll(index), (std::vector<uint8_t>{'3'}));
  EXPECT_EQ(gated.folderGate.arrived(), 2);
  EXPECT_TRUE(hooks.log.empty());
}

TEST_F(AutoSaverTest, RetriesEveryFiveSecondsOrAtOnceForANewFolderAndLogsChangesOnly) {
  const std::string missing = temp.folder() + "unplugged/";
  ASSERT_TRUE(Save(missing));
  Written();
  EXPECT_EQ(hooks.log.size(), 2u);
  const std::string paused = hooks.log[1].text;
  EXPECT_NE(paused.find("drops cycles once its FIFO is full"), std::string::npos);

  uint64_t asked = 0;
  auto name = [&] { return ++asked, std::string("n"); };
  now += 4900ms;
  EXPECT_FALSE(saver.Retry(hooks, missing, name, now));
  EXPECT_EQ(asked, 0u);  // not due: nothing tried
  now += 100ms;
  EXPECT_TRUE(saver.Retry(hooks, missing, name, now));
  Written();
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(hooks.log.size(), 2u);  // same folder, same reason: no new lines

  writer.fault = Fault::RefuseCreate;  // another folder: tried at once
  EXPECT_TRUE(saver.Retry(hooks, temp.folder(), name, now));
  Written();
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(hooks.log.size(), 4u);

  writer.fault = Fault::None;
  EXPECT_FALSE(saver.Retry(hooks, temp.folder(), name, now));  // not due yet
  saver.RetryNow();
  EXPECT_TRUE(saver.Retry(hooks, temp.folder(), name, now));
  Written();
  EXPECT_EQ(hooks.log.back(), (LogLine{"create file n", LogBlue}));
  EXPECT_FALSE(saver.failing());
  EXPECT_EQ(testing::ReadAll(temp.file("n.bin")), testing::NumberedCycles(Capacity));
}

}  // namespace
}  // namespace trelvan
