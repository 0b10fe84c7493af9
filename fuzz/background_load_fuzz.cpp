// Load From as the window runs it: the background loader, its reading
// thread and its pieces stored as their reports run, over any bytes. The
// file is the input after a few bytes that choose the store's room, the rows
// already in it, how often the input repeats (so that a file has several
// pieces), how the reader behaves (short reads, a size told truly, not at
// all, too large or too small, a read that fails), whether acquisition runs
// (pieces in buffers of their own, else straight into the store) and after
// how many reports Cancel comes. Whatever happens, the rows already there are
// untouched, every row loaded is the file's next cycle, nothing goes past the
// store, and the counts add up.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "acquisition/acquisition_hooks.h"
#include "acquisition/acquisition_state.h"
#include "files/background_load.h"
#include "files/file_access.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"

namespace {

using namespace trelvan;

enum class SizeMode : uint8_t { True, Unknown, Larger, Smaller };

// A file of `repeats` copies of the input.
class RepeatingReader : public FileReader {
 public:
  RepeatingReader(const uint8_t* data, std::size_t size, uint32_t repeats, std::size_t pieceLimit,
                  SizeMode sizeMode, int failAtRead)
      : data_(data), size_(size), total_(size * repeats), pieceLimit_(pieceLimit), sizeMode_(sizeMode),
        failAtRead_(failAtRead) {}

  uint8_t ByteAt(uint64_t i) const { return data_[i % size_]; }
  uint64_t total() const { return total_; }

  int Open(const std::string& path, int* fd) override {
    if (path.ends_with(".json")) return ENOENT;
    *fd = 7;
    return 0;
  }
  int64_t Read(int fd, void* buffer, std::size_t size) override {
    FUZZ_EXPECT(fd == 7);
    if (++reads_ == failAtRead_) {
      failed_ = true;
      return -EIO;
    }
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, total_ - offset_));
    if (pieceLimit_ > 0) n = std::min(n, pieceLimit_);
    auto* out = static_cast<uint8_t*>(buffer);
    for (std::size_t k = 0; k < n; ++k) out[k] = ByteAt(offset_ + k);
    offset_ += n;
    return static_cast<int64_t>(n);
  }
  int64_t Size(int) override {
    switch (sizeMode_) {
      case SizeMode::True: return static_cast<int64_t>(total_);
      case SizeMode::Unknown: return -1;
      case SizeMode::Larger: return static_cast<int64_t>(total_) + 1'000'000'007;
      case SizeMode::Smaller: return static_cast<int64_t>(total_ / 3);
    }
    return -1;
  }
  void Close(int) override {}
  bool failed() const { return failed_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  uint64_t total_;
  uint64_t offset_ = 0;
  std::size_t pieceLimit_;
  SizeMode sizeMode_;
  int failAtRead_;
  bool failed_ = false;
  int reads_ = 0;
};

// The owner's side: reports wait here and run on this thread.
class Reports {
 public:
  Deliver deliver() {
    return [this](Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      arrived_.notify_all();
    };
  }
  // Runs one report; waits for it.
  void RunOne() {
    Task task;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Task> tasks_;
};

struct CountingHooks : AcquisitionHooks {
  void ShowNewestRows(uint32_t n) override { shown += n; }
  void LogMessage(const std::string& text, uint32_t) override { lastLine = text; }
  uint64_t shown = 0;
  std::string lastLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const uint32_t capacity = 1 + bytes.Take<uint16_t>() % 250'000;
  const uint32_t rowsBefore = bytes.Take<uint16_t>() % (capacity + 1);
  const uint32_t repeats = 1 + bytes.Take<uint16_t>() % 3000;
  const uint8_t pieceChoice = bytes.Take<uint8_t>();
  const std::size_t pieceLimit = pieceChoice < 128 ? 0 : static_cast<std::size_t>(pieceChoice - 127) * 4099;
  const uint8_t behaviour = bytes.Take<uint8_t>();
  const auto sizeMode = static_cast<SizeMode>(behaviour % 4);
  const int failAtRead = behaviour / 4 % 16;  // 0: no read fails
  const bool running = behaviour >= 128;
  const uint8_t cancelAfter = bytes.Take<uint8_t>();  // reports before Cancel; 0: none
  if (bytes.empty()) return 0;

  static AcquisitionState state(1);
  state.store = SampleStore(capacity);
  state.store.cycleCount = rowsBefore;
  state.adcConfig.trigCnt = 0;
  SetRunning(state.adcConfig, running);
  for (std::size_t i = 0; i < std::size_t{rowsBefore} * CycleBytes; ++i) {
    reinterpret_cast<uint8_t*>(state.store.raw.get())[i] = static_cast<uint8_t>(i * 31 + 7);
  }

  RepeatingReader reader(bytes.data(), bytes.size(), repeats, pieceLimit, sizeMode, failAtRead);
  CountingHooks hooks;
  Reports reports;
  LoadReport report;
  bool ended = false;
  {
    BackgroundLoad load(reader, reports.deliver());
    load.Start(state, hooks, "/fuzz/file.bin", {}, [&](const LoadReport& r) {
      report = r;
      ended = true;
    });
    int ran = 0;
    while (!ended) {
      reports.RunOne();
      if (++ran == cancelAfter) load.Cancel();
    }
    FUZZ_EXPECT(!load.running());
  }
  SetRunning(state.adcConfig, false);

  const SampleStore& store = state.store;
  FUZZ_EXPECT(store.cycleCount == rowsBefore + report.cycles);
  FUZZ_EXPECT(store.cycleCount <= capacity);
  FUZZ_EXPECT(state.adcConfig.trigCnt == report.cycles);
  FUZZ_EXPECT(hooks.shown == report.cycles);
  FUZZ_EXPECT(report.trailingBytes < CycleBytes);
  FUZZ_EXPECT(hooks.lastLine.rfind("current trigCnt is ", 0) == 0);
  const auto* raw = reinterpret_cast<const uint8_t*>(store.raw.get());
  for (std::size_t i = 0; i < std::size_t{rowsBefore} * CycleBytes; ++i) {
    FUZZ_EXPECT(raw[i] == static_cast<uint8_t>(i * 31 + 7));
  }
  const std::size_t loadedBytes = std::size_t{report.cycles} * CycleBytes;
  FUZZ_EXPECT(loadedBytes <= reader.total());
  for (std::size_t i = 0; i < loadedBytes; ++i) {
    FUZZ_EXPECT(raw[std::size_t{rowsBefore} * CycleBytes + i] == reader.ByteAt(i));
  }
  if (cancelAfter == 0 && !reader.failed()) {
    FUZZ_EXPECT(report.error.empty());
    FUZZ_EXPECT(report.cycles == std::min<uint64_t>(capacity - rowsBefore, reader.total() / CycleBytes));
    if (sizeMode == SizeMode::True) {
      FUZZ_EXPECT(loadedBytes + report.cyclesNotLoaded * CycleBytes + report.trailingBytes == reader.total());
    }
  }
  return 0;
}
