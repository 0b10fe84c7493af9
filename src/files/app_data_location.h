#pragma once
// The user's own data location of the program on this system, where the
// installed window keeps its auto-saves: "$XDG_DATA_HOME/trelvan" when that
// is set, else "$HOME/.local/share/trelvan" (as the window's toolkit gives it).

#include <string>

namespace trelvan {

// From the two variables' values (null when unset).
std::string AppDataLocation(const char* xdgDataHome, const char* home);
// From the environment.
std::string AppDataLocation();

// The auto-save folder in a data location: "<location>/data/".
std::string AutoSaveFolderIn(const std::string& dataLocation);

}  // namespace trelvan
