/*
 * Checks how the program reads its command line and pins down the texts it prints. Each table row
 * gets the program name put in front of it and is read by ReadCommandLine. The result's action,
 * defaults flag, recording and refused argument are then compared with the row. The other tests
 * fix the exact refusal line and its exit status, the version line, and the help text's contents
 * and line width.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace trelvan {
namespace {

TEST(CommandLine, ProgramAndQtOptionsAreTakenAnythingElseIsRefused) {
  using enum CommandLineAction;
  const struct {
    std::vector<const char*> args;
    CommandLineAction action;
    bool defaults;
    const char* refused;
    // Defaults to empty, so a row that names no recording expects none to be opened.
    const char* recording = "";
  } cases[] = {
      {{}, OpenWindow, false, ""},
      {{"-platform", "offscreen"}, OpenWindow, false, ""},  // Qt's own options
      {{"--platform", "offscreen", "-reverse", "-style=fusion"}, OpenWindow, false, ""},
      {{"-stylesheet", "--help"}, OpenWindow, false, ""},  // a value, not an option
      {{"-style"}, OpenWindow, false, ""},                 // Qt ignores a missing value
      {{"--defaults"}, OpenWindow, true, ""},
      {{"-style", "fusion", "--defaults"}, OpenWindow, true, ""},
      {{"--version"}, PrintVersion, false, ""},
      {{"-v"}, PrintVersion, false, ""},
      {{"--help"}, PrintHelp, false, ""},
      {{"-h"}, PrintHelp, false, ""},
      {{"--version", "--help"}, PrintHelp, false, ""},
      {{"--bogus", "--help"}, PrintHelp, false, ""},
      {{"-style", "fusion", "--version"}, PrintVersion, false, ""},
      {{"--versions"}, Refuse, false, "--versions"},
      {{"--version", "-x"}, Refuse, false, "-x"},
      {{"data.bin"}, OpenWindow, false, "", "data.bin"},  // a recording to open
      {{"--defaults", "/runs/"}, OpenWindow, true, "", "/runs/"},
      {{"a.bin", "b.bin"}, Refuse, false, "b.bin"},         // one at a time
      {{"-"}, Refuse, false, "-"},
      {{""}, Refuse, false, ""},  // refused, named as the empty text
      {{"--default", "--defaults"}, Refuse, true, "--default"},
      {{"-platform=", "--style-sheet"}, Refuse, false, "--style-sheet"},
      {{"-DEFAULTS", "--bad2"}, Refuse, false, "-DEFAULTS"},
  };
  // Across the table, --help wins over --version and over an unknown option wherever it stands. An
  // unknown option otherwise refuses, even after --version, and --defaults still sets the flag on
  // a refused line.
  for (const auto& c : cases) {
    std::vector<const char*> argv{"trelvan"};
    // argv[0] is the program name, as a real launch passes it; table rows hold only the arguments
    // after it.
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string trace = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.action, c.action) << trace;
    EXPECT_EQ(line.defaults, c.defaults) << trace;
    // The recording is compared only when a window opens.
    if (c.action == OpenWindow) {
      EXPECT_EQ(line.recording, c.recording) << trace;
    }
    // Only the lone empty argument expects an empty refused name, so that row is checked for
    // action and defaults alone.
    if (c.action == Refuse && std::string(c.refused).empty()) continue;
    EXPECT_EQ(line.refused, c.refused) << trace;
  }
}

TEST(CommandLine, RefusalIsOneLineNamingTheOptionAndTheUsage) {
  EXPECT_EQ(RefusedOptionText("--bogus"),
            "trelvan: unknown option '--bogus'; Usage: trelvan [--help | --version | --defaults] [RECORDING]\n");
  EXPECT_EQ(RefusedExitStatus, 2);
}

TEST(CommandLine, VersionNamesTheProgramTheVersionAndTheBuild) {
  EXPECT_EQ(VersionText("0.9", "Dec 10 2026 15:31:02"),
            "Trelvan 0.9 (built Dec 10 2026 15:31:02)\n");
}

TEST(CommandLine, HelpNamesTheFoldersAndWrapsItsLines) {
  const std::string settings = "/home/user/.config/trelvan/trelvan.ini";
  // The second folder is over 120 characters, longer than the 79-character limit, so it tests the
  // exemption for lines holding the folder.
  for (const std::string& folder : {std::string("/home/user/.local/share/trelvan/data/"),
                                    "/" + std::string(120, 'x') + "/data/"}) {
    const std::string help = HelpText(folder, settings);
    EXPECT_TRUE(help.starts_with("Usage: trelvan [--help | --version | --defaults] [RECORDING]\n\n")) << help;
    EXPECT_NE(help.find(folder), std::string::npos) << help;
    EXPECT_NE(help.find(settings + "."), std::string::npos) << help;
    EXPECT_NE(help.find("libkavrel.so.1"), std::string::npos);
    EXPECT_NE(help.find("\n  --defaults "), std::string::npos);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      // A folder path cannot be wrapped, so its lines are exempt; every other line must fit in 79
      // characters.
      if (line.find(folder) == std::string::npos) {
        EXPECT_LE(line.size(), 79u) << line;
      }
    }
  }
}

}  // namespace
}  // namespace trelvan
