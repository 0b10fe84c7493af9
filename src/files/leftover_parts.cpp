/*
 * Finds the temporaries that interrupted writes left in one folder. Those of sample files are
 * renamed to free "(recovered)" names, and when a run index knows such a file, its sidecar is
 * written and the file is listed in that index. RecoverLeftovers drives the whole path:
 * FinalNameOf picks the candidates, RecoveredName and the rename loop choose the new name, and
 * RebuildSidecar fills the Leftover's sidecar and index fields. LeftoverMessage and LeftoverIsBad
 * read only that Leftover record, so the fields set during recovery decide the log line and
 * whether it counts as bad.
 */
#include "files/leftover_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "files/recording_json.h"
#include "files/recovered_sidecar.h"
#include "files/safe_write.h"
#include "files/unique_fd.h"

namespace trelvan {

namespace {

constexpr int MaxRecoveredNames = 1000;

// "x.bin.part" and "x.bin.2.part" -> "x.bin"; "" for a name of no temporary.
std::string FinalNameOf(const std::string& name) {
  static const std::string Suffix = ".part";
  // A name that is just ".part" or shorter has no final name and gives "".
  if (name.size() <= Suffix.size() || !name.ends_with(Suffix)) return {};
  std::string base = name.substr(0, name.size() - Suffix.size());
  const std::size_t dot = base.rfind('.');
  // Only a last dot followed by one or more digits is cut: "x.bin.2" loses ".2", while "x.bin"
  // keeps ".bin" because "bin" is no number.
  if (dot != std::string::npos && dot + 1 < base.size() &&
      std::all_of(base.begin() + static_cast<long>(dot) + 1, base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    base.resize(dot);
  }
  return base;
}

// "folder/x.bin" -> "folder/x (recovered).bin".
std::string RecoveredName(const std::string& folder, const std::string& finalName) {
  // Called only for names ending in ".bin", so dropping four characters removes exactly that
  // extension: "run.bin" in "folder" gives "folder/run (recovered).bin".
  const std::string stem = finalName.substr(0, finalName.size() - 4);
  return folder + "/" + stem + " (recovered).bin";
}

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the base name.
std::string BaseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The recovered file's sidecar, when the index of its run knows it.
void RebuildSidecar(FileWriter& writer, const std::string& folder, const std::string& finalName, int64_t writtenUtcUs,
                    Leftover& leftover) {
  // The cycle count passed is the file's size divided by CycleBytes, with any partial cycle
  // dropped; the caller's modification time stands for when the file was written.
  const std::optional<RecoveredFacts> found =
      RecoveredFileFactsIn(folder, finalName, leftover.bytes / CycleBytes, writtenUtcUs);
  if (!found) return;
  // Set before the sidecar is written, so a failed write is still reported together with the index
  // it came from.
  leftover.sidecarFrom = found->index;
  const WriteOutcome written =
      WriteJsonFile(writer, SidecarPath(leftover.recovered), SidecarJson(found->facts, BaseNameOf(leftover.recovered)));
  if (!written.ok) {
    leftover.sidecarFailed = written.reason;
    return;
  }
  // The file joins its run: the index lists it after its last file.
  const std::optional<std::string> index =
      IndexWithRecoveredFile(found->indexText, found->facts, BaseNameOf(leftover.recovered));
  if (!index) {
    leftover.indexFailed = "the index could not be read";
  } else if (const WriteOutcome listed = WriteJsonFile(writer, found->index, *index); !listed.ok) {
    leftover.indexFailed = listed.reason;
  }
}

}  // namespace

std::vector<Leftover> RecoverLeftovers(FileWriter& writer, const std::string& chosenFolder) {
  std::vector<Leftover> found;
  std::string folder = chosenFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return found;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!FinalNameOf(name).empty()) names.push_back(name);
  }
  // Sorting fixes the order of recovery, and so which temporary gets which numbered name, whatever
  // order the directory lists them in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Leftover leftover;
    leftover.path = folder + "/" + name;
    // O_NOFOLLOW makes a symbolic link fail to open and O_NONBLOCK keeps a pipe from holding the
    // open; both are skipped.
    const UniqueFd file(::open(leftover.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) continue;  // gone meanwhile, a link, or not ours to read
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A writer holds a lock on the temporary it writes: not a leftover.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The lock taken above stays held while `file` is open, through the rename below, until the
    // end of this iteration.
    leftover.bytes = static_cast<uint64_t>(info.st_size);
    const std::string finalName = FinalNameOf(name);
    // Temporaries of any other file are reported with a reason and keep their name.
    if (!finalName.ends_with(".bin")) {
      leftover.reason = "it is no sample file's";
    } else if (leftover.bytes < 16) {
      leftover.reason = "it holds no whole cycle";
    } else {
      const std::string target = RecoveredName(folder, finalName);
      int error = EEXIST;
      // The plain target is tried first; while the name is taken, numbered names from 2 up to
      // MaxRecoveredNames follow. Any error other than EEXIST stops the loop, and when every name
      // is taken, EEXIST becomes the reason.
      for (int number = 1; number <= MaxRecoveredNames && error == EEXIST; ++number) {
        const std::string candidate = number == 1 ? target : NumberedName(target, number);
        error = writer.Rename(leftover.path, candidate, false);
        if (error == 0) leftover.recovered = candidate;
      }
      if (error == 0) {
        // Flushes the rename to the disk; its result is not checked, so a failed flush does not
        // undo the recovery.
        writer.SyncFolder(folder);
        // Example: an mtime of 10 s and 500000 ns gives 10'000'500 microseconds.
        const int64_t writtenUtcUs = int64_t{info.st_mtim.tv_sec} * 1'000'000 + info.st_mtim.tv_nsec / 1000;
        RebuildSidecar(writer, folder, finalName, writtenUtcUs, leftover);
      } else {
        leftover.reason = ErrorText(error);
      }
    }
    // Temporaries that were not recovered are returned too, so each one that opened, was regular
    // and was unlocked gets a line.
    found.push_back(std::move(leftover));
  }
  return found;
}

namespace {

std::string SidecarNote(const Leftover& leftover) {
  // No note when no index knew the file.
  if (leftover.sidecarFrom.empty()) return {};
  if (!leftover.sidecarFailed.empty()) {
    return "; its sidecar from " + leftover.sidecarFrom + " could not be written (" + leftover.sidecarFailed + ")!";
  }
  // Reached only when the sidecar was written, because RebuildSidecar stops before the index after
  // a sidecar failure.
  if (!leftover.indexFailed.empty()) {
    return ", with a sidecar from " + leftover.sidecarFrom + "; it could not be listed in that index (" +
           leftover.indexFailed + ")!";
  }
  return ", with a sidecar from " + leftover.sidecarFrom + ", and listed in it";
}

}  // namespace

bool LeftoverIsBad(const Leftover& leftover) {
  // A recovered file that no index knew is not bad: its sidecar and index fields are all empty.
  return leftover.recovered.empty() || !leftover.sidecarFailed.empty() || !leftover.indexFailed.empty();
}

std::string LeftoverMessage(const Leftover& leftover) {
  if (!leftover.recovered.empty()) {
    // Example: 40 bytes give 2 cycles and 8 bytes of no whole cycle.
    const uint64_t cycles = leftover.bytes / 16, rest = leftover.bytes % 16;
    return "An interrupted write left " + leftover.path + ": recovered as " + leftover.recovered + " (" +
           std::to_string(cycles) + " cycles" + (rest > 0 ? ", and " + std::to_string(rest) + " bytes of no whole cycle" : "") +
           ")" + SidecarNote(leftover);
  }
  const std::string size = leftover.bytes == 1 ? "1 byte" : std::to_string(leftover.bytes) + " bytes";
  return "An interrupted write left " + leftover.path + " (" + size + "): it was not recovered (" + leftover.reason + ")!";
}

}  // namespace trelvan
