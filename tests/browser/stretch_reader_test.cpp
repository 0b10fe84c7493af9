// A stretch of a recording read as the bytes of one .bin file: the rows in
// files one after another, the holes left out, whatever the size of each
// read; a file gone since the opening is a read error, not a crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "browser/stretch_reader.h"
#include "browser_fixture.h"

namespace trelvan {
namespace {

// The rows of [first, last] that lie in files, as the file's bytes.
std::vector<uint8_t> PresentBytes(const Recording& recording, uint64_t first, uint64_t last) {
  const Rows rows = recording.Read(first, last - first + 1);
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < rows.present.size(); ++i) {
    if (!rows.present[i]) continue;
    const auto* row = reinterpret_cast<const uint8_t*>(rows.codes.data() + i * Channels);
    bytes.insert(bytes.end(), row, row + CycleBytes);
  }
  return bytes;
}

TEST(StretchReader, ReadsTheRowsInFilesWithoutTheHolesInReadsOfAnySize) {
  testing::SpikyRecording spiky;
  const Recording& recording = *spiky.recording;
  // Across the first file boundary and the hole inside the second file, and
  // the whole recording with the hole before the third file.
  const std::pair<uint64_t, uint64_t> stretches[] = {
      {2990, spiky.made.Position(1, 710)}, {recording.begin(), recording.end() - 1}, {5, 5}};
  for (const auto& [first, last] : stretches) {
    const std::vector<uint8_t> expected = PresentBytes(recording, first, last);
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{1000},
                                   std::size_t{1'600'000}}) {
      StretchReader reader(spiky.recording, first, last);
      int fd = -1;
      ASSERT_EQ(reader.Open("anything", &fd), 0);
      EXPECT_EQ(reader.Size(fd), static_cast<int64_t>(expected.size()));
      EXPECT_EQ(reader.presentCycles() * CycleBytes, expected.size());
      EXPECT_EQ(reader.presentCycles() + reader.missingCycles(), last - first + 1);
      std::vector<uint8_t> got;
      std::vector<uint8_t> buffer(size);
      for (;;) {
        const int64_t n = reader.Read(fd, buffer.data(), buffer.size());
        ASSERT_GE(n, 0);
        if (n == 0) break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
      }
      EXPECT_TRUE(got == expected) << first << ".." << last << " in reads of " << size;
    }
  }
  EXPECT_GT(StretchReader(spiky.recording, 2990, spiky.made.Position(1, 710)).missingCycles(), 0u);
}

TEST(StretchReader, AFileCutShortSinceTheOpeningIsAReadError) {
  testing::SpikyRecording spiky;
  ASSERT_EQ(truncate(spiky.recording->files()[1]->path().c_str(), 0), 0);
  StretchReader reader(spiky.recording, 0, 4000);
  int fd = -1;
  ASSERT_EQ(reader.Open("", &fd), 0);
  std::vector<uint8_t> buffer(1 << 20);
  int64_t n = 0, total = 0;
  while ((n = reader.Read(fd, buffer.data(), buffer.size())) > 0) total += n;
  EXPECT_EQ(n, -EIO);
  EXPECT_EQ(total, 3000 * 16) << "the first file's rows, then the error";
}

TEST(StretchReader, AtMostAStoreOfCyclesGoesToTheMainWindow) {
  EXPECT_EQ(OpenInMainRefusal(0, MainWindowCycles - 1), std::nullopt);
  EXPECT_EQ(OpenInMainRefusal(100, 100), std::nullopt);
  EXPECT_EQ(OpenInMainRefusal(0, MainWindowCycles),
            "The stretch holds 6000001 cycles; the main window takes at most 6000000: place cursors A and B "
            "closer together, or zoom in.");
}

}  // namespace
}  // namespace trelvan
