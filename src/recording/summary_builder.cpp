#include "recording/summary_builder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "files/summary_file.h"

namespace trelvan {

namespace {

constexpr std::size_t BuildPieceCycles = 1 << 13;   // 128 KiB a read: summed while in the cache
constexpr std::size_t MappedPieceCycles = 1 << 16;  // 1 MiB of a mapping between looks at `cancel`

enum class Summed { Done, Cancelled, Failed };

// Rows [from, to) of `file` into `computer`, piece by piece, from `mapped`
// (the file's mapping) or else read; `done` gets the bytes of the stretch
// summed so far. Stops early when `stop` is set.
Summed SumStretch(const RandomAccessFile& file, const int16_t* mapped, uint64_t from, uint64_t to,
                  SummaryComputer& computer, const std::atomic<bool>& stop, const std::atomic<bool>* cancel,
                  const std::function<void(uint64_t)>& done) {
  const auto buffer = mapped ? nullptr : std::make_unique_for_overwrite<int16_t[]>(BuildPieceCycles * Channels);
  const std::size_t piece = mapped ? MappedPieceCycles : BuildPieceCycles;
  for (uint64_t at = from; at < to;) {
    if (cancel && cancel->load()) return Summed::Cancelled;
    if (stop.load(std::memory_order_relaxed)) return Summed::Done;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(piece, to - at));
    if (mapped) {
      computer.Add(mapped + at * Channels, n);
    } else {
      if (!file.ReadAt(at * CycleBytes, buffer.get(), n * CycleBytes)) return Summed::Failed;
      computer.Add(buffer.get(), n);
    }
    at += n;
    done((at - from) * CycleBytes);
  }
  return Summed::Done;
}

}  // namespace

std::optional<uint64_t> FileFingerprint(const RandomAccessFile& file, uint64_t size) {
  const std::size_t edge = static_cast<std::size_t>(std::min<uint64_t>(size, FingerprintEdgeBytes));
  std::vector<uint8_t> head(edge), tail(edge);
  if (!file.ReadAt(0, head.data(), edge) || !file.ReadAt(size - edge, tail.data(), edge)) return std::nullopt;
  return DataFingerprint(size, head.data(), edge, tail.data(), edge);
}

std::optional<BuiltSummary> BuildSummary(const RandomAccessFile& file, uint64_t dataBytes,
                                         const std::function<void(uint64_t)>& progress,
                                         const std::atomic<bool>* cancel, std::string* reason) {
  const uint64_t cycles = dataBytes / CycleBytes;
  if (cycles > SummaryMaxCycles) {
    if (reason) *reason = "too long for a summary";
    return std::nullopt;
  }
  // A long file is summed in two halves at once, the second on a thread of
  // its own; the halves meet at a block's end. A file wholly in the page
  // cache is summed straight through a mapping (no copy of its bytes); any
  // other is read piece by piece, each piece summed while it is in the
  // cache (a mapping would read it from the disk a fault at a time). A file
  // cut short under the mapping reads as zeros there, and the mapping
  // tells: the build then fails as a short read does.
  std::unique_ptr<GuardedMapping> mapping =
      file.InPageCache(cycles * CycleBytes) ? file.MapToReadThrough(cycles * CycleBytes) : nullptr;
  const auto* mapped = mapping ? reinterpret_cast<const int16_t*>(mapping->data()) : nullptr;
  if (!mapping) file.AdviseSequential();
  const uint64_t pieces = (cycles + BuildPieceCycles - 1) / BuildPieceCycles;
  const bool halves = pieces >= 4 && std::thread::hardware_concurrency() >= 2;
  const uint64_t half = halves ? pieces / 2 * BuildPieceCycles : cycles;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> laterDone{0};
  SummaryComputer computer, later;
  computer.Reserve(cycles);
  later.Reserve(cycles - half);
  Summed laterSummed = Summed::Done;
  std::thread second;
  if (halves) {
    second = std::thread([&] {
      laterSummed = SumStretch(file, mapped, half, cycles, later, stop, cancel,
                               [&](uint64_t bytes) { laterDone.store(bytes, std::memory_order_relaxed); });
      if (laterSummed != Summed::Done) stop = true;
    });
  }
  Summed summed = SumStretch(file, mapped, 0, half, computer, stop, cancel, [&](uint64_t bytes) {
    if (progress) progress(bytes + laterDone.load(std::memory_order_relaxed));
  });
  if (summed != Summed::Done) stop = true;
  if (second.joinable()) second.join();
  if (summed == Summed::Done) summed = laterSummed;
  if (summed == Summed::Done && mapping && mapping->damaged()) summed = Summed::Failed;
  if (summed != Summed::Done) {
    if (reason) *reason = summed == Summed::Cancelled ? "cancelled" : file.path() + " could not be read to its end";
    return std::nullopt;
  }
  if (halves) {
    computer.Append(std::move(later));
    if (progress) progress(cycles * CycleBytes);
  }
  const std::optional<uint64_t> fingerprint = FileFingerprint(file, dataBytes);
  if (!fingerprint) {
    if (reason) *reason = file.path() + " could not be read to its end";
    return std::nullopt;
  }
  return BuiltSummary{computer.Finish(), dataBytes, *fingerprint};
}

std::string CachedSummaryPath(const std::string& binPath, const std::string& cacheFolder) {
  std::string folder = cacheFolder;
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    folder = xdg && *xdg ? std::string(xdg) : std::string(home ? home : "/tmp") + "/.cache";
    folder += "/trelvan/summaries";
  }
  std::error_code ignored;
  const std::string full = std::filesystem::absolute(binPath, ignored).string();
  const uint64_t key = DataFingerprint(reinterpret_cast<const uint8_t*>(full.data()), full.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  const std::string name = std::filesystem::path(binPath).filename().string();
  return folder + "/" + hex + " " + name.substr(0, 200) + ".summary";
}

}  // namespace trelvan
