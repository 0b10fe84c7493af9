// The program's end: status 0 only when nothing was left out of the files,
// and a line on the error output for each thing that was.
#include "app/parts/exit_report.h"

#include <gtest/gtest.h>

namespace trelvan {
namespace {

TEST(ExitReport, StatusAndLinesSayWhatIsNotOnDisk) {
  const struct {
    ExitFacts facts;
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, 0, {}},
      {{.discardedAtClosing = 14'003'589}, 1, {"trelvan: 14003589 cycles are in no file: they were discarded at closing"}},
      {{.abandonedAtClosing = 6'000'000},
       1,
       {"trelvan: 6000000 cycles are in no file: the program quit while a file system held their write"}},
      {{.leftInFifoAtStop = 20'000}, 1, {"trelvan: 20000 cycles were left in the module's FIFO at Stop"}},
      {{.leftInFifoAtStop = -1}, 1, {"trelvan: the cycles left in the module's FIFO at Stop could not be counted"}},
      {{.discardedAtClosing = 5, .leftInFifoAtStop = 7, .escapedError = "bad_alloc"},
       1,
       {"trelvan: the program ended on an error: bad_alloc", "trelvan: 5 cycles are in no file: they were discarded at closing",
        "trelvan: 7 cycles were left in the module's FIFO at Stop"}},
  };
  for (const auto& c : cases) {
    const ExitReport report = ReportExit(c.facts);
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.lines, c.lines);
  }
}

}  // namespace
}  // namespace trelvan
