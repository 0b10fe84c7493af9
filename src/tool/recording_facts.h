#pragma once
// What `info` says of a recording beyond the model's queries: what was
// opened, its holes (losses and missing files) and its pauses with their
// places on the axis.

#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording.h"

namespace trelvan {

struct Hole {
  uint64_t first = 0;  // axis position of its first cycle
  uint64_t cycles = 0;
};

struct Pause {
  uint64_t cycle = 0;  // the first cycle read after it
  double seconds = 0;  // how long reading waited
};

struct RecordingFacts {
  std::string kind;   // "run index", "folder of a run", "folder of .bin files", ".bin file"
  std::string index;  // the run index read, if any
  std::vector<Hole> holes;
  std::vector<Pause> pauses;
  uint64_t lostCycles = 0;
};

RecordingFacts FactsOf(const std::string& path, const Recording& recording);

}  // namespace trelvan
