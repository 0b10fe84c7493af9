#include "recording/summary_builder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/summary_file.h"

namespace trelvan {

namespace {

constexpr std::size_t BuildPieceCycles = 1 << 14;  // 256 KiB a read: summed while in the cache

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
  const auto buffer = std::make_unique_for_overwrite<int16_t[]>(BuildPieceCycles * Channels);
  SummaryComputer computer;
  for (uint64_t done = 0; done < cycles;) {
    if (cancel && cancel->load()) {
      if (reason) *reason = "cancelled";
      return std::nullopt;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(BuildPieceCycles, cycles - done));
    if (!file.ReadAt(done * CycleBytes, buffer.get(), n * CycleBytes)) {
      if (reason) *reason = file.path() + " could not be read to its end";
      return std::nullopt;
    }
    computer.Add(buffer.get(), n);
    done += n;
    if (progress) progress(done * CycleBytes);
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
