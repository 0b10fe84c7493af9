#pragma once
// What the program's end tells a script or a terminal beside the window:
// exit status 0 when every cycle the run read is in a file, 1 when the end
// left something out (cycles discarded or abandoned at closing, cycles left
// in the module's FIFO at Stop, an error that reached the program's end),
// with one line on the error output for each.

#include <cstdint>
#include <string>
#include <vector>

namespace trelvan {

struct ExitFacts {
  uint64_t discardedAtClosing = 0;  // the user chose to close without them
  uint64_t abandonedAtClosing = 0;  // "Quit anyway": a write the file system held
  int64_t leftInFifoAtStop = 0;     // -1: not counted (the level could not be read)
  std::string escapedError{};       // an error that ended the event loop
};

struct ExitReport {
  int status = 0;
  std::vector<std::string> lines;  // for the error output, without newlines
};

ExitReport ReportExit(const ExitFacts& facts);

}  // namespace trelvan
