#pragma once
// A run without a window: connects to the first module, sets the
// configuration, starts, stores what the acquisition engine reads as the
// window does (the same store step, auto-saves on the writer thread,
// sidecars, run index, last file and loss estimate), and ends at the
// duration, the cycle limit, a stop signal, a removal, or a disk failure it
// cannot ride out; then it waits until every file is written.
//
// Everything but the engine's reads and the writer's work runs on the
// thread that calls Start and Step.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/acquisition_engine.h"
#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "acquisition/serialized_device.h"
#include "files/auto_saver.h"
#include "files/recorded_settings.h"
#include "files/run_files.h"
#include "record/counting_writer.h"
#include "record/event_queue.h"
#include "record/record_options.h"
#include "record/record_output.h"
#include "record/record_summary.h"
#include "record/stop_signals.h"

namespace trelvan {

struct RecorderSetup {
  DeviceLibrary* device = nullptr;  // the module's library (calls are serialised here)
  FileWriter* disk = nullptr;       // where the files go; the system's by default
  std::string folder;               // the auto-save folder, ending in "/"
  AdcSettingTexts settings;
  std::optional<RecordedSettings> like;  // the settings start from these, not the module's
  std::optional<int64_t> durationUs;
  uint32_t storeCapacity = StoreCapacity;
  // Bytes of full stores that may wait for a slow disk.
  uint64_t writerBudgetBytes = AutoSaver::DefaultBudgetBytes;
  int engineIntervalMs = PollIntervalMs;
  // A run ends when its auto-saves have failed for this long.
  int64_t diskGiveUpUs = 60'000'000;
  // The steady clock of the loss estimate and the duration (any thread),
  // and the PC's UTC clock; the system's by default.
  std::function<int64_t()> steadyUs;
  std::function<int64_t()> utcUs;
  std::string programVersion;
};

class Recorder final : private AcquisitionHooks {
 public:
  Recorder(RecorderSetup setup, RecordOutput& output);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Connects, sets the configuration and starts. False (finished, status 2)
  // when any of it fails.
  bool Start();
  // Waits at most `maxWaitMs` for work (engine reads, writes ended, signals,
  // notices), does it, and what is due by the clock.
  void Step(int maxWaitMs = 200);
  bool finished() const { return phase_ == Phase::Done; }
  // Start, then Step until finished; the exit status.
  int Run();

  // SIGINT and SIGTERM: the handler's pipe, and the same from a test.
  StopSignals& signals() { return signals_; }
  RecordSummary Summary() const;

  // For tests.
  const AcquisitionState& state() const { return state_; }
  AcquisitionEngine& engine() { return *engine_; }
  const AutoSaver& saver() const { return saver_; }

 private:
  enum class Phase { Idle, Recording, Finishing, Done };

  // AcquisitionHooks
  bool AutoSave() override;
  void LogMessage(const std::string& text, uint32_t colour) override;
  int64_t NowUs() override;
  void ForgetAutoSaveReports() override { saver_.ForgetReports(); }
  uint32_t UnsavedWriterCycles() override {
    return saver_.failing() ? static_cast<uint32_t>(saver_.unwrittenCycles()) : 0;
  }
  void RunStarted() override;
  void RunEnded(RunState how) override;
  void RefreshControls() override;

  void Tick();
  void SyncEngine();
  void EndRecording(RecordEnd end, const std::string& reason);
  void OnSignal(int signal);
  void OnNotice(uint8_t index, uint32_t status);
  void AutoSaveWritten(bool ok);
  void WriteTailOrIndex();
  void Due();
  void Figures();
  bool FilesDone() const;
  // Cycles the run received that no file holds and no write under way brings to one.
  uint64_t UnsavedCycles() const;
  // Writing the run's cycles was given up: the index says so.
  void GiveUpUnwritten();
  void Fail(RecordEnd end, const std::string& reason);
  void Finish();
  std::string BaseNameNow() const;
  std::string StillWritingText() const;
  static int32_t Notify(uint8_t index, uint32_t status);

  RecorderSetup setup_;
  RecordOutput& output_;
  SerializedDevice device_;
  CountingWriter disk_;
  AcquisitionState state_;
  EventQueue events_;
  StopSignals signals_;
  Phase phase_ = Phase::Idle;
  std::optional<RecordEnd> end_;
  std::string reason_;
  bool failed_ = false;
  int signalsTaken_ = 0;
  bool retriedSinceEnd_ = false;  // a failed write was tried again after sampling ended
  bool lastIndexAsked_ = false;   // the index's last writing after the writes were given up
  int64_t startUs_ = 0;
  int64_t endUs_ = 0;
  bool readDue_ = false;
  std::atomic<bool> readPosted_{false};
  IndexWritten indexWritten_;
  using RealClock = std::chrono::steady_clock;
  RealClock::time_point lastTick_{}, lastFigures_{}, lastRetry_{};
  std::optional<RealClock::time_point> failingSince_;
  uint64_t figuresCycles_ = 0, figuresBytes_ = 0;
  AutoSaver saver_;
  std::unique_ptr<AcquisitionEngine> engine_;  // last: it reads the device and the state
};

}  // namespace trelvan
