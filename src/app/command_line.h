#pragma once
// The program's own options, answered without a window and without a
// display (--version, --help), --defaults, the options Qt takes for
// itself, and one recording to open (a run index, a .bin file or a folder:
// any argument that does not start with '-'). Any other argument is
// refused: one line naming it and the usage on the error output, exit
// status 2, no window.

#include <string>

namespace trelvan {

enum class CommandLineAction { OpenWindow, PrintVersion, PrintHelp, Refuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::OpenWindow;
  // --defaults: start from the built-in defaults; the kept settings are
  // neither read nor written.
  bool defaults = false;
  std::string refused;  // the first argument refused (action Refuse)
  std::string recording;  // opened in a Recording window at start (empty: none)
};

// --help (or -h) wins over everything; then the first argument that is
// neither the program's nor Qt's is refused; then --version (or -v).
CommandLine ReadCommandLine(int argc, const char* const* argv);

constexpr int RefusedExitStatus = 2;
// "trelvan: unknown option '<arg>'; usage: trelvan [...]" and a line break.
std::string RefusedOptionText(const std::string& arg);

// "Trelvan <version> (built <date> <time>)" and a line break.
std::string VersionText(const std::string& version, const std::string& buildDateTime);

// The usage line, a paragraph on the program naming its auto-save folder
// and its settings file, and the options; lines of at most 79 characters
// except for a word that is longer (a long folder).
std::string HelpText(const std::string& autoSaveFolder, const std::string& settingsFile);

}  // namespace trelvan
