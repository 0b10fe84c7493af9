// Every cycle the module took is in a file or counted in a red line: the
// simulated module in its test pattern (a dropped cycle is a gap in the
// numbers), its clock driven by hand and the PC's clock 100 ppm off it where
// it matters. Losses are reported at the read after them, however late in a
// run, their counts against the module's own; Stop reads what the FIFO still
// holds; the loss line comes back after the log is emptied.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "acquisition/poll.h"
#include "acquisition/run_health.h"
#include "app/main_form.h"
#include "app/parts/file_operations.h"
#include "device/linked/linked_device_library.h"
#include "device/log_colours.h"
#include "files/file_test_support.h"
#include "kavrel_sim.h"
#include "support/fake_device_library.h"
#include "support/file_work_settle.h"
#include "support/scripted_dialogs.h"

namespace trelvan {
namespace {

constexpr int64_t FifoUs10 = 20'000'000;  // the FIFO's 2,000,000 cycles at 10 us

double Tolerance(double cycles) { return std::max(0.01 * cycles, 2000.0); }

struct LossRun : ::testing::Test {
  QTemporaryDir dir;
  QString away;
  LinkedDeviceLibrary device;
  testing::ScriptedDialogs dialogs;
  testing::GatedWriter slow;  // flushes wait until the test lets them through
  testing::DiscardingWriter discard;
  std::unique_ptr<TMainForm> form;
  int64_t pcClockUs = 1'000'000;
  double pcPerModule = 1.0;  // PC microseconds per module microsecond
  uint64_t moduleUs = 0;     // since Start
  int64_t periodUs = 10;

  void Open(uint32_t capacity, int64_t period, FileWriter* writer = nullptr) {
    KavrelSim_Reset();
    KavrelSim_SetManualClock(1);
    KavrelSim_SelectSource(KAVREL_SIM_SEQUENCE);
    periodUs = period;
    moduleUs = 0;
    form = std::make_unique<TMainForm>(device, dialogs, capacity, PollMode::ByHand);
    form->SetSteadyClock([this] { return pcClockUs; });
    form->FormCreate();
    if (writer) form->files().SetFileWriter(*writer);
    form->Edit45->setText(dir.path() + "/");
    form->Button7Click();
    ASSERT_NE(form->acq.deviceIndex, 255);
    form->Edit1->setText(QString::number(period));
    form->ComboBox6->setCurrentIndex(0);  // microseconds
    form->Button2Click();
    form->Button1Click();
    ASSERT_TRUE(IsRunning(form->acq.adcConfig));
    form->Timer1->stop();  // the test ticks by hand
    away = dir.path() + "-away";
  }
  void Close() {
    slow.syncGate.OpenForGood();
    if (QDir(away).exists()) QDir().rename(away, dir.path());
    if (form) {
      dialogs.chooseAnswers.assign({2});  // closing: discard what is left
      form->close();
    }
    form.reset();
  }
  void TearDown() override {
    Close();
    KavrelSim_Reset();
  }
  void Advance(uint64_t us) {
    KavrelSim_AdvanceClock(us);
    moduleUs += us;
    pcClockUs += std::llround(static_cast<double>(us) * pcPerModule);
  }
  void Tick() {
    Advance(200'000);
    form->Timer1Timer();
  }
  // Ticks on a disk that keeps up.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Tick();
      testing::SettleFileWork(*form);
    }
  }
  // Ticks while the writer may be held: its reports run, nothing waits.
  void TicksHeld(int n) {
    for (int i = 0; i < n; ++i) {
      Tick();
      QCoreApplication::processEvents();
    }
  }
  const DropEstimator& drops() const { return form->acq.health.drops; }
  bool Logged(const std::string& text) const {
    const auto lines = form->log().Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
      return l.text.size() >= text.size() && l.text.compare(l.text.size() - text.size(), text.size(), text) == 0;
    });
  }
  int64_t FifoLeft() {
    int32_t left = -1;
    device.GetFIFOLeft(form->acq.deviceIndex, &left);
    return left;
  }
  // The cycle numbers of every saved file (by their first number), then the
  // store's.
  std::vector<uint32_t> Everything() {
    std::vector<std::vector<uint32_t>> files;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList({"*.bin"}, QDir::Files)) {
      QFile file(f.filePath());
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      files.push_back(testing::CycleNumbers(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()) / 16));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return !a.empty() && (b.empty() || a[0] < b[0]); });
    std::vector<uint32_t> all;
    for (const auto& numbers : files) all.insert(all.end(), numbers.begin(), numbers.end());
    for (uint32_t r = 0; r < testing::StoreRowsInNoFile(*form); ++r) all.push_back(testing::SequenceOf(form->acq.store.rawRow(r)));
    return all;
  }
  // After the run: every cycle that fell due is in a file or the store,
  // once and in order, or was dropped by the module, and the reports count
  // what it dropped.
  void ExpectEveryCycleKeptOrCounted() {
    const std::vector<uint32_t> numbers = Everything();
    uint64_t gaps = 0, next = 0;
    for (const uint32_t n : numbers) {
      ASSERT_GE(n, next) << "a cycle twice or out of order";
      gaps += n - next;
      next = uint64_t{n} + 1;
    }
    // Cycles dropped at the end of the run leave no number after them.
    const uint64_t due = moduleUs / static_cast<uint64_t>(periodUs);
    ASSERT_LE(next, due);
    EXPECT_EQ(gaps + (due - next), KavrelSim_DroppedCycles()) << "cycles in no file and not dropped";
    EXPECT_EQ(FifoLeft(), 0);
    const double dropped = static_cast<double>(KavrelSim_DroppedCycles());
    EXPECT_NEAR(static_cast<double>(drops().lost()), dropped, Tolerance(dropped) * std::max<double>(1, drops().episodeCount()));
  }
  // Panel 0 shows `text`, whole or, where the panel is too narrow, whole in
  // its tooltip.
  void ExpectPanelZeroWhole(const QString& text) {
    QLabel* panel = form->StatusPanel(0);
    EXPECT_EQ(panel->text(), text);
    const bool fits = panel->fontMetrics().horizontalAdvance(text) <= panel->contentsRect().width() - panel->indent();
    EXPECT_TRUE(fits || panel->toolTip().startsWith(text)) << text.toStdString();
  }
  // The run's newest loss: reported once, now, with the module's count.
  void ExpectOneNewLoss(uint64_t episodesBefore, uint64_t droppedBefore, const std::string& where) {
    ASSERT_EQ(drops().episodeCount(), episodesBefore + 1) << where;
    const uint64_t lost = drops().episodes().back().lost;
    const double dropped = static_cast<double>(KavrelSim_DroppedCycles() - droppedBefore);
    EXPECT_GT(dropped, 0) << where;
    EXPECT_NEAR(static_cast<double>(lost), dropped, Tolerance(dropped)) << where;
    EXPECT_TRUE(Logged(LostCyclesMessage(lost))) << where;
  }
};

#ifdef TRELVAN_SANITIZED_BUILD
constexpr int StallTicks[] = {10, 40, 70};
#else
constexpr int StallTicks[] = {30, 150, 290};  // 6 s, 30 s and 58 s into the run
#endif

// At 1 us with the clocks 100 ppm apart either way: losses of 15 ms, 0.5 s
// and 3 s, early, midway and late, each reported once at the read after it.
TEST_F(LossRun, EveryStallIsReportedOnceAtTheReadAfterIt) {
  for (const double ppm : {100.0, -100.0}) {
    pcPerModule = 1.0 + ppm * 1e-6;
    Open(StoreCapacity, 1, &discard);
    const int64_t lossesUs[] = {15'000, 500'000, 3'000'000};
    int tick = 0;
    for (int i = 0; i < 3; ++i) {
      Ticks(StallTicks[i] - tick);
      const uint64_t episodes = drops().episodeCount();
      const uint64_t dropped = KavrelSim_DroppedCycles();
      Advance(2'000'000 + lossesUs[i]);  // the reader held past the FIFO's two seconds
      Ticks(1);
      const std::string where = std::to_string(ppm) + " ppm, loss " + std::to_string(i);
      ExpectOneNewLoss(episodes, dropped, where);
      Ticks(10);  // catching up: no further report
      EXPECT_EQ(drops().episodeCount(), episodes + 1) << where;
      tick = StallTicks[i] + 11;
    }
    ExpectPanelZeroWhole(QString::fromStdString(LostCountText(drops().lost())));
    const QString tip = form->StatusPanel(0)->toolTip();
    EXPECT_TRUE(tip.contains("in 3 losses")) << tip.toStdString();
    EXPECT_EQ(tip.count(" into the run: about "), 3) << tip.toStdString();
    const double dropped = static_cast<double>(KavrelSim_DroppedCycles());
    EXPECT_NEAR(static_cast<double>(drops().lost()), dropped, 3 * 2000.0);
    Close();
  }
}

// A disk slower than the data: the store pauses behind a held write, the
// FIFO fills and the module drops. Each gap is reported when the pause ends,
// none folded into a later one.
TEST_F(LossRun, EachPauseThatLosesIsReportedWhenItEnds) {
  Open(2'000'000, 10, &slow);  // 20,000 cycles a tick: a store every 100 ticks
  form->files().SetWriterBudgetBytes(uint64_t{2'000'000} * CycleBytes);  // one store: the next full one pauses
  int writes = 1;
  TicksHeld(100);  // the first store goes to the writer, which holds it
  ASSERT_TRUE(slow.syncGate.WaitArrived(writes));
  for (int pause = 0; pause < 2; ++pause) {
    for (int i = 0; i < 200 && !AcquisitionPaused(form->acq); ++i) TicksHeld(1);
    ASSERT_TRUE(AcquisitionPaused(form->acq)) << "the next store fills behind the held one";
    const uint64_t dropped = KavrelSim_DroppedCycles();
    TicksHeld(110);  // the FIFO lasts 100 ticks
    const uint64_t episodes = drops().episodeCount();
    ASSERT_GT(KavrelSim_DroppedCycles(), dropped);
    EXPECT_EQ(episodes, static_cast<uint64_t>(pause)) << "no report before a read shows the loss";
    slow.syncGate.Open();  // the held write ends; the full store goes next
    ++writes;
    QElapsedTimer waited;
    waited.start();
    while (slow.syncGate.arrived() < writes && waited.elapsed() < 30'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(slow.syncGate.arrived(), writes);
    ASSERT_FALSE(AcquisitionPaused(form->acq));
    TicksHeld(1);
    ExpectOneNewLoss(episodes, dropped, "pause " + std::to_string(pause));
  }
  slow.syncGate.OpenForGood();
  form->Button1Click();
  testing::SettleFileWork(*form);
  ExpectEveryCycleKeptOrCounted();
}

// Stop reads the cycles still in the FIFO: the run ends with every one.
TEST_F(LossRun, StopReadsWhatTheFifoStillHolds) {
  Open(50'000, 10);
  Ticks(5);
  Advance(150'000);  // 15,000 cycles wait in the FIFO at the press
  form->Button1Click();
  testing::SettleFileWork(*form);
  EXPECT_EQ(form->acq.adcConfig.trigCnt, 115'000u);
  EXPECT_EQ(KavrelSim_DroppedCycles(), 0u);
  EXPECT_EQ(drops().episodeCount(), 0u);
  ExpectEveryCycleKeptOrCounted();
}

// Stop during a pause with the FIFO full and dropping: the losses are
// reported at once, the FIFO's 2,000,000 cycles wait with the store (a red
// line counts them), and once the writer is free every one is saved.
TEST_F(LossRun, StopDuringAPauseWithAFullFifo) {
  Open(200'000, 10, &slow);
  form->files().SetWriterBudgetBytes(uint64_t{200'000} * CycleBytes);  // one store: the next full one pauses
  TicksHeld(20);  // one store with the writer, the next one full behind it
  ASSERT_TRUE(slow.syncGate.WaitArrived(1));
  Advance(FifoUs10 + 3'000'000);  // the FIFO full for 3 s: 300,000 dropped
  ExpectPanelZeroWhole("Paused: auto-save");
  form->Button1Click();
  EXPECT_FALSE(IsRunning(form->acq.adcConfig));
  ExpectOneNewLoss(0, 0, "at Stop");
  EXPECT_EQ(FifoLeft(), 0);
  EXPECT_TRUE(Logged(UnsavedCyclesMessage(200'000 + 2'000'000)));
  slow.syncGate.OpenForGood();
  testing::SettleFileWork(*form);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->acq.reads.Empty());
  ExpectEveryCycleKeptOrCounted();
}

// Stop with a disk that fails: what cannot be written stays counted in red,
// with the losses of the FIFO that filled meanwhile.
TEST_F(LossRun, StopWithAFailingDisk) {
  Open(200'000, 10);
  Ticks(10);  // one file written
  ASSERT_TRUE(QDir().rename(dir.path(), away));
  Ticks(20);  // its folder gone: the next write fails, the store fills behind it
  ASSERT_TRUE(form->acq.store.full());
  Advance(FifoUs10 + 1'000'000);
  form->Button1Click();
  testing::SettleFileWork(*form);
  ExpectOneNewLoss(0, 0, "at Stop");
  const uint64_t unsaved = 200'000 + 200'000 + 2'000'000;  // the writer's, the store's, the FIFO's
  EXPECT_TRUE(Logged(UnsavedCyclesMessage(unsaved)));
  const uint64_t due = moduleUs / 10;
  const double counted = 200'000.0 + static_cast<double>(unsaved) + static_cast<double>(drops().lost());
  EXPECT_NEAR(counted, static_cast<double>(due), 2000.0) << "in a file, held and counted, or reported lost";
  EXPECT_EQ(FifoLeft(), 0);
}

// The loss line comes back after every emptying of the log until the next
// Start; with a second loss, the run's total in one line.
TEST_F(LossRun, TheLossLineOutlivesTheLogsClearing) {
  Open(400'000, 10, &discard);  // a store (and a clear of the log) every 20 ticks
  Ticks(5);
  Advance(FifoUs10 + 500'000);
  Ticks(1);
  ASSERT_EQ(drops().episodeCount(), 1u);
  const std::string line = LostCyclesMessage(drops().lost());
  for (int clear = 0; clear < 3; ++clear) {
    const uint64_t emptyings = form->acq.storeEmptyings;
    while (form->acq.storeEmptyings == emptyings) Ticks(1);
    EXPECT_FALSE(Logged("start sample... ")) << "the log was emptied";
    EXPECT_TRUE(Logged(line)) << "after clear " << clear;
  }
  Advance(FifoUs10 + 800'000);
  Ticks(1);
  ASSERT_EQ(drops().episodeCount(), 2u);
  const uint64_t emptyings = form->acq.storeEmptyings;
  while (form->acq.storeEmptyings == emptyings) Ticks(1);
  EXPECT_TRUE(Logged(RunLossesMessage(drops().lost(), 2)));
  EXPECT_FALSE(Logged(line));
  form->Button1Click();  // Stop keeps the count on panel 0
  EXPECT_EQ(form->StatusPanel(0)->text(), QString::fromStdString(LostCountText(drops().lost())));
  form->Button1Click();  // Start forgets it
  EXPECT_EQ(form->StatusPanel(0)->text(), "Connected");
  EXPECT_EQ(drops().episodeCount(), 0u);
}

}  // namespace
}  // namespace trelvan
