// Program entry: --help and --version answer on standard output without a
// window, an unknown option is refused on the error output (status 2);
// otherwise the main window with the kept settings (none with --defaults),
// then the hidden chart window, a recording named on the command line in a
// Recording window, then the event loop; the settings are
// written once the window has closed. An error that escapes is shown in an
// error box. The exit status is 0 when the run's cycles are all in files,
// else 1 with a line on the error output for what is not (see exit_report.h).
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/build_stamp.h"
#include "app/close_signals.h"
#include "app/command_line.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "app/parts/auto_save_folder.h"
#include "app/parts/exit_report.h"
#include "app/parts/file_operations.h"
#include "app/parts/settings_file.h"
#include "app/qt_dialogs.h"
#include "browser/qt/recording_opener.h"
#include "app/toolkit_settings.h"
#include "app/window_settings.h"
#include "device/log_colours.h"
#include "device/linked/linked_device_library.h"

namespace {

// Answers --help or --version: no GUI, so no display is needed.
int PrintAnswer(trelvan::CommandLineAction action, int argc, char** argv) {
  QCoreApplication core(argc, argv);
  std::string text;
  if (action == trelvan::CommandLineAction::PrintVersion) {
    text = trelvan::VersionText(ProgramVersion(), BuildDateTime());
  } else {
    const QString folder =
        trelvan::PlannedAutoSaveFolderFor(QCoreApplication::applicationDirPath());
    text = trelvan::HelpText(folder.toStdString(), trelvan::KeptSettingsPath().toStdString());
  }
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Says on the error output what the end left out of the files; the status.
int SayHowItEnded(const trelvan::ExitFacts& facts) {
  const trelvan::ExitReport report = trelvan::ReportExit(facts);
  for (const std::string& line : report.lines) std::fprintf(stderr, "%s\n", line.c_str());
  return report.status;
}

}  // namespace

int main(int argc, char** argv) {
  // The name the user's data folder is made from, whatever the file is called.
  QCoreApplication::setApplicationName("trelvan");
  QCoreApplication::setApplicationVersion(ProgramVersion());
  const trelvan::CommandLine line = trelvan::ReadCommandLine(argc, argv);
  if (line.action == trelvan::CommandLineAction::Refuse) {
    std::fputs(trelvan::RefusedOptionText(line.refused).c_str(), stderr);
    return trelvan::RefusedExitStatus;
  }
  if (line.action != trelvan::CommandLineAction::OpenWindow) return PrintAnswer(line.action, argc, argv);

  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName("trelvan");
  trelvan::KeepToolkitSettingsForTheRun();
  trelvan::ExitFacts ended;
  try {
    trelvan::LinkedDeviceLibrary device;
    trelvan::QtDialogs dialogs;
    trelvan::TMainForm MainForm(device, dialogs);
    dialogs.SetParent(&MainForm);
    // Load From opens in the auto-save folder until a file has been loaded.
    dialogs.folders().SetFirstFolder("Load From", [&MainForm] { return MainForm.Edit45->text(); });
    MainForm.FormCreate();
    // Read at start-up, before anything samples; written once the window has closed.
    const QString settingsPath = line.defaults ? QString() : trelvan::KeptSettingsPath();
    trelvan::KeptValues kept;
    if (!settingsPath.isEmpty()) {
      trelvan::KeptSettingsRead read = trelvan::ReadKeptSettings(settingsPath);
      if (!read.problem.isEmpty()) MainForm.log().LogMessage(read.problem, trelvan::LogBlue);
      kept = std::move(read.values);
      trelvan::ApplyWindowSettings(MainForm, dialogs.folders(), kept);
    }
    MainForm.files().RecoverLeftovers();
    trelvan::TForm2 Form2;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = MainForm.frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      MainForm.move(frame.topLeft());
    }
    trelvan::PlaceWindow(MainForm, kept);
    MainForm.show();
    if (!line.recording.empty()) MainForm.recordings().Open(QString::fromLocal8Bit(line.recording.c_str()));
    // A logout, a shutdown or Ctrl+C closes the window as its close button does.
    const trelvan::CloseSignals closeSignals([&MainForm](int signal) { MainForm.CloseOnSignal(signal); });
    app.exec();
    ended.discardedAtClosing = MainForm.files().DiscardedAtClosing();
    ended.abandonedAtClosing = MainForm.files().AbandonedAtClosing();
    ended.leftInFifoAtStop = MainForm.acq.health.fifoLeftAtStop;
    // A worker held by a file system that does not answer would hold the
    // program's end too: the user chose to quit without it.
    if (MainForm.files().Abandoned()) std::_Exit(SayHowItEnded(ended));
    if (!settingsPath.isEmpty()) {
      const QString failure =
          trelvan::WriteKeptSettings(settingsPath, trelvan::CaptureWindowSettings(MainForm, dialogs.folders()));
      if (!failure.isEmpty()) {
        std::fprintf(stderr, "trelvan: the settings were not kept: %s (%s)\n", qPrintable(failure),
                     qPrintable(settingsPath));
      }
    }
  } catch (const std::exception& e) {
    ended.escapedError = e.what();
    QMessageBox::critical(nullptr, "Trelvan", QString::fromUtf8(e.what()));
  }
  return SayHowItEnded(ended);
}
