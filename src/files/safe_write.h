#pragma once
// Writing a file so that its final name only ever holds a complete file: the
// bytes go to a temporary name beside it (a suffix no "*.bin" or "*.txt"
// filter matches), are flushed to the disk, and only then is the file renamed.
// On any failure the temporary file is removed.

#include <functional>
#include <string>

#include "files/byte_sink.h"
#include "files/file_access.h"

namespace trelvan {

enum class NameRule {
  Replace,  // an existing file of the name is replaced (the user agreed)
  Unique,   // an existing file is kept: "name (2).ext", "name (3).ext", ...
};

struct WriteOutcome {
  bool ok = false;
  std::string path;    // the final name used
  std::string reason;  // why it failed
};

// `fill` writes the content into the sink and returns false on failure.
// Under the Replace rule a symbolic link is followed to its final target,
// which is written in its own folder and keeps its permission bits; a file
// with other hard links has its own bytes replaced. Temporary names are kept
// within the 255-byte name limit by shortening the name, never its suffix.
WriteOutcome WriteFileSafely(FileWriter& writer, const std::string& path, NameRule rule,
                             const std::function<bool(FileSink&)>& fill);

// A file written and flushed under a temporary name beside `near` before its
// final name is known (a summary computed while its .bin is still being
// written); NamePrepared names it later, DiscardPrepared removes it.
struct PreparedFile {
  std::string temp;    // empty when nothing was prepared
  std::string reason;  // why not
  bool ok() const { return !temp.empty(); }
};
PreparedFile PrepareFile(FileWriter& writer, const std::string& near, const std::function<bool(FileSink&)>& fill);
void DiscardPrepared(FileWriter& writer, PreparedFile& prepared);
// Gives the prepared file the name `path` when no file has it, without
// flushing the folder: the caller flushes it, once for several names. A
// name that is taken or a symbolic link is left alone and the temporary
// removed: then `plain` is false and the caller writes the file with
// WriteFileSafely instead (which keeps the old file's links and mode).
WriteOutcome NamePrepared(FileWriter& writer, PreparedFile& prepared, const std::string& path, bool* plain);

// "folder/name.bin" -> "folder/name (n).bin".
std::string NumberedName(const std::string& path, int number);

}  // namespace trelvan
