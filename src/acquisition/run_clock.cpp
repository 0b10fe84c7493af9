#include "acquisition/run_clock.h"

#include <time.h>

#include <atomic>

namespace trelvan {

namespace {

int64_t Us(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

int64_t RunClockUs() {
  // The three readings are a few tens of nanoseconds apart, so the sum may
  // step back by a microsecond: the clock keeps its highest value.
  static std::atomic<int64_t> highest{0};
  const int64_t monotonic = Us(CLOCK_MONOTONIC);
  const int64_t boot = Us(CLOCK_BOOTTIME);
  const int64_t raw = Us(CLOCK_MONOTONIC_RAW);
  const int64_t now = RunClockUs(raw, boot, monotonic);
  int64_t seen = highest.load(std::memory_order_relaxed);
  while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return now > seen ? now : seen;
}

}  // namespace trelvan
