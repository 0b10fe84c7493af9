#pragma once
// What a run's files must say about it so that any reader can turn codes
// into volts and place them in time: the run's id and settings, when its
// FIFO was initialised, which cycle of the run each store begins with, and
// the files written so far (for the run's index).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/sample_store.h"
#include "device/adc_config.h"

namespace trelvan {

struct AcquisitionState;

// A gap inside a file's rows: the row of the first cycle stored after it
// (0 for a gap before the file's first row).
struct LossAt {
  uint64_t row = 0;
  uint64_t cycles = 0;
};

// A pause for an auto-save: the first cycle read after it sits at `row`.
struct PauseAt {
  uint64_t row = 0;
  int64_t durationUs = 0;
};

// The description of one sample file (rows of the store) for its sidecar.
struct SampleFileFacts {
  bool text = false;  // a .txt file (volts as text)
  uint64_t cycles = 0;
  AdcConfig config{};
  float fullScaleVolts = 10.0f;
  std::array<float, Channels> factors{};
  std::vector<std::string> moduleVersions;
  std::string programVersion;
  std::optional<uint64_t> firstCycleIndex;  // in the run, lost cycles counted
  std::optional<int64_t> firstCycleUtcUs;
  std::string timeSource = "unknown";
  std::vector<LossAt> losses;
  std::vector<PauseAt> pauses;
  std::string runId;                  // empty: the rows belong to no run
  std::optional<uint32_t> sequence;   // the file's number in its run
  // Recovered from an interrupted write: made from the run's index, which
  // knows nothing after its last write.
  bool recovered = false;
};

// One complete file of a run, for the run's index.
struct RunFileEntry {
  std::string name;
  uint32_t sequence = 0;
  std::optional<uint64_t> firstCycleIndex;
  uint64_t cycles = 0;
  std::optional<int64_t> firstCycleUtcUs;
  std::vector<LossAt> losses;
  std::vector<PauseAt> pauses;
};

enum class RunState { Recording, Ended, Removed };

struct RunRecord {
  std::string runId;             // empty before the first run
  std::string indexName;         // "<start date> <start time>.recording.json"
  int64_t startUtcUs = 0;        // the PC's UTC clock when the FIFO was initialised
  int64_t startSteadyUs = 0;     // the steady clock at that moment
  AdcConfig config{};
  float fullScaleVolts = 10.0f;
  std::array<float, Channels> factors{};
  std::vector<std::string> moduleVersions;
  std::string programVersion;
  RunState state = RunState::Recording;
  std::optional<int64_t> endUtcUs;
  // The run's count of cycles received before the store's row 0, and the
  // steady time of the read that brought row 0.
  uint64_t storeFirstReceived = 0;
  int64_t storeFirstReadUs = 0;
  int64_t currentReadUs = 0;     // the read being stored
  // The store's rows are cycles of this run (not loaded, not cleared).
  bool storeOfRun = false;
  // The store's rows went to the writer as the run's last file, and are in
  // it once it is written.
  bool tailHandedOver = false;
  bool storeInFile = false;
  uint32_t nextSequence = 1;
  std::vector<RunFileEntry> files;
  uint64_t lostCycles = 0;       // the estimate at the latest index
  uint64_t revision = 0;         // raised at each change the index shows
  // The run's pauses, `row` counting the cycles received before each.
  std::vector<PauseAt> pauses;
  uint64_t pauseAfterCycle = 0;  // of the pause under way
  std::vector<LossAt> lossesAfterLastFile;
  // Cycles the run received that no file holds: writing them was given up
  // (a disk that kept failing). 0 while every cycle is in a file or on its way.
  uint64_t unwrittenCycles = 0;
};

// A new run: its id from the start's UTC time and a number that differs
// between runs of the same microsecond.
struct RunOrigin {
  int64_t utcNowUs = 0;     // the PC's UTC clock when the FIFO was initialised
  int64_t steadyNowUs = 0;  // the steady clock then
  std::string indexName;
  std::vector<std::string> moduleVersions;
  std::string programVersion;
};
void BeginRunRecord(AcquisitionState& state, RunOrigin origin);

// The facts of the store's first `cycles` rows. `forRun`: they are (part
// of) a file of the run, which takes the next sequence number.
SampleFileFacts StoreRowsFacts(AcquisitionState& state, uint32_t cycles, bool forRun);

// The store's first `cycles` rows left for a file: the next store begins
// later in the run.
void StoreRowsLeft(AcquisitionState& state, uint32_t cycles);

// The cycles the run has received so far: in its files, in the store,
// waiting and queued. 64 bits: the module's own count (trigCnt) is 32 and
// wraps after 71.6 minutes at 1 us.
uint64_t RunCyclesReceived(const AcquisitionState& state);

// A pause began, and ended after `durationUs`.
void RunPauseBegins(AcquisitionState& state);
void RunPauseEnded(AcquisitionState& state, int64_t durationUs);

// A complete file of the run, with the run's losses so far.
void AddRunFile(AcquisitionState& state, const std::string& name, const SampleFileFacts& facts);

// "2026-12-11T14:30:00.000001Z".
std::string UtcText(int64_t utcUs);
// And back: microseconds since 1970; empty for any other text.
std::optional<int64_t> ParseUtcText(const std::string& text);

}  // namespace trelvan
