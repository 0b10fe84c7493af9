#include "app/parts/file_operations.h"

#include <QFile>
#include <QFileInfo>

#include "acquisition/poll.h"
#include "acquisition/run_health.h"
#include "acquisition/store_clear.h"
#include "app/parts/locale_texts.h"
#include "app/parts/report_mailbox.h"
#include "device/log_colours.h"
#include "files/leftover_parts.h"
#include "files/recording_json.h"
#include "files/run_files.h"
#include "files/sample_load.h"
#include "files/sample_formats.h"
#include "files/sample_save.h"

namespace trelvan {

namespace {

const QStringList SaveFilters = {"bin file (*.bin)", "txt file (*.txt)"};
const QStringList OpenFilters = {"bin file (*.bin)"};
constexpr int RetryCheckMs = 1000;
constexpr int LoadProgressAfterMs = 500;

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string SaveRunningMessage(const std::string& path) {
  return "A Save As to " + path + " is still running: wait for it to end, or cancel it, first!";
}

std::string TextFileRefusal(const std::string& path) {
  return path + " is a text sample file: Load From reads .bin files only; nothing was loaded!";
}

std::string LoadRunningMessage() { return "A Load From is still running: wait for it to end, or cancel it, first!"; }
std::string LoadFromWhileSamplingMessage() {
  return "Load From would empty the store while sampling: its cycles belong to the run. Press Stop first!";
}
std::string LoadWhileSamplingMessage(const std::string& name) {
  return name + " cannot go into the store while sampling: press Stop first!";
}

FileOperations::FileOperations(AcquisitionState& state, AcquisitionHooks& hooks, Dialogs& dialogs,
                               QLineEdit* edit45)
    : mailbox_(std::make_unique<ReportMailbox>(&context_)),
      state_(state),
      hooks_(hooks),
      dialogs_(dialogs),
      edit45_(edit45),
      clock_([] { return QDateTime::currentDateTime(); }),
      steadyClock_([] { return AutoSaver::Clock::now(); }),
      locale_(QLocale::system()),
      dateFormat_(locale_.dateFormat(QLocale::ShortFormat)),
      timeFormat_(WithoutTimeZone(locale_.timeFormat(QLocale::LongFormat))),
      saver_(SystemFileWriter()),
      save_(SystemFileWriter(), mailbox_->deliver()),
      load_(SystemFileReader(), mailbox_->deliver()),
      housekeeping_(mailbox_->deliver()) {
  saver_.SetDeliver(mailbox_->deliver());
  saver_.onWritten = [this](bool ok) { AutoSaveWritten(ok); };
  saver_.onFileWritten = [this](const std::string& name, const SampleFileFacts& facts) {
    RunFileWritten(state_, name, facts);
    WriteRunIndex();
  };
  stallTimer_.setSingleShot(true);
  QObject::connect(&stallTimer_, &QTimer::timeout, &context_, [this] { AskAboutStall(); });
  retryTimer_.setInterval(RetryCheckMs);
  QObject::connect(&retryTimer_, &QTimer::timeout, &context_, [this] { RetryAutoSave(); });
}

FileOperations::~FileOperations() {
  save_.Cancel();
  load_.Cancel();
}

void FileOperations::SetFileWriter(FileWriter& writer) {
  writer_ = &writer;
  saver_.SetWriter(writer);
  save_.SetWriter(writer);
}

void FileOperations::SetDateTimeFormats(const QLocale& locale, const QString& dateFormat,
                                        const QString& timeFormat) {
  locale_ = locale;
  dateFormat_ = dateFormat;
  timeFormat_ = timeFormat;
}

QString FileOperations::AutoSaveBaseNameAt(const QDateTime& when) const {
  const QString date = locale_.toString(when.date(), dateFormat_);
  const QString time = locale_.toString(when.time(), timeFormat_);
  return Text(AutoSaveBaseName(date.toStdString(), time.toStdString()));
}

std::string FileOperations::Folder() const { return LocalPath(edit45_->text()); }

std::function<std::string()> FileOperations::BaseNameNow() const {
  return [this] { return AutoSaveBaseNameAt(clock_()).toStdString(); };
}

// ---- Auto-save --------------------------------------------------------------

bool FileOperations::AutoSave() {
  // While closing waits on a run the module would not stop, no new store is
  // handed over: the poll holds its cycles, so that the wait has an end.
  if (closeAgain_ && RunTakesCycles()) return false;
  const uint64_t before = saver_.unwrittenCycles();
  const bool handedOver = saver_.Save(state_, hooks_, Folder(), BaseNameNow(), steadyClock_());
  if (saver_.unwrittenCycles() != before && onUnwrittenChanged) onUnwrittenChanged();
  return handedOver;
}

void FileOperations::RetryAutoSave() { saver_.Retry(hooks_, Folder(), BaseNameNow(), steadyClock_()); }

void FileOperations::RunEnded(RunState how) {
  if (EndRun(state_, how, clock_().toMSecsSinceEpoch() * 1000)) WriteTailOrIndex();
}

std::string FileOperations::RunIndexNameNow() const { return BaseNameNow()() + ".recording.json"; }

void FileOperations::WriteRunIndex() { trelvan::WriteRunIndex(state_, saver_, hooks_, Folder(), indexWritten_); }

uint32_t FileOperations::UnsavedRunTail() const { return trelvan::UnsavedRunTail(state_); }

void FileOperations::WriteTailOrIndex() {
  trelvan::WriteTailOrIndex(state_, saver_, hooks_, {Folder(), BaseNameNow(), steadyClock_()}, true,
                            indexWritten_);
}

void FileOperations::AutoSaveWritten(bool ok) {
  if (ok) {
    retryTimer_.stop();
  } else if (!retryTimer_.isActive()) {
    retryTimer_.start();
  }
  if (onUnwrittenChanged) onUnwrittenChanged();
  // A store that filled while these rows were written waits for them.
  if (ok && (!closeAgain_ || !RunTakesCycles()) && (state_.paused() || state_.store.full())) {
    EndPause(state_, hooks_);
  }
  if (ok) WriteTailOrIndex();
  if (closeAgain_) {
    if (ok || saver_.unwrittenCycles() == 0) {
      CloseWhenIdle();
    } else {
      AskAboutUnwritten();
    }
  }
}

// ---- Save As ----------------------------------------------------------------

void FileOperations::Button4Click() {
  if (save_.running()) {
    hooks_.LogMessage(SaveRunningMessage(save_.path()), LogRed);
    return;
  }
  const uint32_t count = state_.store.cycleCount;
  if (count == 0) {
    hooks_.LogMessage("No data for save!", LogRed);
    return;
  }
  // The rows of the press are held from here on: the poll goes on while the
  // dialogs are open and while the file is written, and a store that starts
  // again at row 0 meanwhile does so in fresh arrays.
  SaveRows rows{state_.store.raw, state_.store.volts, count,
                std::make_shared<const SampleFileFacts>(StoreRowsFacts(state_, count, false))};
  const FileChoice choice = dialogs_.SaveFile("Save As", SaveFilters, saveFilter_, true);
  if (choice.path.isEmpty()) return;
  saveFilter_ = choice.filterIndex == 0 ? 0 : 1;
  const SampleFormat format = saveFilter_ == 0 ? SampleFormat::Bin : SampleFormat::Text;
  const QString path = Text(WithExtension(choice.path.toStdString(), format));
  if (path != choice.path && QFileInfo::exists(path) &&
      !dialogs_.Confirm(path + " already exists.\nDo you want to replace it?")) {
    return;
  }
  if (save_.running()) {  // one began while the question was open
    hooks_.LogMessage(SaveRunningMessage(save_.path()), LogRed);
    return;
  }
  saveProgress_ = dialogs_.Progress("Save As", "Saving " + QString::number(count) + " cycles to " + path, 0,
                                    true, [this] { save_.Cancel(); });
  save_.Start(std::move(rows), format, LocalPath(path), hooks_,
              [this](int percent) {
                if (saveProgress_) saveProgress_->SetPercent(percent);
              },
              [this](bool) {
                saveProgress_.reset();
                if (askingAboutSave_) dialogs_.DismissQuestion();  // nothing runs to ask about
                if (closeAgain_) CloseWhenIdle();
              });
}

// ---- Change -----------------------------------------------------------------

void FileOperations::Button26Click() {
  QString folder = dialogs_.PickFolder(edit45_->text());
  if (folder.isEmpty()) return;
  if (!folder.endsWith(u'/')) folder += u'/';
  edit45_->setText(folder);
  saver_.RetryNow();
  RetryAutoSave();
  if (state_.paused()) EndPause(state_, hooks_);
  if (!Busy()) RecoverLeftovers();
}

void FileOperations::RecoverLeftovers() {
  FileWorker* worker = &housekeeping_;
  FileWriter* writer = writer_;
  AcquisitionHooks* log = &hooks_;
  housekeeping_.Post([worker, writer, log, folder = Folder()] {
    const std::vector<Leftover> found = trelvan::RecoverLeftovers(*writer, folder);
    if (found.empty()) return;
    worker->Report([log, found] {
      for (const Leftover& leftover : found) {
        log->LogMessage(LeftoverMessage(leftover), LeftoverIsBad(leftover) ? LogRed : LogBlue);
      }
    });
  });
}

// ---- Emptying the store -----------------------------------------------------

bool FileOperations::StoreUnsaved() const {
  return (AcquisitionPaused(state_) && state_.store.full()) || UnsavedRunTail() > 0;
}

uint64_t FileOperations::UnsavedCycles() const {
  // Rows being written are not counted: they wait for the write's end.
  uint64_t cycles = saver_.writing() ? 0 : UnsavedWriterCycles();
  if (StoreUnsaved()) cycles += uint64_t{state_.store.cycleCount} + state_.waitingCycles + state_.reads.Cycles();
  return cycles;
}

bool FileOperations::MayEmptyStore() {
  if (UnsavedCycles() == 0) return true;
  // One try, as far as handing the rows to the writer goes (a retry of a
  // failed write only when it is due).
  if (StoreUnsaved()) {
    EndPause(state_, hooks_);
  } else {
    RetryAutoSave();
  }
  if (onUnwrittenChanged) onUnwrittenChanged();
  const uint64_t cycles = UnsavedCycles();
  if (cycles == 0) return true;
  if (dialogs_.Choose(Text(DiscardQuestion(cycles)), {"Yes", "No"}, 1) != 0) return false;
  if (!saver_.writing() && UnsavedWriterCycles() > 0) {
    hooks_.LogMessage(std::to_string(saver_.DiscardUnwritten()) + " cycles of a failed auto-save were discarded!",
                      LogRed);
    if (onUnwrittenChanged) onUnwrittenChanged();
  }
  return true;
}

std::string DiscardQuestion(uint64_t cycles) {
  return std::to_string(cycles) + " cycles are not saved to a file. Discard them?";
}

// ---- Load From --------------------------------------------------------------

void FileOperations::Button27Click() {
  if (load_.running()) {
    hooks_.LogMessage(LoadRunningMessage(), LogRed);
    return;
  }
  // Emptying the store would take the run's cycles out of its files (and
  // its later stores out of its index): a load waits for Stop.
  if (IsRunning(state_.adcConfig)) {
    hooks_.LogMessage(LoadFromWhileSamplingMessage(), LogRed);
    return;
  }
  if (state_.store.cycleCount != 0 &&
      !dialogs_.Confirm("This operation will clear all the previous sample data!!!")) {
    return;
  }
  // The store is emptied only once a file is chosen and found to be no text
  // sample file: Cancel, or a refused file, keeps it.
  const FileChoice choice = dialogs_.OpenFile("Load From", OpenFilters);
  if (choice.path.isEmpty() || load_.running()) return;
  const std::string path = LocalPath(choice.path);
  if (HasTextExtension(path)) {
    hooks_.LogMessage(TextFileRefusal(path), LogRed);
    return;
  }
  // Its first bytes are read on the worker; the load goes on from there.
  load_.Probe(path, [this, path, shown = choice.path](bool text, bool cancelled) {
    if (cancelled) {
      if (closeAgain_) CloseWhenIdle();
    } else if (text) {
      hooks_.LogMessage(TextFileRefusal(path), LogRed);
    } else {
      const std::optional<FileConversion> recorded = load_.probedConversion();
      LoadInto(path, shown);
      if (recorded && load_.running()) SayIfConversionDiffers(path, *recorded);
    }
  });
}

void FileOperations::LoadFromReader(std::unique_ptr<FileReader> reader, const std::string& name,
                                    std::optional<FileConversion> recorded, const std::string& openingLine) {
  if (IsRunning(state_.adcConfig)) {
    hooks_.LogMessage(LoadWhileSamplingMessage(name), LogRed);
    return;
  }
  if (load_.running()) {
    hooks_.LogMessage(LoadRunningMessage(), LogRed);
    return;
  }
  if (state_.store.cycleCount != 0 &&
      !dialogs_.Confirm("This operation will clear all the previous sample data!!!")) {
    return;
  }
  if (load_.running() || IsRunning(state_.adcConfig)) return;  // changed while asked
  // The worker takes the reader as the load starts; the file reader is the
  // load's own again for the next one.
  otherReader_ = std::move(reader);
  load_.SetReader(*otherReader_);
  LoadInto(name, QString::fromStdString(name), openingLine);
  load_.SetReader(*reader_);
  if (recorded && load_.running()) SayIfConversionDiffers(name, *recorded);
}

void FileOperations::SayIfConversionDiffers(const std::string& name, const FileConversion& recorded) {
  bool differs = recorded.fullScaleVolts != state_.fullScaleVolts;
  for (const float f : recorded.factors) differs = differs || f != 1.0f;
  if (differs) hooks_.LogMessage(ConversionDiffersMessage(name, recorded, state_.fullScaleVolts), LogRed);
}

void FileOperations::LoadInto(const std::string& path, const QString& shownPath, const std::string& openingLine) {
  if (load_.running() || !MayEmptyStore()) return;
  if (!openingLine.empty()) hooks_.LogMessage(openingLine, LogBlue);
  DropWaitingCycles(state_, hooks_);
  ClearSampleStore(state_, hooks_);
  loadPath_ = path;
  loadProgress_ = dialogs_.Progress("Load From", "Loading " + shownPath, LoadProgressAfterMs, true, [this] {
    load_.Cancel();
    // A read the file system does not answer keeps the load running.
    QTimer::singleShot(cancelAnswerMs_, &context_, [this] {
      if (load_.running()) hooks_.LogMessage(LoadNotAnsweringMessage(loadPath_), LogRed);
    });
  });
  load_.Start(state_, hooks_, path,
              [this](int percent) {
                if (loadProgress_) loadProgress_->SetPercent(percent);
              },
              [this](const LoadReport&) {
                loadProgress_.reset();
                if (closeAgain_) CloseWhenIdle();
              });
}

// ---- Closing ----------------------------------------------------------------

bool FileOperations::ReadyToClose(std::function<void()> closeAgain) {
  if (closeAgain_) return false;  // already waiting
  if (mayClose_) return true;
  if (!Busy() && saver_.unwrittenCycles() == 0 && UnsavedCycles() == 0) return true;
  if (save_.running() && !unattended_) {
    askingAboutSave_ = true;
    const int answer = dialogs_.Choose(
        Text("A Save As to " + save_.path() + " is still running. Wait for it to end, or cancel it?"),
        {"Wait", "Cancel the save"}, 0);
    askingAboutSave_ = false;
    // A save that ended while asked has been answered by its end: the window closes.
    if (save_.running()) {
      if (answer < 0) return false;  // the question was closed: the window stays
      if (answer == 1) save_.Cancel();
    }
  }
  load_.Cancel();  // a load stops at once; what it stored is not kept anyway
  closeAgain_ = std::move(closeAgain);
  CloseWhenIdle();
  return false;
}

void FileOperations::HandOverForClosing() {
  if (saver_.writing() || saver_.failing()) return;  // the write's end (or the question) comes first
  // A full store and the cycles held behind it, then the run's last rows.
  if (state_.paused() || state_.store.full() || !state_.reads.Empty()) EndPause(state_, hooks_);
  if (!saver_.writing()) WriteTailOrIndex();
  if (onUnwrittenChanged) onUnwrittenChanged();
}

std::string LoadNotAnsweringMessage(const std::string& path) {
  return "Load From of " + path + " does not answer: its read has not returned; the load ends when it does!";
}

std::string StallQuestion(const std::string& what) {
  return "Closing waits for " + what + ", whose file system does not answer. Wait, or quit anyway? "
         "(Quitting leaves every file written as it is.)";
}

std::string FileOperations::WaitedFor() const {
  if (load_.running()) return "the Load From of " + loadPath_;
  if (save_.running()) return "the Save As to " + save_.path();
  return "the auto-save to " + Folder();
}

void FileOperations::WatchForStall() {
  if (stallTimer_.isActive()) return;
  stallTimer_.start(load_.running() ? cancelAnswerMs_ : stallQuestionMs_);
}

void FileOperations::AskAboutStall() {
  if (!closeAgain_ || !Busy() || unattended_) return;
  const int answer = dialogs_.Choose(Text(StallQuestion(WaitedFor())), {"Wait", "Quit anyway"}, 0);
  if (!closeAgain_ || !Busy()) return;  // it ended while asked
  if (answer == 1) {
    // The worker is left where it hangs; the program ends without it.
    abandoned_ = true;
    abandonedAtClosing_ = uint64_t{saver_.unwrittenCycles()} + UnsavedCycles();
    CloseNow();
  } else if (answer == 0) {
    stallTimer_.start(stallQuestionMs_);
  }
}

void FileOperations::CloseWhenIdle() {
  if (save_.running() || load_.running()) {  // their ends call this again
    WatchForStall();
    return;
  }
  if (!RunTakesCycles()) HandOverForClosing();
  if (saver_.writing()) {
    if (!closeProgress_) {
      const uint64_t cycles = uint64_t{saver_.unwrittenCycles()} + UnsavedCycles();
      closeProgress_ = dialogs_.Progress(
          "Trelvan",
          QString("Writing the last auto-save (%1 cycles) before closing ...").arg(cycles),
          0, false, [this] {
            // Cancel: the window stays open; the write goes on. The progress
            // window goes after its own signal has returned.
            closeAgain_ = nullptr;
            QMetaObject::invokeMethod(&context_, [this] { closeProgress_.reset(); }, Qt::QueuedConnection);
          });
    }
    WatchForStall();
    return;  // its end calls this again
  }
  stallTimer_.stop();
  if (UnsavedCycles() == 0) {
    CloseNow();
  } else if (saver_.failing()) {
    AskAboutUnwritten();
  } else {
    AskToDiscard();  // nothing can be written now: the module would not stop
  }
}

bool FileOperations::RunTakesCycles() const {
  return IsRunning(state_.adcConfig) && state_.deviceIndex != NoDevice;
}

void FileOperations::AskToDiscard() {
  if (unattended_) return;  // waits for a second signal
  const uint64_t cycles = UnsavedCycles();
  if (dialogs_.Choose(Text(DiscardQuestion(cycles)), {"Yes", "No"}, 1) == 0) {
    hooks_.LogMessage(std::to_string(cycles) + " cycles were discarded at closing!", LogRed);
    DiscardedFromTheRun(cycles);
    CloseNow();
    return;
  }
  closeAgain_ = nullptr;
  closeProgress_.reset();
}

void FileOperations::DiscardedFromTheRun(uint64_t cycles) {
  discardedAtClosing_ += cycles;
  RunRecord& run = state_.run;
  if (cycles == 0 || run.runId.empty() || run.state == RunState::Recording) return;
  // The run's index says how many of its cycles no file holds (the writer
  // finishes it before the program ends).
  run.unwrittenCycles += cycles;
  ++run.revision;
  WriteRunIndex();
}

void FileOperations::CloseNow() {
  closeProgress_.reset();
  std::function<void()> closeAgain = std::exchange(closeAgain_, nullptr);
  if (!closeAgain) return;
  // The close it asks for is not checked again: what is left was discarded.
  // It comes from the event loop: asked for inside the close under way (a
  // question answered there), it would be dropped, and the window would
  // stay with its module open.
  mayClose_ = true;
  QMetaObject::invokeMethod(
      &context_,
      [this, closeAgain = std::move(closeAgain)] {
        closeAgain();
        mayClose_ = false;
      },
      Qt::QueuedConnection);
}

FileOperations::Left FileOperations::LeaveNow() {
  // Stores waiting behind the write under way are not written once the
  // window has gone: they count as given up.
  const uint64_t underWay = saver_.cyclesUnderWay();
  const uint64_t behind = saver_.writing() ? saver_.unwrittenCycles() - underWay : 0;
  const Left cycles{UnsavedCycles() + behind, underWay};
  DiscardedFromTheRun(cycles.unsaved);
  save_.Cancel();
  load_.Cancel();
  saver_.DiscardUnwritten();
  if (onUnwrittenChanged) onUnwrittenChanged();
  closeAgain_ = nullptr;
  closeProgress_.reset();
  mayClose_ = true;
  return cycles;
}

void FileOperations::AskAboutUnwritten() {
  if (unattended_) {
    // Try again, when the retry is due; the retry timer keeps trying.
    RetryAutoSave();
    if (!retryTimer_.isActive()) retryTimer_.start();
    return;
  }
  // Every cycle closing would leave behind: the writer's, the store's and
  // those held for it.
  const uint64_t cycles = UnsavedCycles();
  const int answer = dialogs_.Choose(
      Text("The auto-save of " + std::to_string(cycles) + " cycles to " + saver_.failedFolder() + " failed (" +
           saver_.failure() + "). Try again, pick another folder, or discard them?"),
      {"Try again", "Pick another folder", Text("Discard " + std::to_string(cycles) + " cycles")}, 0);
  switch (answer) {
    case 0:
      saver_.RetryNow();
      RetryAutoSave();
      CloseWhenIdle();
      return;
    case 1:
      Button26Click();
      if (!saver_.writing()) {  // no folder picked
        AskAboutUnwritten();
        return;
      }
      CloseWhenIdle();
      return;
    case 2:
      saver_.DiscardUnwritten();
      hooks_.LogMessage(std::to_string(cycles) + " cycles of a failed auto-save were discarded at closing!", LogRed);
      DiscardedFromTheRun(cycles);
      if (onUnwrittenChanged) onUnwrittenChanged();
      CloseNow();  // the store's rows go with the window
      return;
    default:  // the question was closed: the window stays open
      closeAgain_ = nullptr;
      closeProgress_.reset();
  }
}

}  // namespace trelvan
