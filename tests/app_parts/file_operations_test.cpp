#include "app/parts/file_operations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

#include "acquisition/conversion.h"
#include "acquisition/poll.h"
#include "acquisition/store_clear.h"
#include "device/log_colours.h"
#include "files/file_test_support.h"
#include "files/sample_load.h"
#include "files/background_load.h"
#include "files/background_save.h"
#include "files/sample_save.h"
#include "support/fake_device_library.h"

namespace trelvan {
namespace {

using testing::LogLine;
using namespace std::chrono_literals;

// Dialogs answered from a script; each answer may run code while "open".
struct ScriptedDialogs : Dialogs {
  std::deque<FileChoice> files;
  std::deque<QString> folders;
  std::deque<bool> confirms;
  std::function<void()> whileOpen;
  std::vector<QString> asked;  // what was asked, in order
  std::vector<int> selectedFilters;

  FileChoice SaveFile(const QString&, const QStringList& filters, int selected, bool confirmOverwrite) override {
    asked.push_back("save " + filters.join(";;") + (confirmOverwrite ? " confirm" : ""));
    selectedFilters.push_back(selected);
    return Next(files);
  }
  FileChoice OpenFile(const QString&, const QStringList& filters) override {
    asked.push_back("open " + filters.join(";;"));
    return Next(files);
  }
  QString PickFolder(const QString& start) override {
    asked.push_back("folder " + start);
    return Next(folders);
  }
  bool Confirm(const QString& text) override {
    asked.push_back("confirm " + text);
    return Next(confirms);
  }
  std::deque<int> choices;
  std::function<void()> cancelProgress;
  int progressOpen = 0;
  int choosing = 0;   // questions open now
  int dismissed = 0;  // questions closed by the program while open
  int Choose(const QString& text, const QStringList& buttons, int) override {
    asked.push_back("choose " + text + " [" + buttons.join("|") + "]");
    ++choosing;
    const int answer = Next(choices);
    --choosing;
    return answer;
  }
  void DismissQuestion() override { dismissed += choosing; }
  struct Progressing : ProgressView {
    int& open;
    explicit Progressing(int& o) : open(o) { ++open; }
    ~Progressing() override { --open; }
    void SetPercent(int) override {}
  };
  std::unique_ptr<ProgressView> Progress(const QString& title, const QString&, int, bool,
                                         std::function<void()> cancel) override {
    asked.push_back("progress " + title);
    cancelProgress = std::move(cancel);
    return std::make_unique<Progressing>(progressOpen);
  }
  void Information(const QString& text) override { asked.push_back("information " + text); }
  void Error(const QString&, const QString& text) override { asked.push_back("error " + text); }

  template <typename T>
  T Next(std::deque<T>& answers) {
    if (whileOpen) std::exchange(whileOpen, nullptr)();
    T answer = answers.empty() ? T{} : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
};

struct WindowHooks : testing::RecordingHooks {
  FileOperations* files = nullptr;
  bool AutoSave() override { return files->AutoSave(); }
};

constexpr uint32_t Capacity = 1000;

struct FileOperationsTest : ::testing::Test {
  FileOperationsTest() : state(Capacity), ops(state, hooks, dialogs, &edit45) {
    state.fullScaleVolts = 10.0f;
    state.channelFactor.fill(1.0f);
    state.deviceIndex = 0;
    hooks.files = &ops;
    edit45.setText(QString::fromStdString(temp.folder()));
    ops.SetFileWriter(writer);
    ops.SetClock([this] { return when; });
    ops.SetSteadyClock([this] { return now; });
    ops.SetDateTimeFormats(QLocale::c(), "yyyy/M/d", "H:mm:ss");
    writer.syncGate.OpenForGood();  // a fast medium unless a test holds it
  }
  void Store(uint32_t count, uint32_t first = 0) {
    const std::vector<uint8_t> cycles = testing::NumberedCycles(count, first);
    StoreCycles(state, cycles.data(), count);
  }
  QString Path(const std::string& name) const { return QString::fromStdString(temp.file(name)); }
  // A poll tick that reads `cycles` more cycles.
  void Tick(uint32_t cycles) {
    device.fifoChunks.push_back(testing::NumberedCycles(cycles, sent));
    sent += cycles;
    Timer1Timer(state, device, hooks);
  }
  // Runs the window's events until the file work has reported.
  void Settle() {
    QElapsedTimer waited;
    waited.start();
    while (ops.Busy() && waited.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(ops.Busy()) << "file work still running after 30 s";
    QCoreApplication::processEvents();  // what the last report asked for (a close comes from the event loop)
  }
  // Runs events until `done` holds.
  template <class Done>
  void RunUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done());
  }
  ~FileOperationsTest() override {
    writer.syncGate.OpenForGood();
    writer.writeGate.OpenForGood();
  }

  testing::TempFolder temp;
  testing::GatedWriter writer;
  AcquisitionState state;
  WindowHooks hooks;
  ScriptedDialogs dialogs;
  QLineEdit edit45;
  FileOperations ops;
  testing::FakeDeviceLibrary device;
  QDateTime when{QDate(2024, 3, 5), QTime(9, 7, 2)};
  AutoSaver::Clock::time_point now{100s};
  uint32_t sent = 0;
};

TEST_F(FileOperationsTest, SaveAsWritesTheChosenFormatAndRemembersTheFilter) {
  Store(3);
  struct Case {
    const char* name;
    int filter;
    const char* file;
    std::size_t bytes;
  } cases[] = {
      {"data", 0, "data.bin", 48},
      {"data.BIN", 0, "data.BIN.bin", 48},
      {"x.bin.txt", 0, "x.bin.txt", 48},
      {"run", 1, "run.txt", 3 * 119},
      {"a.txt.bin", 1, "a.txt.bin", 3 * 119},
  };
  int previousFilter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.log.clear();
    dialogs.files.push_back({Path(c.name), c.filter});
    ops.Button4Click();
    Settle();
    EXPECT_EQ(dialogs.selectedFilters.back(), previousFilter);
    previousFilter = c.filter;
    const std::vector<uint8_t> bytes = testing::ReadAll(temp.file(c.file));
    ASSERT_EQ(bytes.size(), c.bytes);
    if (c.filter == 0) {
      EXPECT_EQ(bytes, testing::NumberedCycles(3));
    } else {
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 13), "L00000000,   ");
    }
    EXPECT_EQ(hooks.log, (std::vector<LogLine>{
                             {c.filter == 0 ? "Start saving to bin ..." : "Start saving to txt ...", LogBlue},
                             {"Save completed!", LogBlue}}));
  }
  EXPECT_EQ(dialogs.asked.front(), "save bin file (*.bin);;txt file (*.txt) confirm");
}

// The file's sidecar (and a .bin's summary) are named right after the file
// and one folder flush completes them all, also through a link (the files
// go beside its target) and over an earlier sidecar.
TEST_F(FileOperationsTest, SaveAsNamesTheFileWithItsSidecarsUnderOneFolderFlush) {
  Store(3);
  std::filesystem::create_directory(temp.file("real"));
  std::filesystem::create_symlink(temp.file("real/target.bin"), temp.file("link.bin"));
  testing::WriteAll(temp.file("old.bin.json"), {'{', '}'});
  struct Case {
    const char* chosen;
    int filter;
    std::string file;
    bool summary;
  } cases[] = {
      {"data.bin", 0, temp.file("data.bin"), true},
      {"run.txt", 1, temp.file("run.txt"), false},
      {"link.bin", 0, temp.file("real/target.bin"), true},
      {"old.bin", 0, temp.file("old.bin"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    writer.naming.clear();
    dialogs.files.push_back({Path(c.chosen), c.filter});
    ops.Button4Click();
    Settle();
    std::vector<std::string> steps{"rename " + c.file, "rename " + c.file + ".json"};
    if (c.summary) steps.push_back("rename " + c.file + ".summary");
    steps.push_back("flush " + c.file.substr(0, c.file.rfind('/')));
    EXPECT_EQ(writer.naming, steps);
    const std::vector<uint8_t> sidecar = testing::ReadAll(c.file + ".json");
    const std::string name = c.file.substr(c.file.rfind('/') + 1);
    EXPECT_NE(std::string(sidecar.begin(), sidecar.end()).find("\"file\": \"" + name + "\""), std::string::npos);
    EXPECT_EQ(hooks.log.back(), (LogLine{"Save completed!", LogBlue}));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(temp.file("link.bin")));
  EXPECT_FALSE(std::filesystem::exists(temp.file("link.bin.json"))) << "beside the link's target, not the link";

  // A sidecar that cannot be written is said; the file is saved all the same.
  std::filesystem::create_directory(temp.file("dir.bin.json"));
  hooks.log.clear();
  dialogs.files.push_back({Path("dir.bin"), 0});
  ops.Button4Click();
  Settle();
  EXPECT_EQ(hooks.log, (std::vector<LogLine>{{"Start saving to bin ...", LogBlue},
                                             {SaveFailedMessage(temp.file("dir.bin.json"), "Is a directory"), LogRed},
                                             {"Save completed!", LogBlue}}));
  EXPECT_EQ(testing::ReadAll(temp.file("dir.bin")), testing::NumberedCycles(3));
  EXPECT_TRUE(std::filesystem::exists(temp.file("dir.bin.summary")));
}

TEST_F(FileOperationsTest, SaveAsRefusesAnEmptyStoreWithoutADialog) {
  ops.Button4Click();
  EXPECT_EQ(hooks.log, (std::vector<LogLine>{{"No data for save!", LogRed}}));
  EXPECT_TRUE(dialogs.asked.empty());
}

// A write or a flush that fails keeps the file it was to replace and leaves
// no temporary (the sidecar's and summary's neither); a folder that cannot
// be flushed after the new file was named says the file is complete.
TEST_F(FileOperationsTest, SaveThatFailsHalfWayKeepsTheFileItWasToReplace) {
  using Fault = testing::FaultyWriter::Fault;
  Store(Capacity);
  const std::string old = temp.file("old.bin");
  const struct {
    Fault fault;
    std::string reason;
    bool replaced;
  } cases[] = {
      {Fault::FailWrite, "No space left on device", false},
      {Fault::FailSync, "Input/output error", false},
      {Fault::FailFolderSync, "Input/output error; the file is complete as " + old, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    for (const std::string& name : temp.names()) std::filesystem::remove(temp.file(name));
    testing::WriteAll(old, {7, 7});
    hooks.log.clear();
    writer.fault = c.fault;
    writer.failAfterBytes = Capacity * 8;
    dialogs.files.push_back({Path("old.bin"), 0});
    ops.Button4Click();
    Settle();
    EXPECT_EQ(hooks.log, (std::vector<LogLine>{{"Start saving to bin ...", LogBlue},
                                               {SaveFailedMessage(old, c.reason), LogRed}}));
    EXPECT_EQ(testing::ReadAll(old).size(), c.replaced ? Capacity * CycleBytes : 2u);
    EXPECT_EQ(temp.names(), c.replaced ? (std::vector<std::string>{"old.bin", "old.bin.json", "old.bin.summary"})
                                       : std::vector<std::string>{"old.bin"});
  }
  writer.fault = Fault::None;
}

TEST_F(FileOperationsTest, AppendedExtensionNamingAnotherFileIsAskedAgain) {
  Store(2);
  testing::WriteAll(temp.file("run.bin"), {5});
  for (bool replace : {false, true}) {
    dialogs.asked.clear();
    dialogs.files.push_back({Path("run"), 0});
    dialogs.confirms.push_back(replace);
    ops.Button4Click();
    Settle();
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1], "confirm " + Path("run.bin") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(testing::ReadAll(temp.file("run.bin")).size(), replace ? 32u : 1u);
  }
}

// The rows counted at the press are written, byte for byte, whatever the
// poll, an auto-save, a clear or a load did to the store meanwhile.
TEST_F(FileOperationsTest, SaveAsWritesTheRowsOfThePressWhateverHappensMeanwhile) {
  testing::WriteAll(temp.file("load.bin"), testing::NumberedCycles(30, 5000));
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  } cases[] = {
      {"an auto-save", [this] { Tick(150); }},  // fills the store: handed over, 50 rows after it
      {"a clear and new rows", [this] { ClearSampleStore(state, hooks); Store(700, 3000); }},
      {"a load", [this] {
         dialogs.confirms.push_front(true);
         dialogs.files.push_front({Path("load.bin"), 0});
         ops.Button27Click();
         Settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSampleStore(state, hooks);
    Store(900);
    dialogs.files.push_back({Path("mine.bin"), 0});
    dialogs.whileOpen = c.meanwhile;
    ops.Button4Click();
    Settle();
    EXPECT_EQ(testing::ReadAll(temp.file("mine.bin")), testing::NumberedCycles(900));
    EXPECT_NE(std::find(hooks.log.begin(), hooks.log.end(), LogLine{"Save completed!", LogBlue}), hooks.log.end());
  }
  // The text format reads the volts of the press the same way.
  ClearSampleStore(state, hooks);
  Store(900);
  dialogs.files.push_back({Path("mine.txt"), 1});
  dialogs.whileOpen = [this] { ClearSampleStore(state, hooks); Store(900, 7777); };
  ops.Button4Click();
  Settle();
  const std::vector<uint8_t> text = testing::ReadAll(temp.file("mine.txt"));
  ASSERT_EQ(text.size(), 900u * 119);
  const std::string first(text.begin(), text.begin() + 119);
  char expected[160];
  const std::vector<uint8_t> cycle0 = testing::NumberedCycles(1);
  int16_t code;
  std::memcpy(&code, cycle0.data(), 2);
  std::snprintf(expected, sizeof expected, "L00000000,   % 2.6f,   ", CodeToVolts(code, 10.0f));
  EXPECT_EQ(first.substr(0, std::strlen(expected)), expected);
}

TEST_F(FileOperationsTest, SaveAsCancelledOrRunningTwice) {
  Store(900);
  writer.gateWrites = true;
  dialogs.files.push_back({Path("mine.bin"), 0});
  ops.Button4Click();
  ASSERT_TRUE(writer.writeGate.WaitArrived(1));
  EXPECT_EQ(dialogs.progressOpen, 1);

  // A second Save As while the first runs: refused without a dialog.
  const std::size_t asked = dialogs.asked.size();
  ops.Button4Click();
  EXPECT_EQ(dialogs.asked.size(), asked);
  EXPECT_EQ(hooks.log.back(), (LogLine{SaveRunningMessage(temp.file("mine.bin")), LogRed}));

  dialogs.cancelProgress();
  writer.writeGate.OpenForGood();
  Settle();
  EXPECT_EQ(hooks.log.back(), (LogLine{SaveCancelledMessage(temp.file("mine.bin")), LogBlue}));
  EXPECT_TRUE(temp.names().empty()) << "no file, no temporary file";
  EXPECT_EQ(dialogs.progressOpen, 0);
}

TEST_F(FileOperationsTest, AutoSaveNamesTheFileFromTheClockInTheFormats) {
  struct Case {
    const char* dateFormat;
    const char* timeFormat;
    QTime time;
    const char* name;
  } cases[] = {
      {"yyyy/M/d", "H:mm:ss", QTime(9, 7, 2), "2024-3-5 9-07-02"},
      {"d.M.yyyy", "h:mm:ss AP", QTime(21, 7, 2), "5.3.2024 9-07-02 PM"},
      {"dd/MM/yy", "HH:mm:ss", QTime(9, 7, 2), "05-03-24 09-07-02"},
  };
  for (const Case& c : cases) {
    ops.SetDateTimeFormats(QLocale::c(), c.dateFormat, c.timeFormat);
    EXPECT_EQ(ops.AutoSaveBaseNameAt(QDateTime(QDate(2024, 3, 5), c.time)), c.name);
  }
  // The default formats are the system's, without a time-zone field.
  FileOperations system(state, hooks, dialogs, &edit45);
  const QString name = system.AutoSaveBaseNameAt(QDateTime::currentDateTime());
  EXPECT_FALSE(name.contains(u'/') || name.contains(u':')) << name.toStdString();

  Store(Capacity);
  ASSERT_TRUE(ops.AutoSave());
  Settle();
  EXPECT_EQ(hooks.log.back(), (LogLine{"create file 05-03-24 09-07-02", LogBlue}));
  EXPECT_EQ(testing::ReadAll(temp.file("05-03-24 09-07-02.bin")).size(), Capacity * 16u);
}

TEST_F(FileOperationsTest, ChangeLeavesAFullStoreThatIsNotPausedAsItIs) {
  Store(Capacity);
  dialogs.folders.push_back(QString::fromStdString(temp.folder()));
  ops.Button26Click();
  EXPECT_EQ(state.store.cycleCount, Capacity);
  EXPECT_TRUE(temp.names().empty());
}

// A failed write keeps its rows and the store goes on; a second store that
// fills meanwhile pauses the poll. Change writes both at once.
TEST_F(FileOperationsTest, ChangeEndsAPauseAtOnce) {
  testing::TempFolder other;
  edit45.setText(QString::fromStdString(temp.folder() + "unplugged/"));
  Tick(700);
  Tick(700);  // the store fills: handed over, the write fails
  Settle();
  EXPECT_EQ(ops.UnwrittenCycles(), Capacity);
  EXPECT_FALSE(state.paused());
  Tick(700);  // the second store fills while the first is unwritten: 100 wait
  Settle();
  ASSERT_TRUE(state.paused());
  EXPECT_EQ(state.waitingCycles, 100u);

  dialogs.folders.push_back({});
  ops.Button26Click();  // cancelled
  EXPECT_EQ(edit45.text().toStdString(), temp.folder() + "unplugged/");
  EXPECT_TRUE(state.paused());

  const QString picked = QString::fromStdString(other.folder()).chopped(1);
  dialogs.folders.push_back(picked);
  ops.Button26Click();
  EXPECT_EQ(dialogs.asked.back(), "folder " + QString::fromStdString(temp.folder() + "unplugged/"));
  EXPECT_EQ(edit45.text(), picked + "/");
  Settle();  // the first store written, then the second handed over and written
  Settle();
  EXPECT_FALSE(state.paused());
  EXPECT_EQ(state.store.cycleCount, 100u);
  EXPECT_EQ(ops.UnwrittenCycles(), 0u);
  EXPECT_EQ(other.names(), (std::vector<std::string>{"2024-3-5 9-07-02 (2).bin", "2024-3-5 9-07-02 (2).bin.json",
                                                     "2024-3-5 9-07-02 (2).bin.summary", "2024-3-5 9-07-02.bin",
                                                     "2024-3-5 9-07-02.bin.json", "2024-3-5 9-07-02.bin.summary"}));
  EXPECT_EQ(testing::ReadAll(other.file("2024-3-5 9-07-02.bin")), testing::NumberedCycles(Capacity));
  EXPECT_EQ(testing::ReadAll(other.file("2024-3-5 9-07-02 (2).bin")), testing::NumberedCycles(Capacity, Capacity));
}

// A slow medium: the poll reads on while the writer flushes, and full stores
// wait for it in memory; only a store beyond the budget pauses the poll, in
// red, and the release of the writer writes them all and ends the pause.
TEST_F(FileOperationsTest, AHeldWriterPausesOnlyAStoreBeyondTheBudget) {
  writer.syncGate.Close();
  Tick(700);
  Tick(700);  // handed over: the flush waits
  ASSERT_TRUE(writer.syncGate.WaitArrived(1));
  EXPECT_EQ(state.store.cycleCount, 400u);
  Tick(500);
  EXPECT_EQ(state.store.cycleCount, 900u);
  EXPECT_FALSE(state.paused());
  // The budget: one store (the second full store pauses), or two (it waits
  // for the writer in memory and the third pauses).
  ops.SetWriterBudgetBytes(uint64_t{2} * Capacity * CycleBytes);
  Tick(300);  // the store fills again: handed over, 200 stored
  EXPECT_FALSE(state.paused());
  EXPECT_EQ(state.store.cycleCount, 200u);
  EXPECT_EQ(ops.UnwrittenCycles(), 2 * Capacity);
  ops.SetWriterBudgetBytes(uint64_t{Capacity} * CycleBytes);
  Tick(1000);  // the store fills again: 200 wait
  EXPECT_TRUE(state.paused());
  const LogLine budgetUsed{AutoSaveBudgetUsedMessage(uint64_t{Capacity} * CycleBytes), LogRed};
  EXPECT_EQ(std::count(hooks.log.begin(), hooks.log.end(), budgetUsed), 1);
  const uint32_t reads = static_cast<uint32_t>(device.count("ReadFIFO"));
  Tick(300);
  EXPECT_EQ(device.count("ReadFIFO"), reads) << "no read while cycles wait";
  writer.syncGate.Open(3);  // the three files flush, in the order they filled
  RunUntil([&] { return !ops.Busy() && writer.syncGate.arrived() == 3; });
  Settle();
  EXPECT_FALSE(state.paused());
  EXPECT_EQ(state.store.cycleCount, 200u);
  Tick(0);
  EXPECT_EQ(state.store.cycleCount, 500u) << "the held read comes in";
  EXPECT_EQ(testing::ReadAll(temp.file("2024-3-5 9-07-02 (2).bin")), testing::NumberedCycles(Capacity, Capacity));
  EXPECT_EQ(testing::ReadAll(temp.file("2024-3-5 9-07-02 (3).bin")), testing::NumberedCycles(Capacity, 2 * Capacity));
}

// Closing waits for an unwritten store; a write that fails then asks.
TEST_F(FileOperationsTest, ClosingWaitsForTheWriterAndAsksWhenItFails) {
  writer.syncGate.Close();
  Store(Capacity);
  ASSERT_TRUE(ops.AutoSave());
  int closed = 0;
  EXPECT_FALSE(ops.ReadyToClose([&] { ++closed; }));
  EXPECT_EQ(dialogs.progressOpen, 1);
  Store(Capacity, Capacity);
  EXPECT_TRUE(ops.AutoSave()) << "a store that fills meanwhile waits behind it";
  writer.syncGate.OpenForGood();
  Settle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ops.UnwrittenCycles(), 0u);
  EXPECT_EQ(testing::ReadAll(temp.file("2024-3-5 9-07-02 (2).bin")), testing::NumberedCycles(Capacity, Capacity));
  EXPECT_EQ(dialogs.progressOpen, 0);
  EXPECT_TRUE(ops.ReadyToClose([&] { ++closed; }));

  // A failing folder: try again (fails), pick another folder (cancelled, asked
  // again), then discard.
  writer.fault = testing::FaultyWriter::Fault::RefuseCreate;
  Store(Capacity);
  ASSERT_TRUE(ops.AutoSave());
  Settle();
  dialogs.asked.clear();
  dialogs.choices = {0, 1, 2};
  EXPECT_FALSE(ops.ReadyToClose([&] { ++closed; }));
  Settle();
  const QString question = "choose The auto-save of 1000 cycles to " + QString::fromStdString(temp.folder()) +
                           " failed (Permission denied). Try again, pick another folder, or discard them? "
                           "[Try again|Pick another folder|Discard 1000 cycles]";
  EXPECT_EQ(dialogs.asked, (std::vector<QString>{question, "progress Trelvan", question,
                                                 "folder " + QString::fromStdString(temp.folder()), question}));
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(ops.UnwrittenCycles(), 0u);
  EXPECT_EQ(hooks.log.back(), (LogLine{"1000 cycles of a failed auto-save were discarded at closing!", LogRed}));
}

// Closing during a Save As asks: wait for it, or cancel it.
TEST_F(FileOperationsTest, ClosingDuringASaveAsksWhetherToWaitOrCancel) {
  Store(900);
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    writer.gateWrites = true;
    writer.writeGate.Close();
    dialogs.files.push_back({Path("mine.bin"), 0});
    ops.Button4Click();
    dialogs.choices.push_back(answer);
    int closed = 0;
    EXPECT_FALSE(ops.ReadyToClose([&] { ++closed; }));
    EXPECT_EQ(dialogs.asked.back(), "choose A Save As to " + Path("mine.bin") +
                                         " is still running. Wait for it to end, or cancel it? [Wait|Cancel the save]");
    EXPECT_EQ(closed, 0);
    writer.writeGate.OpenForGood();
    Settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(temp.names(), (std::vector<std::string>{"mine.bin", "mine.bin.json", "mine.bin.summary"}));  // the first one's, in both cases
    const LogLine end = answer == 0 ? LogLine{"Save completed!", LogBlue}
                                    : LogLine{SaveCancelledMessage(temp.file("mine.bin")), LogBlue};
    EXPECT_EQ(hooks.log.back(), end);
  }
}

// A save that ends while closing asks about it closes the question (its
// "Save completed!" comes with the file complete and renamed) and the window.
TEST_F(FileOperationsTest, ASaveEndingWhileClosingAsksClosesTheQuestion) {
  Store(900);
  writer.gateWrites = true;
  writer.writeGate.Close();
  dialogs.files.push_back({Path("mine.txt"), 1});
  ops.Button4Click();
  dialogs.choices.push_back(-1);  // the question closed by the program
  dialogs.whileOpen = [&] {
    writer.writeGate.OpenForGood();
    RunUntil([&] { return dialogs.dismissed == 1; });
  };
  int closed = 0;
  EXPECT_FALSE(ops.ReadyToClose([&] { ++closed; }));
  EXPECT_EQ(closed, 0) << "the close comes from the event loop, never inside the one under way";
  Settle();
  RunUntil([&] { return closed == 1; });  // the window closes: nothing runs any more
  EXPECT_EQ(hooks.log.back(), (LogLine{"Save completed!", LogBlue}));
  EXPECT_EQ(temp.names(), (std::vector<std::string>{"mine.txt", "mine.txt.json"}));
  // No question at all once the save has ended.
  dialogs.asked.clear();
  EXPECT_TRUE(ops.ReadyToClose([&] { ++closed; }));
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(FileOperationsTest, LoadFromAsksOnlyWhenTheStoreHoldsData) {
  testing::WriteAll(temp.file("one.bin"), testing::NumberedCycles(1, 42));
  state.adcConfig.trigCnt = 10;
  // Empty store: no question.
  dialogs.files.push_back({Path("one.bin"), 0});
  ops.Button27Click();
  Settle();
  EXPECT_EQ(dialogs.asked, (std::vector<QString>{"open bin file (*.bin)", "progress Load From"}));
  EXPECT_EQ(state.store.cycleCount, 1u);
  EXPECT_EQ(hooks.log.back(), (LogLine{"current trigCnt is 11!", LogBlue}));

  // Cancel: nothing changes.
  dialogs.asked.clear();
  dialogs.confirms.push_back(false);
  ops.Button27Click();
  EXPECT_EQ(dialogs.asked, std::vector<QString>{"confirm This operation will clear all the previous sample data!!!"});
  EXPECT_EQ(state.store.cycleCount, 1u);

  // OK, then the file dialog cancelled: the store is kept, nothing logged.
  hooks.log.clear();
  dialogs.confirms.push_back(true);
  ops.Button27Click();
  EXPECT_EQ(state.store.cycleCount, 1u);
  EXPECT_TRUE(hooks.log.empty());
}

// The program's own text file, by its name or by its first bytes, is refused
// before anything is emptied; files that only look alike load as .bin.
TEST_F(FileOperationsTest, LoadFromRefusesATextSampleFileAndKeepsTheStore) {
  Store(3);
  const uint32_t trigCnt = state.adcConfig.trigCnt;
  const std::string line0 = "L00000000,    1.899109,   -0.500000,\r\n";
  testing::WriteAll(temp.file("run.txt"), testing::NumberedCycles(4, 0));  // the name decides
  testing::WriteAll(temp.file("text.bin"), std::vector<uint8_t>(line0.begin(), line0.end()));
  testing::WriteAll(temp.file("RUN.TXT"), {});
  for (const char* name : {"run.txt", "text.bin", "RUN.TXT"}) {
    hooks.log.clear();
    dialogs.confirms.push_back(true);
    dialogs.files.push_back({Path(name), 0});
    ops.Button27Click();
    Settle();
    EXPECT_EQ(hooks.log, (std::vector<LogLine>{LogLine{TextFileRefusal(temp.file(name)), LogRed}})) << name;
    EXPECT_EQ(state.store.cycleCount, 3u) << name;
    EXPECT_EQ(state.adcConfig.trigCnt, trigCnt);
  }
  EXPECT_EQ(TextFileRefusal("/d/a.txt"), "/d/a.txt is a text sample file: Load From reads .bin files only; nothing was loaded!");
  // A label cut short, a lower-case l, a blank among the digits: .bin files of 16 bytes.
  for (const std::string head : {"L0000000,L0000000", "l00000000,      ", "L0000 000,      "}) {
    testing::WriteAll(temp.file("near.bin"), std::vector<uint8_t>(head.begin(), head.end()));
    hooks.log.clear();
    dialogs.confirms.push_back(true);
    dialogs.files.push_back({Path("near.bin"), 0});
    ops.Button27Click();
    Settle();
    EXPECT_EQ(state.store.cycleCount, head.size() / 16) << head;
    EXPECT_TRUE(hooks.log.back().text.starts_with("current trigCnt is ")) << head;
  }
}

TEST_F(FileOperationsTest, LoadFromDropsWaitingCyclesBeforeTheClear) {
  edit45.setText(QString::fromStdString(temp.folder() + "unplugged/"));
  Tick(700);
  Tick(700);
  Settle();
  Tick(700);
  ASSERT_TRUE(state.paused());
  hooks.log.clear();
  dialogs.confirms.push_back(true);
  ops.Button27Click();  // the file dialog cancelled: nothing dropped
  EXPECT_TRUE(hooks.log.empty());
  EXPECT_TRUE(state.paused());
  testing::WriteAll(temp.file("one.bin"), testing::NumberedCycles(1, 42));
  dialogs.confirms.push_back(true);
  dialogs.files.push_back({Path("one.bin"), 0});
  dialogs.choices.push_back(0);  // Yes: discard the unsaved cycles
  ops.Button27Click();
  Settle();
  const QString question = "choose " + QString::fromStdString(DiscardQuestion(2 * Capacity + 100)) + " [Yes|No]";
  EXPECT_NE(std::find(dialogs.asked.begin(), dialogs.asked.end(), question), dialogs.asked.end());
  EXPECT_NE(std::find(hooks.log.begin(), hooks.log.end(), LogLine{DroppedCyclesMessage(100), LogRed}), hooks.log.end());
  EXPECT_FALSE(state.paused());
  EXPECT_EQ(state.store.cycleCount, 1u);
  EXPECT_EQ(ops.UnwrittenCycles(), 0u) << "the failed write's rows went with the user's consent";
}


// Change looks for what interrupted writes left in the new folder: a sample
// file's temporary is recovered (blue), another is named (red).
TEST_F(FileOperationsTest, ChangeRecoversWhatInterruptedWritesLeft) {
  testing::TempFolder other;
  testing::WriteAll(other.file("x.bin.part"), std::vector<uint8_t>(32, 1));
  testing::WriteAll(other.file("x.bin.json.part"), {'{'});
  dialogs.folders.push_back(QString::fromStdString(other.folder()));
  ops.Button26Click();
  RunUntil([&] { return hooks.log.size() >= 2; });
  const std::string dir = other.folder() + (other.folder().ends_with('/') ? "" : "/");
  EXPECT_EQ(hooks.log, (std::vector<LogLine>{
                           {"An interrupted write left " + dir + "x.bin.json.part (1 byte): it was not recovered "
                            "(it is no sample file's)!", LogRed},
                           {"An interrupted write left " + dir + "x.bin.part: recovered as " + dir +
                            "x (recovered).bin (2 cycles)", LogBlue}}));
}


// A file system that stops answering during Load From: Cancel says within a
// second that the read has not returned, and closing names what it waits for
// and may quit without it (Wait first, then Quit anyway).
TEST_F(FileOperationsTest, AStalledLoadIsSaidAtCancelAndClosingMayQuitWithoutIt) {
  ops.SetStallDelays(20, 20);
  testing::Gate gate;
  testing::PatternReader reader(16 * 500);
  std::atomic<int> reads{0};
  reader.beforeRead = [&](uint64_t) {
    if (++reads == 2) gate.Pass();  // the first read is the look at the file's first bytes
  };
  ops.SetFileReader(reader);
  dialogs.files.push_back({Path("stuck.bin"), 0});
  ops.Button27Click();
  RunUntil([&] { return gate.arrived() == 1; });
  ASSERT_TRUE(dialogs.cancelProgress);
  dialogs.cancelProgress();
  const std::string path = temp.file("stuck.bin");
  RunUntil([&] { return !hooks.log.empty() && hooks.log.back().text == LoadNotAnsweringMessage(path); });
  EXPECT_EQ(hooks.log.back().colour, LogRed);
  int closed = 0;
  dialogs.choices = {0, 1};
  EXPECT_FALSE(ops.ReadyToClose([&] { ++closed; }));
  RunUntil([&] { return closed == 1; });
  EXPECT_TRUE(ops.Abandoned());
  const QString question = "choose " + QString::fromStdString(StallQuestion("the Load From of " + path)) +
                           " [Wait|Quit anyway]";
  EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), question), 2);
  gate.OpenForGood();
  Settle();
}

}  // namespace
}  // namespace trelvan
