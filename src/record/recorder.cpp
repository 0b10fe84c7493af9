/*
 * Drives a recording without a window. Start recovers leftovers, connects, resolves and sets the
 * configuration, and starts sampling. Step then polls the signal pipe and the event queue, runs
 * the posted work, and calls Due for what the clock has made due. The phase goes Idle, Recording,
 * Finishing, Done. An end by duration, cycle limit, signal, removal or disk failure moves the run
 * to Finishing, which lasts until every file and the run index are written or writing is given up.
 * Engine read reports and hot-plug notices are posted to events_ and run by the loop. Summary
 * turns the end, the counts and failed_ into the exit status.
 */
#include "record/recorder.h"


#include <poll.h>

#include <csignal>
#include <ctime>
#include <mutex>

#include "acquisition/connection.h"
#include "acquisition/poll.h"
#include "acquisition/run_clock.h"
#include "acquisition/run_health.h"
#include "acquisition/sampling_control.h"
#include "acquisition/set_config.h"
#include "device/input_error.h"
#include "device/log_colours.h"
#include "device/version_texts.h"
#include "files/leftover_parts.h"
#include "record/record_settings.h"

namespace trelvan {

namespace {

// While recording, the store step runs at least this often, and sooner when the engine posts a
// read.
constexpr auto TickInterval = std::chrono::milliseconds(PollIntervalMs);
constexpr auto FiguresInterval = std::chrono::seconds(1);
constexpr auto RetryCheckInterval = std::chrono::seconds(1);

// The recorder that hot-plug notices go to (the device library calls back
// on a thread of its own).
std::mutex noticeMutex;
// Set by the constructor and cleared by the destructor under noticeMutex. The library's callback
// is the static Notify, which finds the recorder only through these.
EventQueue* noticeQueue = nullptr;
std::function<void(uint8_t, uint32_t)> noticeHandler;

int64_t UtcNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace

Recorder::Recorder(RecorderSetup setup, RecordOutput& output)
    : setup_(std::move(setup)),
      output_(output),
      device_(*setup_.device),
      disk_(setup_.disk ? *setup_.disk : SystemFileWriter()),
      state_(setup_.storeCapacity, false),  // nothing shows volts: the raw codes only
      saver_(disk_) {
  // Defaults are filled in before the engine is built, because the engine's clock lambda calls
  // NowUs and so setup_.steadyUs.
  if (!setup_.steadyUs) setup_.steadyUs = [] { return RunClockUs(); };
  if (!setup_.utcUs) setup_.utcUs = UtcNowUs;
  saver_.SetDeliver(events_.deliver());
  saver_.SetBudgetBytes(setup_.writerBudgetBytes);
  saver_.onWritten = [this](bool ok) { AutoSaveWritten(ok); };
  // Each sample file is entered in the run record, and then the index is rewritten so it lists
  // that file.
  saver_.onFileWritten = [this](const std::string& name, const SampleFileFacts& facts) {
    RunFileWritten(state_, name, facts);
    trelvan::WriteRunIndex(state_, saver_, *this, setup_.folder, indexWritten_);
  };
  engine_ = std::make_unique<AcquisitionEngine>(
      device_, state_.reads, [this] { return NowUs(); },
      [this] {
        // exchange keeps at most one read notice waiting in the queue, however often the engine
        // reports. The flag is cleared when the posted task runs, so the next report posts again.
        if (readPosted_.exchange(true)) return;  // one notice waits already
        events_.Post([this] {
          readPosted_ = false;
          // readDue_ makes Due run Tick at once instead of waiting out TickInterval.
          readDue_ = true;
        });
      });
  // Notices are wired last, once the queue and the engine exist.
  std::lock_guard lock(noticeMutex);
  noticeQueue = &events_;
  noticeHandler = [this](uint8_t index, uint32_t status) { OnNotice(index, status); };
}

Recorder::~Recorder() {
  {
    // These are unhooked first, so a notice that arrives during teardown finds no queue, and a
    // task already queued finds no handler.
    std::lock_guard lock(noticeMutex);
    noticeQueue = nullptr;
    noticeHandler = nullptr;
  }
  // The engine stops reading before the module is stopped and closed, and it is destroyed after
  // both.
  engine_->End();
  if (state_.deviceIndex != NoDevice && IsRunning(state_.adcConfig)) device_.ADCStop(state_.deviceIndex);
  CloseOnExit(state_, device_);
  engine_.reset();
}

int32_t Recorder::Notify(uint8_t index, uint32_t status) {
  std::lock_guard lock(noticeMutex);
  if (noticeQueue) {
    // The handler is copied under the lock when the task runs on the loop thread, not when the
    // task is posted.
    noticeQueue->Post([index, status] {
      std::function<void(uint8_t, uint32_t)> handler;
      {
        std::lock_guard inner(noticeMutex);
        handler = noticeHandler;
      }
      if (handler) handler(index, status);
    });
  }
  return 0;
}

// ---- Start and the loop -----------------------------------------------------

bool Recorder::Start() {
  // What an interrupted run left in the folder (a power cut, a kill) is
  // recovered before this run adds to it, as the window does at start-up.
  for (const Leftover& leftover : RecoverLeftovers(disk_, setup_.folder)) {
    // Bad leftovers are logged red, the rest blue.
    LogMessage(LeftoverMessage(leftover), LeftoverIsBad(leftover) ? LogRed : LogBlue);
  }
  if (!device_.SetUSBNotify(1, &Recorder::Notify)) {
    LogMessage("Kavrel_SetUSBNotify failed: unplugging the module will not be noticed!", LogRed);
  }
  SetDefaultConfig(state_.adcConfig);
  ConnectOrDisconnect(state_, device_, *this);
  if (state_.deviceIndex == NoDevice) {
    // A Fail in the Idle phase goes straight to Finish, so finished() is true and Run returns
    // status 2.
    Fail(RecordEnd::StartFailed, "no module could be opened");
    return false;
  }
  StartSettings start;
  try {
    // A like record replaces the module's record as the base, and its float factors become texts
    // that read back the same.
    const AdcConfig base = setup_.like ? setup_.like->config : state_.adcConfig;
    const FactorTexts factors = setup_.like ? FactorTextsOf(setup_.like->factors) : DefaultFactorTexts();
    start = ResolveStartSettings(base, factors, setup_.settings);
  } catch (const InputError& e) {
    // The message is logged red and also kept as the run's reason.
    LogMessage(e.what(), LogRed);
    Fail(RecordEnd::StartFailed, e.what());
    return false;
  }
  if (!SetConfig(state_, device_, *this, start.config)) {
    Fail(RecordEnd::StartFailed, "the module did not take the configuration");
    return false;
  }
  // The start time is the local time of setup_.utcUs, in whole seconds, formatted as date and
  // time.
  const std::time_t seconds = static_cast<std::time_t>(setup_.utcUs() / 1'000'000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  StartInputs inputs{setup_.folder, start.factorTexts, when};
  StartSample(state_, device_, *this, inputs);
  // Whether sampling started is read from the running flag after StartSample.
  if (!IsRunning(state_.adcConfig)) {
    Fail(RecordEnd::StartFailed, "the module did not start");
    return false;
  }
  // startUs_ is on the steady clock, so the duration and elapsed figures do not jump when the wall
  // clock changes.
  startUs_ = NowUs();
  phase_ = Phase::Recording;
  // All three timers start now, so the first tick, figures report and retry check are each a full
  // interval away.
  lastTick_ = lastFigures_ = lastRetry_ = RealClock::now();
  SyncEngine();
  return true;
}

void Recorder::Step(int maxWaitMs) {
  if (phase_ == Phase::Done) return;
  int timeoutMs = maxWaitMs;
  // With no read pending, the wait is cut to the time left before the next tick plus 1 ms, and an
  // overdue tick clamps it to 0. With 30 ms left and maxWaitMs 200, poll waits 31 ms.
  if (phase_ == Phase::Recording && !readDue_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastTick_ + TickInterval - RealClock::now());
    timeoutMs = std::max(0, std::min<int>(timeoutMs, static_cast<int>(left.count()) + 1));
  }
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {events_.fd(), POLLIN, 0}};
  ::poll(fds, 2, timeoutMs);
  // Signals are handled before the queued events run, and Due then checks the clocks after both.
  for (const int signal : signals_.Take()) OnSignal(signal);
  events_.RunAll();
  Due();
}

int Recorder::Run() {
  // A failed Start has already finished the run, so the loop does not run.
  Start();
  while (!finished()) Step();
  return Summary().exitStatus;
}

void Recorder::Due() {
  const auto now = RealClock::now();
  // A tick runs on a posted read, or once TickInterval has passed since the last one.
  if (phase_ == Phase::Recording && (readDue_ || now - lastTick_ >= TickInterval)) Tick();
  // The duration is measured on the steady clock from startUs_.
  if (phase_ == Phase::Recording && setup_.durationUs && NowUs() - startUs_ >= *setup_.durationUs) {
    EndRecording(RecordEnd::Duration, "");
  }
  // failingSince_ marks when the saver began failing and is cleared as soon as it recovers, so the
  // give-up time measures one unbroken failure.
  if (!saver_.failing()) {
    failingSince_.reset();
  } else if (!failingSince_) {
    failingSince_ = now;
  }
  // A retry is attempted at most once per RetryCheckInterval. In Finishing, a Retry that returns
  // true sets retriedSinceEnd_, so giving up waits for at least one retry after sampling ended.
  if (saver_.failing() && now - lastRetry_ >= RetryCheckInterval) {
    lastRetry_ = now;
    if (saver_.Retry(*this, setup_.folder, [this] { return BaseNameNow(); }, now) && phase_ == Phase::Finishing) {
      retriedSinceEnd_ = true;
    }
  }
  // Giving up also needs no write in flight. With diskGiveUpUs at 60 s, a failure that began 61 s
  // ago, with no write under way, gives up.
  const bool givingUp = failingSince_ && !saver_.writing() &&
                        now - *failingSince_ >= std::chrono::microseconds(setup_.diskGiveUpUs);
  if (phase_ == Phase::Recording && givingUp) {
    EndRecording(RecordEnd::DiskFailed, "the auto-saves to " + setup_.folder + " have failed for " +
                                            SecondsText(setup_.diskGiveUpUs) + ": " + saver_.failure());
  }
  if (phase_ == Phase::Finishing) {
    // Each pass in Finishing asks again for the tail or index, because a write may have ended
    // since the last pass.
    WriteTailOrIndex();
    if (FilesDone()) {
      Finish();
    } else if (givingUp && retriedSinceEnd_) {
      // An earlier reason, such as a removal, is kept; then only failed_ is set.
      if (!failed_) {
        end_ = RecordEnd::DiskFailed;
        reason_ = "the files could not be written to " + setup_.folder + ": " + saver_.failure();
      }
      failed_ = true;
      // This happens in two steps. The first pass writes the index once more with the unwritten
      // count, and a later pass finishes once that index write is no longer under way.
      if (!lastIndexAsked_) {
        lastIndexAsked_ = true;
        GiveUpUnwritten();
      } else if (!saver_.writingIndex()) {
        Finish();
      }
    }
  }
  // Figures go out about once a second until Done, including while finishing.
  if (phase_ != Phase::Done && now - lastFigures_ >= FiguresInterval) Figures();
}

void Recorder::Tick() {
  readDue_ = false;
  lastTick_ = RealClock::now();
  // Allocation failures the engine counted since the last tick are logged once, with their number.
  if (const uint64_t failed = engine_->TakeAllocationFailures()) LogMessage(AllocationFailedMessage(failed), LogRed);
  // Timer1Timer runs the store step, and SyncEngine then brings the engine in line with whatever
  // the step changed.
  Timer1Timer(state_, *this);
  SyncEngine();
  // No reason is set and failed_ stays false, so a cycle-limit end is not an error.
  if (phase_ == Phase::Recording && !IsRunning(state_.adcConfig)) {  // the cycle limit ended it
    end_ = RecordEnd::Limit;
    phase_ = Phase::Finishing;
    endUs_ = NowUs();
    engine_->End();
    WriteTailOrIndex();
  }
}

void Recorder::SyncEngine() {
  if (phase_ == Phase::Recording && IsRunning(state_.adcConfig) && state_.deviceIndex != NoDevice) {
    // The engine holds while the state may not read the FIFO, and Run is called on every sync.
    engine_->Hold(!MayReadFifo(state_));
    engine_->Run(state_.deviceIndex, setup_.engineIntervalMs);
  } else {
    engine_->End();
  }
}

void Recorder::EndRecording(RecordEnd end, const std::string& reason) {
  // Only the first end counts; later calls return without doing anything.
  if (phase_ != Phase::Recording) return;
  end_ = end;
  // Only an end with a reason is a failure. Duration and signal ends pass "" and stay clean.
  if (!reason.empty()) {
    reason_ = reason;
    failed_ = true;
    LogMessage("The run ends: " + reason, LogRed);
  }
  phase_ = Phase::Finishing;
  endUs_ = NowUs();
  saver_.RetryNow();  // one try at once to end a pause, as Stop makes
  engine_->End();
  // The reads the engine took are stored first (behind a pause they wait).
  if (MayReadFifo(state_) && !state_.reads.Empty()) Timer1Timer(state_, *this);
  StopSample(state_, device_, *this);
  // If the module is still running after StopSample, it did not stop. The running flag is cleared
  // here, loss counting is ended, and the run is closed as Ended, with this reason unless an
  // earlier one exists.
  if (IsRunning(state_.adcConfig)) {
    SetRunning(state_.adcConfig, false);
    state_.health.drops.End();
    if (!failed_) reason_ = "the module did not stop";
    failed_ = true;
    RunEnded(RunState::Ended);
  }
  SyncEngine();
  WriteTailOrIndex();
}

void Recorder::OnSignal(int signal) {
  ++signalsTaken_;
  if (phase_ == Phase::Recording) {
    LogMessage(SignalName(signal) + ": sampling stops; the run's last files are written", LogBlue);
    EndRecording(RecordEnd::Signal, "");
  } else if (phase_ == Phase::Finishing) {
    // A signal while finishing does not end the wait; it only reports what is still being written.
    LogMessage(StillWritingText(), LogRed);
  }
}

void Recorder::OnNotice(uint8_t index, uint32_t status) {
  // The shared handler runs first and may clear deviceIndex. Only a removal during recording ends
  // the run here.
  trelvan::OnDeviceNotify(state_, *this, index, status);
  if (phase_ != Phase::Recording || state_.deviceIndex != NoDevice) return;
  end_ = RecordEnd::Removed;
  reason_ = "the module was removed";
  failed_ = true;
  phase_ = Phase::Finishing;
  endUs_ = NowUs();
  engine_->End();
  // What the engine read before the removal belongs to the run.
  if (MayReadFifo(state_) && !state_.reads.Empty()) Timer1Timer(state_, *this);
  // No StopSample is sent to a removed module; only the running flag is cleared.
  SetRunning(state_.adcConfig, false);
  WriteTailOrIndex();
}

void Recorder::Finish() {
  phase_ = Phase::Done;
  CloseOnExit(state_, device_);
  const RecordSummary summary = Summary();
  LogMessage(SummaryLine(summary), summary.exitStatus == CleanExitStatus ? LogBlue : LogRed);
}

uint64_t Recorder::UnsavedCycles() const {
  // These are the four places unsaved cycles can sit: the writer's queue, the run's unsaved tail,
  // the cycles waiting in the state, and the engine's reads not yet stored. The first term is
  // 64-bit, so the whole sum is too. With 100, 0, 20 and 5, it returns 125.
  return uint64_t{saver_.unwrittenCycles()} + UnsavedRunTail(state_) + state_.waitingCycles + state_.reads.Cycles();
}

void Recorder::GiveUpUnwritten() {
  RunRecord& run = state_.run;
  // With no run begun there is no index to write.
  if (run.runId.empty()) return;
  // The index is tried once more, without the last file it waited for: it
  // says how the run ended and how many of its cycles no file holds.
  run.unwrittenCycles = UnsavedCycles();
  // The new revision makes FilesDone wait for this version of the index, not an earlier one.
  ++run.revision;
  trelvan::WriteRunIndex(state_, saver_, *this, setup_.folder, indexWritten_);
}

bool Recorder::FilesDone() const {
  const RunRecord& run = state_.run;
  // Done means nothing is in flight or waiting anywhere and the index is written at the run's
  // current revision. A run that never began needs no index.
  return !saver_.writing() && !saver_.writingIndex() && saver_.unwrittenCycles() == 0 && !state_.paused() &&
         state_.reads.Cycles() == 0 && UnsavedRunTail(state_) == 0 &&
         (run.runId.empty() || (indexWritten_.first == run.runId && indexWritten_.second == run.revision));
}

void Recorder::Fail(RecordEnd end, const std::string& reason) {
  end_ = end;
  reason_ = reason;
  failed_ = true;
  // Only a failure before recording finishes the run at once; later ends go through Finishing.
  if (phase_ == Phase::Idle) Finish();
}

// ---- Files ------------------------------------------------------------------

void Recorder::AutoSaveWritten(bool ok) {
  // A store that filled while these rows were written waits for them.
  if (ok && (state_.paused() || state_.store.full())) EndPause(state_, *this);
  // Only a successful write moves on to the next tail or index write. After a failed one, Due's
  // retry takes over.
  if (ok) WriteTailOrIndex();
  SyncEngine();
}

void Recorder::WriteTailOrIndex() {
  // The base name is made by the lambda only when it is called, so it carries the time the file is
  // started.
  trelvan::WriteTailOrIndex(state_, saver_, *this, {setup_.folder, [this] { return BaseNameNow(); }, RealClock::now()},
                            true, indexWritten_);
}

std::string Recorder::BaseNameNow() const {
  // The local date and time of setup_.utcUs are formatted separately and handed to
  // AutoSaveBaseName.
  const std::time_t seconds = static_cast<std::time_t>(setup_.utcUs() / 1'000'000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32], time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return AutoSaveBaseName(date, time);
}

std::string Recorder::StillWritingText() const {
  std::string parts;
  // Parts are joined with ", ".
  const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
  if (const uint64_t unwritten = saver_.unwrittenCycles(); unwritten > 0) {
    add(std::to_string(unwritten) + " cycles to a file in " + setup_.folder +
        (saver_.failing() ? " (failing: " + saver_.failure() + "; tried again every 5 s)" : ""));
  }
  if (const uint64_t held = uint64_t{state_.waitingCycles} + state_.reads.Cycles(); held > 0) {
    add(std::to_string(held) + " read cycles waiting for an auto-save");
  }
  if (const uint32_t tail = UnsavedRunTail(state_); tail > 0) add("the run's last " + std::to_string(tail) + " cycles");
  // With nothing else listed, the index is named, so the message always lists at least one part.
  if (saver_.writingIndex() || parts.empty()) add("the run's index");
  return "Still being written: " + parts + "; waiting until they are complete (no file is left half-written)";
}

// ---- Hooks ------------------------------------------------------------------

bool Recorder::AutoSave() {
  return saver_.Save(state_, *this, setup_.folder, [this] { return BaseNameNow(); }, RealClock::now());
}

void Recorder::LogMessage(const std::string& text, uint32_t colour) {
  if (text.starts_with("Left = ")) return;  // a poll's line: the status line shows its figures
  output_.Line(text, colour == LogRed);
}

int64_t Recorder::NowUs() { return setup_.steadyUs(); }

void Recorder::RefreshControls() { RefreshAcquisitionValues(state_); }

void Recorder::RunStarted() {
  RunOrigin origin;
  origin.utcNowUs = setup_.utcUs();
  origin.steadyNowUs = NowUs();
  // The index file is named by the run's start time plus ".recording.json".
  origin.indexName = BaseNameNow() + ".recording.json";
  origin.programVersion = setup_.programVersion;
  // Version selectors 0 to 3 are read. A read that returns false is skipped, and the empty lambda
  // drops its log lines.
  for (uint8_t selector = 0; selector < 4; ++selector) {
    VersionTexts texts;
    if (ReadVersionTexts(device_, state_.deviceIndex, selector, texts, [](const std::string&, uint32_t) {})) {
      // Two texts are joined by ";", and an empty second text leaves the first alone.
      origin.moduleVersions.push_back(texts.text2.empty() ? texts.text1 : texts.text1 + ";" + texts.text2);
    }
  }
  BeginRunRecord(state_, std::move(origin));
  // The index is written at once, so a run that ends early still has one.
  trelvan::WriteRunIndex(state_, saver_, *this, setup_.folder, indexWritten_);
}

void Recorder::RunEnded(RunState how) {
  // Another tail or index write is asked for only when EndRun returns true.
  if (EndRun(state_, how, setup_.utcUs())) WriteTailOrIndex();
}

// ---- Figures ----------------------------------------------------------------

void Recorder::Figures() {
  const auto now = RealClock::now();
  // Rates divide by the real time since the last report, not a nominal second: 5000 more cycles
  // over 1.25 s gives 4000 per second.
  const double seconds = std::chrono::duration<double>(now - lastFigures_).count();
  lastFigures_ = now;
  RunFigures f;
  // Once recording has ended, the elapsed time stays fixed at endUs_.
  f.elapsedUs = (phase_ == Phase::Recording ? NowUs() : endUs_) - startUs_;
  f.cycles = RunCyclesReceived(state_);
  f.cyclesPerSecond = seconds > 0 ? static_cast<double>(f.cycles - figuresCycles_) / seconds : 0;
  figuresCycles_ = f.cycles;
  f.files = state_.run.files.size();
  // The byte count comes from the counting writer, which every file write goes through.
  const uint64_t bytes = disk_.bytesWritten();
  f.diskBytesPerSecond = seconds > 0 ? static_cast<double>(bytes - figuresBytes_) / seconds : 0;
  figuresBytes_ = bytes;
  f.held = uint64_t{state_.waitingCycles} + state_.reads.Cycles();
  f.unwritten = saver_.unwrittenCycles();
  f.lost = state_.health.drops.lost();
  f.paused = AcquisitionPaused(state_);
  f.finishing = phase_ == Phase::Finishing;
  output_.Status(f);
}

RecordSummary Recorder::Summary() const {
  RecordSummary s;
  const RunRecord& run = state_.run;
  s.end = end_.value_or(RecordEnd::StartFailed);
  s.reason = reason_;
  s.runId = run.runId;
  s.folder = setup_.folder;
  // folder ends in "/", so the index path is a plain concatenation.
  if (!run.runId.empty()) s.index = setup_.folder + run.indexName;
  s.files = run.files.size();
  for (const RunFileEntry& f : run.files) s.storedCycles += f.cycles;
  s.receivedCycles = RunCyclesReceived(state_);
  s.lostCycles = state_.health.drops.lost();
  s.lossEpisodes = state_.health.drops.episodeCount();
  s.pauses = run.pauses.size();
  s.unsavedCycles = UnsavedCycles();
  s.leftInFifoCycles = state_.health.fifoLeftAtStop;
  s.seconds = static_cast<double>((phase_ == Phase::Recording ? setup_.steadyUs() : endUs_) - startUs_) / 1e6;
  // A run is an error if it failed, left cycles unsaved, or is not yet Done. Otherwise it gets 3
  // when the loss estimate is above 0 or the FIFO count is not 0, which includes -1 for unknown,
  // and 0 when neither holds.
  if (failed_ || s.unsavedCycles > 0 || phase_ != Phase::Done) {
    s.exitStatus = ErrorExitStatus;
  } else {
    s.exitStatus = s.lostCycles > 0 || s.leftInFifoCycles != 0 ? LostExitStatus : CleanExitStatus;
  }
  return s;
}

}  // namespace trelvan
