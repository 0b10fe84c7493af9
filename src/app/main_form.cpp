/*
 * The main window builds its parts around the controls, serves as the hooks object the acquisition
 * core calls, and forwards those hooks to the message log, the settings panel, the table and wave
 * adapters and the file operations made in the constructor. Each handler connected here, and each
 * device notice, runs inside Guard, which shows an input error in a box and then calls SyncEngine
 * so the engine follows the run. In engine mode the engine reads the FIFO on its own thread and
 * EngineRead posts a queued Timer1Timer to the window; in by-hand mode each Timer1 tick reads the
 * device itself. Closing stops a running run, waits for file work, then runs FormClose once.
 */
#include "app/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "acquisition/acquisition_engine.h"
#include "acquisition/connection.h"
#include "acquisition/poll.h"
#include "acquisition/run_health.h"
#include "acquisition/sampling_control.h"
#include "acquisition/set_config.h"
#include "acquisition/store_clear.h"
#include "app/close_signals.h"
#include "app/build_stamp.h"
#include "app/chart_image_menu.h"
#include "app/device_notify.h"
#include "app/error_guard.h"
#include "app/input_focus.h"
#include "app/keyboard.h"
#include "app/parts/about_form.h"
#include "app/parts/auto_save_folder.h"
#include "app/parts/file_operations.h"
#include "app/parts/locale_texts.h"
#include "app/parts/log_copy_actions.h"
#include "device/version_texts.h"
#include "app/parts/mnemonics.h"
#include "app/parts/settings_panel.h"
#include "app/recording_access.h"
#include "browser/qt/recording_opener.h"
#include "device/input_error.h"
#include "device/log_colours.h"
#include "views/qt/table_view_adapter.h"
#include "views/qt/wave_chart_adapter.h"

namespace trelvan {

TMainForm::TMainForm(DeviceLibrary& device, Dialogs& dialogs, uint32_t storeCapacity,
                     PollMode pollMode)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      acq(storeCapacity),
      device_(device),
      dialogs_(dialogs) {
  // The controls are handed to the parts below, so the layout has to exist before any of them is
  // made.
  BuildLayout();
  log_ = std::make_unique<MessageLog>(RichEdit1);
  settings_ = std::make_unique<SettingsPanel>(SettingsWidgets{
      ComboBox8, ComboBox6, ComboBox5, ComboBox4, ComboBox3, ComboBox1, ComboBox2, Edit2, Edit1,
      Edit4});
  table_ = std::make_unique<TableViewAdapter>(
      acq.store, acq.channelStats,
      TableWidgets{RichEdit2, ScrollBar1, Button8, PageControl1, TabSheet2, currentBoxes, maxBoxes,
                   minBoxes, pkpkBoxes});
  const auto logFn = [this](const std::string& text, uint32_t colour) { LogMessage(text, colour); };
  wave_ = std::make_unique<WaveChartAdapter>(
      acq.store,
      WaveWidgets{Chart1, Edit13, Button11, Button12, Button13, Button14, Button15, Button16,
                  Button17, Button18, Button19, Button21, Button22, Button23, Button24, traceChecks},
      logFn);
  // Errors the table and wave adapters raise are shown in the same error box the handlers use.
  table_->SetErrorHandler(ErrorBox(dialogs_));
  wave_->SetErrorHandler(ErrorBox(dialogs_));
  files_ = std::make_unique<FileOperations>(acq, *this, dialogs_, Edit45);
  // Status panel 0 shows the writer's unsaved cycles, so it is redrawn whenever that count
  // changes.
  files_->onUnwrittenChanged = [this] { UpdateConnectionPanel(); };
  chartMenu_ = new ChartImageMenu(Chart1, dialogs_, logFn, ErrorBox(dialogs_));
  logCopy_ = new LogCopyActions(RichEdit1, PopupMenu1);
  ConnectHandlers();
  InstallKeyboard(*this);
  // A recording that cannot be opened is reported in a guarded error box.
  recordings_ = std::make_unique<RecordingOpener>(
      [this](const QString& text) { Guarded(dialogs_, [&] { dialogs_.Error("Trelvan", text); }); }, this);
  InstallRecordingAccess(*this);
  // The window starts with no module connected; Button7 is what connects one.
  acq.deviceIndex = NoDevice;
  // In ByHand mode there is no engine, and Timer1Timer reads the device itself. The engine reads
  // its clock through NowUs, so a test's steady clock applies to it too.
  if (pollMode == PollMode::Engine) {
    engine_ = std::make_unique<AcquisitionEngine>(
        device_, acq.reads, [this] { return NowUs(); }, [this] { EngineRead(); });
  }
}

TMainForm::~TMainForm() {
  engine_.reset();  // no report is posted to a window being destroyed
  // Device notices stop reaching this window before its members are destroyed.
  SetNotifyTarget(nullptr);
}

// Runs on the engine's thread. The atomic flag folds a burst of reads into one queued report. The
// flag is cleared on the window's thread before Timer1Timer runs, so a read that arrives during it
// posts a fresh report. A report that lands after Timer1 has stopped does nothing.
void TMainForm::EngineRead() {
  if (readReported_.exchange(true)) return;  // one report waits already
  QMetaObject::invokeMethod(
      this,
      [this] {
        readReported_ = false;
        if (Timer1->isActive()) Guard([&] { Timer1Timer(); });
      },
      Qt::QueuedConnection);
}

// Runs after every guarded piece of work. The engine runs only while sampling and before the
// window has closed. It is held while MayReadFifo refuses more reads, and ended in every other
// case.
void TMainForm::SyncEngine() {
  if (!engine_) return;
  if (IsRunning(acq.adcConfig) && !closed_) {
    engine_->Hold(!MayReadFifo(acq));
    engine_->Run(acq.deviceIndex, engineIntervalMs_);
  } else {
    engine_->End();
  }
}

template <class Work>
void TMainForm::Guard(Work&& work) {
  // Any other error thrown by the work is left to Guarded.
  Guarded(dialogs_, [&] {
    try {
      work();
    } catch (const InputError& e) {
      ErrorBox(dialogs_)(e.what());
      FocusRefusedBox(*this, e);  // once the box has closed
    }
  });
  // This runs after the work even when an InputError was caught, so a refused input still leaves
  // the engine matching the run.
  SyncEngine();
}

// A non-template way in for callers outside this window, with the same error handling and engine
// sync.
void TMainForm::GuardWork(const std::function<void()>& work) { Guard(work); }

void TMainForm::ConnectHandlers() {
  const auto on = [this](QPushButton* button, void (TMainForm::*handler)()) {
    // Each click runs its handler through Guard; the member pointer is captured by value in the
    // lambda.
    connect(button, &QPushButton::clicked, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
  };
  on(Button1, &TMainForm::Button1Click);
  on(Button2, &TMainForm::Button2Click);
  on(Button3, &TMainForm::Button3Click);
  on(Button4, &TMainForm::Button4Click);
  on(Button5, &TMainForm::Button5Click);
  on(Button6, &TMainForm::Button6Click);
  on(Button7, &TMainForm::Button7Click);
  on(Button9, &TMainForm::Button9Click);
  on(Button20, &TMainForm::Button20Click);
  on(Button25, &TMainForm::Button25Click);
  on(Button26, &TMainForm::Button26Click);
  on(Button27, &TMainForm::Button27Click);
  connect(Timer1, &QTimer::timeout, this, [this] { Guard([&] { Timer1Timer(); }); });
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) {
            Guard([&] { PopupMenu1->popup(RichEdit1->mapToGlobal(at)); });
          });
  // This needs PopupMenu1 to hold at least two actions: the first clears the log and the second
  // saves it.
  const auto actions = PopupMenu1->actions();
  connect(actions[0], &QAction::triggered, this, [this] { Guard([&] { Save1Click(); }); });
  connect(actions[1], &QAction::triggered, this, [this] { Guard([&] { Save2Click(); }); });
}

// main calls this before the kept settings are applied, so the config, cleared store, chart state
// and auto-save folder set here are defaults those settings may replace.
void TMainForm::FormCreate() {
  LogMessage("Welcome to use Trelvan software", LogBlue);
  SetDefaultConfig(acq.adcConfig);
  // Without the USB notice the program still runs; only the log warns that removal goes unseen.
  if (!device_.SetUSBNotify(1, &USBNotifyCallback)) {
    LogMessage("Kavrel_SetUSBNotify failed: unplugging the module will not be noticed!", LogRed);
  }
  // From here on, device notices are delivered to this window as DeviceNotifyEvent.
  SetNotifyTarget(this);
  acq.store.Restart();
  RefreshControls();
  Button9Click();
  wave_->Button13Click();
  Edit45->setText(DefaultAutoSaveFolder());
}

// ---- Handlers --------------------------------------------------------------

void TMainForm::StopRun() {
  files_->RetryAutoSaveNow();  // Stop makes one try to end a pause, whatever the retry delay
  if (engine_) {
    // The reads the engine took before the press are stored first (behind
    // a pause they wait with its cycles).
    engine_->End();
    // The engine-mode Timer1Timer only stores what the engine already read. It runs only when the
    // store may take reads and there are some waiting.
    if (MayReadFifo(acq) && !acq.reads.Empty()) trelvan::Timer1Timer(acq, *this);
  }
  // StopSample follows only after the engine has ended and its reads are in the store.
  StopSample(acq, device_, *this);
  SyncEngine();
}

// One button does both jobs: Stop while running, Start otherwise.
void TMainForm::Button1Click() {
  if (IsRunning(acq.adcConfig)) {
    StopRun();
    return;
  }
  // With an auto-save folder set, Start first needs the file operations to allow emptying the
  // store. With the folder empty, that check is skipped.
  if (!Edit45->text().isEmpty() && !files_->MayEmptyStore()) return;
  const DateTimeTexts now = LocaleDateTimeTexts(QDateTime::currentDateTime());
  StartInputs inputs;
  inputs.autoSavePath = Edit45->text().toStdString();
  inputs.factorTexts = FactorTexts();
  // The run's start time is the locale date and time texts joined by one space.
  inputs.startDateTime = (now.date + " " + now.time).toStdString();
  StartSample(acq, device_, *this, inputs);
  SyncEngine();
}

void TMainForm::Button2Click() {
  if (IsRunning(acq.adcConfig)) {
    LogMessage(SetConfigWhileSamplingMessage(), LogRed);
    return;
  }
  // The panel's values are packed on top of the current config.
  const AdcConfig packed = settings_->PackAdcSettings(acq.adcConfig);
  SetConfig(acq, device_, *this, packed);
}

void TMainForm::Button3Click() {
  TForm1 about(this, device_, acq.deviceIndex,
               [this](const std::string& text, uint32_t colour) { LogMessage(text, colour); },
               QString::fromLatin1(BuildDateTime()));
  about.exec();
}

void TMainForm::Button4Click() { files_->Button4Click(); }

void TMainForm::Button5Click() {
  if (!dialogs_.Confirm("Are you sure to enter dfu mode?")) return;
  EnterDfuMode(acq, device_, *this);
}

void TMainForm::Button6Click() {
  // A single read is refused while a file is being loaded into the store.
  if (files_->LoadingIntoStore()) {
    LogMessage(LoadRunningMessage(), LogRed);
    return;
  }
  ReadOnce(acq, device_, *this, FactorTexts());
}

void TMainForm::Button7Click() {
  // With no device connected, BeginConnection runs before the toggle.
  if (acq.deviceIndex == NoDevice) BeginConnection();
  ConnectOrDisconnect(acq, device_, *this);
  SyncEngine();
}

void TMainForm::Button9Click() {
  if (IsRunning(acq.adcConfig)) {
    LogMessage(ClearBuffWhileSamplingMessage(), LogRed);
    return;
  }
  // The store is cleared only when the file operations allow emptying it.
  if (files_->MayEmptyStore()) ClearBuff(acq, device_, *this);
}

void TMainForm::Button20Click() { device_.ADCReset(acq.deviceIndex); }

void TMainForm::Button25Click() {
  // The checkbox state becomes the DFU pin level, 1 or 0.
  device_.DFUPinSet(acq.deviceIndex, CheckBox17->isChecked() ? 1 : 0);
}

void TMainForm::Button26Click() { files_->Button26Click(); }

void TMainForm::Button27Click() { files_->Button27Click(); }

void TMainForm::Timer1Timer() {
  if (engine_) {
    // Allocation failures the engine counted since the last take are logged once, as a count,
    // before its reads are stored.
    if (const uint64_t failed = engine_->TakeAllocationFailures()) LogMessage(AllocationFailedMessage(failed), LogRed);
    trelvan::Timer1Timer(acq, *this);
  } else {
    trelvan::Timer1Timer(acq, device_, *this);
  }
  SyncEngine();
}

void TMainForm::Save1Click() { log_->Clear(); }

void TMainForm::Save2Click() { log_->SaveAs(dialogs_); }

void TMainForm::FormClose() {
  // The notify target is cleared and the engine ended before CloseOnExit, so neither a notice nor
  // an engine read reaches the device while it is being closed.
  SetNotifyTarget(nullptr);
  if (engine_) engine_->End();
  CloseOnExit(acq, device_);
}

void TMainForm::OnDeviceNotify(uint32_t wParam, uint32_t lParam) {
  // When the notice is the running module's removal, the engine ends first. What it read is stored
  // before the core handles the removal.
  if (engine_ && RemovesTheRunningModule(acq, wParam, lParam)) {
    // What the engine read before the removal belongs to the run.
    engine_->End();
    if (MayReadFifo(acq) && !acq.reads.Empty()) trelvan::Timer1Timer(acq, *this);
  }
  trelvan::OnDeviceNotify(acq, *this, wParam, lParam);
  SyncEngine();
}

bool TMainForm::event(QEvent* e) {
  if (e->type() == DeviceNotifyEvent::Kind) {
    const auto* notice = static_cast<DeviceNotifyEvent*>(e);
    // A notice from an earlier connection is swallowed unhandled, yet still counts as handled.
    if (IsCurrentConnection(*notice)) Guard([&] { OnDeviceNotify(notice->wParam, notice->lParam); });
    return true;
  }

  return QWidget::event(e);
}

void TMainForm::CloseOnSignal(int signal) {
  // Once the window has closed, further signals do nothing.
  if (closed_) return;
  const std::string name = SignalName(signal);
  // For example, a second signal with 12 unsaved cycles and none being written logs "<name> again:
  // closing now; 12 cycles are not saved to a file!" in red.
  if (signals_++ == 0) {
    LogMessage(name + ": closing once every cycle is in a file (a second signal closes at once)", LogBlue);
    files_->CloseUnattended();
  } else {
    const FileOperations::Left left = files_->LeaveNow();
    std::string text = name + " again: closing now";
    if (left.unsaved > 0) text += "; " + std::to_string(left.unsaved) + " cycles are not saved to a file";
    if (left.beingWritten > 0) text += "; " + std::to_string(left.beingWritten) + " cycles are still being written";
    LogMessage(left.unsaved > 0 ? text + "!" : text, left.unsaved > 0 ? LogRed : LogBlue);
  }
  // On the first signal, closeEvent can still refuse this close until file work ends. After
  // LeaveNow, it does not wait.
  close();
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // Closing ends a run as Stop does (the module's FIFO read, the run's last
  // rows and index written), then waits for every cycle to be in a file.
  if (!closed_ && IsRunning(acq.adcConfig)) Guard([&] { StopRun(); });
  // ReadyToClose gets close() as its callback, so the window tries to close again once file work
  // has ended.
  if (!closed_ && !files_->ReadyToClose([this] { close(); })) {
    e->ignore();  // file work ends first; then the window closes again
    return;
  }
  // closed_ makes FormClose run once. A later close event is accepted without stopping the run or
  // waiting again.
  if (!closed_) {
    closed_ = true;
    Guard([&] { FormClose(); });
  }
  e->accept();
}

// ---- Hooks of the acquisition core -----------------------------------------

void TMainForm::ResetWaveStart() { wave_->ResetWaveStart(); }
void TMainForm::ResetTableView() { table_->ResetTableView(); }
void TMainForm::ClearStatsDisplay() { table_->ClearStatsDisplay(); }
void TMainForm::ClearWaveSeries() { wave_->ClearWaveSeries(); }
void TMainForm::RefreshWaveLabels() { wave_->RefreshWaveLabels(); }
bool TMainForm::AutoSave() { return files_->AutoSave(); }
void TMainForm::ClearLog() { log_->Clear(); }
void TMainForm::ShowNewestRows(uint32_t newCycles) { table_->ShowNewestRows(newCycles); }
void TMainForm::ShowChannelStats() { table_->ShowChannelStats(); }
void TMainForm::AppendWaveRows(uint32_t newCycles) { wave_->AppendWaveRows(newCycles); }
void TMainForm::LimitWaveZoom() { wave_->LimitWaveZoom(); }

void TMainForm::UpdateStatusPanels() {
  const auto texts = settings_->StatusPanelTexts(acq.adcConfig);
  // Panels 1 to 9 take the nine texts in order; panel 0 is the connection panel.
  for (int i = 0; i < 9; ++i) statusPanels_[i + 1]->setText(QString::fromStdString(texts[i]));
  UpdateConnectionPanel();
}

void TMainForm::UpdateConnectionPanel() {
  // Before files_ exists, during construction, the unsaved count is taken as 0.
  const ConnectionPanel panel = ComputeConnectionPanel(acq, files_ ? files_->UnsavedWriterCycles() : 0);
  QLabel* label = statusPanels_[0];
  const QString text = QString::fromStdString(panel.text);
  // Text, colour and tooltip are each set only when they differ from what the label shows.
  if (label->text() != text) label->setText(text);
  const QString style = panel.red ? QStringLiteral("color: red;") : QString();
  if (label->styleSheet() != style) label->setStyleSheet(style);
  const QString tip = QString::fromStdString(panel.tooltip);
  if (label->toolTip() != tip) label->setToolTip(tip);
}

// It can be called on the engine's thread as well as the window's.
int64_t TMainForm::NowUs() { return steadyClock_ ? steadyClock_() : AcquisitionHooks::NowUs(); }

void TMainForm::ForgetAutoSaveReports() { files_->ForgetAutoSaveReports(); }
uint32_t TMainForm::UnsavedWriterCycles() { return files_->UnsavedWriterCycles(); }

std::string TMainForm::WriterBehindWarning() { return files_->WriterBehindWarning(); }

void TMainForm::RunStarted() {
  RunOrigin origin;
  // Milliseconds since the epoch times 1000, so the UTC origin has millisecond resolution in
  // microsecond units.
  origin.utcNowUs = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
  origin.steadyNowUs = NowUs();
  origin.indexName = files_->RunIndexNameNow();
  origin.programVersion = ProgramVersion();
  // Version selectors 0 to 3 are asked. A selector that cannot be read is left out without a log
  // line, and a second text is joined with ";".
  for (uint8_t selector = 0; selector < 4; ++selector) {
    VersionTexts texts;
    if (ReadVersionTexts(device_, acq.deviceIndex, selector, texts, [](const std::string&, uint32_t) {})) {
      origin.moduleVersions.push_back(texts.text2.empty() ? texts.text1 : texts.text1 + ";" + texts.text2);
    }
  }
  // The run record holds the origin before the run index is written from it.
  BeginRunRecord(acq, std::move(origin));
  files_->WriteRunIndex();
}

void TMainForm::RunEnded(RunState how) { files_->RunEnded(how); }

void TMainForm::LogMessage(const std::string& text, uint32_t colour) {
  log_->LogMessage(QString::fromStdString(text), colour);
}

void TMainForm::RefreshControls() {
  const ControlStates s = ComputeControlStates(acq);
  Button1->setText(WithMnemonic(QString::fromStdString(s.button1Caption)));
  RefreshAcquisitionValues(acq);
  // "[*]" in a title is Qt's modified-mark placeholder; "[*][*]" shows it as text.
  setWindowTitle(QString::fromLatin1(s.windowCaption).replace("[*]", "[*][*]"));
  Button7->setText(WithMnemonic(QString::fromStdString(s.button7Caption)));
  UpdateConnectionPanel();
  // Enabled states come from the same ComputeControlStates result as the captions above.
  Button1->setEnabled(s.button1);
  Button2->setEnabled(s.button2);
  Button3->setEnabled(s.button3);
  Button5->setEnabled(s.button5);
  Button6->setEnabled(s.button6);
  Button9->setEnabled(s.button9);
  Button20->setEnabled(s.button20);
  Button25->setEnabled(s.button25);
  settings_->ShowAdcConfig(acq.adcConfig);
}

void TMainForm::SetPollTimer(bool enabled, int intervalMs) {
  // The interval is set first, so a started timer runs at the new pace.
  Timer1->setInterval(intervalMs);
  if (enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TMainForm::ShowMessage(const std::string& text) {
  dialogs_.Information(QString::fromStdString(text));
}

void TMainForm::ShowDfuPin(bool on) { CheckBox17->setChecked(on); }

std::array<std::string, 8> TMainForm::FactorTexts() const {
  std::array<std::string, 8> texts;
  // Box c holds the factor text for channel c, 0 to 7.
  for (int c = 0; c < 8; ++c) texts[c] = factorBoxes[c]->text().toStdString();
  return texts;
}

}  // namespace trelvan
