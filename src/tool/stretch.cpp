/*
 * Turns the times a user gives into cycle indices and a stretch, and formats a cycle's time as
 * text. PlaceTime takes a cycle index as it is. It turns seconds or a UTC time into seconds from
 * the recording's start, then into a cycle through the period. ResolveStretch places --from at or
 * after its time and --to at or before its time, then checks the result and clamps it to the
 * recording.
 */
#include "tool/stretch.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "acquisition/run_record.h"

namespace trelvan {

namespace {

// Seconds in `text` ("12.5", "90s", "2min", "1.5h"), or empty.
std::optional<double> Seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts a leading minus, so "-3s" reads as -3 seconds. "2min" gives 120 and "1.5h"
  // gives 5400; any other unit refuses the whole text.
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr == text.data() || !std::isfinite(value)) return std::nullopt;
  const std::string unit(ptr, end);
  if (unit.empty() || unit == "s") return value;
  if (unit == "ms") return value / 1e3;
  if (unit == "min") return value * 60;
  if (unit == "h") return value * 3600;
  return std::nullopt;
}

// An ISO 8601 UTC time with or without fraction digits (up to six) and "Z".
std::optional<int64_t> Utc(std::string text) {
  // The fraction is padded to six digits, so ParseUtcText always gets one form: ".25" becomes
  // ".250000", and no fraction becomes ".000000".
  if (text.ends_with('Z') || text.ends_with('z')) text.pop_back();
  if (text.size() < 19 || text[10] != 'T') return std::nullopt;
  std::string fraction = text.size() > 19 && text[19] == '.' ? text.substr(20) : "";
  if (text.size() > 19 && text[19] != '.') return std::nullopt;
  if (fraction.size() > 6) return std::nullopt;
  fraction.resize(6, '0');
  return ParseUtcText(text.substr(0, 19) + "." + fraction + "Z");
}

std::string Bounds(const Recording& r) {
  const uint64_t last = r.end() == 0 ? 0 : r.end() - 1;
  std::string text = "cycles #" + std::to_string(r.begin()) + " to #" + std::to_string(last);
  if (r.periodUs()) text += ", " + SecondsText(r, r.begin()) + " to " + SecondsText(r, last);
  return text;
}

}  // namespace

uint64_t PlaceTime(const Recording& recording, const std::string& text, bool atOrAfter) {
  if (text.starts_with('#')) {
    uint64_t cycle = 0;
    const auto [ptr, error] = std::from_chars(text.data() + 1, text.data() + text.size(), cycle);
    // A "#" alone, trailing characters, or a number too big for 64 bits are all refused.
    if (error != std::errc() || ptr != text.data() + text.size() || text.size() == 1) {
      throw StretchError{"'" + text + "' is no cycle index: give it as #123456"};
    }
    return cycle;
  }
  std::optional<double> seconds = Seconds(text);
  if (!seconds) {
    const std::optional<int64_t> utc = Utc(text);
    if (!utc) {
      throw StretchError{"'" + text + "' is no time: give seconds (12.5, 90s, 2min, 1.5h), a cycle (#123456) "
                         "or a UTC time (2026-12-11T14:30:05Z)"};
    }
    const std::optional<int64_t> start = recording.UtcMicros(0);
    if (!start || !recording.Seconds(0)) {
      throw StretchError{"the recording's start in UTC is not known: give seconds or a cycle (#123456)"};
    }
    // A UTC time becomes seconds on the recording's own scale: its microseconds after cycle 0's
    // UTC, plus cycle 0's seconds.
    seconds = static_cast<double>(*utc - *start) / 1e6 + *recording.Seconds(0);
  }
  if (!recording.periodUs()) {
    throw StretchError{"the recording has no period (not recorded in the Period mode): give a cycle (#123456)"};
  }
  // A run's cycle c falls due at (c + 1) periods; files of no run at c periods.
  const double due = *seconds * 1e6 / *recording.periodUs() - (recording.runAxis() ? 1.0 : 0.0);
  // Example: a run with a period of 100 us and "0.00015" gives due 1.5 - 1 = 0.5, so --from places
  // cycle 1 and --to places cycle 0. The 1e-9 keeps a time due exactly on a cycle from rounding
  // past it.
  const double placed = atOrAfter ? std::ceil(due - 1e-9) : std::floor(due + 1e-9);
  // UINT64_MAX marks a --to that falls before the first cycle. A time too large for the axis is
  // capped one below that mark so it is not taken for it.
  if (placed < 0) return atOrAfter ? 0 : UINT64_MAX;  // before the first cycle
  if (placed >= 1.8e19) return UINT64_MAX - 1;
  return static_cast<uint64_t>(placed);
}

Stretch ResolveStretch(const Recording& r, const std::optional<std::string>& from,
                       const std::optional<std::string>& to) {
  if (r.end() <= r.begin()) throw StretchError{"the recording holds no cycle"};
  Stretch s{r.begin(), r.end() - 1};
  if (from) s.first = PlaceTime(r, *from, true);
  if (to) s.last = PlaceTime(r, *to, false);
  const std::string asked = "the stretch " + (from ? *from : std::string("(start)")) + " to " +
                            (to ? *to : std::string("(end)"));
  // The mark is caught here because, as the largest index, it would pass the outside check as a
  // stretch reaching the recording's end.
  if (to && s.last == UINT64_MAX) throw StretchError{asked + " ends before the recording begins (" + Bounds(r) + ")"};
  if (s.first >= r.end() || s.last < r.begin()) {
    throw StretchError{asked + " lies outside the recording (" + Bounds(r) + ")"};
  }
  if (s.first > s.last) throw StretchError{asked + " is empty: it ends before it begins"};
  s.first = std::max(s.first, r.begin());
  s.last = std::min(s.last, r.end() - 1);
  // After clamping, a stretch with no stored piece at all is refused as lying inside a loss.
  if (r.Pieces(s.first, s.last + 1).empty()) {
    throw StretchError{asked + " lies inside a loss: cycles #" + std::to_string(s.first) + " to #" +
                       std::to_string(s.last) + " were not stored"};
  }
  return s;
}

std::string SecondsText(const Recording& recording, uint64_t cycle) {
  const std::optional<double> s = recording.Seconds(cycle);
  if (!s) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.6f s", *s);
  return text;
}

std::string UtcTextOf(const Recording& recording, uint64_t cycle) {
  const std::optional<int64_t> utc = recording.UtcMicros(cycle);
  return utc ? UtcText(*utc) : std::string();
}

std::string CycleText(const Recording& recording, uint64_t cycle) {
  std::string text = "cycle #" + std::to_string(cycle);
  const std::string seconds = SecondsText(recording, cycle), utc = UtcTextOf(recording, cycle);
  if (!seconds.empty()) text += " (" + seconds + (utc.empty() ? "" : ", " + utc) + ")";
  return text;
}

}  // namespace trelvan
