#include "record/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace trelvan {
namespace {

// Each signal that ends a run reaches the pipe instead of ending the
// process (a closed terminal's SIGHUP included), oldest first.
TEST(StopSignals, InterruptTerminateAndHangUpReachThePipe) {
  StopSignals signals;
  signals.Install();
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) ASSERT_EQ(::raise(signal), 0);
  EXPECT_EQ(signals.Take(), (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
  EXPECT_TRUE(signals.Take().empty());
}

}  // namespace
}  // namespace trelvan
