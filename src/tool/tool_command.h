#pragma once
// trelvan-recording's command line as plain values: the subcommand, the
// recording's path and each subcommand's options, in the recorder's style
// (values after a space or "=", --help wins, the first bad argument is
// refused with the reason).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvan {

enum class ToolAction { Info, Stats, Find, Export, Verify, Spectrum, PrintHelp, PrintVersion, Refuse };

struct ToolCommand {
  ToolAction action = ToolAction::PrintHelp;
  std::string subcommand;  // for the help of one subcommand ("" for the program's)
  std::string path;
  std::string refusal;

  bool json = false, csv = false, codes = false;
  std::optional<std::string> from, to;  // times as given
  std::vector<int> channels;            // 0 for AN1; empty: all
  std::optional<int> channel;           // find
  std::optional<double> above, below;
  bool backward = false, all = false;
  uint64_t limit = 1000;
  std::string format, output;  // export, spectrum
  bool force = false, quiet = false;
  bool repair = false;  // verify
  // spectrum
  uint32_t segment = 65536;
  std::string window = "hann";
  bool keepMean = false;
  std::string scale = "rms";
  std::optional<uint32_t> peaks;
};

ToolCommand ReadToolCommand(const std::vector<std::string>& args);

// "AN3", "an3" or "3": channel 2; empty for anything else.
std::optional<int> ParseChannel(const std::string& text);
// "AN1,AN3" or "1-4,8": channels in the order given, each once.
std::optional<std::vector<int>> ParseChannelList(const std::string& text);

}  // namespace trelvan
