// A file recovered from an interrupted auto-save after the run's index was
// last written: its sidecar names the run and its number, and the run reads
// it after its listed files; another run's recovered file stays out.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "files/leftover_parts.h"
#include "recording/recording.h"
#include "recording_fixture.h"

namespace trelvan {
namespace {

namespace fs = std::filesystem;

// Renames the made file to its recovered name and marks its sidecar, as the
// start-up recovery leaves it; `runId` replaces the sidecar's run.
std::string Recover(const testing::MadeRecording& made, std::size_t file, const std::string& runId = "") {
  const std::string from = made.binPath(file);
  const std::string to = from.substr(0, from.size() - 4) + " (recovered).bin";
  for (const char* end : {"", ".json", ".summary"}) fs::rename(from + end, to + end);
  std::ifstream in(to + ".json");
  nlohmann::json sidecar = nlohmann::json::parse(in);
  sidecar["recovered"] = true;
  if (!runId.empty()) sidecar["run_id"] = runId;
  std::ofstream(to + ".json") << sidecar.dump();
  return to;
}

TEST(RecordingRecovered, ARecoveredFileIsReadWithItsRun) {
  testing::TempFolder folder;
  // The index lists the first two files only.
  testing::MadeRecording made(folder, {{3'000, {}}, {2'000, {{10, 40}}}, {1'500, {{0, 25}}}}, 3, 2);
  const std::string recovered = Recover(made, 2);
  const auto recording = Recording::Open(made.indexPath());
  ASSERT_EQ(recording->files().size(), 3u);
  EXPECT_EQ(recording->files()[2]->path(), recovered);
  EXPECT_EQ(recording->end(), made.axisCycles());
  EXPECT_EQ(recording->presentCycles(), 6'500u);
  const uint64_t at = made.Position(2, 700);
  const Rows rows = recording->Read(at - 1, 2);
  EXPECT_EQ(rows.codes[Channels + 3], made.Code(at, 3));
  EXPECT_FALSE(made.Present(made.Position(2, 0) - 1));  // its loss before row 0 is a hole
  EXPECT_EQ(recording->Read(made.Position(2, 0) - 1, 1).present[0], 0);
  bool noted = false;
  for (const std::string& note : recording->notes()) noted = noted || note.find("recovered from an interrupted write") != std::string::npos;
  EXPECT_TRUE(noted);
}

// The start-up's recovery of an interrupted auto-save lists the file in its
// run's index: the run reads it once, where it belongs, and says so.
TEST(RecordingRecovered, AFileTheStartUpRecoveredIsListedAndReadOnce) {
  testing::TempFolder folder;
  testing::MadeRecording made(folder, {{3'000, {}}, {2'000, {{10, 40}}}, {1'500, {}}}, 3, 2);
  const std::string bin = made.binPath(2);
  fs::remove(bin + ".json");
  fs::remove(bin + ".summary");
  fs::rename(bin, bin + ".part");
  PosixFileWriter writer;
  const std::vector<Leftover> found = RecoverLeftovers(writer, folder.folder());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(LeftoverIsBad(found[0])) << LeftoverMessage(found[0]);
  const auto recording = Recording::Open(made.indexPath());
  ASSERT_EQ(recording->files().size(), 3u);
  EXPECT_EQ(recording->files()[2]->path(), found[0].recovered);
  EXPECT_EQ(recording->presentCycles(), 6'500u);
  EXPECT_EQ(recording->end(), made.axisCycles());
  const uint64_t at = made.Position(2, 700);
  EXPECT_EQ(recording->Read(at, 1).codes[3], made.Code(at, 3));
  const auto& notes = recording->notes();
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& n) { return n.find("recovered from an interrupted write") != std::string::npos; }),
            1);
}

TEST(RecordingRecovered, AnotherRunsRecoveredFileStaysOut) {
  testing::TempFolder folder;
  testing::MadeRecording made(folder, {{3'000, {}}, {2'000, {}}}, 3, 1);
  Recover(made, 1, "another run");
  const auto recording = Recording::Open(made.indexPath());
  EXPECT_EQ(recording->files().size(), 1u);
  EXPECT_EQ(recording->presentCycles(), 3'000u);
}

}  // namespace
}  // namespace trelvan
