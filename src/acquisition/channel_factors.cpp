/*
 * Turns the Factor box texts into channel factors. ParseDecimal rebuilds the text into a canonical
 * form with "." as the separator and hands it to std::from_chars, which ignores the locale.
 * ParseFactor narrows the result to float. ReadChannelFactors writes each channel's factor in
 * turn, and CheckChannelFactors runs the same parse without writing anything.
 */
#include "acquisition/channel_factors.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "device/input_error.h"

namespace trelvan {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Copies the sign (dropping "+"), the digits and the first separator as ".", then an optional
// exponent. For example, "-1,5e3" becomes "-1.5e3", which is -1500.
std::optional<double> ParseDecimal(const std::string& text) {
  std::string canonical;
  canonical.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') canonical += '-';
    ++i;
  }
  int digits = 0;
  bool seenSeparator = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      canonical += c;
      ++digits;
    } else if ((c == '.' || c == ',') && !seenSeparator) {
      canonical += '.';
      seenSeparator = true;
    } else {
      break;
    }
  }
  // Rejects a sign or separator with no digits, such as "-", "," or ",e5".
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    canonical += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) canonical += text[i++];
    int exponentDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i, ++exponentDigits) canonical += text[i];
    if (exponentDigits == 0) return std::nullopt;
  }
  // Anything left unread fails the whole text: a second separator ("1.2.3"), a blank, or letters.
  if (i != n) return std::nullopt;

  double value = 0.0;
  const char* begin = canonical.data();
  const char* end = begin + canonical.size();
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // A magnitude beyond double, such as "1e400", makes from_chars report result_out_of_range, and
  // the text is rejected here.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string NotAFloatMessage(const std::string& text) {
  return "'" + text + "' is not a valid floating point value";
}

std::optional<float> ParseFactor(const std::string& text) {
  const auto value = ParseDecimal(text);
  // A factor is kept as a float: a number beyond its range would become
  // infinity, and every volt of its channel with it.
  if (!value || !(std::fabs(*value) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*value);
}

void ReadChannelFactors(AcquisitionState& state, const FactorTexts& texts) {
  for (int c = 0; c < Channels; ++c) {
    const auto value = ParseFactor(texts[c]);
    // The channel index goes with the error so the failing box can be identified.
    if (!value) throw InputError(NotAFloatMessage(texts[c]), InputBox::Factor, c);
    state.channelFactor[c] = *value;
  }
}

void CheckChannelFactors(const FactorTexts& texts) {
  for (int c = 0; c < Channels; ++c) {
    if (!ParseFactor(texts[c])) throw InputError(NotAFloatMessage(texts[c]), InputBox::Factor, c);
  }
}

}  // namespace trelvan
