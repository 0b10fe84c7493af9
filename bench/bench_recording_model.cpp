// A recording read as one thing, on a run of TRELVAN_BENCH_RECORDING_FILES
// full stores (default 10 files of 6,000,000 cycles at 1 us, 960 MB; 100
// for the ten-minute run) written by the auto-save's own writer, with one
// spike near the end. Each measure has its baseline in the same run:
// - the auto-save with its summary against the .bin and sidecar alone;
// - opening (index, sidecars, summaries) against reading and parsing the
//   index and the sidecars plainly;
// - Envelope, Statistics and Find against a plain scan of the raw rows;
// - building a missing summary against reading the file in the same pieces;
// - each export of a 1,000,000-cycle stretch against writing its bytes
//   (made beforehand) with the same temporary name, flush and rename.
// The writes are measured a second way too (BM_Paired*): each beside its
// baseline in alternating order, many times, the ratio the median of the
// pairs' ratios (TRELVAN_BENCH_PAIRS pairs, default 15): the disk's speed
// moves from one second to the next, and a ratio of two runs minutes
// apart measures the disk more than the code.
// Files go to $TRELVAN_BENCH_DIR (default /tmp/trelvan-bench) and are removed
// at exit.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "files/auto_saver.h"
#include "files/file_test_support.h"
#include "files/recording_json.h"
#include "files/row_sums.h"
#include "files/safe_write.h"
#include "files/sample_formats.h"
#include "files/summary_file.h"
#include "recording/random_access_file.h"
#include "recording/recording.h"
#include "recording/recording_export.h"
#include "recording/summary_builder.h"
#include "walk_rows.h"

namespace trelvan {
namespace {

constexpr uint32_t FileCycles = StoreCapacity;
constexpr int SpikeChannel = 0;

struct Made {
  std::filesystem::path folder;
  int files = 0;
  std::string index;
  std::unique_ptr<int16_t[]> rows;  // one store's rows, every file's base
  uint64_t spikeAt = 0;             // axis position of the one spike
  std::vector<std::string> bins;
  ~Made() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

SampleFileFacts Facts(uint64_t firstCycle, uint32_t sequence) {
  SampleFileFacts facts;
  facts.cycles = FileCycles;
  facts.config.modeBits = 0x10;
  facts.config.trigBits = 1;
  facts.config.wPeriod = 1;
  facts.factors = {1, 1, 1, 1, 1, 1, 1, 1};
  facts.firstCycleIndex = firstCycle;
  facts.firstCycleUtcUs = 1'800'000'000'000'000 + static_cast<int64_t>(firstCycle + 1);
  facts.timeSource = "fifo_start_plus_index";
  facts.runId = "bench";
  facts.sequence = sequence;
  return facts;
}

// A random walk per channel that never reaches the spike's code.
std::unique_ptr<int16_t[]> Walk() { return bench::WalkRows(FileCycles); }

void Build(Made& m) {
  const char* dir = std::getenv("TRELVAN_BENCH_DIR");
  const char* files = std::getenv("TRELVAN_BENCH_RECORDING_FILES");
  m.files = files && *files ? std::max(1, std::atoi(files)) : 10;
  m.folder = std::filesystem::path(dir && *dir ? dir : "/tmp/trelvan-bench") / "recording-model";
  std::filesystem::remove_all(m.folder);
  std::filesystem::create_directories(m.folder);
  m.rows = Walk();
  RunRecord run;
  run.runId = "bench";
  run.indexName = "run.recording.json";
  run.startUtcUs = 1'800'000'000'000'000;
  run.config = Facts(0, 0).config;
  run.factors = Facts(0, 0).factors;
  run.state = RunState::Ended;
  PosixFileWriter writer;
  const std::size_t spikeRow = FileCycles - 1000;
  for (int f = 0; f < m.files; ++f) {
    const uint64_t first = uint64_t{FileCycles} * static_cast<uint64_t>(f);
    const SampleFileFacts facts = Facts(first, static_cast<uint32_t>(f + 1));
    int16_t& spike = m.rows[spikeRow * Channels + SpikeChannel];
    const int16_t kept = spike;
    if (f == m.files - 1) spike = INT16_MAX, m.spikeAt = first + spikeRow;
    const std::string name = "file " + std::to_string(f + 1);
    const AutoSaveOutcome outcome =
        WriteAutoSaveFile(writer, m.rows.get(), FileCycles, m.folder.string() + "/", name, &facts);
    spike = kept;
    if (!outcome.reason.empty()) throw std::runtime_error(outcome.reason);
    run.files.push_back({name + ".bin", facts.sequence.value(), first, FileCycles, facts.firstCycleUtcUs, {}, {}});
    m.bins.push_back(m.folder.string() + "/" + name + ".bin");
  }
  m.index = (m.folder / run.indexName).string();
  WriteJsonFile(writer, m.index, RunIndexJson(run));
}

const Made& Recording10() {
  static Made made;
  static const bool built = (Build(made), true);
  (void)built;
  return made;
}

// The recording the warm measures share, opened when first wanted. It maps
// its files: the cold measures close it first, or the pages it maps would
// stay in the page cache whatever they drop.
std::shared_ptr<const Recording>& Shared() {
  static std::shared_ptr<const Recording> recording;
  return recording;
}

const Recording& Opened() {
  if (!Shared()) Shared() = Recording::Open(Recording10().index);
  return *Shared();
}

void Paired(benchmark::State& state, const std::function<void()>& measure, const std::function<void()>& baseline,
            const std::function<void()>& remove);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- The auto-save of a full store, with and without its summary.

std::filesystem::path SaveFolder() {
  const char* dir = std::getenv("TRELVAN_BENCH_DIR");
  auto path = std::filesystem::path(dir && *dir ? dir : "/tmp/trelvan-bench") / "autosave";
  std::filesystem::create_directories(path);
  return path;
}

void BM_AutoSaveWithSummary(benchmark::State& state) {
  const Made& made = Recording10();
  const SampleFileFacts facts = Facts(0, 1);
  PosixFileWriter writer;
  const std::string folder = SaveFolder().string() + "/";
  for (auto _ : state) {
    const AutoSaveOutcome outcome = WriteAutoSaveFile(writer, made.rows.get(), FileCycles, folder, "a", &facts);
    if (!outcome.reason.empty() || !outcome.summaryReason.empty()) state.SkipWithError("write failed");
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileCycles * CycleBytes);
}
BENCHMARK(BM_AutoSaveWithSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The auto-save without its summary: the free-space check, the .bin by
// temporary name and flush, its sidecar flushed on a second thread while it
// is, both renamed and one flush of the folder. False when a step failed.
bool AutoSaveWithoutSummary(FileWriter& writer, const int16_t* rows, const std::string& folder,
                            const SampleFileFacts& facts) {
  uint64_t free = 0;
  writer.FreeBytes(folder, &free);
  const std::string json = SidecarJson(facts, "a.bin");
  PreparedFile sidecar;
  std::thread describe([&] {
    sidecar = PrepareFile(writer, SidecarPath(folder + "a.bin"),
                          [&](FileSink& sink) { return sink.Put(json.data(), json.size()); });
  });
  const WriteOutcome bin = WriteFileFolderLater(writer, folder + "a.bin", NameRule::Unique,
                                                [&](FileSink& sink) { return WriteBinRows(rows, FileCycles, sink); });
  describe.join();
  const bool named = bin.ok && NamePrepared(writer, sidecar, SidecarPath(bin.path), false) == 0;
  return named && FlushFolderOf(writer, bin.path).ok;
}

void BM_AutoSaveAlone(benchmark::State& state) {
  const Made& made = Recording10();
  const SampleFileFacts facts = Facts(0, 1);
  PosixFileWriter writer;
  const std::string folder = SaveFolder().string() + "/";
  for (auto _ : state) {
    if (!AutoSaveWithoutSummary(writer, made.rows.get(), folder, facts)) state.SkipWithError("write failed");
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileCycles * CycleBytes);
}
BENCHMARK(BM_AutoSaveAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The summary's computation alone, on the writer's second thread.
void BM_SummarizeStore(benchmark::State& state) {
  const Made& made = Recording10();
  for (auto _ : state) benchmark::DoNotOptimize(SummarizeRows(made.rows.get(), FileCycles));
}
BENCHMARK(BM_SummarizeStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each way of summing rows this build has (the plain loop first), in blocks
// as the summary sums them, over a piece of 1 MiB that stays in the cache
// (the auto-save sums each piece right after writing it, the summary build
// right after reading it), as many rows as a full store.
void BM_RowSumsKernel(benchmark::State& state) {
  const std::vector<RowSumsKernel> kernels = AvailableRowSums();
  if (static_cast<std::size_t>(state.range(0)) >= kernels.size()) return state.SkipWithError("not on this processor");
  const RowSumsKernel& kernel = kernels[static_cast<std::size_t>(state.range(0))];
  const Made& made = Recording10();
  constexpr std::size_t span = 1 << 16;
  for (auto _ : state) {
    BlockSums sums;
    for (std::size_t at = 0; at < FileCycles; at += SummaryBaseCycles) {
      kernel.sum(made.rows.get() + (at % span) * Channels, std::min<std::size_t>(SummaryBaseCycles, FileCycles - at), sums.data());
    }
    benchmark::DoNotOptimize(sums);
  }
  state.SetLabel(kernel.name);
}
BENCHMARK(BM_RowSumsKernel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Opening.

void BM_OpenRecording(benchmark::State& state) {
  const Made& made = Recording10();
  for (auto _ : state) benchmark::DoNotOptimize(Recording::Open(made.index));
}
BENCHMARK(BM_OpenRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

// A followed run's look every second: the same recording opened again, its
// files taken over (against BM_OpenRecording, the full open it was).
void BM_ReopenRecording(benchmark::State& state) {
  const Made& made = Recording10();
  const auto opened = Recording::Open(made.index);
  for (auto _ : state) benchmark::DoNotOptimize(opened->Reopen());
}
BENCHMARK(BM_ReopenRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenPlainJson(benchmark::State& state) {
  const Made& made = Recording10();
  for (auto _ : state) {
    std::string text, reason;
    ReadSmallFile(made.index, &text, &reason);
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
    for (const std::string& bin : made.bins) {
      ReadSmallFile(SidecarPath(bin), &text, &reason);
      benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
  }
}
BENCHMARK(BM_OpenPlainJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold: every file of the recording dropped from the page cache first. The
// baseline reads the same bytes plainly: the index, the sidecars, each
// summary's header and levels above 0, and each .bin's first and last
// 64 KiB (its fingerprint).
void DropRecording(const Made& made) {
  Shared().reset();
  for (const auto& entry : std::filesystem::directory_iterator(made.folder)) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

void BM_OpenRecordingCold(benchmark::State& state) {
  const Made& made = Recording10();
  Shared().reset();
  for (auto _ : state) {
    state.PauseTiming();
    DropRecording(made);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Recording::Open(made.index));
  }
}
BENCHMARK(BM_OpenRecordingCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSameBytesCold(benchmark::State& state) {
  const Made& made = Recording10();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    state.PauseTiming();
    DropRecording(made);
    state.ResumeTiming();
    std::string text, reason;
    ReadSmallFile(made.index, &text, &reason);
    for (const std::string& bin : made.bins) {
      ReadSmallFile(SidecarPath(bin), &text, &reason);
      const auto summary = RandomAccessFile::Open(SummaryPath(bin), nullptr);
      SummaryHeader header;
      header.cycles = FileCycles;
      header.levels = static_cast<uint32_t>(SummaryLevelCount(FileCycles));
      buffer.resize(header.FileBytes() - header.LevelOffset(1) + SummaryHeaderBytes);
      summary->ReadAt(0, buffer.data(), SummaryHeaderBytes);
      summary->ReadAt(header.LevelOffset(1), buffer.data(), buffer.size() - SummaryHeaderBytes);
      const auto data = RandomAccessFile::Open(bin, nullptr);
      buffer.resize(FingerprintEdgeBytes);
      data->ReadAt(0, buffer.data(), FingerprintEdgeBytes);
      data->ReadAt(uint64_t{FileCycles} * CycleBytes - FingerprintEdgeBytes, buffer.data(), FingerprintEdgeBytes);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_OpenSameBytesCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Queries, and the plain scan of the raw rows they replace.

// range: 0 the whole recording, 1 a third at odd edges, 2 a stretch of
// 1,000 cycles (columns narrower than a block), 3 of 1,600 cycles (a cycle
// a column), 4 of 1,600 x 700 cycles (columns of one or two blocks, each
// edge in another block), 5 of 1,600 x 5,000 cycles (about ten blocks a
// column) across a file boundary.
std::pair<uint64_t, uint64_t> Range(int which) {
  static const uint64_t n = Opened().end();
  switch (which) {
    case 0: return {0, n - 1};
    case 1: return {n / 3 + 12'345, 2 * n / 3 + 777};
    case 2: return {n / 2 + 333, n / 2 + 1'332};
    case 3: return {n / 2 + 333, n / 2 + 1'932};
    case 4: return {n / 2 + 333, n / 2 + 333 + 1'600 * 700 - 1};
    default: return {FileCycles - 4'000'000 + 33, FileCycles + 4'000'000 + 32};
  }
}

void BM_Envelope1600(benchmark::State& state) {
  const auto [first, last] = Range(static_cast<int>(state.range(0)));
  const std::vector<int> channels{0, 1, 2, 3, 4, 5, 6, 7};
  for (auto _ : state) benchmark::DoNotOptimize(Opened().Envelope(first, last, 1600, channels));
}
BENCHMARK(BM_Envelope1600)->ArgName("range")->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatisticsWhole(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Opened().Stats(0, Opened().end() - 1));
}
BENCHMARK(BM_StatisticsWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindNearEnd(benchmark::State& state) {
  const Made& made = Recording10();
  const double volts = 32766.5 * 10.0 / 32768.0;
  for (auto _ : state) {
    const auto found = Opened().Find(SpikeChannel, volts, Crossing::Above, 0, Direction::Forward);
    if (found != made.spikeAt) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_FindNearEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raw rows of the range read in 4 MiB pieces, with each channel's
// minimum and maximum: what any query costs without summaries.
void BM_RawScan(benchmark::State& state) {
  const auto [first, last] = Range(static_cast<int>(state.range(0)));
  const Made& made = Recording10();
  std::vector<int16_t> piece(std::size_t{1 << 18} * Channels);
  for (auto _ : state) {
    int16_t lo = INT16_MAX, hi = INT16_MIN;
    for (uint64_t c = first; c <= last;) {
      const uint64_t file = c / FileCycles, row = c % FileCycles;
      const uint64_t n = std::min<uint64_t>({uint64_t{1} << 18, FileCycles - row, last + 1 - c});
      const auto f = RandomAccessFile::Open(made.bins[file], nullptr);
      f->ReadAt(row * CycleBytes, piece.data(), n * CycleBytes);
      for (uint64_t i = 0; i < n * Channels; ++i) lo = std::min(lo, piece[i]), hi = std::max(hi, piece[i]);
      c += n;
    }
    benchmark::DoNotOptimize(lo + hi);
  }
}
BENCHMARK(BM_RawScan)->ArgName("range")->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// --- Queries from the disk.
//
// Each run opens the recording afresh with nothing of it in the page cache
// (not timed), then times one query. The baseline reads, plainly and in
// file order, the same bytes: the pages the query brought into the page
// cache (what mincore shows after it, less what opening had read), after
// the same drop and open.

// Byte ranges of a file in the page cache, a run of pages each.
std::vector<std::pair<uint64_t, uint64_t>> CachedRanges(const std::string& path) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ranges;
  const auto size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
  void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) return ranges;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  if (::mincore(map, size, in.data()) == 0) {
    for (uint64_t p = 0; p < in.size();) {
      if (!(in[p] & 1)) {
        ++p;
        continue;
      }
      uint64_t q = p;
      while (q < in.size() && (in[q] & 1)) ++q;
      ranges.emplace_back(p * page, std::min(q * page, size));
      p = q;
    }
  }
  ::munmap(map, size);
  return ranges;
}

using CacheMap = std::vector<std::pair<std::string, std::vector<std::pair<uint64_t, uint64_t>>>>;

CacheMap Cached(const Made& made) {
  CacheMap cached;
  for (const auto& entry : std::filesystem::directory_iterator(made.folder)) {
    cached.emplace_back(entry.path().string(), CachedRanges(entry.path().string()));
  }
  return cached;
}

// The pages of `after` that are not in `before`.
CacheMap NewPages(const CacheMap& before, const CacheMap& after) {
  CacheMap added;
  for (const auto& [path, ranges] : after) {
    std::vector<uint64_t> had;  // page starts cached before
    for (const auto& [b, r] : before) {
      if (b != path) continue;
      for (const auto& [from, to] : r) {
        for (uint64_t x = from; x < to; x += 4096) had.push_back(x);
      }
    }
    std::vector<std::pair<uint64_t, uint64_t>> fresh;
    for (const auto& [from, to] : ranges) {
      for (uint64_t x = from; x < to; x += 4096) {
        if (std::binary_search(had.begin(), had.end(), x)) continue;
        const uint64_t end = std::min(x + 4096, to);
        if (!fresh.empty() && fresh.back().second == x) {
          fresh.back().second = end;
        } else {
          fresh.emplace_back(x, end);
        }
      }
    }
    if (!fresh.empty()) added.emplace_back(path, std::move(fresh));
  }
  return added;
}

// range -1: Statistics of the whole recording, -2: Find near the end, else
// Envelope1600 of that range.
void RunQuery(const Recording& recording, int which) {
  if (which == -1) {
    benchmark::DoNotOptimize(recording.Stats(0, recording.end() - 1));
  } else if (which == -2) {
    benchmark::DoNotOptimize(recording.Find(SpikeChannel, 32766.5 * 10.0 / 32768.0, Crossing::Above, 0, Direction::Forward));
  } else {
    const auto [first, last] = Range(which);
    benchmark::DoNotOptimize(recording.Envelope(first, last, 1600, {0, 1, 2, 3, 4, 5, 6, 7}));
  }
}

void BM_QueryCold(benchmark::State& state) {
  const Made& made = Recording10();
  const int which = static_cast<int>(state.range(0));
  Range(0);  // the recording's length, before the shared one is closed
  Shared().reset();
  std::vector<double> ours, theirs;
  uint64_t bytes = 0;
  for (auto _ : state) {
    DropRecording(made);
    auto recording = Recording::Open(made.index);
    const CacheMap opened = Cached(made);
    auto start = std::chrono::steady_clock::now();
    RunQuery(*recording, which);
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const CacheMap read = NewPages(opened, Cached(made));
    recording.reset();
    DropRecording(made);
    recording = Recording::Open(made.index);
    std::vector<char> buffer;
    bytes = 0;
    start = std::chrono::steady_clock::now();
    for (const auto& [path, ranges] : read) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      for (const auto& [from, to] : ranges) {
        buffer.resize(to - from);
        bytes += static_cast<uint64_t>(::pread(fd, buffer.data(), to - from, static_cast<off_t>(from)));
      }
      ::close(fd);
    }
    theirs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(ours.back());
  }
  state.counters["ms"] = Median(ours) * 1e3;
  state.counters["same_bytes_ms"] = Median(theirs) * 1e3;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_QueryCold)->ArgName("query")->Arg(-1)->Arg(-2)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// --- A missing summary built, against reading its file plainly.

// cold:1 drops the file's pages from the page cache before each run (a
// file from elsewhere is read from the disk).
void DropCache(benchmark::State& state, const std::string& path) {
  if (state.range(0) == 0) return;
  state.PauseTiming();
  Shared().reset();
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  state.ResumeTiming();
}

// Each build opens the file (and maps it) afresh, as opening a recording
// does once a file.
void BM_BuildSummary(benchmark::State& state) {
  const std::string& path = Recording10().bins[0];
  for (auto _ : state) {
    DropCache(state, path);
    const auto file = RandomAccessFile::Open(path, nullptr);
    benchmark::DoNotOptimize(BuildSummary(*file, uint64_t{FileCycles} * CycleBytes, {}, nullptr, nullptr));
  }
}
BENCHMARK(BM_BuildSummary)->ArgName("cold")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFilePlain(benchmark::State& state) {
  const std::string& path = Recording10().bins[0];
  const auto file = RandomAccessFile::Open(path, nullptr);
  std::vector<int16_t> piece(std::size_t{1 << 18} * Channels);
  for (auto _ : state) {
    DropCache(state, path);
    for (uint64_t done = 0; done < FileCycles;) {
      const uint64_t n = std::min<uint64_t>(1 << 18, FileCycles - done);
      file->ReadAt(done * CycleBytes, piece.data(), n * CycleBytes);
      benchmark::DoNotOptimize(piece.data());
      done += n;
    }
  }
}
BENCHMARK(BM_ReadFilePlain)->ArgName("cold")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two, warm, in pairs (the reads' speed moves with the machine's
// other work from one run to the next).
void BM_PairedBuildSummary(benchmark::State& state) {
  const std::string& path = Recording10().bins[0];
  const auto file = RandomAccessFile::Open(path, nullptr);
  std::vector<int16_t> piece(std::size_t{1 << 18} * Channels);
  Paired(
      state,
      [&] {
        const auto fresh = RandomAccessFile::Open(path, nullptr);
        benchmark::DoNotOptimize(BuildSummary(*fresh, uint64_t{FileCycles} * CycleBytes, {}, nullptr, nullptr));
      },
      [&] {
        for (uint64_t done = 0; done < FileCycles;) {
          const uint64_t n = std::min<uint64_t>(1 << 18, FileCycles - done);
          file->ReadAt(done * CycleBytes, piece.data(), n * CycleBytes);
          benchmark::DoNotOptimize(piece.data());
          done += n;
        }
      },
      [] {});
}
BENCHMARK(BM_PairedBuildSummary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// --- Exports of 1,000,000 cycles across the first file boundary.

constexpr uint64_t ExportCycles = 1'000'000;

std::string ExportPath(int format) {
  static const char* names[] = {"x.bin", "x.txt", "x.csv", "x.h5"};
  return (SaveFolder() / names[format]).string();
}

void BM_Export(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const uint64_t first = FileCycles - ExportCycles / 2;
  PosixFileWriter writer;
  for (auto _ : state) {
    const WriteOutcome outcome =
        ExportToFile(Opened(), first, first + ExportCycles - 1, format, ExportPath(static_cast<int>(format)), writer, {});
    if (!outcome.ok) state.SkipWithError(outcome.reason.c_str());
  }
}
BENCHMARK(BM_Export)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes, made beforehand (HDF5: the codes), written with the same
// temporary name, flush and rename.
void BM_PlainWrite(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const uint64_t first = FileCycles - ExportCycles / 2;
  struct Memory : ByteSink {
    std::string bytes;
    bool Put(const char* data, std::size_t size) override {
      bytes.append(data, size);
      return true;
    }
  } memory;
  ExportRows(Opened(), first, first + ExportCycles - 1,
             format == ExportFormat::Hdf5 ? ExportFormat::Bin : format, memory, {}, nullptr);
  PosixFileWriter writer;
  for (auto _ : state) {
    const WriteOutcome outcome = WriteFileSafely(writer, ExportPath(static_cast<int>(format)) + ".plain", NameRule::Replace,
                                                 [&](FileSink& sink) { return sink.Put(memory.bytes.data(), memory.bytes.size()); });
    if (!outcome.ok) state.SkipWithError(outcome.reason.c_str());
  }
  state.counters["MB"] = static_cast<double>(memory.bytes.size()) / 1e6;
}
BENCHMARK(BM_PlainWrite)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The writes, each beside its baseline.

int PairCount() {
  const char* pairs = std::getenv("TRELVAN_BENCH_PAIRS");
  return pairs && *pairs ? std::max(1, std::atoi(pairs)) : 15;
}

// Seconds one write takes, the page cache's dirty pages written out first
// (not timed), and what it wrote removed after (not timed).
double TimedWrite(const std::function<void()>& write, const std::function<void()>& remove) {
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  write();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  remove();
  return seconds;
}

// `measure` and `baseline` timed in pairs, the first of each pair taking
// turns. Counters: the medians of each side in ms and of the pairs'
// ratios, with the lowest and highest ratio.
void Paired(benchmark::State& state, const std::function<void()>& measure, const std::function<void()>& baseline,
            const std::function<void()>& remove) {
  for (auto _ : state) {
    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < PairCount(); ++i) {
      double a = 0, b = 0;
      if (i % 2 == 0) {
        a = TimedWrite(measure, remove);
        b = TimedWrite(baseline, remove);
      } else {
        b = TimedWrite(baseline, remove);
        a = TimedWrite(measure, remove);
      }
      ours.push_back(a), theirs.push_back(b), ratios.push_back(a / b);
    }
    state.SetIterationTime(Median(ours));
    state.counters["ms"] = Median(ours) * 1e3;
    state.counters["base_ms"] = Median(theirs) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["lowest"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["highest"] = *std::max_element(ratios.begin(), ratios.end());
  }
}

void BM_PairedAutoSave(benchmark::State& state) {
  const Made& made = Recording10();
  const SampleFileFacts facts = Facts(0, 1);
  PosixFileWriter writer;
  const std::string folder = SaveFolder().string() + "/";
  bool failed = false;
  const auto remove = [&] {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  };
  Paired(
      state,
      [&] {
        const AutoSaveOutcome outcome = WriteAutoSaveFile(writer, made.rows.get(), FileCycles, folder, "a", &facts);
        failed = failed || !outcome.reason.empty() || !outcome.summaryReason.empty();
      },
      [&] { failed = failed || !AutoSaveWithoutSummary(writer, made.rows.get(), folder, facts); },
      remove);
  if (failed) state.SkipWithError("write failed");
}
BENCHMARK(BM_PairedAutoSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PairedExport(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const uint64_t first = FileCycles - ExportCycles / 2;
  struct Memory : ByteSink {
    std::string bytes;
    bool Put(const char* data, std::size_t size) override {
      bytes.append(data, size);
      return true;
    }
  } memory;
  ExportRows(Opened(), first, first + ExportCycles - 1,
             format == ExportFormat::Hdf5 ? ExportFormat::Bin : format, memory, {}, nullptr);
  PosixFileWriter writer;
  const std::string path = ExportPath(static_cast<int>(format));
  std::string failure;
  const auto remove = [&] {
    std::error_code ignored;
    for (const std::string& p : {path, SidecarPath(path), SummaryPath(path), path + ".plain"}) {
      std::filesystem::remove(p, ignored);
    }
  };
  Paired(
      state,
      [&] {
        const WriteOutcome outcome = ExportToFile(Opened(), first, first + ExportCycles - 1, format, path, writer, {});
        if (!outcome.ok) failure = outcome.reason;
      },
      [&] {
        const WriteOutcome outcome = WriteFileSafely(writer, path + ".plain", NameRule::Replace, [&](FileSink& sink) {
          return sink.Put(memory.bytes.data(), memory.bytes.size());
        });
        if (!outcome.ok) failure = outcome.reason;
      },
      remove);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  state.counters["MB"] = static_cast<double>(memory.bytes.size()) / 1e6;
}
BENCHMARK(BM_PairedExport)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The .bin export against a plain write of all it writes: the .bin's bytes,
// then its sidecar's and its summary's (taken from an export beforehand),
// each with the same temporary name, flush and rename, one after the other.
void BM_PairedExportBinAllFiles(benchmark::State& state) {
  const uint64_t first = FileCycles - ExportCycles / 2;
  PosixFileWriter writer;
  const std::string path = ExportPath(0), plain = path + ".plain";
  if (!ExportToFile(Opened(), first, first + ExportCycles - 1, ExportFormat::Bin, path, writer, {}).ok) {
    state.SkipWithError("export failed");
    return;
  }
  std::string bin, sidecar, summary;
  for (auto [from, into] : {std::pair{path, &bin}, {SidecarPath(path), &sidecar}, {SummaryPath(path), &summary}}) {
    const std::vector<uint8_t> bytes = testing::ReadAll(from);
    into->assign(bytes.begin(), bytes.end());
  }
  std::string failure;
  const auto remove = [&] {
    std::error_code ignored;
    for (const std::string& p : {path, SidecarPath(path), SummaryPath(path), plain, SidecarPath(plain), SummaryPath(plain)}) {
      std::filesystem::remove(p, ignored);
    }
  };
  remove();
  Paired(
      state,
      [&] {
        const WriteOutcome outcome = ExportToFile(Opened(), first, first + ExportCycles - 1, ExportFormat::Bin, path, writer, {});
        if (!outcome.ok) failure = outcome.reason;
      },
      [&] {
        for (auto [to, bytes] : {std::pair{plain, &bin}, {SidecarPath(plain), &sidecar}, {SummaryPath(plain), &summary}}) {
          const WriteOutcome outcome = WriteFileSafely(writer, to, NameRule::Replace, [&](FileSink& sink) {
            return sink.Put(bytes->data(), bytes->size());
          });
          if (!outcome.ok) failure = outcome.reason;
        }
      },
      remove);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  state.counters["MB"] = static_cast<double>(bin.size() + sidecar.size() + summary.size()) / 1e6;
}
BENCHMARK(BM_PairedExportBinAllFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace trelvan
