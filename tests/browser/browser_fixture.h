#pragma once
// A three-file recording with losses (inside the second file, before the
// third) whose AN1 and AN5 carry short spikes of code 32000 where the tests
// look for them: one alone, one across the first file boundary, one across
// the hole inside the second file, one right after the hole before the
// third file. The random walk elsewhere stays within +-30000.

#include <memory>
#include <vector>

#include "recording/recording.h"
#include "recording/recording_fixture.h"

namespace trelvan::testing {

inline std::vector<FilePlan> SpikyPlans() { return {{3000, {}}, {2000, {{700, 50}}}, {1500, {{0, 300}}}}; }

struct SpikyRecording {
  TempFolder folder;
  MadeRecording made{folder, SpikyPlans(), 7};
  std::vector<uint64_t> spikes;      // every spiked cycle
  std::vector<uint64_t> crossings;   // where a stretch of spiked cycles starts
  std::shared_ptr<const Recording> recording;

  SpikyRecording() {
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> stretches = {
        {{0, 1000}}, {{0, 2999}, {1, 0}}, {{1, 699}, {1, 700}}, {{2, 0}}};
    for (const auto& stretch : stretches) {
      crossings.push_back(made.Position(stretch.front().first, stretch.front().second));
      for (auto [file, row] : stretch) spikes.push_back(made.Position(file, row));
    }
    for (uint64_t at : spikes) {
      made.Set(at, 0, 32000);
      made.Set(at, 4, 32000);
    }
    for (std::size_t f = 0; f < SpikyPlans().size(); ++f) made.WriteFile(f);
    recording = Recording::Open(made.indexPath());
  }
};

}  // namespace trelvan::testing
