#include "browser/crossing_search.h"

#include <algorithm>

namespace trelvan {

namespace {

Crossing Opposite(Crossing c) { return c == Crossing::Above ? Crossing::Below : Crossing::Above; }

std::optional<uint64_t> Forward(const Recording& r, const FindRequest& q, uint64_t start) {
  if (start >= r.end()) return std::nullopt;
  // Whether the cycle before `start` is beyond decides if a beyond cycle at
  // `start` is a crossing: searched from there, the answer says both.
  const uint64_t probe = start > r.begin() ? start - 1 : start;
  auto hit = r.Find(q.channel, q.thresholdVolts, q.crossing, probe, Direction::Forward);
  if (!hit) return std::nullopt;
  if (*hit > probe) return hit;
  // Inside a stretch beyond the threshold: its end, then the next one.
  const auto back = r.Find(q.channel, q.thresholdVolts, Opposite(q.crossing), probe, Direction::Forward);
  if (!back) return std::nullopt;
  return r.Find(q.channel, q.thresholdVolts, q.crossing, *back, Direction::Forward);
}

// The last crossing at or before `from`: the start of the last stretch
// beyond the threshold that begins after a cycle on the other side.
std::optional<uint64_t> Backward(const Recording& r, const FindRequest& q, uint64_t from) {
  const auto beyond = r.Find(q.channel, q.thresholdVolts, q.crossing, from, Direction::Backward);
  if (!beyond) return std::nullopt;
  const auto before = r.Find(q.channel, q.thresholdVolts, Opposite(q.crossing), *beyond, Direction::Backward);
  if (!before) return std::nullopt;  // beyond since the recording's start
  return r.Find(q.channel, q.thresholdVolts, q.crossing, *before + 1, Direction::Forward);
}

}  // namespace

std::optional<uint64_t> FindCrossing(const Recording& recording, const FindRequest& request, uint64_t from,
                                     bool inclusive) {
  if (recording.end() == recording.begin()) return std::nullopt;
  if (request.direction == Direction::Forward) {
    const uint64_t start = inclusive ? from : from + 1;
    return Forward(recording, request, std::max(start, recording.begin()));
  }
  if (!inclusive) {
    if (from <= recording.begin()) return std::nullopt;
    from -= 1;
  }
  return Backward(recording, request, std::min(from, recording.end() - 1));
}

bool FindAndShow(const Recording& recording, const FindRequest& request, Cursors& cursors, DetailView& view) {
  std::optional<uint64_t> found;
  if (cursors.a) {
    found = FindCrossing(recording, request, *cursors.a, false);
  } else if (request.direction == Direction::Forward) {
    found = FindCrossing(recording, request, view.FirstCycle(), true);
  } else {
    found = FindCrossing(recording, request, view.LastCycle(), true);
  }
  if (!found) return false;
  cursors.a = *found;
  view.CentreOn(static_cast<double>(*found) + 0.5);
  return true;
}

}  // namespace trelvan
