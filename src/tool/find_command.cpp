// find: the first cycle from --from on (or back, with --backward) whose
// volts in a channel lie above (below) a threshold; with --all every
// crossing (each time the channel comes to lie beyond the threshold), up to
// --limit. Exit 1 when there is none.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "tool/stretch.h"
#include "tool/tool_commands.h"

namespace trelvan {

int RunFind(const ToolCommand& c, const Recording& r, std::FILE* out, std::FILE* err) {
  if (r.end() <= r.begin()) throw StretchError{"the recording holds no cycle"};
  const bool forward = !c.backward;
  const Direction direction = forward ? Direction::Forward : Direction::Backward;
  uint64_t from = forward ? r.begin() : r.end() - 1;
  if (c.from) {
    from = PlaceTime(r, *c.from, forward);
    if (forward ? from >= r.end() : (from == UINT64_MAX || from < r.begin())) {
      throw StretchError{"'" + *c.from + "' lies outside the recording (cycles #" + std::to_string(r.begin()) +
                         " to #" + std::to_string(r.end() - 1) + ")"};
    }
    from = std::min(from, r.end() - 1);
  }
  const bool above = c.above.has_value();
  const double threshold = above ? *c.above : *c.below;
  const Crossing crossing = above ? Crossing::Above : Crossing::Below;
  // "Not above V" is "below the next double after V" (volts are exact doubles).
  const Crossing back = above ? Crossing::Below : Crossing::Above;
  const double backThreshold = std::nextafter(threshold, above ? INFINITY : -INFINITY);
  const int channel = *c.channel;
  uint64_t found = 0;
  std::optional<uint64_t> at = from;
  while (at) {
    const std::optional<uint64_t> hit = r.Find(channel, threshold, crossing, *at, direction);
    if (!hit) break;
    std::fprintf(out, "AN%d %s %g V at %s\n", channel + 1, above ? "above" : "below", threshold,
                 CycleText(r, *hit).c_str());
    if (!c.all || ++found >= c.limit) {
      found = std::max<uint64_t>(found, 1);
      break;
    }
    // The next crossing begins after the channel has left the side it is on.
    const std::optional<uint64_t> left = r.Find(channel, backThreshold, back, *hit, direction);
    if (!left) break;
    at = *left;
  }
  if (found == 0) {
    std::fprintf(err, "trelvan-recording: AN%d is never %s %g V %s %s\n", channel + 1, above ? "above" : "below",
                 threshold, forward ? "from" : "before", CycleText(r, from).c_str());
    return ToolAnswerNo;
  }
  return ToolAnswered;
}

}  // namespace trelvan
