#pragma once
// A stretch of a recording written out for other tools: a .bin file with
// its sidecar and summary, the program's .txt format (the same bytes Save
// As writes for the same rows), CSV (a header row, then the time in seconds
// and the eight channels in volts, '.' decimals whatever the locale), or
// HDF5 (the codes as an int16 [cycles, 8] chunked dataset "codes" with the
// conversion, timing and losses as attributes). Only the stretch's present
// cycles are written; its holes are listed as losses (.bin sidecar, HDF5)
// or show as a jump of the time (CSV).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/byte_sink.h"
#include "files/file_access.h"
#include "files/file_worker.h"
#include "files/safe_write.h"
#include "recording/recording.h"

namespace trelvan {

enum class ExportFormat { Bin, Text, Csv, Hdf5 };

struct ExportControl {
  // Cycles of the stretch done so far, of its whole length.
  std::function<void(uint64_t done, uint64_t total)> progress;
  const std::atomic<bool>* cancel = nullptr;
  // The channels of a CSV file, in their order (0 for AN1; empty: all
  // eight). The other formats always hold all eight.
  std::vector<int> csvChannels;
};

// The CSV header row ("time_s,AN1_V,...,AN8_V"; "cycle,..." when the
// recording's period is not known), of `channels` (empty: all eight).
std::string CsvHeader(bool seconds, const std::vector<int>& channels = {});

// Cycles [first, last] as Bin, Text or Csv bytes into `sink`. False, with
// the reason, when a write failed, the stretch could not be read, or it was
// cancelled ("cancelled").
bool ExportRows(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format, ByteSink& sink,
                const ExportControl& control, std::string* reason);

// Cycles [first, last] to the file `path` (replaced only once the new one
// is complete): a .bin file also gets its sidecar and summary.
WriteOutcome ExportToFile(const Recording& recording, uint64_t first, uint64_t last, ExportFormat format,
                          const std::string& path, FileWriter& writer, const ExportControl& control);

// The HDF5 file (temporary name, flushed, renamed).
WriteOutcome ExportHdf5(const Recording& recording, uint64_t first, uint64_t last, const std::string& path,
                        const ExportControl& control);

// An export on a thread of its own; progress and the end reach the owner's
// thread through `deliver`.
class BackgroundExport {
 public:
  explicit BackgroundExport(Deliver deliver) : worker_(std::move(deliver)) {}
  void Start(std::shared_ptr<const Recording> recording, uint64_t first, uint64_t last, ExportFormat format,
             std::string path, std::function<void(uint64_t, uint64_t)> progress,
             std::function<void(const WriteOutcome&)> done, FileWriter& writer = SystemFileWriter());
  void Cancel() {
    if (cancel_) cancel_->store(true);
  }

 private:
  std::shared_ptr<std::atomic<bool>> cancel_;
  FileWorker worker_;  // last: joined before the rest goes
};

}  // namespace trelvan
