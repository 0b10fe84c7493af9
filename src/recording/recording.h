#pragma once
// A recording read as one thing: a run's files (from its index, a folder,
// or one .bin file) placed on one axis of due cycles, so that a loss is a
// hole of its length, never a join. Opened once, it is never changed: every
// query is const and may run on any thread at once, and none holds anything
// the writer needs. A run still being written is followed by opening it
// again (Reopen), which finds the files its index lists by then.
//
// Axis positions are the run's cycle indexes (`first_cycle_index` of the
// sidecars and the index, losses counted). Files that belong to no run are
// placed one after another from 0.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording/recording_file.h"
#include "recording/recording_meta.h"

namespace trelvan {

struct RecordingOptions {
  // The conversion taken for a file without a sidecar (the settings in
  // force); the recording then says so in its notes.
  RecordedConversion current;
  // Where summaries go whose file's folder cannot be written (empty: the
  // user's cache folder).
  std::string cacheFolder;
  // A summary built while opening is kept beside its file when its folder
  // can be written; false: in the cache folder only (a reader that must
  // leave the recording's folder as it is).
  bool summariesBeside = true;
  // Summaries that are missing or do not match are built while opening:
  // `progress` gets the bytes read of the `total` to read.
  std::function<void(uint64_t done, uint64_t total)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

// A stretch of one file's rows that sits without a hole on the axis.
struct Segment {
  uint64_t first = 0;  // axis position of its first row
  uint64_t count = 0;
  uint32_t file = 0;
  uint64_t row = 0;    // the file's row at `first`
};

struct ChannelEnvelope {
  int16_t minCode = 0;
  int16_t maxCode = 0;
  float minVolts = 0;
  float maxVolts = 0;
};

// One column of an envelope: `present` cycles of the column's `cycles` are
// in a file; the rest fall in holes.
struct EnvelopeColumn {
  uint64_t first = 0;
  uint64_t cycles = 0;
  uint64_t present = 0;
  std::vector<ChannelEnvelope> channels;  // in the order asked for; none when present is 0
  bool hole() const { return present < cycles; }
};

struct ChannelStatistics {
  int16_t minCode = 0, maxCode = 0;
  int64_t sum = 0;              // of the codes
  unsigned __int128 sumSquares = 0;
  double minVolts = 0, maxVolts = 0, peakToPeakVolts = 0;
  double meanVolts = 0, rmsVolts = 0, deviationVolts = 0;
};

struct Statistics {
  uint64_t cycles = 0;  // present cycles
  std::vector<ChannelStatistics> channels;  // eight, or none without cycles
};

enum class Crossing { Above, Below };
enum class Direction { Forward, Backward };

// Cycles of a stretch, with the ones in holes marked.
struct Rows {
  uint64_t first = 0;
  std::vector<int16_t> codes;    // count x 8 (0 in holes)
  std::vector<float> volts;      // count x 8 (0 in holes)
  std::vector<uint8_t> present;  // count
};

class Recording {
 public:
  // Opens a run index (*.recording.json), a folder (its newest index, or
  // else its .bin files by name) or one .bin file. Throws RecordingError
  // with the reason when nothing can be shown truly.
  static std::shared_ptr<const Recording> Open(const std::string& path, const RecordingOptions& options = {});
  // The same recording opened again: the files written since appear. A file
  // already open here whose size is unchanged and whose sidecar was read is
  // taken over as it is (its mapping, summary and sidecar), not opened again:
  // a run followed every second costs a look at each file's size.
  std::shared_ptr<const Recording> Reopen(const RecordingOptions& options = {}) const;

  // The axis: [begin, end) holds every file's rows.
  uint64_t begin() const { return begin_; }
  uint64_t end() const { return end_; }
  uint64_t presentCycles() const { return present_; }
  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<std::shared_ptr<const RecordingFile>>& files() const { return files_; }
  // What the reader had to assume or repair ("no sidecar", "summary built").
  const std::vector<std::string>& notes() const { return notes_; }
  const std::string& state() const { return state_; }  // the index's, or ""
  std::optional<double> periodUs() const { return periodUs_; }
  // The axis counts a run's cycles (else files one after another).
  bool runAxis() const { return runAxis_; }

  // Seconds from the run's start at `cycle` (cycle + 1 periods: the first
  // cycle falls due one period after the start); UTC microseconds when the
  // run's start is known.
  std::optional<double> Seconds(uint64_t cycle) const;
  std::optional<int64_t> UtcMicros(uint64_t cycle) const;

  // Per column and asked channel the exact minimum and maximum over the
  // cycles [first, last] that fall in the column. A range of at least
  // EnvelopeSplitColumns columns of a summary block or more is answered by
  // two threads, half the columns each.
  static constexpr uint32_t EnvelopeSplitColumns = 64;
  std::vector<EnvelopeColumn> Envelope(uint64_t first, uint64_t last, uint32_t columns,
                                       const std::vector<int>& channels) const;
  Statistics Stats(uint64_t first, uint64_t last) const;
  // The next cycle from `from` on (Forward) or back (Backward) whose volts in
  // `channel` lie above (below) `thresholdVolts`.
  std::optional<uint64_t> Find(int channel, double thresholdVolts, Crossing crossing, uint64_t from,
                               Direction direction) const;
  Rows Read(uint64_t first, uint64_t count) const;

  // The pieces of [first, end) that lie in files.
  struct Piece {
    uint64_t first;  // axis
    uint64_t count;
    uint32_t file;
    uint64_t row;
  };
  std::vector<Piece> Pieces(uint64_t first, uint64_t end) const;
  // The same into `pieces` (emptied first), for a caller that asks often.
  void Pieces(uint64_t first, uint64_t end, std::vector<Piece>& pieces) const;

 private:
  Recording() = default;
  static std::shared_ptr<const Recording> Open(const std::string& path, const RecordingOptions& options,
                                               const Recording* previous);
  void Place(const RecordingOptions& options);
  // Columns [from, to) of an envelope of `columns` over `n` cycles from `first`.
  void EnvelopeColumns(uint64_t first, unsigned __int128 n, uint32_t columns, uint32_t from, uint32_t to,
                       const std::vector<int>& channels, std::vector<EnvelopeColumn>& result) const;

  std::string source_;  // what was opened
  std::vector<std::shared_ptr<const RecordingFile>> files_;
  // Per file, what a Reopen may take over: its size and its sidecar.
  struct Kept {
    uint64_t size = 0;
    std::optional<SidecarInfo> sidecar;
  };
  std::vector<Kept> kept_;
  std::vector<Segment> segments_;
  uint64_t begin_ = 0, end_ = 0, present_ = 0;
  std::vector<std::string> notes_;
  std::string state_;
  std::optional<double> periodUs_;
  std::optional<int64_t> startUtcUs_;
  bool runAxis_ = false;  // cycle indexes of a run (else files one after another)
};

// Files in `folder` recovered from an interrupted auto-save of the run of
// `index`: their sidecars say so, name the run and number them after the
// index's last file (the index was not written again for them). A run
// opened from its index reads them after its listed files, by number.
std::vector<std::string> RecoveredFiles(const std::string& folder, const RunIndexInfo& index);

// The codes of a conversion whose volts lie above (below) `threshold`.
CodeInterval CodesBeyond(const RecordedConversion& conversion, int channel, double threshold, Crossing crossing);

}  // namespace trelvan
