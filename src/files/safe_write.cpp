#include "files/safe_write.h"

#include <cerrno>
#include <exception>

namespace trelvan {

namespace {

constexpr int MaxNameTries = 1000;
// The longest name (in bytes) a folder entry may have.
constexpr std::size_t NameLimit = 255;

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string CutTo(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// `path` with `suffix` after its name, the name shortened (never the
// suffix) so that both fit a folder entry.
std::string WithSuffix(const std::string& path, const std::string& suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(nameStart);
  const std::size_t room = NameLimit > suffix.size() ? NameLimit - suffix.size() : 0;
  return path.substr(0, nameStart) + CutTo(name, room) + suffix;
}

struct TemporaryFile {
  std::string path;
  int fd = -1;
  int error = 0;
};

TemporaryFile CreateTemporary(FileWriter& writer, const std::string& path) {
  TemporaryFile temp;
  for (int i = 1; i <= MaxNameTries; ++i) {
    temp.path = WithSuffix(path, (i == 1 ? std::string() : "." + std::to_string(i)) + ".part");
    temp.error = writer.CreateNew(temp.path, &temp.fd);
    if (temp.error != EEXIST) break;
  }
  if (temp.error != 0) temp.fd = -1;
  return temp;
}

// Closes a prepared file's descriptor (its data is flushed: a close cannot
// lose it), which lets its lock go.
void Release(FileWriter& writer, PreparedFile& prepared) {
  if (prepared.fd >= 0) writer.Close(prepared.fd);
  prepared.fd = -1;
}

WriteOutcome Fail(FileWriter& writer, PreparedFile& temp, std::string reason) {
  writer.Remove(temp.temp);  // still locked: nobody takes it meanwhile
  Release(writer, temp);
  return WriteOutcome{false, {}, std::move(reason)};
}

// The file is complete under its final name once the folder's entries are on
// the disk too: until then a power cut can bring back the temporary name or
// the old file.
WriteOutcome Finished(FileWriter& writer, const std::string& path) {
  if (const int error = writer.SyncFolder(FolderOf(path)); error != 0) {
    return WriteOutcome{false, {}, ErrorText(error) + "; the file is complete as " + path};
  }
  return WriteOutcome{true, path, {}};
}

}  // namespace

std::string NumberedName(const std::string& path, int number) {
  const std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A run's index keeps its two-part suffix whole: "t (2).recording.json".
  static const std::string IndexSuffix = ".recording.json";
  if (path.size() > IndexSuffix.size() && path.ends_with(IndexSuffix)) dot = path.size() - IndexSuffix.size();
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return WithSuffix(path.substr(0, dot), " (" + std::to_string(number) + ")" + path.substr(dot));
}

namespace {

// The file written, flushed and named; its folder flushed too with
// `flushFolder` (else the caller flushes it, once for several names).
WriteOutcome WriteAndName(FileWriter& writer, const std::string& chosenPath, NameRule rule,
                          const std::function<bool(FileSink&)>& fill, bool flushFolder) {
  const auto finished = [&](const std::string& path) {
    return flushFolder ? Finished(writer, path) : WriteOutcome{true, path, {}};
  };
  // A replaced name is written through its symbolic links: the link stays,
  // its target gets the new bytes and keeps its permission bits.
  ExistingFile existing;
  existing.finalPath = chosenPath;
  if (rule == NameRule::Replace) {
    if (const int error = writer.Inspect(chosenPath, &existing); error != 0) {
      return WriteOutcome{false, {}, ErrorText(error)};
    }
  }
  const std::string& path = existing.finalPath;

  // Written and flushed under a temporary name; named below.
  PreparedFile temp =
      PrepareFile(writer, path, fill, existing.exists ? std::optional<unsigned>(existing.mode) : std::nullopt);
  if (!temp.ok()) return WriteOutcome{false, {}, temp.reason};

  if (rule == NameRule::Replace && existing.exists && existing.links > 1) {
    // Other hard links share the file: its own bytes are replaced, from the
    // complete copy on the disk, which is kept should that fail half-way.
    // A failure before the file was cut short leaves it whole: no copy kept.
    bool touched = false;
    if (const int error = writer.OverwriteWith(temp.temp, path, &touched); error != 0) {
      if (!touched) return Fail(writer, temp, ErrorText(error));
      Release(writer, temp);
      return WriteOutcome{false, {}, ErrorText(error) + "; the whole file is kept as " + temp.temp};
    }
    writer.Remove(temp.temp);
    Release(writer, temp);
    return finished(path);
  }
  if (rule == NameRule::Replace) {
    if (const int error = writer.Rename(temp.temp, path, true); error != 0) {
      return Fail(writer, temp, ErrorText(error));
    }
    Release(writer, temp);
    return finished(path);
  }
  for (int number = 1; number <= MaxNameTries; ++number) {
    const std::string name = number == 1 ? path : NumberedName(path, number);
    const int error = writer.Rename(temp.temp, name, false);
    if (error == 0) {
      Release(writer, temp);
      return finished(name);
    }
    if (error != EEXIST) return Fail(writer, temp, ErrorText(error));
  }
  return Fail(writer, temp, ErrorText(EEXIST));
}

}  // namespace

WriteOutcome WriteFileSafely(FileWriter& writer, const std::string& path, NameRule rule,
                             const std::function<bool(FileSink&)>& fill) {
  return WriteAndName(writer, path, rule, fill, true);
}

WriteOutcome WriteFileFolderLater(FileWriter& writer, const std::string& path, NameRule rule,
                                  const std::function<bool(FileSink&)>& fill) {
  return WriteAndName(writer, path, rule, fill, false);
}

WriteOutcome FlushFolderOf(FileWriter& writer, const std::string& path) { return Finished(writer, path); }

PreparedFile PrepareFile(FileWriter& writer, const std::string& near, const std::function<bool(FileSink&)>& fill,
                         std::optional<unsigned> mode) {
  const TemporaryFile temp = CreateTemporary(writer, near);
  if (temp.fd < 0) return PreparedFile{{}, ErrorText(temp.error)};
  std::string failure;
  if (mode) {
    if (const int error = writer.SetMode(temp.fd, *mode); error != 0) failure = ErrorText(error);
  }
  FileSink sink(writer, temp.fd);
  try {
    if (failure.empty() && !fill(sink)) failure = sink.reason().empty() ? "write failed" : sink.reason();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) {
    if (const int error = writer.Sync(temp.fd); error != 0) failure = ErrorText(error);
  }
  if (!failure.empty()) {
    writer.Remove(temp.path);
    writer.Close(temp.fd);
    return PreparedFile{{}, failure};
  }
  return PreparedFile{temp.path, {}, temp.fd};  // open, and so locked, until named
}

void DiscardPrepared(FileWriter& writer, PreparedFile& prepared) {
  if (prepared.ok()) writer.Remove(prepared.temp);
  Release(writer, prepared);
  prepared.temp.clear();
}

int NamePrepared(FileWriter& writer, PreparedFile& prepared, const std::string& path, bool replace) {
  if (!prepared.ok()) return EINVAL;
  if (FolderOf(prepared.temp) != FolderOf(path)) return EXDEV;
  const int error = writer.Rename(prepared.temp, path, replace);
  if (error == 0) {
    prepared.temp.clear();
    Release(writer, prepared);
  }
  return error;
}

bool PlainName(FileWriter& writer, const std::string& path, std::optional<unsigned>* mode) {
  mode->reset();
  ExistingFile existing;
  if (writer.Inspect(path, &existing) != 0 || existing.finalPath != path || existing.links > 1) return false;
  if (existing.exists) *mode = existing.mode;
  return true;
}

}  // namespace trelvan
