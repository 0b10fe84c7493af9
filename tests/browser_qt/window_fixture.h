#pragma once
// A Recording window opened through the opener on a small recording the
// tests wrote with the program's own writers, with helpers that wait for
// the window's answers (signals, never a time).

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "browser/qt/detail_chart.h"
#include "browser/qt/overview_strip.h"
#include "browser/qt/recording_opener.h"
#include "browser/qt/recording_window.h"
#include "browser/browser_fixture.h"

namespace trelvan::testing {

// How long a wait for a signal may see nothing before the test gives up (a
// guard against a hang only: the answers come in milliseconds, sanitizers
// and a busy machine included).
constexpr int SilenceMs = 60'000;

// Waits until `spy` has seen `count` signals (those since it was made count).
inline bool Await(QSignalSpy& spy, int count = 1) {
  while (spy.count() < count) {
    if (!spy.wait(SilenceMs)) return false;
  }
  return true;
}
// Waits for answers on `spy` until `done` holds (answers asked for
// together may come as one: the newest replaces those that wait).
template <class Done>
bool AwaitUntil(QSignalSpy& spy, Done&& done) {
  while (!done()) {
    if (!spy.wait(SilenceMs)) return false;
  }
  return true;
}

struct RecordingWindowFixture : ::testing::Test {
  std::unique_ptr<SpikyRecording> data = std::make_unique<SpikyRecording>();
  QStringList errors;
  RecordingOpener opener{[this](const QString& text) { errors << text; }};
  RecordingWindow* window = nullptr;

  // Opens `path` and waits until both charts and the measurements are shown.
  void OpenWindow(const std::string& path, QSize size = {1200, 800}) {
    QSignalSpy opened(&opener, &RecordingOpener::opened);
    opener.Open(QString::fromStdString(path));
    ASSERT_TRUE(Await(opened));
    window = opened.at(0).at(0).value<RecordingWindow*>();
    ASSERT_NE(window, nullptr);
    window->resize(size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Settle();
  }
  // The newest pictures and measurement for the window's present view and size.
  void Settle() {
    AndWait([this] { window->Redraw(); });
  }
  // Does `work` and waits until what it asked for is shown.
  template <class Work>
  void AndWait(Work&& work) {
    QSignalSpy answered(window, &RecordingWindow::answered);
    work();
    ASSERT_TRUE(AwaitUntil(answered, [this] { return window->Settled(); }));
  }
};

}  // namespace trelvan::testing
