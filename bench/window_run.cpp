// The window doing one top-rate run, as a process of its own for
// record_vs_window.sh: the real main window (its engine, its auto-saves,
// its widgets painted), connected to the simulated module at 1 us, started,
// stopped after the given seconds, closed once its files are written.
// Prints "lost <estimate> dropped <the module's count> gap_ms <the longest
// time between two of the engine's FIFO reads>".
// With "follow" after them, a Recording window opens on the run a second
// after the start and follows it (the newest part kept in view) to the end.
// With WINDOW_RUN_TRACE set, a line a second on stderr: the seconds since
// the start, the cycles the module dropped, the cycles waiting for the
// writer, whether the poll is paused, and the first time the log says the
// writer is behind (the disk slower than the data).
// Usage: window_run FOLDER SECONDS [follow]
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/acquisition_engine.h"
#include "app/main_form.h"
#include "app/recording_access.h"
#include "browser/qt/recording_opener.h"
#include "app/parts/file_operations.h"
#include "device/linked/linked_device_library.h"
#include "kavrel_sim.h"
#include "support/scripted_dialogs.h"
#include "support/top_rate_window.h"

int main(int argc, char** argv) {
  const bool follow = argc == 4 && std::string(argv[3]) == "follow";
  if (argc != 3 && !follow) {
    std::fputs("usage: window_run FOLDER SECONDS [follow]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  trelvan::LinkedDeviceLibrary device;
  trelvan::testing::ScriptedDialogs dialogs;
  trelvan::TMainForm form(device, dialogs);
  form.FormCreate();
  form.show();
  trelvan::testing::ConnectAtOneMicrosecond(form, QString::fromLocal8Bit(argv[1]));
  form.Button1Click();
  if (!trelvan::IsRunning(form.acq.adcConfig)) return 1;
  if (follow) {
    QObject::connect(&form.recordings(), &trelvan::RecordingOpener::opened, &form,
                     [](trelvan::RecordingWindow* window) { window->SetFollow(true); });
    QTimer::singleShot(1000, &form, [&] { form.recordings().Open(trelvan::CurrentRecordingPath(form)); });
  }
  if (std::getenv("WINDOW_RUN_TRACE") != nullptr) {
    auto* trace = new QTimer(&form);
    QObject::connect(trace, &QTimer::timeout, &form, [&form, seconds = 0, said = false]() mutable {
      ++seconds;
      if (!said) {
        for (const trelvan::LogLine& line : form.log().Lines()) {
          if (!said && line.text.find("Auto-saves are behind") != std::string::npos) {
            said = true;
            std::fprintf(stderr, "%d s: said: %s\n", seconds, line.text.c_str());
          }
        }
      }
      std::fprintf(stderr, "%d s: dropped %llu waiting %llu paused %d\n", seconds,
                   static_cast<unsigned long long>(KavrelSim_DroppedCycles()),
                   static_cast<unsigned long long>(form.files().UnwrittenCycles()), form.acq.paused() ? 1 : 0);
    });
    trace->start(1000);
  }
  uint64_t dropped = 0;
  QTimer::singleShot(std::atoi(argv[2]) * 1000, &form, [&] {
    dropped = KavrelSim_DroppedCycles();
    form.Button1Click();
    auto* idle = new QTimer(&form);
    QObject::connect(idle, &QTimer::timeout, &form, [&] {
      if (!form.files().Busy() && !form.files().WritingIndex()) app.quit();
    });
    idle->start(50);
  });
  app.exec();
  const double gapMs = form.engine() != nullptr ? form.engine()->LongestGapUs() / 1000.0 : -1.0;
  std::printf("lost %llu dropped %llu gap_ms %.1f\n", static_cast<unsigned long long>(form.acq.health.drops.lost()),
              static_cast<unsigned long long>(dropped), gapMs);
  form.close();
  return 0;
}
