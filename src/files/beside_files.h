#pragma once
// The files that go beside a sample file written over an existing name (a
// Save As, an export): its sidecar and its summary. Each is made and flushed
// under a temporary name on a thread of its own while the sample file is
// flushed, and named once the sample file has its name; one flush of the
// folder then puts every name on the disk. On a medium whose every flush is
// slow, the three files cost two flushes' time, not six.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/file_access.h"
#include "files/safe_write.h"

namespace trelvan {

class BesideFiles {
 public:
  // `expectedSample`: the name the sample file is expected to get (links
  // followed; see FinalPathOf).
  BesideFiles(FileWriter& writer, std::string expectedSample)
      : writer_(writer), expectedSample_(std::move(expectedSample)) {}
  // Waits for the threads; removes what was prepared and not named.
  ~BesideFiles();
  BesideFiles(const BesideFiles&) = delete;
  BesideFiles& operator=(const BesideFiles&) = delete;

  // Starts a file beside the expected sample file: `pathFor` gives its name
  // beside a sample file's, `make` its bytes (run on the file's thread).
  void Start(std::function<std::string(const std::string&)> pathFor,
             std::function<std::string()> make);

  // Once the sample file was named `sample` (its folder not yet flushed):
  // names each prepared file beside it, or writes it the careful way when it
  // could not be prepared there (a link, a file with other hard links, a
  // name other than expected). Returns each file's failure ("" when written)
  // in the order started; the caller then flushes the folder.
  std::vector<std::string> Name(const std::string& sample);

 private:
  struct File {
    std::function<std::string(const std::string&)> pathFor;
    std::string expectedPath;
    std::string bytes;
    std::string failure;  // `make` failed
    PreparedFile prepared;
    std::thread thread;
  };
  void Join();

  FileWriter& writer_;
  std::string expectedSample_;
  std::vector<std::unique_ptr<File>> files_;
};

// The name `path` leads to once symbolic links are followed (itself when it
// cannot be looked at): where a file written over it lands.
std::string FinalPathOf(FileWriter& writer, const std::string& path);

}  // namespace trelvan
