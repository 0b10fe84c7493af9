/*
 * Checks the two texts of the Y range boxes and builds the range or a one-line reason. Bound trims
 * and parses one text; ParseYRange checks the minimum, then the maximum, then their order and
 * width, and stops at the first problem. FullScaleRange gives the range used when none is typed,
 * and YVoltsText writes a bound back as the boxes show it.
 */
#include "browser/y_range.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "recording/recording.h"

namespace trelvan {

namespace {

std::string Trimmed(const std::string& text) {
  // Only spaces, tabs, newlines and carriage returns are trimmed.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t from = 0, to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// One bound, or the reason it is refused; `which` is "minimum" or "maximum".
std::optional<double> Bound(const std::string& typed, const char* which, std::string& problem) {
  std::string text = Trimmed(typed);
  if (text.empty()) {
    problem = std::string("The Y ") + which + " is empty: type a number of volts";
    return std::nullopt;
  }
  // A comma counts as the decimal point, so "1,5" reads 1.5; from_chars takes no leading '+', so
  // one is skipped.
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] =
      std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
  // A number too large for a double, such as "1e400", gets the same words as one above MostYVolts.
  if (error == std::errc::result_out_of_range) {
    problem = std::string("The Y ") + which + " '" + typed +
              "' is out of range: at most 1000000 V either way";
    return std::nullopt;
  }
  // Refuses text left after the number ("5 V"), no number at all, and "inf" or "nan", which
  // from_chars accepts.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    problem = std::string("The Y ") + which + " '" + typed + "' is not a number of volts";
    return std::nullopt;
  }
  if (std::fabs(value) > MostYVolts) {
    problem = std::string("The Y ") + which + " '" + typed +
              "' is out of range: at most 1000000 V either way";
    return std::nullopt;
  }
  return value + 0.0;  // -0 is 0
}

}  // namespace

YRangeInput ParseYRange(const std::string& minText, const std::string& maxText) {
  YRangeInput input;
  const auto min = Bound(minText, "minimum", input.problem);
  if (!min) return input;
  const auto max = Bound(maxText, "maximum", input.problem);
  if (!max) return input;
  // Written negated so that equal bounds are refused too.
  if (!(*min < *max)) {
    input.problem = "The Y minimum " + YVoltsText(*min) + " V must lie below the maximum " +
                    YVoltsText(*max) + " V";
    return input;
  }
  // Refuses ranges narrower than LeastYSpan: 0 to 0.0000005 V fails here.
  if (*max - *min < LeastYSpan) {
    input.problem =
        "The Y range " + YVoltsText(*min) + " to " + YVoltsText(*max) + " V is narrower than 1 uV";
    return input;
  }
  input.range = YRange{*min, *max};
  return input;
}

YRange FullScaleRange(const Recording& recording) {
  double most = 0;
  for (const auto& file : recording.files()) {
    const RecordedConversion& c = file->conversion();
    // Each channel's full scale times its factor; the largest size over all files gives a range
    // symmetric about zero: 10 V with a factor of 2 gives -20 to 20.
    for (float factor : c.factors)
      most = std::max(most, std::fabs(double{c.fullScaleVolts} * factor));
  }
  // No files, all factors zero, or an infinite product falls back to 10 V either way.
  if (!(most > 0) || !std::isfinite(most)) most = 10;
  return {-most, most};
}

std::string YVoltsText(double volts) {
  char text[32];
  // Without a precision to_chars gives the shortest text that reads back the same value; adding
  // 0.0 makes -0 print as "0".
  const auto [end, error] = std::to_chars(text, text + sizeof text, volts + 0.0);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace trelvan
