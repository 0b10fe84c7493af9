#pragma once
// Writing a file so that its final name only ever holds a complete file: the
// bytes go to a temporary name beside it (a suffix no "*.bin" or "*.txt"
// filter matches), are flushed to the disk, and only then is the file renamed.
// On any failure the temporary file is removed.

#include <functional>
#include <optional>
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
// The same, but the folder is not flushed: the new name is on the disk once
// the caller has flushed the folder (once for several names, as each flush
// of a slow medium takes its time).
WriteOutcome WriteFileFolderLater(FileWriter& writer, const std::string& path, NameRule rule,
                                  const std::function<bool(FileSink&)>& fill);
// The folder flush that completes a file named by WriteFileFolderLater: the
// outcome to report, the failure saying that the file is complete as `path`.
WriteOutcome FlushFolderOf(FileWriter& writer, const std::string& path);

// A file written and flushed under a temporary name beside `near` before its
// final name is known or free (a summary computed while its .bin is still
// being written); NamePrepared names it later, DiscardPrepared removes it.
// A prepared file stays open, and so locked, until it is named or
// discarded: another process's recovery never takes it for a leftover.
struct PreparedFile {
  std::string temp;    // empty when nothing was prepared
  std::string reason;  // why not
  int fd = -1;         // open while prepared
  bool ok() const { return !temp.empty(); }
};
// `mode`: the permission bits to give it (those of the file it replaces).
PreparedFile PrepareFile(FileWriter& writer, const std::string& near, const std::function<bool(FileSink&)>& fill,
                         std::optional<unsigned> mode = std::nullopt);
void DiscardPrepared(FileWriter& writer, PreparedFile& prepared);
// Gives the prepared file the name `path`, in the temporary's folder, which
// the caller has found to be no symbolic link and no file with other hard
// links; an existing file of the name is replaced only with `replace`. The
// folder is not flushed: the caller flushes it, once for several names. An
// errno value on failure (EEXIST: the name is taken); the temporary stays
// for the caller to discard.
int NamePrepared(FileWriter& writer, PreparedFile& prepared, const std::string& path, bool replace);
// True when a prepared file beside `path` can take that name by renaming:
// the name is no symbolic link, and no file with other hard links. `mode`
// gets an existing file's permission bits.
bool PlainName(FileWriter& writer, const std::string& path, std::optional<unsigned>* mode);

// "folder/name.bin" -> "folder/name (n).bin".
std::string NumberedName(const std::string& path, int number);

}  // namespace trelvan
