#include "files/app_data_location.h"

#include <cstdlib>

namespace trelvan {

std::string AppDataLocation(const char* xdgDataHome, const char* home) {
  std::string base;
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    base = xdgDataHome;
  } else {
    const std::string homeText = home != nullptr && home[0] != '\0' ? home : "/";
    base = homeText + (homeText.ends_with('/') ? "" : "/") + ".local/share";
  }
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  return base + (base == "/" ? "" : "/") + "trelvan";
}

std::string AppDataLocation() { return AppDataLocation(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

std::string AutoSaveFolderIn(const std::string& dataLocation) { return dataLocation + "/data/"; }

}  // namespace trelvan
