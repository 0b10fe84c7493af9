// Ctrl+R in the main window opens the running run's recording in a
// Recording window, and with nothing running the newest run in the
// auto-save folder; its button sits in free space, over no other control.

#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "browser/qt/recording_opener.h"
#include "browser/qt/recording_window.h"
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

}  // namespace
}  // namespace trelvan
