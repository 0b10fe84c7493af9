/*
 * Turns the argument list into a RecordCommand. A first pass looks only for --help; a second walks
 * the arguments, handling flags directly and looking up options that take values in a table of
 * setters. Most setters only store the text for later judgement. SetFactor and the duration setter
 * check their value here and return a refusal text, which is empty when the value is taken.
 */
#include "record/record_options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace trelvan {

namespace {

// Lowers ASCII letters only, without regard to the locale.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// --period's value: digits, then "us" or "ms" (any case) for the unit box.
void SetPeriod(AdcSettingTexts& s, const std::string& value) {
  // The number is the leading run of digits and minus signs: "250us" gives period "250" and unit
  // "us", and "-5ms" gives "-5" and "ms". "250" leaves the unit unset, and "ms" keeps the whole
  // text as the period.
  std::size_t digits = 0;
  while (digits < value.size() && (value[digits] == '-' || (value[digits] >= '0' && value[digits] <= '9'))) {
    ++digits;
  }
  s.period = value.substr(0, digits);
  if (digits == 0) s.period = value;  // no number: refused as the box refuses it
  if (digits > 0 && digits < value.size()) s.periodUnit = value.substr(digits);
}

// --factor CHANNEL=VALUE: the channel as "AN3" or "3".
std::string SetFactor(AdcSettingTexts& s, const std::string& value) {
  const std::size_t eq = value.find('=');
  // Without '=' the channel is empty and refused. "AN3=1.5" lowers to "an3", leaves "3" and stores
  // "1.5" in factors[2]; "an10" and "9" fail the one-digit test.
  std::string channel = Lower(value.substr(0, eq == std::string::npos ? 0 : eq));
  if (channel.starts_with("an")) channel.erase(0, 2);
  if (eq == std::string::npos || channel.size() != 1 || channel[0] < '1' || channel[0] > '8') {
    return "'" + value + "' is no factor: give it as AN1=1.5 (channels AN1 to AN8)";
  }
  s.factors[channel[0] - '1'] = value.substr(eq + 1);
  return {};
}

using Setter = std::function<std::string(RecordOptions&, const std::string&)>;

const std::map<std::string, Setter, std::less<>>& ValueOptions() {
  static const std::map<std::string, Setter, std::less<>> options = {
      {"--main-chan", [](RecordOptions& o, const std::string& v) { o.settings.mainChan = v; return std::string(); }},
      {"--cycles", [](RecordOptions& o, const std::string& v) { o.settings.maxCycles = v; return std::string(); }},
      {"--period", [](RecordOptions& o, const std::string& v) { SetPeriod(o.settings, v); return std::string(); }},
      {"--trig-mode", [](RecordOptions& o, const std::string& v) { o.settings.trigMode = v; return std::string(); }},
      {"--io-type", [](RecordOptions& o, const std::string& v) { o.settings.ioType = v; return std::string(); }},
      {"--trig-vol", [](RecordOptions& o, const std::string& v) { o.settings.trigVol = v; return std::string(); }},
      {"--trig-direction",
       [](RecordOptions& o, const std::string& v) { o.settings.trigDirection = v; return std::string(); }},
      {"--range", [](RecordOptions& o, const std::string& v) { o.settings.range = v; return std::string(); }},
      {"--os", [](RecordOptions& o, const std::string& v) { o.settings.oversampling = v; return std::string(); }},
      {"--factor", [](RecordOptions& o, const std::string& v) { return SetFactor(o.settings, v); }},
      {"--like", [](RecordOptions& o, const std::string& v) { o.like = v; return std::string(); }},
      {"--folder", [](RecordOptions& o, const std::string& v) { o.folder = v; return std::string(); }},
      {"--log", [](RecordOptions& o, const std::string& v) { o.logPath = v; return std::string(); }},
      {"--duration",
       [](RecordOptions& o, const std::string& v) {
         o.durationUs = ParseDuration(v);
         return o.durationUs ? std::string() : "'" + v + "' is no duration: give seconds, or a number with s, min or h";
       }},
  };
  return options;
}

}  // namespace

std::optional<int64_t> ParseDuration(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error test comes first, so front() is never reached on empty text. from_chars takes a
  // leading '-' itself, hence the explicit sign test.
  if (error != std::errc() || end == text.data() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const std::string unit = Lower(std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)));
  double scale = 0;
  if (unit.empty() || unit == "s") {
    scale = 1e6;
  } else if (unit == "min") {
    scale = 60e6;
  } else if (unit == "h") {
    scale = 3600e6;
  } else {
    return std::nullopt;
  }
  // "1.5min" is 1.5 × 60e6 = 90,000,000 µs. The bounds refuse zero, anything under half a
  // microsecond, infinities and NaN, and keep the value below the int64 limit before the cast.
  const double us = std::round(value * scale);
  if (!std::isfinite(us) || us < 1 || us > 9e18) return std::nullopt;
  return static_cast<int64_t>(us);
}

RecordCommand ReadRecordCommand(const std::vector<std::string>& args) {
  RecordCommand command;
  bool version = false;
  // --help anywhere wins, even after a bad argument.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      command.action = RecordAction::PrintHelp;
      return command;
    }
  }
  // The loop stops at the first refusal, so later arguments are not read. --version only sets a
  // flag, so a bad argument after it still refuses.
  for (std::size_t i = 0; i < args.size() && command.refusal.empty(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--version" || arg == "-v") {
      version = true;
    } else if (arg == "--quiet" || arg == "-q") {
      command.options.quiet = true;
    } else if (arg == "--json") {
      command.options.json = true;
    } else if (arg.starts_with("--")) {
      // "--folder=x" splits at '='. "--quiet=1" gives the name "--quiet", which is not in the
      // table, so it is refused as an unknown option.
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const auto option = ValueOptions().find(name);
      if (option == ValueOptions().end()) {
        command.refusal = "unknown option '" + arg + "'";
      } else if (eq == std::string::npos && i + 1 >= args.size()) {
        command.refusal = "the option " + name + " needs a value";
      } else {
        // Without '=' the next argument is taken whatever it looks like, so "--log --json" logs to
        // a file named "--json".
        const std::string value = eq == std::string::npos ? args[++i] : arg.substr(eq + 1);
        command.refusal = option->second(command.options, value);
      }
    } else {
      // A lone "-" or "-x" is an unknown option; any other word, even an empty one, is an
      // unexpected argument.
      command.refusal = (arg.starts_with("-") ? "unknown option '" : "unexpected argument '") + arg + "'";
    }
  }
  if (!command.refusal.empty()) {
    command.action = RecordAction::Refuse;
  } else if (version) {
    command.action = RecordAction::PrintVersion;
  }
  return command;
}

}  // namespace trelvan
