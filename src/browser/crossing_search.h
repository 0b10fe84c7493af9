#pragma once
// Find: the next (or previous) cycle at which a channel crosses a threshold
// in volts upwards (Above) or downwards (Below), searched from cursor A (or
// from the view's edge without one). A cycle beyond the threshold counts as
// a crossing when the last cycle in a file before it lay on the other side
// (holes between are passed over: a loss is no event); the recording's first
// cycle is not one. A found crossing becomes cursor A and the view's centre.

#include <cstdint>
#include <optional>

#include "browser/cursors.h"
#include "browser/detail_view.h"
#include "recording/recording.h"

namespace trelvan {

struct FindRequest {
  int channel = 0;  // 0 for AN1
  double thresholdVolts = 0;
  Crossing crossing = Crossing::Above;
  Direction direction = Direction::Forward;
};

// The crossing strictly after (Forward) or before (Backward) `from`; with
// `inclusive`, `from` itself may be the answer.
std::optional<uint64_t> FindCrossing(const Recording& recording, const FindRequest& request, uint64_t from,
                                     bool inclusive);

// The text the find bar shows when nothing was found.
inline constexpr const char* NotFoundText = "not found";

// Searches from cursor A or the view's edge and, when found, moves A and
// centres the view there. False: nothing moved.
bool FindAndShow(const Recording& recording, const FindRequest& request, Cursors& cursors, DetailView& view);

}  // namespace trelvan
