// trelvan-record: --help and --version answer on standard output; a refused
// command line says why in one line with a hint (status 2) and nothing
// reaches the module; otherwise one run from the first module (status 0, 3
// or 2, see record_summary.h), with a JSON summary on standard output when
// asked for.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "device/input_error.h"
#include "device/linked/linked_device_library.h"
#include "files/app_data_location.h"
#include "record/console_output.h"
#include "record/like_file.h"
#include "record/record_help.h"
#include "record/record_settings.h"
#include "record/recorder.h"

namespace {

int Refuse(const std::string& why) {
  std::fputs(trelvan::RecordRefusalText(why).c_str(), stderr);
  return trelvan::ErrorExitStatus;
}

// The folder given (it must exist), or the default one (made when missing).
bool PrepareFolder(std::string& folder, std::string& error) {
  std::error_code ec;
  if (folder.empty()) {
    folder = trelvan::AutoSaveFolderIn(trelvan::AppDataLocation());
    std::filesystem::create_directories(folder, ec);
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "the folder '" + folder + "' does not exist";
    return false;
  }
  if (!folder.ends_with('/')) folder += '/';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trelvan;
  const RecordCommand command = ReadRecordCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (command.action == RecordAction::PrintHelp) {
    std::fputs(RecordHelpText(AutoSaveFolderIn(AppDataLocation())).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (command.action == RecordAction::Refuse) return Refuse(command.refusal);
  if (command.action == RecordAction::PrintVersion) {
    std::fputs(RecordVersionText(TRELVAN_VERSION).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  RecordOptions options = command.options;
  RecorderSetup setup;
  std::string error;
  if (!options.like.empty()) {
    setup.like = ReadLikeFile(options.like, error);
    if (!setup.like) return Refuse(error);
  }
  // Checked against the start-up record before anything reaches the module.
  try {
    AdcConfig defaults{};
    SetDefaultConfig(defaults);
    ResolveStartSettings(setup.like ? setup.like->config : defaults,
                         setup.like ? FactorTextsOf(setup.like->factors) : DefaultFactorTexts(), options.settings);
  } catch (const InputError& e) {
    return Refuse(e.what());
  }
  if (!PrepareFolder(options.folder, error)) return Refuse(error);
  std::FILE* log = stderr;
  if (!options.logPath.empty()) {
    log = std::fopen(options.logPath.c_str(), "a");
    if (log == nullptr) return Refuse("the log file '" + options.logPath + "' cannot be opened");
  }
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int status = ErrorExitStatus;
  try {
    ConsoleOutput output(log, log == stderr && terminal, terminal, options.quiet);
    LinkedDeviceLibrary device;
    setup.device = &device;
    setup.folder = options.folder;
    setup.settings = options.settings;
    setup.durationUs = options.durationUs;
    setup.programVersion = TRELVAN_VERSION;
    Recorder recorder(std::move(setup), output);
    recorder.signals().Install();
    status = recorder.Run();
    if (options.json) {
      std::fputs(SummaryJson(recorder.Summary()).c_str(), stdout);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trelvan-record: %s\n", e.what());
    status = ErrorExitStatus;
  }
  if (log != stderr) std::fclose(log);
  return status;
}
