#pragma once
// Where the recorder says what happens: the window's log lines, and once a
// second the run's figures for a status line. Every member does nothing by
// default (tests keep what they need).

#include <cstdint>
#include <string>

namespace trelvan {

struct RunFigures {
  int64_t elapsedUs = 0;
  uint64_t cycles = 0;            // received in the run (trigCnt)
  double cyclesPerSecond = 0;     // over the last second
  uint64_t files = 0;             // sample files of the run written
  double diskBytesPerSecond = 0;  // over the last second
  uint64_t held = 0;              // read cycles waiting for an auto-save
  uint64_t unwritten = 0;         // cycles handed to the writer, not yet in a file
  uint64_t lost = 0;              // the estimate of cycles the module lost
  bool paused = false;            // the FIFO is not read: the store waits for an auto-save
  bool finishing = false;         // the module stopped; files are still being written
};

struct RecordOutput {
  virtual ~RecordOutput() = default;
  // A line of the log; `red` as the window shows it.
  virtual void Line(const std::string& /*text*/, bool /*red*/) {}
  virtual void Status(const RunFigures& /*figures*/) {}
};

}  // namespace trelvan
