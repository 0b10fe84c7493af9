/*
 * Reads the command line into a ToolCommand. ReadToolCommand takes the program's own options
 * first, then the subcommand, then each later argument as a flag, an option with a value ("--name
 * value", "--name=value", and "-o" in both its forms) or the recording's path. Each flag and
 * option is checked against the subcommands it belongs to. The value options' setters check and
 * store their values and return a refusal text, or nothing. Complete then checks whatever needs
 * all the options together and fills in formats that were not given. The first refusal stops
 * reading and turns the action into Refuse with that text.
 */
#include "tool/tool_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace trelvan {

namespace {

// Accepts only a whole text that is a finite number: "4.2" and "-0.5" pass, while "4.2V", "" and
// "inf" do not.
bool Number(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

using Setter = std::function<std::string(ToolCommand&, const std::string&)>;

// The options that take a value, and the subcommands each belongs to.
struct ValueOption {
  std::set<std::string> subcommands;
  Setter set;
};

std::string Volts(std::optional<double>& target, const std::string& v) {
  double value = 0;
  if (!Number(v, value)) return "'" + v + "' is no voltage: give volts as a number (4.2, -0.5)";
  target = value;
  return {};
}

// Built once, on the first call, and shared by every later call.
const std::map<std::string, ValueOption, std::less<>>& ValueOptions() {
  static const std::map<std::string, ValueOption, std::less<>> options = {
      {"--from", {{"stats", "find", "export", "spectrum"}, [](ToolCommand& c, const std::string& v) {
         c.from = v;
         return std::string();
       }}},
      {"--to", {{"stats", "export", "spectrum"}, [](ToolCommand& c, const std::string& v) {
         c.to = v;
         return std::string();
       }}},
      {"--channels", {{"stats", "export", "spectrum"}, [](ToolCommand& c, const std::string& v) {
         const auto list = ParseChannelList(v);
         if (!list) return "'" + v + "' is no list of channels: give them as AN1,AN3 or 1-4";
         c.channels = *list;
         return std::string();
       }}},
      {"--channel", {{"find"}, [](ToolCommand& c, const std::string& v) {
         c.channel = ParseChannel(v);
         return c.channel ? std::string() : "'" + v + "' is no channel: give AN1 to AN8";
       }}},
      {"--above", {{"find"}, [](ToolCommand& c, const std::string& v) { return Volts(c.above, v); }}},
      {"--below", {{"find"}, [](ToolCommand& c, const std::string& v) { return Volts(c.below, v); }}},
      {"--limit", {{"find"}, [](ToolCommand& c, const std::string& v) {
         uint64_t n = 0;
         const auto [ptr, error] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (error != std::errc() || ptr != v.data() + v.size() || n == 0) {
           return "'" + v + "' is no limit: give a number of crossings, 1 or more";
         }
         c.limit = n;
         return std::string();
       }}},
      {"--format", {{"export", "spectrum"}, [](ToolCommand& c, const std::string& v) {
         // The check depends on c.subcommand, which is set before any option is read, so one
         // option admits different values under each subcommand.
         if (c.subcommand == "spectrum" && v != "csv" && v != "json") {
           return "'" + v + "' is no spectrum format: give csv or json";
         }
         if (c.subcommand == "export" && v != "bin" && v != "txt" && v != "csv" && v != "hdf5") {
           return "'" + v + "' is no export format: give bin, txt, csv or hdf5";
         }
         c.format = v;
         return std::string();
       }}},
      {"--output", {{"export", "spectrum"}, [](ToolCommand& c, const std::string& v) {
         c.output = v;
         return std::string();
       }}},
      {"--segment", {{"spectrum"}, [](ToolCommand& c, const std::string& v) {
         uint32_t n = 0;
         const auto [ptr, error] = std::from_chars(v.data(), v.data() + v.size(), n);
         // n & (n - 1) is zero only for a power of two, so 4096 passes and 3000 does not; 1u << 20
         // is 1048576.
         if (error != std::errc() || ptr != v.data() + v.size() || n < 256 || n > (1u << 20) || (n & (n - 1)) != 0) {
           return "'" + v + "' is no segment length: give a power of two from 256 to 1048576 cycles";
         }
         c.segment = n;
         return std::string();
       }}},
      {"--window", {{"spectrum"}, [](ToolCommand& c, const std::string& v) {
         if (v != "hann" && v != "blackman-harris" && v != "flat-top") {
           return "'" + v + "' is no window: give hann, blackman-harris or flat-top";
         }
         c.window = v;
         return std::string();
       }}},
      {"--scale", {{"spectrum"}, [](ToolCommand& c, const std::string& v) {
         if (v != "rms" && v != "dbv" && v != "density") return "'" + v + "' is no scale: give rms, dbv or density";
         c.scale = v;
         return std::string();
       }}},
      {"--peaks", {{"spectrum"}, [](ToolCommand& c, const std::string& v) {
         uint32_t n = 0;
         const auto [ptr, error] = std::from_chars(v.data(), v.data() + v.size(), n);
         // Zero passes here, and a number larger than uint32_t fails in from_chars.
         if (error != std::errc() || ptr != v.data() + v.size() || n > 1000) {
           return "'" + v + "' is no number of peaks: give 0 to 1000";
         }
         c.peaks = n;
         return std::string();
       }}},
  };
  return options;
}

// The flags (no value) and the subcommands each belongs to.
const std::map<std::string, std::set<std::string>, std::less<>>& Flags() {
  // A flag given with "=value" is not taken as a flag: it then fails as an unknown option.
  static const std::map<std::string, std::set<std::string>, std::less<>> flags = {
      {"--json", {"info", "stats"}},     {"--csv", {"stats"}},       {"--codes", {"stats"}},
      {"--backward", {"find"}},          {"--all", {"find"}},        {"--force", {"export", "spectrum"}},
      {"--keep-mean", {"spectrum"}},
      {"--quiet", {"export"}},           {"--repair", {"verify"}},
  };
  return flags;
}

void SetFlag(ToolCommand& c, const std::string& flag) {
  if (flag == "--json") c.json = true;
  if (flag == "--csv") c.csv = true;
  if (flag == "--codes") c.codes = true;
  if (flag == "--backward") c.backward = true;
  if (flag == "--all") c.all = true;
  if (flag == "--force") c.force = true;
  if (flag == "--quiet") c.quiet = true;
  if (flag == "--repair") c.repair = true;
  if (flag == "--keep-mean") c.keepMean = true;
}

const std::map<std::string, ToolAction>& Subcommands() {
  static const std::map<std::string, ToolAction> subcommands = {
      {"info", ToolAction::Info},     {"stats", ToolAction::Stats},   {"find", ToolAction::Find},
      {"export", ToolAction::Export}, {"verify", ToolAction::Verify}, {"spectrum", ToolAction::Spectrum},
  };
  return subcommands;
}

// The checks between options once all are read.
std::string Complete(ToolCommand& c) {
  if (c.path.empty()) return "no recording given: name a run index, a folder or a .bin file";
  if (c.json && c.csv) return "--json and --csv exclude each other";
  if (c.action == ToolAction::Find) {
    if (!c.channel) return "find needs --channel ANn";
    // Exactly one of --above and --below is wanted; giving both, or neither, is refused.
    if (c.above.has_value() == c.below.has_value()) return "find needs either --above V or --below V";
  }
  if (c.action == ToolAction::Find && c.limit != 1000 && !c.all) return "--limit goes with --all";
  if (c.action == ToolAction::Export) {
    if (c.output.empty()) return "export needs -o FILE";
    if (c.format.empty()) {
      // Every extension that matches sets the format, and .h5 is taken as hdf5, so "out.h5" gives
      // hdf5. The size check needs a name before the dot, so an output named just ".csv" sets
      // nothing.
      for (const char* f : {"bin", "txt", "csv", "hdf5", "h5"}) {
        const std::string end = std::string(".") + f;
        if (c.output.size() > end.size() && c.output.ends_with(end)) c.format = f == std::string("h5") ? "hdf5" : f;
      }
      if (c.format.empty()) return "export needs --format bin, txt, csv or hdf5";
    }
    // This also checks a format that was taken from the output's extension.
    if (!c.channels.empty() && c.format != "csv") {
      return "--channels goes with --format csv: the other formats hold all eight channels";
    }
  }
  if (c.action == ToolAction::Spectrum && c.format.empty()) {
    // Spectrum falls back to CSV unless the output ends in .json; with no -o the output is empty,
    // so CSV is chosen.
    c.format = c.output.ends_with(".json") ? "json" : "csv";
  }
  return {};
}

}  // namespace

// Accepts "AN3", "an3" or "3", and each gives 2 because channels count from 0 here; anything
// outside 1 to 8 is refused.
std::optional<int> ParseChannel(const std::string& text) {
  std::string t = text;
  if (t.size() == 3 && (t[0] == 'A' || t[0] == 'a') && (t[1] == 'N' || t[1] == 'n')) t.erase(0, 2);
  if (t.size() != 1 || t[0] < '1' || t[0] > '8') return std::nullopt;
  return t[0] - '1';
}

// Items are split at commas, and each is one channel or a range a-b. "AN1,AN3-4" gives 0, 2, 3,
// and a repeated channel is kept once, in the order first met. An empty item, a range that runs
// backwards or any bad channel refuses the whole list.
std::optional<std::vector<int>> ParseChannelList(const std::string& text) {
  std::vector<int> channels;
  std::size_t start = 0;
  // The <= lets a text that ends in a comma, or an empty text, produce a final empty item, which
  // ParseChannel refuses.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t dash = item.find('-');
    const auto a = ParseChannel(item.substr(0, dash));
    const auto b = dash == std::string::npos ? a : ParseChannel(item.substr(dash + 1));
    if (!a || !b || *b < *a) return std::nullopt;
    for (int c = *a; c <= *b; ++c) {
      if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return channels;
}

ToolCommand ReadToolCommand(const std::vector<std::string>& args) {
  ToolCommand c;
  std::size_t i = 0;
  // The program's own options come before a subcommand.
  for (; i < args.size() && args[i].starts_with("-"); ++i) {
    // Returns the command as made, with no subcommand and its default action, just as no arguments
    // at all do.
    if (args[i] == "--help" || args[i] == "-h") return c;
    if (args[i] == "--version" || args[i] == "-v") {
      c.action = ToolAction::PrintVersion;
      return c;
    }
    c.action = ToolAction::Refuse;
    c.refusal = "unknown option '" + args[i] + "'";
    return c;
  }
  if (args.empty()) return c;  // the program's help
  if (i >= args.size()) {
    c.action = ToolAction::Refuse;
    c.refusal = "no subcommand: give info, stats, find, export, verify or spectrum";
    return c;
  }
  if (args[i] == "help") {
    // "help stats" names the subcommand whose help is asked; "help" alone, or with an unknown
    // name, leaves it empty.
    c.subcommand = i + 1 < args.size() && Subcommands().count(args[i + 1]) ? args[i + 1] : "";
    return c;
  }
  const auto sub = Subcommands().find(args[i]);
  if (sub == Subcommands().end()) {
    c.action = ToolAction::Refuse;
    c.refusal = "unknown subcommand '" + args[i] + "': give info, stats, find, export, verify or spectrum";
    return c;
  }
  c.subcommand = args[i];
  // A --help anywhere after the subcommand wins over every other argument, even one that would
  // have been refused.
  for (std::size_t k = i + 1; k < args.size(); ++k) {
    if (args[k] == "--help" || args[k] == "-h") return c;  // PrintHelp of the subcommand
  }
  c.action = sub->second;
  std::string& refusal = c.refusal;
  for (++i; i < args.size() && refusal.empty(); ++i) {
    std::string arg = args[i];
    if (arg == "-o") arg = "--output";
    // "-ofile" becomes "--output=file"; only single-dash arguments are changed, so "--output" is
    // left alone.
    if (arg.starts_with("-o") && arg.size() > 2 && !arg.starts_with("--")) arg = "--output=" + arg.substr(2);
    // "=" is looked for only in long options, so a short "-x=1" keeps its whole text as its name
    // and is refused as unknown.
    const std::size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    if (const auto flag = Flags().find(name); flag != Flags().end() && eq == std::string::npos) {
      if (!flag->second.count(c.subcommand)) refusal = c.subcommand + " takes no " + name;
      SetFlag(c, name);
    } else if (const auto option = ValueOptions().find(name); option != ValueOptions().end()) {
      if (!option->second.subcommands.count(c.subcommand)) {
        refusal = c.subcommand + " takes no " + name;
      } else if (eq == std::string::npos && i + 1 >= args.size()) {
        refusal = "the option " + (name == "--output" ? std::string("-o") : name) + " needs a value";
      } else {
        // The value is either the next argument, taken with ++i even when it starts with "-", or
        // the text after "="; "--from=" gives an empty value.
        refusal = option->second.set(c, eq == std::string::npos ? args[++i] : arg.substr(eq + 1));
      }
    } else if (arg.starts_with("-") && arg != "-") {
      refusal = "unknown option '" + args[i] + "'";
    } else if (c.path.empty()) {
      c.path = arg;
    } else {
      refusal = "unexpected argument '" + arg + "'";
    }
  }
  // Complete runs only once every argument has been accepted.
  if (refusal.empty()) refusal = Complete(c);
  if (!refusal.empty()) c.action = ToolAction::Refuse;
  return c;
}

}  // namespace trelvan
