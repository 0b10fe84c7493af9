// info: what was opened, its files, cycles stored and lost, its span in
// cycles and seconds, period and rate, UTC start and end, range and factors,
// the holes and pauses with their times, and the model's notes.
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>

#include "tool/recording_facts.h"
#include "tool/stretch.h"
#include "tool/tool_commands.h"

namespace trelvan {

namespace {

using nlohmann::json;

// Places one cycle on the axis. Its index is always given. "seconds" appears only when the
// recording gives a time for that cycle, and the key is then absent rather than null. "utc" is
// null when the start in UTC is not known.
json Place(const Recording& r, uint64_t cycle) {
  json j = {{"cycle", cycle}};
  if (const auto s = r.Seconds(cycle)) j["seconds"] = *s;
  const std::string utc = UtcTextOf(r, cycle);
  j["utc"] = utc.empty() ? json(nullptr) : json(utc);
  return j;
}

// Gathers the facts the text form prints into one object. Values the recording cannot give (no
// index read, no state, no period, no UTC) are null rather than left out, so those keys are always
// present.
json InfoJson(const ToolCommand& c, const Recording& r, const RecordingFacts& facts) {
  json j;
  j["path"] = c.path;
  j["opened"] = facts.kind;
  j["index"] = facts.index.empty() ? json(nullptr) : json(facts.index);
  j["state"] = r.state().empty() ? json(nullptr) : json(r.state());
  j["files"] = r.files().size();
  j["cycles_stored"] = r.presentCycles();
  j["cycles_lost"] = facts.lostCycles;
  j["first_cycle"] = r.begin();
  j["end_cycle"] = r.end();
  j["span_cycles"] = r.end() - r.begin();
  // The span in seconds is the cycle count times the period: 1,000,000 cycles at a period of 100
  // us give 100 s, and the rate below gives 10000 Hz.
  j["span_seconds"] = r.periodUs() ? json(static_cast<double>(r.end() - r.begin()) * *r.periodUs() / 1e6) : json(nullptr);
  j["period_us"] = r.periodUs() ? json(*r.periodUs()) : json(nullptr);
  j["rate_hz"] = r.periodUs() ? json(1e6 / *r.periodUs()) : json(nullptr);
  // UTC texts are taken only when the recording holds a cycle; the end is the time of the last
  // cycle, end() - 1, not of end() itself.
  const std::string start = r.end() > r.begin() ? UtcTextOf(r, r.begin()) : "";
  const std::string end = r.end() > r.begin() ? UtcTextOf(r, r.end() - 1) : "";
  j["start_utc"] = start.empty() ? json(nullptr) : json(start);
  j["end_utc"] = end.empty() ? json(nullptr) : json(end);
  // The range and factors come from the first file only; a recording with no file leaves both keys
  // out.
  if (!r.files().empty()) {
    const RecordedConversion& conversion = r.files().front()->conversion();
    j["full_scale_volts"] = conversion.fullScaleVolts;
    j["factors"] = conversion.factors;
  }
  j["holes"] = json::array();
  for (const Hole& h : facts.holes) {
    // Each hole is placed at its first lost cycle, so with a period its seconds give when that
    // cycle would have fallen due.
    json hole = Place(r, h.first);
    hole["cycles"] = h.cycles;
    j["holes"].push_back(hole);
  }
  j["pauses"] = json::array();
  for (const Pause& p : facts.pauses) {
    json pause = Place(r, p.cycle);
    pause["pause_seconds"] = p.seconds;
    j["pauses"].push_back(pause);
  }
  j["notes"] = r.notes();
  return j;
}

}  // namespace

// Answers either one JSON line or aligned text, both built from facts worked out once here. The
// text form prints no UTC line when the recording holds no cycle.
int RunInfo(const ToolCommand& c, const Recording& r, std::FILE* out) {
  const RecordingFacts facts = FactsOf(c.path, r);
  if (c.json) {
    std::fprintf(out, "%s\n", InfoJson(c, r, facts).dump().c_str());
    return ToolAnswered;
  }
  std::fprintf(out, "Opened:       %s, %s%s\n", c.path.c_str(), facts.kind.c_str(),
               r.state().empty() ? "" : (" (" + r.state() + ")").c_str());
  // The run index line is left out when it is the path that was opened, as it is when a
  // .recording.json was named.
  if (!facts.index.empty() && facts.index != c.path) std::fprintf(out, "Run index:    %s\n", facts.index.c_str());
  std::fprintf(out, "Files:        %zu\n", r.files().size());
  std::fprintf(out, "Cycles:       %" PRIu64 " stored, %" PRIu64 " lost\n", r.presentCycles(), facts.lostCycles);
  // With no cycle, the last index shown is begin(), since end() - 1 would fall below the first.
  std::fprintf(out, "Span:         cycles #%" PRIu64 " to #%" PRIu64 " (%" PRIu64 " cycles)", r.begin(),
               r.end() > r.begin() ? r.end() - 1 : r.begin(), r.end() - r.begin());
  if (r.periodUs()) std::fprintf(out, ", %.6f s", static_cast<double>(r.end() - r.begin()) * *r.periodUs() / 1e6);
  std::fprintf(out, "\n");
  if (r.periodUs()) {
    std::fprintf(out, "Period:       %g us (%g Hz)\n", *r.periodUs(), 1e6 / *r.periodUs());
  } else {
    std::fprintf(out, "Period:       none (not recorded in the Period mode)\n");
  }
  if (r.end() > r.begin()) {
    const std::string start = UtcTextOf(r, r.begin()), end = UtcTextOf(r, r.end() - 1);
    std::fprintf(out, "UTC:          %s to %s\n", start.empty() ? "not known" : start.c_str(),
                 end.empty() ? "not known" : end.c_str());
  }
  if (!r.files().empty()) {
    const RecordedConversion& conversion = r.files().front()->conversion();
    std::fprintf(out, "Range:        +/-%g V; factors", conversion.fullScaleVolts);
    // Channels are named from 1 (AN1), while the factors are indexed from 0.
    for (int ch = 0; ch < Channels; ++ch) std::fprintf(out, " AN%d %g", ch + 1, conversion.factors[static_cast<std::size_t>(ch)]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "Losses:       %zu\n", facts.holes.size());
  for (const Hole& h : facts.holes) {
    std::fprintf(out, "  %" PRIu64 " cycles lost at %s\n", h.cycles, CycleText(r, h.first).c_str());
  }
  std::fprintf(out, "Pauses:       %zu\n", facts.pauses.size());
  for (const Pause& p : facts.pauses) {
    std::fprintf(out, "  %.3f s before %s\n", p.seconds, CycleText(r, p.cycle).c_str());
  }
  std::fprintf(out, "Notes:        %zu\n", r.notes().size());
  for (const std::string& note : r.notes()) std::fprintf(out, "  %s\n", note.c_str());
  return ToolAnswered;
}

}  // namespace trelvan
