#include "files/auto_saver.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "device/log_colours.h"
#include "files/recording_json.h"
#include "files/safe_write.h"
#include "files/sample_formats.h"
#include "files/summary_file.h"

namespace trelvan {

namespace {

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// "folder/name (2).bin" -> "name (2)".
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".bin") == 0) name.resize(name.size() - 4);
  return name;
}

constexpr uint32_t AutoSaveSummaryPiece = 1 << 16;  // rows summed between looks at `abandon`

std::string FreeSpaceProblem(FileWriter& writer, const std::string& folder, uint64_t bytes) {
  if (folder.empty()) return "no auto-save folder";
  uint64_t free = 0;
  if (const int error = writer.FreeBytes(folder, &free); error != 0) return ErrorText(error);
  // The same words at every retry, so that the failure is logged once.
  if (free < bytes) return "less than " + std::to_string(bytes) + " bytes free";
  return {};
}

}  // namespace

std::string AutoSaveBaseName(const std::string& dateText, const std::string& timeText) {
  return Replaced(dateText, '/', '-') + " " + Replaced(timeText, ':', '-');
}

std::string AutoSavePausedMessage(const std::string& folder, const std::string& reason) {
  return "Auto-save to " + folder + " failed (" + reason +
         "): its cycles are kept and tried again; acquisition is paused when the store fills "
         "before an auto-save succeeds, and the module drops cycles once its FIFO is full!";
}

AutoSaveOutcome WriteAutoSaveFile(FileWriter& writer, const int16_t* rows, uint32_t cycles,
                                  const std::string& folder, const std::string& base,
                                  const SampleFileFacts* facts) {
  AutoSaveOutcome outcome;
  outcome.reason = FreeSpaceProblem(writer, folder, uint64_t{cycles} * CycleBytes);
  if (!outcome.reason.empty()) return outcome;
  // The summary is computed from the rows, and written and flushed under a
  // temporary name, on a second thread while the .bin is written; the
  // sidecar on a third while the .bin is flushed. Both take their names once
  // the .bin has its own, and one folder flush then covers the three names:
  // on a medium whose every flush is slow, a file costs two flushes' time
  // (its bytes, its folder), not one pair per file. A .bin that fails leaves
  // the other two unfinished.
  const uint64_t bytes = uint64_t{cycles} * CycleBytes;
  const std::string binPath = folder + base + ".bin";
  std::string summaryBytes;
  PreparedFile summaryFile, sidecarFile;
  std::atomic<bool> abandon{false};
  std::atomic<uint32_t> writtenRows{0};  // the .bin's rows written so far
  std::thread summarize([&] {
    SummaryComputer computer;
    computer.Reserve(cycles);
    for (uint32_t done = 0; done < cycles;) {
      const uint32_t n = std::min<uint32_t>(cycles - done, AutoSaveSummaryPiece);
      // Right behind the .bin's writing: the rows are summed while the
      // cache still holds them from their copy to the file.
      for (uint32_t w = writtenRows.load(); w < done + n; w = writtenRows.load()) writtenRows.wait(w);
      if (abandon.load(std::memory_order_relaxed)) return;
      computer.Add(rows + std::size_t{done} * Channels, n);
      done += n;
    }
    summaryBytes = EncodeSummary(computer.Finish(), bytes, DataFingerprint(reinterpret_cast<const uint8_t*>(rows), bytes));
    if (abandon.load()) return;
    summaryFile = PrepareFile(writer, SummaryPath(binPath), [&](FileSink& sink) {
      return sink.Put(summaryBytes.data(), summaryBytes.size());
    });
  });
  const std::string sidecarText = facts ? SidecarJson(*facts, base + ".bin") : std::string();
  std::thread describe;
  const WriteOutcome written = WriteFileFolderLater(writer, binPath, NameRule::Unique, [&](FileSink& sink) {
    const bool ok = WriteBinRows(rows, cycles, sink, [&](uint32_t done) {
      writtenRows.store(done);
      writtenRows.notify_one();
      return true;
    });
    if (ok && facts) {
      describe = std::thread([&] {
        sidecarFile = PrepareFile(writer, SidecarPath(binPath),
                                  [&](FileSink& s) { return s.Put(sidecarText.data(), sidecarText.size()); });
      });
    }
    return ok;
  });
  if (!written.ok) {
    abandon = true;
    writtenRows.store(UINT32_MAX);
    writtenRows.notify_one();
  }
  summarize.join();
  if (describe.joinable()) describe.join();
  if (!written.ok) {
    outcome.reason = written.reason;
    DiscardPrepared(writer, summaryFile);
    DiscardPrepared(writer, sidecarFile);
    return outcome;
  }
  outcome.name = BaseOf(written.path);
  // A name already taken (a stale summary or sidecar, a link) is written the
  // careful way, which flushes its folder itself.
  const bool named = summaryFile.ok() && NamePrepared(writer, summaryFile, SummaryPath(written.path), false) == 0;
  if (!named && summaryFile.ok()) {
    DiscardPrepared(writer, summaryFile);
    const WriteOutcome summary =
        WriteFileSafely(writer, SummaryPath(written.path), NameRule::Replace,
                        [&](FileSink& sink) { return sink.Put(summaryBytes.data(), summaryBytes.size()); });
    if (!summary.ok) outcome.summaryReason = summary.reason;
  } else if (!named) {
    outcome.summaryReason = summaryFile.reason;
  }
  if (facts) {
    // The prepared sidecar names the .bin it was made for.
    std::optional<unsigned> mode;
    const std::string sidecarPath = SidecarPath(written.path);
    const bool placed = sidecarFile.ok() && written.path == binPath && PlainName(writer, sidecarPath, &mode) &&
                        !mode && NamePrepared(writer, sidecarFile, sidecarPath, false) == 0;
    if (!placed) {
      DiscardPrepared(writer, sidecarFile);
      const WriteOutcome sidecar = WriteJsonFile(writer, sidecarPath, SidecarJson(*facts, outcome.name + ".bin"));
      if (!sidecar.ok) outcome.sidecarReason = sidecar.reason;
    }
  }
  outcome.path = written.path;
  return outcome;
}

AutoSaver::~AutoSaver() {
  indexWorker_.reset();
  worker_.reset();
  flusher_.reset();
}

void AutoSaver::SetDeliver(Deliver deliver) {
  worker_ = std::make_unique<FileWorker>(deliver);
  flusher_ = std::make_unique<FileWorker>(deliver);
  indexWorker_ = std::make_unique<FileWorker>(std::move(deliver));
}

bool AutoSaver::Due(const std::string& folder, Clock::time_point now) const {
  return !failing_ || retryNow_ || folder != failedFolder_ || now - lastTry_ >= RetryInterval ||
         now < lastTry_;
}

uint64_t AutoSaver::unwrittenCycles() const {
  uint64_t cycles = 0;
  for (const Pending& p : pending_) cycles += p.cycles;
  return cycles;
}

uint64_t AutoSaver::heldBytes() const { return unwrittenCycles() * CycleBytes; }

namespace {

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::string AutoSaveBehindMessage(uint64_t heldBytes, uint64_t budgetBytes) {
  return "Auto-saves are behind the data: " + Megabytes(heldBytes) + " of full stores wait for the disk (" +
         Megabytes(budgetBytes) + " may wait before reading pauses)!";
}

std::string AutoSaveBudgetUsedMessage(uint64_t budgetBytes) {
  return "Auto-saves are behind the data and " + Megabytes(budgetBytes) +
         " of full stores wait for the disk: reading the FIFO pauses until a file is written, and the "
         "module drops cycles once its FIFO is full!";
}

std::string AutoSaver::BehindWarning() const {
  return saidBehind_ && !pending_.empty() ? AutoSaveBehindMessage(heldBytes(), budgetBytes_) : std::string();
}

void AutoSaver::SayWhenBehind(AcquisitionHooks& hooks, uint64_t adding) {
  const uint64_t held = heldBytes() + adding;
  if (!saidBehind_ && held * 2 > budgetBytes_ && !pending_.empty()) {
    saidBehind_ = true;
    hooks.LogMessage(AutoSaveBehindMessage(held, budgetBytes_), LogRed);
  }
}

bool AutoSaver::Save(AcquisitionState& state, AcquisitionHooks& hooks, const std::string& folder,
                     const std::function<std::string()>& baseName, Clock::time_point now) {
  if (!pending_.empty()) Retry(hooks, folder, baseName, now);
  const uint32_t cycles = state.store.cycleCount;
  if (cycles == 0) return false;  // nothing to write
  const uint64_t bytes = uint64_t{cycles} * CycleBytes;
  // A failing write holds the stores behind it: the poll pauses, as its
  // red lines say, rather than fill the memory while nobody may be there.
  if (!pending_.empty() && failing_) return false;
  if (!pending_.empty() && heldBytes() + bytes > budgetBytes_) {
    // Refused: the store stays full and the poll holds what it reads.
    if (!saidBudgetUsed_) {
      saidBudgetUsed_ = true;
      hooks.LogMessage(AutoSaveBudgetUsedMessage(budgetBytes_), LogRed);
    }
    return false;
  }
  SayWhenBehind(hooks, bytes);
  store_ = &state.store;
  auto facts = std::make_shared<const SampleFileFacts>(StoreRowsFacts(state, cycles, true));
  StoreRowsLeft(state, cycles);
  hooks.ClearWaveSeries();
  pending_.push_back(Pending{state.store.TakeRaw(), cycles, folder, baseName(), std::move(facts), false});
  ++state.storeEmptyings;
  hooks.ResetTableView();
  if (!writing_ && !failing_) Begin(hooks, now);
  return true;
}

bool AutoSaver::SaveTail(AcquisitionState& state, AcquisitionHooks& hooks, const std::string& folder,
                         const std::function<std::string()>& baseName, Clock::time_point now) {
  if (!pending_.empty() || state.store.cycleCount == 0) return false;
  const uint32_t cycles = state.store.cycleCount;
  auto facts = std::make_shared<const SampleFileFacts>(StoreRowsFacts(state, cycles, true));
  state.run.tailHandedOver = true;
  pending_.push_back(Pending{state.store.raw, cycles, folder, baseName(), std::move(facts), true});
  Begin(hooks, now);
  return true;
}

void AutoSaver::WriteIndex(AcquisitionHooks& hooks, const std::string& runId, const std::string& path,
                           std::function<std::string()> makeText) {
  const auto report = [&hooks, path](const WriteOutcome& outcome) {
    if (!outcome.ok) hooks.LogMessage("Fail to create file " + path + " (" + outcome.reason + ")", LogRed);
  };
  if (!indexTarget_ || indexTarget_->runId != runId) {
    indexTarget_ = std::make_shared<IndexTarget>();
    indexTarget_->runId = runId;
  }
  // Only the writer thread (or this one without it) touches the target's path.
  const auto write = [target = indexTarget_, path](FileWriter& writer, const std::function<std::string()>& make) {
    const std::string json = make();
    const bool first = target->path.empty();
    const WriteOutcome outcome = WriteFileSafely(writer, first ? path : target->path,
                                                 first ? NameRule::Unique : NameRule::Replace,
                                                 [&](FileSink& sink) { return sink.Put(json.data(), json.size()); });
    if (outcome.ok && first) target->path = outcome.path;
    return outcome;
  };
  if (!indexWorker_) {
    report(write(*writer_, makeText));
    return;
  }
  {
    // A write already waits: it will write this newer text instead.
    std::lock_guard lock(indexTarget_->mutex);
    const bool queued = static_cast<bool>(indexTarget_->waiting);
    indexTarget_->waiting = std::move(makeText);
    if (queued) return;
  }
  FileWorker* worker = indexWorker_.get();
  FileWriter* writer = writer_;
  ++indexWrites_;
  worker->Post([this, worker, writer, write, target = indexTarget_, report] {
    std::function<std::string()> makeText;
    {
      std::lock_guard lock(target->mutex);
      makeText = std::move(target->waiting);
      target->waiting = nullptr;
    }
    const WriteOutcome outcome = write(*writer, makeText);
    worker->Report([this, report, outcome] {
      --indexWrites_;
      report(outcome);
    });
  });
}

bool AutoSaver::Retry(AcquisitionHooks& hooks, const std::string& folder,
                      const std::function<std::string()>& baseName, Clock::time_point now) {
  if (pending_.empty() || writing_ || !failing_ || !Due(folder, now)) return false;
  // A retry goes to the folder in force, under a name of its time.
  pending_.front().folder = folder;
  pending_.front().base = baseName();
  Begin(hooks, now);
  return true;
}

void AutoSaver::Begin(AcquisitionHooks& hooks, Clock::time_point now) {
  hooks_ = &hooks;
  writing_ = true;
  retryNow_ = false;
  lastTry_ = now;
  // The worker gets the rows' address only: the array itself stays here, and
  // is neither released nor written until the write has reported.
  const Pending& next = pending_.front();
  const int16_t* rows = next.rows.get();
  const uint32_t cycles = next.cycles;
  const SampleFileFacts* facts = next.facts.get();
  const std::string folder = next.folder;
  const std::string base = next.base;
  if (!worker_) {
    const AutoSaveOutcome outcome = WriteAutoSaveFile(*writer_, rows, cycles, folder, base, facts);
    Finish(outcome, folder, base);
    if (outcome.reason.empty()) FlushFolder(outcome.path, outcome.name);
    return;
  }
  FileWorker* worker = worker_.get();
  FileWriter* writer = writer_;
  worker->Post([this, worker, writer, rows, cycles, folder, base, facts] {
    const AutoSaveOutcome outcome = WriteAutoSaveFile(*writer, rows, cycles, folder, base, facts);
    worker->Report([this, outcome, folder, base] { Finish(outcome, folder, base); });
  });
}

void AutoSaver::Finish(const AutoSaveOutcome& outcome, const std::string& folder,
                       const std::string& base) {
  writing_ = false;
  const bool ok = outcome.reason.empty();
  if (ok) {
    failing_ = false;
    failure_.clear();
    logged_.reset();
    hooks_->LogMessage("create file " + outcome.name, LogBlue);
    // The rows are in the file under its name: the store's next rows may be
    // written while the folder's flush puts that name on the disk.
    if (flusher_) FlushFolder(outcome.path, outcome.name);
    if (!outcome.sidecarReason.empty()) {
      hooks_->LogMessage("Fail to create file " + outcome.name + ".bin.json (" + outcome.sidecarReason + ")", LogRed);
    }
    if (!outcome.summaryReason.empty()) {
      hooks_->LogMessage("Fail to create file " + outcome.name + ".bin.summary (" + outcome.summaryReason + ")", LogRed);
    }
    Pending written = std::move(pending_.front());
    pending_.pop_front();
    if (written.facts && onFileWritten) onFileWritten(outcome.name + ".bin", *written.facts);
    // The store keeps one spare; another written array is let go of on
    // the writer. The run's last file leaves its rows with the store.
    if (written.storeKeepsRows) {
      written.rows.reset();
    } else if (store_ && !store_->hasSpare()) {
      store_->GiveBack(std::move(written.rows));
    } else if (worker_) {
      worker_->Release(std::move(written.rows));
    }
    if (pending_.empty()) {
      saidBehind_ = false;
      saidBudgetUsed_ = false;
    } else if (hooks_) {
      Begin(*hooks_, lastTry_);  // the next store that waits, at once
    }
  } else {
    ReportFailure(folder, base, outcome.reason);
  }
  if (onWritten) onWritten(ok);
}

void AutoSaver::FlushFolder(const std::string& binPath, const std::string& name) {
  // A folder that cannot be flushed leaves a complete file whose name may
  // not outlast a power cut: said, and its rows are not written again (a
  // second file with the same rows would count them twice).
  const auto report = [this, name](const WriteOutcome& flushed) {
    if (!flushed.ok) hooks_->LogMessage("Fail to create file " + name + ".bin (" + flushed.reason + ")", LogRed);
  };
  if (!flusher_) {
    report(FlushFolderOf(*writer_, binPath));
    return;
  }
  ++folderFlushes_;
  FileWorker* flusher = flusher_.get();
  FileWriter* writer = writer_;
  flusher->Post([this, flusher, writer, binPath, report] {
    const WriteOutcome flushed = FlushFolderOf(*writer, binPath);
    flusher->Report([this, flushed, report] {
      --folderFlushes_;
      report(flushed);
      if (onWritten) onWritten(true);
    });
  });
}

void AutoSaver::ReportFailure(const std::string& folder, const std::string& name,
                              const std::string& reason) {
  failing_ = true;
  failedFolder_ = folder;
  failure_ = reason;
  if (logged_ && logged_->first == folder && logged_->second == reason) return;
  logged_.emplace(folder, reason);
  hooks_->LogMessage("Fail to create file " + name, LogRed);
  hooks_->LogMessage(AutoSavePausedMessage(folder, reason), LogRed);
}

uint64_t AutoSaver::DiscardUnwritten() {
  if (pending_.empty()) return 0;
  const uint64_t cycles = unwrittenCycles() - cyclesUnderWay();
  pending_.erase(writing_ ? pending_.begin() + 1 : pending_.begin(), pending_.end());
  if (writing_) return cycles;
  failing_ = false;
  logged_.reset();
  saidBehind_ = false;
  saidBudgetUsed_ = false;
  return cycles;
}

}  // namespace trelvan
