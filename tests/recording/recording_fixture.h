#pragma once
// Recordings made by the files layer's own writers from synthetic codes, and
// a plain reference over their rows: the axis as a list of rows (or holes),
// each query answered by walking it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "acquisition/run_record.h"
#include "files/auto_saver.h"
#include "files/file_access.h"
#include "files/file_test_support.h"
#include "files/recording_json.h"
#include "recording/recording_meta.h"

namespace trelvan::testing {

inline const std::array<float, Channels> TestFactors{1.0f, -2.5f, 0.5f, 3.0f, -1.0f, 1.0f, 0.0f, 0.25f};

// One file to write: its rows, and the losses before its rows.
struct FilePlan {
  uint32_t cycles = 0;
  std::vector<LossAt> losses;
};

class MadeRecording {
 public:
  // Writes the planned files as a run's auto-saves (.bin, sidecar, summary)
  // with an index listing the first `listed` of them (all by default).
  MadeRecording(const TempFolder& folder, std::vector<FilePlan> plans, uint32_t seed = 1, int listed = -1)
      : folder_(folder), plans_(std::move(plans)) {
    std::mt19937 random(seed);
    run_.runId = "20261211T143000.000001Z";
    run_.indexName = "2026-12-11 14-30-00.recording.json";
    run_.startUtcUs = 1'796'999'400'000'000;
    run_.config.modeBits = 0x10;
    run_.config.trigBits = 1;
    run_.config.wPeriod = 1;
    run_.fullScaleVolts = 10.0f;
    run_.factors = TestFactors;
    run_.programVersion = "test";
    uint64_t due = 0;
    for (std::size_t f = 0; f < plans_.size(); ++f) {
      const FilePlan& plan = plans_[f];
      std::vector<int16_t> codes(std::size_t{plan.cycles} * Channels);
      // A random walk per channel with rare spikes, never at the extremes
      // (tests put those where they want them).
      for (uint32_t r = 0; r < plan.cycles; ++r) {
        for (int c = 0; c < Channels; ++c) {
          int32_t& w = walk_[static_cast<std::size_t>(c)];
          w = std::clamp<int32_t>(w + static_cast<int32_t>(random() % 201) - 100, -30000, 30000);
          int32_t v = w;
          if (random() % 5000 == 0) v = static_cast<int32_t>(random() % 60001) - 30000;
          codes[std::size_t{r} * Channels + static_cast<std::size_t>(c)] = static_cast<int16_t>(v);
        }
      }
      SampleFileFacts facts;
      facts.cycles = plan.cycles;
      facts.config = run_.config;
      facts.fullScaleVolts = run_.fullScaleVolts;
      facts.factors = run_.factors;
      facts.programVersion = "test";
      facts.losses = plan.losses;
      uint64_t lost0 = 0;
      for (const LossAt& l : plan.losses) lost0 += l.row == 0 ? l.cycles : 0;
      facts.firstCycleIndex = due;  // the loss at row 0 is added by readers
      facts.firstCycleUtcUs = run_.startUtcUs + static_cast<int64_t>(due + lost0 + 1);
      facts.timeSource = "fifo_start_plus_index";
      facts.runId = run_.runId;
      facts.sequence = static_cast<uint32_t>(f + 1);
      // The axis: holes for the losses, then the rows.
      std::vector<LossAt> sorted = plan.losses;
      std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.row < b.row; });
      std::size_t next = 0;
      for (uint32_t r = 0; r < plan.cycles; ++r) {
        for (; next < sorted.size() && sorted[next].row == r; ++next) {
          axis_.insert(axis_.end(), sorted[next].cycles, std::nullopt);
        }
        axis_.push_back(Row{static_cast<uint32_t>(f), r});
      }
      due = axis_.size();
      files_.push_back(std::move(codes));
      names_.push_back("file " + std::to_string(f + 1));
      facts_.push_back(facts);
    }
    for (std::size_t f = 0; f < plans_.size(); ++f) WriteFile(f);
    WriteIndex(listed < 0 ? static_cast<int>(plans_.size()) : listed);
  }

  void WriteFile(std::size_t f) {
    for (const char* end : {"", ".json", ".summary"}) std::remove((binPath(f) + end).c_str());
    PosixFileWriter writer;
    const AutoSaveOutcome outcome = WriteAutoSaveFile(writer, files_[f].data(), plans_[f].cycles, folder_.folder(),
                                                      names_[f], &facts_[f]);
    if (!outcome.reason.empty()) throw std::runtime_error(outcome.reason);
  }
  // Rewrites the index with the first `listed` files.
  void WriteIndex(int listed) {
    RunRecord run = run_;
    for (int f = 0; f < listed; ++f) {
      const SampleFileFacts& facts = facts_[static_cast<std::size_t>(f)];
      run.files.push_back({names_[static_cast<std::size_t>(f)] + ".bin", static_cast<uint32_t>(f + 1),
                           facts.firstCycleIndex, facts.cycles, facts.firstCycleUtcUs, facts.losses, {}});
    }
    run.state = listed == static_cast<int>(plans_.size()) ? RunState::Ended : RunState::Recording;
    PosixFileWriter writer;
    WriteJsonFile(writer, indexPath(), RunIndexJson(run));
  }

  std::string indexPath() const { return folder_.file(run_.indexName); }
  std::string binPath(std::size_t f) const { return folder_.file(names_[f] + ".bin"); }
  uint64_t axisCycles() const { return axis_.size(); }
  // The axis position of a file's row.
  uint64_t Position(uint32_t file, uint32_t row) const {
    for (uint64_t i = 0; i < axis_.size(); ++i) {
      if (axis_[i] && axis_[i]->file == file && axis_[i]->row == row) return i;
    }
    throw std::runtime_error("no such row");
  }
  bool Present(uint64_t i) const { return i < axis_.size() && axis_[i].has_value(); }
  int16_t Code(uint64_t i, int c) const {
    return files_[axis_[i]->file][std::size_t{axis_[i]->row} * Channels + static_cast<std::size_t>(c)];
  }
  float Volts(uint64_t i, int c) const {
    return static_cast<float>(Code(i, c)) * (10.0f * (1.0f / 32768.0f)) * TestFactors[static_cast<std::size_t>(c)];
  }
  // Sets a code and writes its file again (with its sidecar and summary).
  void Set(uint64_t i, int c, int16_t code) {
    files_[axis_[i]->file][std::size_t{axis_[i]->row} * Channels + static_cast<std::size_t>(c)] = code;
  }
  const std::vector<int16_t>& codes(std::size_t f) const { return files_[f]; }

 private:
  struct Row {
    uint32_t file;
    uint32_t row;
  };
  const TempFolder& folder_;
  std::vector<FilePlan> plans_;
  RunRecord run_;
  std::array<int32_t, Channels> walk_{};
  std::vector<std::vector<int16_t>> files_;
  std::vector<std::string> names_;
  std::vector<SampleFileFacts> facts_;
  std::vector<std::optional<Row>> axis_;
};

}  // namespace trelvan::testing
