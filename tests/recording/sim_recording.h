#pragma once
// A run recorded from the simulated module (its tone source unless told
// otherwise) and written by the files layer's own writers as the recorder
// writes it: .bin files with sidecars and summaries and a run index. The
// module is driven on its hand-driven clock; a loss is made as a full FIFO
// makes one: the module's cycles are read and never stored, and the next
// file says how many went before its first row.

#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/run_record.h"
#include "device/kavrel.h"
#include "files/auto_saver.h"
#include "files/file_access.h"
#include "files/file_test_support.h"
#include "files/recording_json.h"
#include "kavrel_sim.h"

namespace trelvan::testing {

struct SimFilePlan {
  uint32_t cycles = 0;
  uint64_t lostBefore = 0;  // cycles sampled but lost before the file's first row
};

class SimRecording {
 public:
  // `config`: the module's settings (1 us Period mode, +/-10 V by default).
  SimRecording(const TempFolder& folder, const std::vector<SimFilePlan>& plans, AdcConfig config = PeriodUs(1),
               uint32_t source = KAVREL_SIM_TONES)
      : SimRecording(folder.folder(), plans, config, source) {}
  // Into `folder` (a path ending in "/").
  SimRecording(const std::string& folder, const std::vector<SimFilePlan>& plans, AdcConfig config = PeriodUs(1),
               uint32_t source = KAVREL_SIM_TONES) {
    KavrelSim_Reset();
    KavrelSim_SetManualClock(1);
    KavrelSim_SelectSource(source);
    const uint8_t index = Kavrel_OpenDevice();
    if (index != 0 || !Kavrel_ADCSetConfig(index, &config) || !Kavrel_ADCStart(index) || !Kavrel_InitFIFO(index)) {
      throw std::runtime_error("the simulated module did not start");
    }
    RunRecord run;
    run.runId = "20261213T090000.000001Z";
    run.indexName = "2026-12-13 09-00-00.recording.json";
    run.startUtcUs = 1'797'152'400'000'000;
    run.config = config;
    run.fullScaleVolts = (config.modeBits & 0x10) ? 10.0f : 5.0f;
    run.factors = {1, 1, 1, 1, 1, 1, 1, 1};
    run.programVersion = "test";
    uint64_t due = 0;
    for (std::size_t f = 0; f < plans.size(); ++f) {
      Sample(index, plans[f].lostBefore);  // read and dropped
      const std::vector<uint8_t> bytes = Sample(index, plans[f].cycles);
      SampleFileFacts facts;
      facts.cycles = plans[f].cycles;
      facts.config = config;
      facts.fullScaleVolts = run.fullScaleVolts;
      facts.factors = run.factors;
      facts.programVersion = "test";
      if (plans[f].lostBefore > 0) facts.losses.push_back({0, plans[f].lostBefore});
      facts.firstCycleIndex = due;  // the loss at row 0 is added by readers
      facts.timeSource = "fifo_start_plus_index";
      facts.runId = run.runId;
      facts.sequence = static_cast<uint32_t>(f + 1);
      const std::string name = "file " + std::to_string(f + 1);
      PosixFileWriter writer;
      const AutoSaveOutcome outcome = WriteAutoSaveFile(writer, reinterpret_cast<const int16_t*>(bytes.data()),
                                                        plans[f].cycles, folder, name, &facts);
      if (!outcome.reason.empty()) throw std::runtime_error(outcome.reason);
      run.files.push_back({name + ".bin", static_cast<uint32_t>(f + 1), facts.firstCycleIndex, facts.cycles,
                           facts.firstCycleUtcUs, facts.losses, {}});
      due += plans[f].lostBefore + plans[f].cycles;
    }
    Kavrel_CloseDevice(index);
    KavrelSim_Reset();
    run.state = RunState::Ended;
    PosixFileWriter writer;
    WriteJsonFile(writer, folder + run.indexName, RunIndexJson(run));
    index_ = folder + run.indexName;
  }

  static AdcConfig PeriodUs(uint16_t period) {
    AdcConfig c{};
    c.modeBits = 0x10;  // +/-10 V, period in microseconds
    c.trigBits = 0x01;  // Period
    c.wPeriod = period;
    return c;
  }
  const std::string& indexPath() const { return index_; }

 private:
  // `cycles` more of the module's cycles, read as they fall due.
  static std::vector<uint8_t> Sample(uint8_t index, uint64_t cycles) {
    std::vector<uint8_t> bytes(cycles * 16);
    uint64_t got = 0;
    while (got < cycles) {
      int32_t left = 0;
      if (!Kavrel_GetFIFOLeft(index, &left)) throw std::runtime_error("the FIFO could not be asked");
      if (left == 0) {
        KavrelSim_AdvanceClock(100'000);
        continue;
      }
      const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(left), cycles - got);
      uint32_t read = 0;
      if (!Kavrel_ReadFIFO(index, bytes.data() + got * 16, static_cast<uint32_t>(take * 16), &read) || read == 0) {
        throw std::runtime_error("the FIFO could not be read");
      }
      got += read / 16;
    }
    return bytes;
  }

  std::string index_;
};

}  // namespace trelvan::testing
