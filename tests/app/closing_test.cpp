// Closing the window is a Stop that waits: the run ends (the module's FIFO
// read, its last rows and index written), and the window goes only once
// every cycle the program took is in a file, or the user discarded them all
// after a write failed. The simulated module in its test pattern with its
// clock driven by hand, and a writer that waits until the test releases it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>

#include "app/close_signals.h"
#include "app/parts/exit_report.h"
#include "support/recording_fixture.h"

namespace trelvan {
namespace {

struct Closing : RecordingFixture {
  testing::GatedWriter slow;
  void TearDown() override {
    slow.syncGate.OpenForGood();
    RecordingFixture::TearDown();
  }
  // Ticks while the writer may be held: file work is not waited for.
  void TicksHeld(int n) {
    for (int i = 0; i < n; ++i) {
      Advance(200'000);
      form->Timer1Timer();
      QCoreApplication::processEvents();
    }
  }
  bool Closed() const { return form->acq.deviceIndex == NoDevice; }
  // The numbers of every cycle in the run's files, in the index's order.
  std::vector<uint32_t> AllNumbers(const json& index) {
    std::vector<uint32_t> all;
    for (const json& entry : index["files"]) {
      const std::vector<uint32_t> numbers = NumbersOf(entry["name"]);
      all.insert(all.end(), numbers.begin(), numbers.end());
    }
    return all;
  }
  // The files hold cycles 0, 1, 2, ... with none missing, and `taken` of them.
  void ExpectEveryCycleInAFile(uint64_t taken) {
    const json index = Index();
    EXPECT_EQ(index["state"], "ended");
    ExpectIndexMatchesTheFiles(index);
    const std::vector<uint32_t> all = AllNumbers(index);
    ASSERT_EQ(all.size(), taken);
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i) << "row " << i << " of the run";
    EXPECT_EQ(index["stored_cycles"], taken);
    EXPECT_EQ(KavrelSim_DroppedCycles(), 0u);
    EXPECT_TRUE(Names("*.part").isEmpty());
  }
};

// Paused with a full store behind a held write, and cycles held for it:
// closing shows its progress, and once the writer runs everything is in
// files, in order, and the window goes without a question.
TEST_F(Closing, WhilePausedWaitsUntilEveryCycleIsInAFile) {
  Open(50'000);
  form->files().SetFileWriter(slow);
  form->files().SetWriterBudgetBytes(uint64_t{50'000} * CycleBytes);  // one store: the next full one pauses
  Start();
  TicksHeld(7);  // 140,000 cycles: a store at the writer, a full one, the rest waiting
  ASSERT_TRUE(form->acq.store.full());
  EXPECT_FALSE(form->close());
  EXPECT_FALSE(IsRunning(form->acq.adcConfig)) << "closing stopped the run";
  EXPECT_EQ(dialogs.progressOpen, 1);
  EXPECT_FALSE(Closed());
  slow.syncGate.OpenForGood();
  Settle();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(dialogs.progressOpen, 0);
  EXPECT_TRUE(dialogs.asked.filter("failed").isEmpty());
  ExpectEveryCycleInAFile(140'000);
}

// Closing during a run: the last rows go to the run's last file first.
TEST_F(Closing, DuringARunWritesItsLastFile) {
  Open(50'000);
  Start();
  Ticks(3);  // one file, 10,000 rows in the store
  form->close();
  Settle();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Names("*.bin").size(), 2);
  ExpectEveryCycleInAFile(60'000);
}

// A write that fails at closing asks, counting every cycle that would be
// lost: the writer's rows, the full store and those the module still held.
// Try again fails too; discarding closes the window and says how many went.
TEST_F(Closing, AFailedWriteAsksWithEveryCycleCounted) {
  Open(50'000);
  Start();
  Ticks(2);
  const QString away = folder + "-away";
  ASSERT_TRUE(QDir().rename(folder, away));
  Ticks(4);  // 50,000 rows with the failed writer, 50,000 in the store
  dialogs.chooseAnswers.assign({0, 2});
  form->close();
  Settle();
  ASSERT_TRUE(Closed());
  const QStringList questions = dialogs.asked.filter("Try again, pick another folder, or discard them?");
  ASSERT_EQ(questions.size(), 2);
  EXPECT_TRUE(questions[0].contains("The auto-save of 120000 cycles to ")) << questions[0].toStdString();
  EXPECT_TRUE(questions[0].endsWith("[Try again|Pick another folder|Discard 120000 cycles]"))
      << questions[0].toStdString();
  const auto lines = form->log().Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& l) {
    return l.text.ends_with("120000 cycles of a failed auto-save were discarded at closing!");
  }));
  ASSERT_TRUE(QDir().rename(away, folder));
}

// A write that had failed before closing asks at once, inside the close;
// discarding then closes the window for good: the module is closed too.
TEST_F(Closing, DiscardingAtOnceClosesTheModuleToo) {
  Open(50'000);
  Start();
  Ticks(2);
  const QString away = folder + "-away";
  ASSERT_TRUE(QDir().rename(folder, away));
  Ticks(4);
  form->Button1Click();  // Stop: one more try, which fails too
  Settle();
  ASSERT_TRUE(form->files().AutoSaveFailing());
  ASSERT_FALSE(form->files().Busy());
  dialogs.chooseAnswers.assign({2});
  form->close();
  Settle();
  EXPECT_EQ(dialogs.asked.filter("Try again, pick another folder, or discard them?").size(), 1);
  EXPECT_TRUE(Closed());
  // The program's end says so: status 1 and the cycles in no file.
  EXPECT_GT(form->files().DiscardedAtClosing(), 0u);
  const ExitReport report = ReportExit({.discardedAtClosing = form->files().DiscardedAtClosing(),
                                        .leftInFifoAtStop = form->acq.health.fifoLeftAtStop});
  EXPECT_EQ(report.status, 1);
  ASSERT_TRUE(QDir().rename(away, folder));
}

// Cycles discarded at closing are counted in the ended run's index: a disk
// that takes the first file and the small index, but no more data.
TEST_F(Closing, DiscardedCyclesAreCountedInTheRunsIndex) {
  Open(50'000);
  slow.syncGate.OpenForGood();
  form->files().SetFileWriter(slow);
  Start();
  Ticks(3);  // the first file
  ASSERT_EQ(Index()["files"].size(), 1u);
  slow.failAfterBytes = 64 * 1024;
  slow.fault = testing::FaultyWriter::Fault::FailWrite;  // ENOSPC past 64 KiB of a file
  Ticks(3);
  form->Button1Click();  // Stop: its try fails too
  Settle();
  ASSERT_TRUE(form->files().AutoSaveFailing());
  dialogs.chooseAnswers.assign({2});  // discard
  form->close();
  Settle();
  ASSERT_TRUE(Closed());
  const uint64_t discarded = form->files().DiscardedAtClosing();
  ASSERT_GT(discarded, 0u);
  const json index = Index();
  EXPECT_EQ(index["state"], "ended");
  EXPECT_EQ(index["unwritten_cycles"], discarded);
  EXPECT_EQ(index["stored_cycles"].get<uint64_t>() + discarded, form->acq.adcConfig.trigCnt);
}

// SIGTERM, SIGINT and SIGHUP are taken from the event loop, in order.
TEST(CloseSignals, EachSignalComesToTheEventLoop) {
  std::vector<int> seen;
  {
    const CloseSignals taken([&](int s) { seen.push_back(s); });
    ASSERT_TRUE(taken.installed());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(seen.empty()) << "nothing runs in the handler";
    QElapsedTimer waited;
    waited.start();
    while (seen.size() < 3 && waited.elapsed() < 5'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
}

// A signal closes the window as its close button does, without a question:
// a write that fails is tried again when due until it works, and every
// cycle is written.
TEST_F(Closing, ASignalClosesAsTheCloseButtonDoesAndAsksNothing) {
  Open(50'000);
  AutoSaver::Clock::time_point filesNow = AutoSaver::Clock::now();
  form->files().SetSteadyClock([&] { return filesNow; });
  form->files().SetFileWriter(slow);
  Start();
  TicksHeld(4);  // a store at the held writer, 30,000 in the next
  form->CloseOnSignal(SIGTERM);
  const auto lines = form->log().Lines();
  EXPECT_TRUE(lines.back().text.ends_with("SIGTERM: closing once every cycle is in a file (a second signal closes at once)"))
      << lines.back().text;
  EXPECT_FALSE(IsRunning(form->acq.adcConfig));
  EXPECT_FALSE(Closed());
  slow.fault = testing::FaultyWriter::Fault::FailRename;  // the held file cannot be named: it fails
  slow.syncGate.OpenForGood();
  QElapsedTimer waited;
  waited.start();
  while (!form->files().AutoSaveFailing() && waited.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(form->files().AutoSaveFailing());
  EXPECT_FALSE(Closed());
  slow.fault = testing::FaultyWriter::Fault::None;  // the writer waits for the retry meanwhile
  filesNow += std::chrono::seconds(10);  // the retry is due
  waited.restart();
  while (!Closed() && waited.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(Closed());
  Settle();  // the index after the last file
  EXPECT_TRUE(dialogs.asked.filter("Choose").isEmpty()) << dialogs.asked.join("\n").toStdString();
  ExpectEveryCycleInAFile(80'000);
}

// A signal during a .txt Save As asks nothing either: closing waits for the
// save to end, then ends the run; the save and every cycle are in complete
// files, no temporary left.
TEST_F(Closing, ASignalDuringATextSaveAsWaitsForIt) {
  Open(50'000);
  Start();
  Ticks(3);  // one file, 10,000 rows in the store
  form->files().SetFileWriter(slow);
  const QString saved = temp.path() + "/mine.txt";
  dialogs.saveAnswers.push_back({saved, 1});
  form->Button4Click();
  ASSERT_TRUE(slow.syncGate.WaitArrived(1)) << "the save is held at its flush";
  form->CloseOnSignal(SIGINT);
  EXPECT_FALSE(Closed());
  slow.syncGate.OpenForGood();
  QElapsedTimer waited;
  waited.start();
  while (!Closed() && waited.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(Closed());
  Settle();
  EXPECT_TRUE(dialogs.asked.filter("Choose").isEmpty()) << dialogs.asked.join("\n").toStdString();
  EXPECT_EQ(ReadJson(saved + ".json")["cycles"], 10'000);
  EXPECT_GT(QFileInfo(saved).size(), 10'000 * 8 * 9) << "eight volts texts a row";
  ExpectEveryCycleInAFile(60'000);
}

// A second signal closes at once: what no file holds is given up and said.
TEST_F(Closing, ASecondSignalClosesAtOnce) {
  Open(50'000);
  Start();
  Ticks(2);
  const QString away = folder + "-away";
  ASSERT_TRUE(QDir().rename(folder, away));
  Ticks(4);  // 50,000 rows with the failed writer, 50,000 in the store
  form->CloseOnSignal(SIGTERM);
  EXPECT_FALSE(Closed());
  form->CloseOnSignal(SIGTERM);
  EXPECT_TRUE(Closed());
  const auto lines = form->log().Lines();
  // Stop's one more try of the failed write has not reported yet.
  EXPECT_TRUE(lines.back().text.ends_with(
      "SIGTERM again: closing now; 70000 cycles are not saved to a file; 50000 cycles are still being written!"))
      << lines.back().text;
  EXPECT_TRUE(dialogs.asked.filter("Choose").isEmpty());
  ASSERT_TRUE(QDir().rename(away, folder));
}

}  // namespace
}  // namespace trelvan
