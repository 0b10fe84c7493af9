#pragma once
// The recorder's output on a terminal or into files: log lines with a UTC
// time stamp (red ones in red on a terminal), and on a terminal one status
// line, rewritten each second below them.

#include <cstdio>
#include <string>

#include "record/record_output.h"

namespace trelvan {

class ConsoleOutput final : public RecordOutput {
 public:
  // `log`: where the lines go (the error output or a log file); `terminal`:
  // the error output is a terminal, where the status line goes unless
  // `quiet`. `quiet` also keeps blue lines off the error output.
  ConsoleOutput(std::FILE* log, bool logIsTerminal, bool statusLine, bool quiet);
  ~ConsoleOutput() override;

  void Line(const std::string& text, bool red) override;
  void Status(const RunFigures& figures) override;

 private:
  void ClearStatus();

  std::FILE* log_;
  bool logIsTerminal_;
  bool statusLine_;
  bool quiet_;
  std::string status_;  // the status line shown, if any
};

// "2026-12-11T17:40:01.123Z " from the system clock.
std::string LogTimeStamp();

// The status line's text: elapsed, cycles, rate, files, the disk's write
// rate, held and unwritten cycles, the loss estimate; a pause and losses
// are marked.
std::string StatusText(const RunFigures& figures);

}  // namespace trelvan
