#pragma once
// The recorder's texts for --help, --version and a refused command line.

#include <string>

namespace trelvan {

// The usage line, what the program does, its options and exit statuses;
// `autoSaveFolder` is the default folder.
std::string RecordHelpText(const std::string& autoSaveFolder);
// "trelvan-record <version>" and a line break.
std::string RecordVersionText(const std::string& version);
// "trelvan-record: <why>" and a hint at --help, two lines.
std::string RecordRefusalText(const std::string& why);

}  // namespace trelvan
