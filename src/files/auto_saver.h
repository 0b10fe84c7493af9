#pragma once
// The auto-save of a full store. The store's raw rows are handed over to a
// writer and the store goes on at once from row 0 in another raw array; the
// writer puts the rows into a new .bin file in the auto-save folder (temp
// file, flush, rename) on a thread of its own and reports back on the
// owner's thread. Full stores wait their turn in memory, in the order they
// filled, while the writer is behind (a slow medium): only a store that
// would take the rows waiting beyond the memory budget is refused (the poll
// then pauses), so reading the FIFO does not wait for the disk until the
// budget is used, and nothing is ever dropped unwritten. A write that fails
// keeps its rows and is tried again at most every 5 s, or at once after the
// folder changed; while it fails, the stores queued behind it wait and a
// new full store is refused (the poll pauses, as its red lines say).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "files/file_access.h"
#include "files/file_worker.h"

namespace trelvan {

// date text + " " + time text, with "/" and ":" replaced by "-".
std::string AutoSaveBaseName(const std::string& dateText, const std::string& timeText);

// What one auto-save write did: the name used (as logged) and the .bin's
// path, or the reason; and why its sidecar or its summary could not be
// written, if so.
struct AutoSaveOutcome {
  std::string name;
  std::string path;
  std::string reason;
  std::string sidecarReason;
  std::string summaryReason;
};

// Writes `cycles` raw rows to folder + base + ".bin" (a numbered name when
// that is taken) after checking the free space, with its summary (computed
// and flushed under a temporary name on a second thread while the .bin is
// written) and, with `facts`, its sidecar (flushed on a third while the .bin
// is); the three are named once the .bin has its name. The folder is not
// flushed: FlushFolderOf(outcome.path) puts the three names on the disk
// (the auto-saver does it beside the next file's write). Runs on the writer
// thread; `writer` is used from all three threads.
AutoSaveOutcome WriteAutoSaveFile(FileWriter& writer, const int16_t* rows, uint32_t cycles,
                                  const std::string& folder, const std::string& base,
                                  const SampleFileFacts* facts = nullptr);

class AutoSaver {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration RetryInterval = std::chrono::seconds(5);
  // Bytes of full stores that may wait for the writer at most.
  static constexpr uint64_t DefaultBudgetBytes = uint64_t{1} << 30;

  explicit AutoSaver(FileWriter& writer = SystemFileWriter()) : writer_(&writer) {}
  ~AutoSaver();
  AutoSaver(const AutoSaver&) = delete;
  AutoSaver& operator=(const AutoSaver&) = delete;

  // Set only while nothing is being written.
  void SetWriter(FileWriter& writer) { writer_ = &writer; }
  // Bytes of rows that may wait for the writer (one store always may).
  void SetBudgetBytes(uint64_t bytes) { budgetBytes_ = bytes; }
  uint64_t budgetBytes() const { return budgetBytes_; }
  // Bytes of rows handed over and not yet in a file.
  uint64_t heldBytes() const;
  // Writes then run on a thread of their own and report through `deliver`;
  // without it they run at once on the calling thread.
  void SetDeliver(Deliver deliver);

  // Hands the full store's rows over to be written to folder + baseName() +
  // ".bin" (after the stores handed over before it) and empties the store
  // (wave series, cycleCount 0, table). False, with the store left as it
  // is, when its rows would take the rows waiting beyond the budget or a
  // write is failing; a failed write is tried again first when due. Says in the log when the
  // rows waiting pass half the budget, and when a store is refused.
  bool Save(AcquisitionState& state, AcquisitionHooks& hooks, const std::string& folder,
            const std::function<std::string()>& baseName, Clock::time_point now);

  // The run's last file: the store's rows are written as an auto-save is,
  // and the store keeps them. False while rows handed over earlier are
  // still unwritten.
  bool SaveTail(AcquisitionState& state, AcquisitionHooks& hooks, const std::string& folder,
                const std::function<std::string()>& baseName, Clock::time_point now);
  // Writes a run's index on a writer thread of its own (the index's two
  // flushes do not hold up the next auto-save), the index writes one after
  // another. Its first write takes a numbered name when `path` is taken (as
  // an auto-save does); the run's later writes replace that file.
  // `makeText` runs on that thread.
  void WriteIndex(AcquisitionHooks& hooks, const std::string& runId, const std::string& path,
                  std::function<std::string()> makeText);

  // Writes the rows of a failed write again, when due. True when it began.
  bool Retry(AcquisitionHooks& hooks, const std::string& folder,
             const std::function<std::string()>& baseName, Clock::time_point now);

  // False while a failed write must wait before it is tried again.
  bool Due(const std::string& folder, Clock::time_point now) const;
  // The next try is made at once (a folder was picked, or Stop).
  void RetryNow() { retryNow_ = true; }
  // The next failure is logged even for the same folder and reason.
  void ForgetReports() { logged_.reset(); }

  bool failing() const { return failing_; }
  // Rows are being written, or a written file's folder is being flushed.
  bool writing() const { return writing_ || folderFlushes_ > 0; }
  // A run's index is still being written.
  bool writingIndex() const { return indexWrites_ > 0; }
  // Cycles handed over and not yet safely in a file.
  uint64_t unwrittenCycles() const;
  // While the rows waiting have passed half the budget (and until the writer
  // has caught up), the line that says so with the bytes waiting now.
  std::string BehindWarning() const;
  // Cycles of the write under way (the stores behind it wait their turn).
  uint64_t cyclesUnderWay() const { return writing_ && !pending_.empty() ? pending_.front().cycles : 0; }
  // Full stores waiting, the one being written or failing included.
  size_t waitingStores() const { return pending_.size(); }
  // The reason the last write failed, and where it went.
  const std::string& failedFolder() const { return failedFolder_; }
  const std::string& failure() const { return failure_; }

  // Drops the rows of a failed write and of the stores behind it (the user
  // agreed); returns how many. A write under way is left to end; the
  // stores behind it are dropped.
  uint64_t DiscardUnwritten();

  // Called on the owner's thread after each write ended, with its success.
  std::function<void(bool)> onWritten;
  // Called on the owner's thread for each file written, before onWritten,
  // with its name (".bin" included) and what its sidecar says.
  std::function<void(const std::string&, const SampleFileFacts&)> onFileWritten;

 private:
  struct Pending {
    RawRows rows;
    uint32_t cycles = 0;
    std::string folder;  // where and under which name it is written next
    std::string base;
    std::shared_ptr<const SampleFileFacts> facts;
    bool storeKeepsRows = false;  // the run's last file: the store still shows them
  };
  void Begin(AcquisitionHooks& hooks, Clock::time_point now);
  void SayWhenBehind(AcquisitionHooks& hooks, uint64_t adding);
  void Finish(const AutoSaveOutcome& outcome, const std::string& folder, const std::string& base);
  void FlushFolder(const std::string& binPath, const std::string& name);
  void ReportFailure(const std::string& folder, const std::string& name, const std::string& reason);

  FileWriter* writer_;
  SampleStore* store_ = nullptr;        // where a written array goes back as the spare
  AcquisitionHooks* hooks_ = nullptr;   // the log of the last try
  std::deque<Pending> pending_;  // oldest first: the front is written, or failed
  uint64_t budgetBytes_ = DefaultBudgetBytes;
  bool saidBehind_ = false;     // the writer is behind: said once until it caught up
  bool saidBudgetUsed_ = false;
  bool writing_ = false;
  int folderFlushes_ = 0;
  int indexWrites_ = 0;
  // The index file of the run written last, as the writer thread named it,
  // and the text of a write that waits behind the one under way (a newer
  // text replaces it: on a slow medium the index keeps up by skipping the
  // states nobody will read).
  struct IndexTarget {
    std::string runId;
    std::string path;  // empty until its first write
    std::mutex mutex;  // guards `waiting`: set here, taken on the writer thread
    std::function<std::string()> waiting;
  };
  std::shared_ptr<IndexTarget> indexTarget_;
  bool failing_ = false;
  bool retryNow_ = false;
  std::string failedFolder_;
  std::string failure_;
  Clock::time_point lastTry_{};
  std::optional<std::pair<std::string, std::string>> logged_;  // folder, reason
  // Last: joined before the rest goes.
  std::unique_ptr<FileWorker> worker_;
  std::unique_ptr<FileWorker> flusher_;  // written files' folder flushes
  std::unique_ptr<FileWorker> indexWorker_;
};

std::string AutoSavePausedMessage(const std::string& folder, const std::string& reason);
// The writer is behind: `heldBytes` of full stores wait, of `budgetBytes`.
std::string AutoSaveBehindMessage(uint64_t heldBytes, uint64_t budgetBytes);
// The budget is used: reading the FIFO waits for the writer.
std::string AutoSaveBudgetUsedMessage(uint64_t budgetBytes);

}  // namespace trelvan
