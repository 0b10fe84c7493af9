// Ctrl+R in the main window opens the running run's recording in a
// Recording window, and with nothing running the newest run in the
// auto-save folder; its button sits in free space, over no other control.

#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <numeric>

#include "app/recording_access.h"
#include "browser/qt/recording_opener.h"
#include "browser/qt/recording_window.h"
#include "browser/stretch_reader.h"
#include "files/file_test_support.h"
#include "support/recording_fixture.h"

namespace trelvan {
namespace {

RecordingWindow* OpenWithCtrlR(TMainForm& form) {
  QSignalSpy opened(&form.recordings(), &RecordingOpener::opened);
  QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
  while (opened.isEmpty()) {
    if (!opened.wait(60'000)) return nullptr;  // a guard against a hang only
  }
  return opened.at(0).at(0).value<RecordingWindow*>();
}

bool Logged(TMainForm& form, const std::string& text) {
  for (const LogLine& line : form.log().Lines()) {
    if (line.text.ends_with(text)) return true;
  }
  return false;
}

std::vector<uint32_t> StoreNumbers(const TMainForm& form) {
  const SampleStore& store = form.acq.store;
  return testing::CycleNumbers(reinterpret_cast<const uint8_t*>(store.rawRow(0)), store.cycleCount);
}

TEST_F(RecordingFixture, CtrlROpensTheRunningRunThenTheNewestRun) {
  Open(50'000);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Start();
  Ticks(6);  // two files written, a third store filling
  RecordingWindow* running = OpenWithCtrlR(*form);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->windowTitle(), "Recording");
  EXPECT_EQ(running->recording().state(), "recording");
  EXPECT_EQ(running->recording().files().size(), 2u);
  EXPECT_EQ(running->recording().end(), 100'000u);
  running->close();

  form->Button1Click();  // Stop: the rest goes into a third file
  Settle();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  RecordingWindow* ended = OpenWithCtrlR(*form);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->recording().state(), "ended");
  EXPECT_EQ(ended->recording().files().size(), 3u);

  // Its A-B stretch into the main window's store.
  ended->PlaceCursor(false, 10);
  ended->PlaceCursor(true, 19);
  dialogs.confirmAnswers.push_back(true);
  ended->findChild<QPushButton*>("OpenInMainButton")->click();
  Settle();
  std::vector<uint32_t> numbers(10);
  std::iota(numbers.begin(), numbers.end(), 10u);
  EXPECT_EQ(StoreNumbers(*form), numbers);
  EXPECT_TRUE(dialogs.asked.filter("Error").isEmpty()) << dialogs.asked.join("\n").toStdString();
}

TEST_F(RecordingFixture, TheRecordingButtonCoversNoOtherControl) {
  Open(50'000);
  auto* button = form->findChild<QPushButton*>("RecordingButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parentWidget(), form->GroupBox5);
  EXPECT_TRUE(form->GroupBox5->rect().contains(button->geometry()));
  for (QWidget* other : form->GroupBox5->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == button) continue;
    EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
  }
}

// A stretch of the recording goes into the store as Load From puts a file
// there: refused while sampling, asked about as a load is (the clear, then
// the cycles no file holds), and said with its recording and stretch.
TEST_F(RecordingFixture, AStretchOpensInTheMainWindowAsALoadWould) {
  Open(50'000);
  Start();
  Ticks(6);  // two files written
  const std::shared_ptr<const Recording> recording = Recording::Open(CurrentRecordingPath(*form).toStdString());
  ASSERT_EQ(recording->end(), 100'000u);
  const std::string name = StretchName("the run", 30'000, 69'999);

  const std::vector<uint32_t> running = StoreNumbers(*form);
  OpenStretchInMain(*form, recording, "the run", 30'000, 69'999);
  Settle();
  EXPECT_TRUE(Logged(*form, name + " cannot go into the store while sampling: press Stop first!"));
  EXPECT_EQ(StoreNumbers(*form), running) << "the run's rows stay";
  EXPECT_TRUE(dialogs.asked.filter("Confirm").isEmpty());

  form->Button1Click();  // Stop: the rest goes into a third file
  Settle();
  ASSERT_FALSE(IsRunning(form->acq.adcConfig));
  const std::vector<uint32_t> stopped = StoreNumbers(*form);
  dialogs.confirmAnswers.push_back(false);
  OpenStretchInMain(*form, recording, "the run", 30'000, 69'999);
  Settle();
  EXPECT_EQ(dialogs.asked.filter("Confirm This operation will clear all the previous sample data!!!").size(), 1);
  EXPECT_EQ(StoreNumbers(*form), stopped) << "No keeps the store";

  // Across the first file boundary: the cycles of the files, in order.
  dialogs.confirmAnswers.push_back(true);
  OpenStretchInMain(*form, recording, "the run", 30'000, 69'999);
  Settle();
  std::vector<uint32_t> expected(40'000);
  std::iota(expected.begin(), expected.end(), 30'000u);
  EXPECT_EQ(StoreNumbers(*form), expected);
  EXPECT_TRUE(Logged(*form, StretchOpeningMessage("the run", 30'000, 69'999, 40'000, 0)));
  EXPECT_TRUE(Logged(*form, "current trigCnt is 160000!")) << "counted on from the run's 120,000, as a load does";
  EXPECT_TRUE(dialogs.asked.filter("Error").isEmpty()) << dialogs.asked.join("\n").toStdString();
}

// Cycles no file holds (a failed auto-save) go only with the user's consent,
// as before any load.
TEST_F(RecordingFixture, UnsavedCyclesAreAskedAboutBeforeAStretchReplacesThem) {
  Open(50'000);
  Start();
  Ticks(3);
  form->Button1Click();  // Stop
  Settle();
  const std::shared_ptr<const Recording> recording = Recording::Open(CurrentRecordingPath(*form).toStdString());
  form->Edit45->setText(folder + "/gone/");  // the next run's auto-save fails
  form->Button1Click();
  ASSERT_TRUE(IsRunning(form->acq.adcConfig));
  form->Timer1->stop();
  Ticks(3);
  form->Button1Click();  // Stop: its retry fails too
  Settle();
  ASSERT_GT(form->files().UnsavedCycles(), 0u);
  const std::vector<uint32_t> unsaved = StoreNumbers(*form);

  dialogs.confirmAnswers.assign({true, true});
  dialogs.chooseAnswers.push_back(1);  // No
  OpenStretchInMain(*form, recording, "the run", 0, 999);
  Settle();
  EXPECT_EQ(dialogs.asked.filter("cycles are not saved to a file. Discard them?").size(), 1);
  EXPECT_EQ(StoreNumbers(*form), unsaved);

  dialogs.chooseAnswers.push_back(0);  // Yes
  OpenStretchInMain(*form, recording, "the run", 0, 999);
  Settle();
  std::vector<uint32_t> expected(1000);
  std::iota(expected.begin(), expected.end(), 0u);
  EXPECT_EQ(StoreNumbers(*form), expected) << dialogs.asked.join("\n").toStdString();
}

}  // namespace
}  // namespace trelvan
