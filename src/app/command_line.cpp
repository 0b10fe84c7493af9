/*
 * Parses argv in one pass into a CommandLine and builds the help, version and refusal texts. Qt's
 * own options are recognised by name so that they and their values are skipped rather than
 * refused. The first argument without a dash becomes the recording.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace trelvan {

namespace {

constexpr std::size_t LineWidth = 79;
constexpr std::string_view Usage = "Usage: trelvan [--help | --version | --defaults] [RECORDING]";

// The options QApplication takes out of the arguments for itself, with one
// dash or two; those with a value take it as the next argument or after "=".
constexpr std::array<std::string_view, 15> QtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
    "session",  "style",              "stylesheet",    "display",     "qmljsdebugger"};
constexpr std::array<std::string_view, 6> QtFlags = {"reverse", "widgetcount", "nograb",
                                                     "dograb",  "sync",        "testability"};

template <std::size_t N>
bool Holds(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The arguments a Qt option at `i` takes (itself included), 0 for none.
int QtOptionLength(int argc, const char* const* argv, int i) {
  std::string_view arg = argv[i];
  // Anything without a leading dash, such as a file name, is never a Qt option and may become the
  // recording.
  if (!arg.starts_with('-')) return 0;
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  if (Holds(QtFlags, arg)) return 1;
  // With an inline value such as "-style=fusion" the option is one argument. A flag written with
  // "=" is checked only against the value names, so "-sync=1" gives 0 and is refused later.
  if (const auto eq = arg.find('='); eq != std::string_view::npos) {
    return Holds(QtValueOptions, arg.substr(0, eq)) ? 1 : 0;
  }
  if (!Holds(QtValueOptions, arg)) return 0;
  // A value option at the end of argv has nothing to take. For "trelvan -style", argc is 2 and i
  // is 1, so 1+1<2 is false and the length is 1.
  return i + 1 < argc ? 2 : 1;
}

std::string Wrapped(const std::string& text) {
  std::istringstream words(text);
  std::string word, line, result;
  while (words >> word) {
    // A break comes before a word only when the line already holds text, so a word longer than 79
    // characters starts its own line and is never split.
    if (!line.empty() && line.size() + 1 + word.size() > LineWidth) {
      result += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return result + line + '\n';
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool version = false, refuse = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Returns at once and drops a refusal already seen, so "trelvan --bogus -h" prints help.
    if (arg == "--help" || arg == "-h") {
      line.action = CommandLineAction::PrintHelp;
      line.refused.clear();
      return line;
    }
    if (arg == "--version" || arg == "-v") {
      version = true;
    } else if (arg == "--defaults") {
      line.defaults = true;
    } else if (const int taken = QtOptionLength(argc, argv, i); taken > 0) {
      // Skips the option's value as well. For "-style fusion", taken is 2, so i steps past
      // "fusion", which would otherwise become the recording.
      i += taken - 1;
    } else if (!arg.empty() && !arg.starts_with('-') && line.recording.empty()) {
      line.recording = std::string(arg);
    } else if (!refuse) {
      refuse = true;
      line.refused = std::string(arg);
    }
  }
  if (refuse) {
    line.action = CommandLineAction::Refuse;
  } else if (version) {
    line.action = CommandLineAction::PrintVersion;
  }
  return line;
}

std::string RefusedOptionText(const std::string& arg) {
  return "trelvan: unknown option '" + arg + "'; " + std::string(Usage) + "\n";
}

std::string VersionText(const std::string& version, const std::string& buildDateTime) {
  return "Trelvan " + version + " (built " + buildDateTime + ")\n";
}

std::string HelpText(const std::string& autoSaveFolder, const std::string& settingsFile) {
  const std::string about =
      "Trelvan is the desktop front end of an eight-channel, 16-bit USB data-acquisition module: "
      "it connects to the module, sets its ADC configuration, samples continuously or one cycle at "
      "a time, shows the data as a paged table with channel statistics and as an eight-trace "
      "waveform chart, and saves them as .bin or .txt files. It reaches the module through the "
      "library libkavrel.so.1; the copy installed with Trelvan is a simulated module, and a real "
      "module's library of the same name takes its place when it is found first (for example "
      "through LD_LIBRARY_PATH). A full store of 6,000,000 cycles is auto-saved as a .bin file "
      "to " +
      autoSaveFolder +
      " unless the Change button picked another folder. The window's settings (the ADC settings "
      "panel, the factors, the folders, the chart's scales, the page, the window's place) are kept "
      "between runs in " +
      settingsFile + ".";
  // Only the paragraph goes through Wrapped; the option lines are fixed text.
  return std::string(Usage) + "\n\n" + Wrapped(about) +
         "\n"
         "  -h, --help     show this text and exit\n"
         "  -v, --version  show the version and the build date and exit\n"
         "  --defaults     start with the built-in settings; keep none of this run's\n"
         "  RECORDING      open a recording (a run's .recording.json, a .bin file or a\n"
         "                folder's newest run) in a Recording window\n"
         "\n"
         "Qt's own options (-platform, -style, ...) are taken as well.\n";
}

}  // namespace trelvan
