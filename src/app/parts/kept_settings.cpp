/*
 * Checks each kept setting's text against its key's rule before the window applies it. A table
 * built once maps every key to a predicate: a list of combo items, a bounded integer through
 * KeptInteger, a folder, a rung of the zoom ladder, a power-of-two increment or a fixed pattern.
 * ValidKeptValues runs each pair read through that table. It then drops the keys that go in pairs
 * when only one of a pair survived.
 */
#include "app/parts/kept_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <string_view>

#include "acquisition/channel_factors.h"
#include "device/adc_settings.h"
#include "views/wave_ladder.h"

namespace trelvan {

namespace {

// FactorText refuses longer texts before parsing, so a kept factor is never one the box could not
// have held.
constexpr std::size_t FactorTextLength = 9;  // the Factor boxes' typing limit
constexpr long long YShiftLimit = 10'000;
constexpr long long PositionLimit = 100'000;
constexpr long long RecordingSizeMin = 200;  // pixels

using Check = std::function<bool(const std::string&)>;

// The lambda captures only the span, so the list it views has to outlive the check; the comparison
// is exact, so case and spaces must match an item.
Check OneOf(std::span<const std::string_view> items) {
  return [items](const std::string& text) {
    return std::find(items.begin(), items.end(), text) != items.end();
  };
}

// No "-" can pass here, since KeptInteger refuses a leading "-" whenever min is 0 or more.
Check Digits(long long max) {
  return [max](const std::string& text) { return KeptInteger(text, 0, max).has_value(); };
}

Check Integer(long long min, long long max) {
  return [min, max](const std::string& text) { return KeptInteger(text, min, max).has_value(); };
}

bool FactorText(const std::string& text) {
  if (text.empty() || text.size() > FactorTextLength) return false;
  return ParseFactor(text).has_value();
}

// The size test refuses "/" alone; a text holding a NUL character is refused too.
bool AbsoluteFolder(const std::string& text) {
  return text.size() > 1 && text.front() == '/' && text.find('\0') == std::string::npos;
}

// "/home/u/" passes, "/home/u" does not.
bool AutoSaveFolderText(const std::string& text) { return AbsoluteFolder(text) && text.back() == '/'; }

// The value must lie in the ladder's range and also equal one of its rungs exactly.
bool Rung(const std::string& text) {
  const auto value = KeptInteger(text, WaveDivisionMin, WaveDivisionMax);
  return value && std::find(WaveDivisionLadder.begin(), WaveDivisionLadder.end(), *value) !=
                      WaveDivisionLadder.end();
}

// 2 x 2^k for k = -11 .. 3: the increments the Y zoom buttons reach.
bool YIncrementText(const std::string& text) {
  // from_chars must consume the whole text, so "0.5x" or " 0.5" is refused; powers of two are
  // exact in a double, so "0.0009765625" (k = -11) and "16" (k = 3) compare equal.
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  for (int k = -11; k <= 3; ++k) {
    if (value == std::ldexp(2.0, k)) return true;
  }
  return false;
}

const std::map<std::string, Check>& Checks() {
  // Built on the first call and reused; a key absent from this map, such as the format mark, has
  // no check and is always dropped.
  static const std::map<std::string, Check> checks = [] {
    std::map<std::string, Check> c{
        {kept::MainChan, OneOf(MainChanItems)},
        {kept::MaxCycles, Digits(4'294'967'295LL)},
        {kept::Period, Digits(65'535)},
        {kept::PeriodUnit, OneOf(PeriodUnitItems)},
        {kept::TrigMode, OneOf(TrigModeItems)},
        {kept::IoType, OneOf(IoTypeItems)},
        {kept::TrigVol, Digits(65'535)},
        {kept::TrigDirection, OneOf(TrigDirectionItems)},
        {kept::Range, OneOf(RangeItems)},
        {kept::Oversampling, OneOf(OversamplingItems)},
        {kept::AutoSaveFolder, AutoSaveFolderText},
        {kept::SaveAsFolder, AbsoluteFolder},
        {kept::LoadFromFolder, AbsoluteFolder},
        {kept::LogSaveFolder, AbsoluteFolder},
        {kept::ImageFolder, AbsoluteFolder},
        {kept::XDivision, Rung},
        {kept::YIncrement, YIncrementText},
        {kept::YShift, Integer(-YShiftLimit, YShiftLimit)},
        {kept::Page, Integer(0, 1)},
        {kept::TableMode, [](const std::string& t) { return t == "volts" || t == "hex"; }},
        {kept::X, Integer(-PositionLimit, PositionLimit)},
        {kept::Y, Integer(-PositionLimit, PositionLimit)},
        {kept::RecordingWidth, Integer(RecordingSizeMin, PositionLimit)},
        {kept::RecordingHeight, Integer(RecordingSizeMin, PositionLimit)},
        {kept::RecordingChannels,
         [](const std::string& t) { return t.size() == 8 && t.find_first_not_of("01") == std::string::npos; }},
        {kept::RecordingYAxis, [](const std::string& t) { return t == "fit" || t == "fixed"; }},
        // Numbers of volts, read as the window's boxes read them when applied.
        {kept::RecordingYMin, [](const std::string& t) { return !t.empty() && t.size() <= 32; }},
        {kept::RecordingYMax, [](const std::string& t) { return !t.empty() && t.size() <= 32; }},
    };
    // One key per channel 0..7, from "factors/AN1" to "factors/AN8".
    for (int ch = 0; ch < 8; ++ch) c.emplace(kept::Factor(ch), FactorText);
    return c;
  }();
  return checks;
}

}  // namespace

// Channel 0 gives "factors/AN1", channel 7 gives "factors/AN8".
std::string kept::Factor(int channel) { return "factors/AN" + std::to_string(channel + 1); }

std::optional<long long> KeptInteger(const std::string& text, long long min, long long max) {
  // Eleven characters hold "-" and ten digits at most, so the value always fits a long long and
  // from_chars cannot overflow.
  constexpr std::size_t MaxLength = 11;
  if (text.empty() || text.size() > MaxLength) return std::nullopt;
  const bool negative = text.front() == '-';
  if (negative && min >= 0) return std::nullopt;
  const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
  // A lone "-" leaves no digits and is refused; "+", spaces and decimal points fail the digit
  // test.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  // The text is known to be digits with an optional "-" here, so the result of from_chars is not
  // checked.
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < min || value > max) return std::nullopt;
  return value;
}

KeptValues ValidKeptValues(const KeptValues& read) {
  KeptValues valid;
  for (const auto& [key, text] : read) {
    const auto check = Checks().find(key);
    if (check != Checks().end() && check->second(text)) valid.emplace(key, text);
  }
  // A map holds each key at most once, so unequal counts mean just one of the pair survived; a
  // refused YShift beside a valid YIncrement drops both, and both controls keep their defaults.
  if (valid.count(kept::YIncrement) != valid.count(kept::YShift)) {
    valid.erase(kept::YIncrement);
    valid.erase(kept::YShift);
  }
  if (valid.count(kept::RecordingYMin) != valid.count(kept::RecordingYMax)) {
    valid.erase(kept::RecordingYMin);
    valid.erase(kept::RecordingYMax);
  }
  if (valid.count(kept::X) != valid.count(kept::Y)) {
    valid.erase(kept::X);
    valid.erase(kept::Y);
  }
  return valid;
}

}  // namespace trelvan
