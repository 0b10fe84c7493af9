/*
 * Opens the recording a subcommand names. Before opening, it refuses a path that does not exist
 * and a .txt file of volts. After opening, it refuses any recording whose notes report a sidecar
 * that belongs to no .bin file.
 */
#include <filesystem>

#include "recording/recording_error.h"
#include "tool/tool_commands.h"

namespace trelvan {

std::shared_ptr<const Recording> OpenForTool(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw RecordingError(path + " does not exist");
  if (path.ends_with(".txt")) {
    throw RecordingError(path + " holds volts as text, not codes: give its run, its folder or a .bin file");
  }
  RecordingOptions options;
  options.summariesBeside = false;
  std::shared_ptr<const Recording> recording = Recording::Open(path, options);
  // A file whose sidecar cannot be read would be shown with assumed volts.
  for (const std::string& note : recording->notes()) {
    if (note.find(" is no sidecar of a .bin file") != std::string::npos) throw RecordingError(note);
  }
  return recording;
}

}  // namespace trelvan
