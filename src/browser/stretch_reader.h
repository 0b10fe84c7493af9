#pragma once
// A stretch of a recording read as the bytes of a .bin sample file: the
// cycles that lie in files, one after another (the cycles of a loss or a
// pause are not there), so that Load From's reading puts the stretch into
// the store as it would put a file there. Whoever reads it sees one file,
// whatever path it opens with.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/file_access.h"
#include "recording/recording.h"

namespace trelvan {

class StretchReader : public FileReader {
 public:
  // Cycles [first, last] of the recording's axis.
  StretchReader(std::shared_ptr<const Recording> recording, uint64_t first, uint64_t last);

  int Open(const std::string& path, int* fd) override;
  // A file that cannot be read any more (removed, cut short) is -EIO.
  int64_t Read(int fd, void* buffer, std::size_t size) override;
  int64_t Size(int fd) override;
  void Close(int) override {}

  uint64_t presentCycles() const { return present_; }
  // Cycles of the stretch in holes: left out.
  uint64_t missingCycles() const { return last_ - first_ + 1 - present_; }
  // The conversion of the stretch's first file (none without cycles).
  std::optional<RecordedConversion> conversion() const;

 private:
  std::shared_ptr<const Recording> recording_;
  uint64_t first_, last_;
  std::vector<Recording::Piece> pieces_;
  uint64_t present_ = 0;
  uint64_t position_ = 0;  // bytes read
};

// The most cycles a stretch may have to go into the main window's store,
// and the line that refuses a longer one (none: it may go).
inline constexpr uint64_t MainWindowCycles = 6'000'000;
std::optional<std::string> OpenInMainRefusal(uint64_t first, uint64_t last);

// The blue line that opens a stretch in the main window.
std::string StretchOpeningMessage(const std::string& source, uint64_t first, uint64_t last, uint64_t present,
                                  uint64_t missing);
// The stretch as Load From's messages name its file.
std::string StretchName(const std::string& source, uint64_t first, uint64_t last);

}  // namespace trelvan
