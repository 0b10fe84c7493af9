// trelvan-recording: --help and --version answer on standard output; a
// refused command line says why in one line with a hint (status 2);
// otherwise the subcommand's answer on standard output, and an error in one
// line on standard error (status 2).
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "recording/recording_error.h"
#include "tool/stretch.h"
#include "tool/tool_commands.h"
#include "tool/tool_help.h"

namespace {

std::atomic<bool> interrupted{false};

// SIGINT and SIGTERM end an export between two pieces (its temporary file
// is removed and nothing takes the name) and a spectrum between two
// batches of segments.
void Interrupt(int) { interrupted.store(true); }

int Fail(const std::string& why) {
  std::fprintf(stderr, "trelvan-recording: %s\n", why.c_str());
  return trelvan::ToolError;
}

int Answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trelvan;
  // verify and export go through one file after another, each with
  // buffers of a few megabytes: kept for the next file instead of given
  // back and faulted in again page by page.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const ToolCommand command = ReadToolCommand(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case ToolAction::PrintHelp:
      return Answer(ToolHelpText(command.subcommand));
    case ToolAction::PrintVersion:
      return Answer(ToolVersionText(TRELVAN_VERSION));
    case ToolAction::Refuse:
      std::fputs(ToolRefusalText(command.refusal, command.subcommand).c_str(), stderr);
      return ToolError;
    default:
      break;
  }
  // A closed reader of the output ends the program quietly.
  std::signal(SIGPIPE, SIG_DFL);
  if (command.action == ToolAction::Export || command.action == ToolAction::Spectrum) {
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
  }
  int status = ToolError;
  try {
    if (command.action == ToolAction::Verify) {
      status = RunVerify(command, stdout);
    } else {
      const auto recording = OpenForTool(command.path);
      switch (command.action) {
        case ToolAction::Info: status = RunInfo(command, *recording, stdout); break;
        case ToolAction::Stats: status = RunStats(command, *recording, stdout); break;
        case ToolAction::Find: status = RunFind(command, *recording, stdout, stderr); break;
        case ToolAction::Export:
          status = RunExport(command, *recording, stderr, !command.quiet && ::isatty(STDERR_FILENO) == 1,
                             &interrupted);
          break;
        case ToolAction::Spectrum: status = RunSpectrum(command, *recording, stdout, stderr, &interrupted); break;
        default: break;
      }
    }
  } catch (const StretchError& e) {
    return Fail(e.why);
  } catch (const RecordingError& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (std::fflush(stdout) != 0) return Fail("the answer could not be written");
  return status;
}
