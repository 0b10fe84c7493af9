#include "files/app_data_location.h"

#include <cstdlib>

namespace trelvan {

std::string AppDataLocation(const char* xdgDataHome, const char* home) {
  // As the window's toolkit takes them: XDG_DATA_HOME as it is when set and
  // not empty, else the home folder (without a trailing "/") + ".local/share".
  std::string base;
  if (xdgDataHome != nullptr && xdgDataHome[0] != '\0') {
    base = xdgDataHome;
  } else {
    std::string homeText = home != nullptr ? home : "";
    while (!homeText.empty() && homeText.ends_with('/')) homeText.pop_back();
    base = homeText + "/.local/share";
  }
  return base + "/trelvan";
}

std::string AppDataLocation() { return AppDataLocation(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

std::string AutoSaveFolderIn(const std::string& dataLocation) { return dataLocation + "/data/"; }

}  // namespace trelvan
