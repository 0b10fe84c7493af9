#pragma once
// Times as a user gives them, placed on a recording's axis: seconds from
// the run's start ("12.5", "90s", "2min", "1.5h"), a cycle index ("#123456")
// or an ISO 8601 UTC time ("2026-12-11T14:30:05.25Z"); and the texts of a
// cycle's time.

#include <cstdint>
#include <optional>
#include <string>

#include "recording/recording.h"

namespace trelvan {

// Thrown for a time that cannot be placed, or a stretch that holds no
// cycle: the text says why, plainly.
struct StretchError {
  std::string why;
};

// Where `text` falls: the first cycle at or after it (`atOrAfter`), else
// the last cycle at or before it.
uint64_t PlaceTime(const Recording& recording, const std::string& text, bool atOrAfter);

// [first, last] from --from and --to (the whole recording without them);
// a stretch outside the recording or without a stored cycle is refused.
struct Stretch {
  uint64_t first = 0, last = 0;
};
Stretch ResolveStretch(const Recording& recording, const std::optional<std::string>& from,
                       const std::optional<std::string>& to);

// "12.500000 s" (seconds from the run's start, to the microsecond), or "" without a period.
std::string SecondsText(const Recording& recording, uint64_t cycle);
// "2026-12-11T14:30:05.250000Z", or "" when the start is not known.
std::string UtcTextOf(const Recording& recording, uint64_t cycle);
// "cycle 123 (0.000124 s, 2026-...Z)".
std::string CycleText(const Recording& recording, uint64_t cycle);

}  // namespace trelvan
