#pragma once
// --like FILE: the settings of a sidecar or run index, read without
// blocking (a named pipe or a device is refused, not waited on) and
// without reading more than such a file can hold.

#include <optional>
#include <string>

#include "files/recorded_settings.h"

namespace trelvan {

// The settings, or empty with `error` saying why.
std::optional<RecordedSettings> ReadLikeFile(const std::string& path, std::string& error);

}  // namespace trelvan
