#pragma once
// trelvan-recording's texts: --help of the program and of each subcommand,
// --version, and the line that refuses a command line.

#include <string>

namespace trelvan {

// The program's help for "", else the subcommand's.
std::string ToolHelpText(const std::string& subcommand);
std::string ToolVersionText(const std::string& version);
std::string ToolRefusalText(const std::string& why, const std::string& subcommand);

}  // namespace trelvan
