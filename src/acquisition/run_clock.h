#pragma once
// The clock a run's loss estimate and read times go by. It runs as a
// crystal does: never slewed by time synchronisation (which may run the
// system's monotonic clock up to 8.3% fast or slow while it corrects the
// time, enough to make cycles seem due that never were), and it counts the
// time the PC was suspended (the module samples on meanwhile and its FIFO
// overflows: those cycles are lost and must be counted). It is the raw
// monotonic clock plus the time spent suspended, which is the boot-time
// clock's lead over the monotonic one (both are slewed alike, so their
// difference is not).

#include <cstdint>

namespace trelvan {

// Microseconds on the run clock; never decreasing.
int64_t RunClockUs();

// The same from the three clocks read at one moment (microseconds).
constexpr int64_t RunClockUs(int64_t rawMonotonicUs, int64_t bootTimeUs, int64_t monotonicUs) {
  return rawMonotonicUs + (bootTimeUs - monotonicUs);
}

}  // namespace trelvan
