/*
 * Writes the files that go beside a sample file. Start makes each file's bytes on a thread of its
 * own and, when the expected name is a plain one, prepares the file under a temporary name. Name
 * joins those threads, then either names each prepared file or writes it whole beside the sample's
 * actual name.
 */
#include "files/beside_files.h"

#include <exception>
#include <optional>

namespace trelvan {

BesideFiles::~BesideFiles() {
  Join();
  // Anything prepared but never named is removed, so a failed or abandoned save leaves no
  // temporary files behind.
  for (const auto& file : files_) DiscardPrepared(writer_, file->prepared);
}

void BesideFiles::Join() {
  for (const auto& file : files_) {
    if (file->thread.joinable()) file->thread.join();
  }
}

void BesideFiles::Start(std::function<std::string(const std::string&)> pathFor,
                        std::function<std::string()> make) {
  // Each File lives behind a unique_ptr, so the reference its thread holds stays valid when files_
  // grows on a later Start.
  auto owned = std::make_unique<File>();
  File& file = *owned;
  file.pathFor = std::move(pathFor);
  file.expectedPath = file.pathFor(expectedSample_);
  files_.push_back(std::move(owned));
  file.thread = std::thread([this, &file, make = std::move(make)] {
    try {
      file.bytes = make();
    } catch (const std::exception& e) {
      file.failure = e.what();
      return;
    }
    // A link or a file with other hard links is written the careful way
    // once the sample file is named.
    std::optional<unsigned> mode;
    // When PlainName returns false, nothing is prepared and the failure stays empty, so Name later
    // writes this file the careful way; otherwise the mode it filled in goes to PrepareFile.
    if (!PlainName(writer_, file.expectedPath, &mode)) return;
    file.prepared = PrepareFile(
        writer_, file.expectedPath,
        [&](FileSink& sink) { return sink.Put(file.bytes.data(), file.bytes.size()); }, mode);
  });
}

std::vector<std::string> BesideFiles::Name(const std::string& sample) {
  Join();
  std::vector<std::string> failures;
  for (const auto& file : files_) {
    if (!file->failure.empty()) {
      failures.push_back(file->failure);
      continue;
    }
    // A prepared file is only named in place when the sample landed on the expected name and
    // NamePrepared returns 0; any other case falls through.
    if (sample == expectedSample_ && file->prepared.ok() &&
        NamePrepared(writer_, file->prepared, file->expectedPath, true) == 0) {
      failures.emplace_back();
      continue;
    }
    // The temporary is dropped and the bytes are written whole beside the name the sample actually
    // got.
    DiscardPrepared(writer_, file->prepared);
    const WriteOutcome whole = WriteFileSafely(
        writer_, file->pathFor(sample), NameRule::Replace,
        [&](FileSink& sink) { return sink.Put(file->bytes.data(), file->bytes.size()); });
    failures.push_back(whole.ok ? std::string() : whole.reason);
  }
  return failures;
}

std::string FinalPathOf(FileWriter& writer, const std::string& path) {
  ExistingFile target;
  return writer.Inspect(path, &target) == 0 ? target.finalPath : path;
}

}  // namespace trelvan
