#pragma once
// The summary of a .bin file that has none (an older file, a file from
// elsewhere, a summary that does not match): built by reading the file once
// in large pieces, and kept beside it, or in the user's cache folder when
// its folder cannot be written.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "files/block_summary.h"
#include "recording/random_access_file.h"

namespace trelvan {

// The fingerprint of an open file, from its two ends.
std::optional<uint64_t> FileFingerprint(const RandomAccessFile& file, uint64_t size);

struct BuiltSummary {
  BlockSummary summary;
  uint64_t dataBytes = 0;
  uint64_t fingerprint = 0;
};

// Reads `file` (whole cycles of its first `dataBytes` bytes); `progress`
// gets the bytes read so far. Empty when `cancel` was set or a read failed
// (then `reason` says which).
std::optional<BuiltSummary> BuildSummary(const RandomAccessFile& file, uint64_t dataBytes,
                                         const std::function<void(uint64_t)>& progress,
                                         const std::atomic<bool>* cancel, std::string* reason);

// Where the summary of `binPath` goes when its folder cannot be written:
// `cacheFolder` (the user's cache folder by default: $XDG_CACHE_HOME or
// ~/.cache, then trelvan/summaries/) with a name made from the file's full
// path.
std::string CachedSummaryPath(const std::string& binPath, const std::string& cacheFolder = {});

}  // namespace trelvan
