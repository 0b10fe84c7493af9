/*
 * Turns the facts of how the program ended into lines for the error output, each starting
 * "trelvan: ", and an exit status. A negative FIFO count means it could not be counted.
 */
#include "app/parts/exit_report.h"

namespace trelvan {

ExitReport ReportExit(const ExitFacts& facts) {
  ExitReport report;
  const auto say = [&report](const std::string& text) { report.lines.push_back("trelvan: " + text); };
  if (!facts.escapedError.empty()) say("the program ended on an error: " + facts.escapedError);
  if (facts.abandonedAtClosing > 0) {
    say(std::to_string(facts.abandonedAtClosing) +
        " cycles are in no file: the program quit while a file system held their write");
  }
  if (facts.discardedAtClosing > 0) {
    say(std::to_string(facts.discardedAtClosing) + " cycles are in no file: they were discarded at closing");
  }
  if (facts.leftInFifoAtStop > 0) {
    say(std::to_string(facts.leftInFifoAtStop) + " cycles were left in the module's FIFO at Stop");
  } else if (facts.leftInFifoAtStop < 0) {
    say("the cycles left in the module's FIFO at Stop could not be counted");
  }
  // Any line makes the status 1. For example, leftInFifoAtStop of -1 alone gives one line and
  // status 1.
  report.status = report.lines.empty() ? 0 : 1;
  return report;
}

}  // namespace trelvan
