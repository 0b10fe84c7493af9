#pragma once
// The window's file operations: Save As (Button4), the auto-save of a full
// store behind the acquisition hook, the auto-save folder with Change
// (Edit45, Button26) and Load From (Button27). The disk work runs on worker
// threads of the files layer; their reports come back as queued calls, so
// the window's thread never waits on a disk.

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "app/parts/dialogs.h"
#include "files/auto_saver.h"
#include "files/background_load.h"
#include "files/background_save.h"
#include "files/file_access.h"

namespace trelvan {

class ReportMailbox;

class FileOperations {
 public:
  FileOperations(AcquisitionState& state, AcquisitionHooks& hooks, Dialogs& dialogs, QLineEdit* edit45);
  ~FileOperations();

  // The AutoSave hook: hands the full store's rows to the auto-save writer
  // and empties the store; false (the poll pauses) while earlier rows are
  // still unwritten.
  bool AutoSave();
  // Save As: the rows counted at the press as a .bin or .txt file, written
  // on a worker behind a progress window with Cancel.
  void Button4Click();
  // Change: picks the auto-save folder, then retries a failed write and
  // ends a pause at once.
  void Button26Click();
  // Load From: a .bin file into the emptied store, read on a worker. A text
  // sample file (a ".txt" name, or the text row label at its start) is
  // refused with a red line before anything is emptied, and so is any load
  // while sampling: the store's cycles belong to the run.
  void Button27Click();
  // The same load from another source than a file (a stretch of a
  // recording): `name` stands for the file in the load's messages, and
  // `openingLine` is logged in blue once the store may be emptied. Refused
  // with a red line while sampling: the run's rows are never taken out.
  void LoadFromReader(std::unique_ptr<FileReader> reader, const std::string& name,
                      std::optional<FileConversion> recorded, const std::string& openingLine);

  // Stop calls this before it tries to end a pause, so that the try is made
  // even within 5 s of the last one.
  void RetryAutoSaveNow() { saver_.RetryNow(); }
  // The run ended: its last rows go to a file of their own (once nothing
  // waits for an auto-save any more), and its index says how it ended.
  void RunEnded(RunState how);
  // "<start date> <start time>.recording.json" for a run starting now.
  std::string RunIndexNameNow() const;
  // The run's index, rewritten on the writer thread.
  void WriteRunIndex();
  // A new run or a new pause: the next auto-save failure is logged again.
  void ForgetAutoSaveReports() { saver_.ForgetReports(); }
  // Writes the rows of a failed auto-save again when a try is due.
  void RetryAutoSave();

  // Closing the window (after the run was stopped): true when it may close
  // now. Otherwise the file work that must end first (a Save As, a load, a
  // full store and the cycles held for it, the run's last rows, unwritten
  // auto-save rows) is done and waited for, behind a progress window; only a
  // failed write asks (try again, another folder, or discard them all), and
  // `closeAgain` is called once it has ended.
  bool ReadyToClose(std::function<void()> closeAgain);
  // Closing with nobody to answer (a signal asked for it): a Save As is
  // waited for and a failed write is tried again when due, never asked about.
  void CloseUnattended() { unattended_ = true; }
  // Closing at once (a second signal): a Save As is cancelled, the cycles no
  // file holds are given up; a write under way ends before the program does.
  // The next ReadyToClose says yes.
  struct Left {
    uint64_t unsaved = 0;       // given up
    uint64_t beingWritten = 0;  // in the write under way
  };
  Left LeaveNow();

  // Before Start, Clear Buff or Load From empty the store: cycles promised to
  // a file (a full store not handed to the writer, the cycles it held back,
  // rows of a failed write that is not running again) are tried once more
  // and, if still unsaved, discarded only when the user agrees. True when
  // the store may be emptied; the writer's discarded rows are gone then.
  bool MayEmptyStore();
  // Rows the writer holds after a failed write.
  uint32_t UnsavedWriterCycles() const {
    return saver_.failing() ? static_cast<uint32_t>(saver_.unwrittenCycles()) : 0;
  }
  // Every cycle no file holds and no write under way will bring to one: what
  // emptying the store asks about and closing waits for.
  uint64_t UnsavedCycles() const;

  // Closing gave up on a worker the file system holds ("Quit anyway"): the
  // program must end without waiting for it.
  bool Abandoned() const { return abandoned_; }
  // Cycles closing left in no file: discarded with the user's answer (or a
  // second signal), or abandoned in a write the file system held.
  uint64_t DiscardedAtClosing() const { return discardedAtClosing_; }
  uint64_t AbandonedAtClosing() const { return abandonedAtClosing_; }
  // For tests: how long a cancelled load may take to end, and a write to
  // report while closing waits, before the user hears of it.
  void SetStallDelays(int cancelAnswerMs, int stallQuestionMs) {
    cancelAnswerMs_ = cancelAnswerMs;
    stallQuestionMs_ = stallQuestionMs;
  }

  // Looks for what interrupted writes left in the auto-save folder (on a
  // worker) and logs each: recovered in blue, named in red. At start-up and
  // after Change, while no file work runs there.
  void RecoverLeftovers();

  // The state of the file work, for the window's indicators.
  uint64_t UnwrittenCycles() const { return saver_.unwrittenCycles(); }
  bool AutoSaveFailing() const { return saver_.failing(); }
  bool Busy() const { return saver_.writing() || save_.running() || load_.running(); }
  // A run's index is being written (the writer finishes it before the
  // program ends, so closing does not wait for it).
  bool WritingIndex() const { return saver_.writingIndex(); }
  bool Loading() const { return load_.running(); }
  // A Load From reads into the store's own rows: nothing else may add rows.
  bool LoadingIntoStore() const { return load_.intoStore(); }
  // Called after every change of the auto-save's unwritten rows.
  std::function<void()> onUnwrittenChanged;

  // The auto-save base name at `when`: date and time texts in the formats.
  QString AutoSaveBaseNameAt(const QDateTime& when) const;

  // For tests: the file system, the clocks and the date and time formats
  // (by default the system's short date and long time without time zone).
  // The file system is changed only while no file work runs.
  void SetFileWriter(FileWriter& writer);
  std::string WriterBehindWarning() const { return saver_.BehindWarning(); }
  // Bytes of full stores that may wait for a slow disk (1 GiB by default).
  void SetWriterBudgetBytes(uint64_t bytes) { saver_.SetBudgetBytes(bytes); }
  void SetFileReader(FileReader& reader) {
    reader_ = &reader;
    load_.SetReader(reader);
  }
  void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  void SetSteadyClock(std::function<AutoSaver::Clock::time_point()> clock) { steadyClock_ = std::move(clock); }
  void SetDateTimeFormats(const QLocale& locale, const QString& dateFormat, const QString& timeFormat);

 private:
  std::string Folder() const;
  std::function<std::string()> BaseNameNow() const;
  void AutoSaveWritten(bool ok);
  void WriteTailOrIndex();
  // The ended run's rows in the store that no file holds yet.
  uint32_t UnsavedRunTail() const;
  void AskAboutUnwritten();
  // Closing: the next file work that brings every cycle to a file, once
  // nothing else runs; the window closes when none is left.
  void CloseWhenIdle();
  void HandOverForClosing();
  // A worker closing waits for does not report: the user may quit anyway.
  void WatchForStall();
  void AskAboutStall();
  std::string WaitedFor() const;
  void AskToDiscard();
  // The module still delivers cycles to this run (it did not stop).
  bool RunTakesCycles() const;
  void CloseNow();
  // Closing gave up `cycles`: counted, and in an ended run's index.
  void DiscardedFromTheRun(uint64_t cycles);
  // A full store waits for the writer (with the cycles held for it), or the
  // ended run's last rows are in no file yet.
  bool StoreUnsaved() const;
  // The red line of a load whose source was recorded with another range or
  // factors than it is loaded with.
  void SayIfConversionDiffers(const std::string& name, const FileConversion& recorded);
  void LoadInto(const std::string& path, const QString& shownPath, const std::string& openingLine = {});

  // First, so it goes last: the workers (below) are joined before it, and
  // the reports still queued for it go with it.
  QObject context_;
  // The workers' reports wait here until a queued call runs them on the
  // window's thread (before the workers: it outlives them).
  std::unique_ptr<ReportMailbox> mailbox_;
  AcquisitionState& state_;
  AcquisitionHooks& hooks_;
  Dialogs& dialogs_;
  QLineEdit* edit45_;
  FileWriter* writer_ = &SystemFileWriter();
  FileReader* reader_ = &SystemFileReader();
  std::unique_ptr<FileReader> otherReader_;  // the source of the load from another reader
  std::function<QDateTime()> clock_;
  std::function<AutoSaver::Clock::time_point()> steadyClock_;
  QLocale locale_;
  QString dateFormat_;
  QString timeFormat_;
  int saveFilter_ = 0;  // SaveDialog1 offers the filter chosen last
  std::pair<std::string, uint64_t> indexWritten_;  // the run and revision of the index handed over last
  bool askingAboutSave_ = false;  // closing asks whether to wait for a Save As
  QTimer retryTimer_;
  QTimer stallTimer_;
  int cancelAnswerMs_ = 1000;
  int stallQuestionMs_ = 10'000;
  bool abandoned_ = false;
  uint64_t discardedAtClosing_ = 0;
  uint64_t abandonedAtClosing_ = 0;
  std::string loadPath_;
  std::unique_ptr<ProgressView> saveProgress_, loadProgress_, closeProgress_;
  std::function<void()> closeAgain_;  // set while closing waits for file work
  bool mayClose_ = false;              // closing has waited for all it had to
  bool unattended_ = false;            // closing asks no question
  AutoSaver saver_;
  BackgroundSave save_;
  BackgroundLoad load_;
  FileWorker housekeeping_;  // looks for leftovers
};

std::string SaveRunningMessage(const std::string& path);
std::string LoadRunningMessage();
std::string LoadWhileSamplingMessage(const std::string& name);
std::string LoadFromWhileSamplingMessage();
std::string TextFileRefusal(const std::string& path);
std::string DiscardQuestion(uint64_t cycles);
std::string LoadNotAnsweringMessage(const std::string& path);
std::string StallQuestion(const std::string& what);

}  // namespace trelvan
