// Files a recording must not trust: summaries missing, of another version,
// of another or a changed file; a cut file whose sidecar tells another
// size; a file of the index that is gone; a file changed while open; an
// index that is no index. Each gives a rebuilt summary or a clear error,
// and never a wrong value.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "files/summary_file.h"
#include "recording/background_open.h"
#include "recording/random_access_file.h"
#include "recording/recording.h"
#include "recording/recording_error.h"
#include "recording/summary_builder.h"
#include "recording_fixture.h"

namespace trelvan {
namespace {

using testing::MadeRecording;
using testing::ReadAll;
using testing::TempFolder;
using testing::WriteAll;

bool Mentions(const std::vector<std::string>& notes, const std::string& text) {
  for (const std::string& n : notes) {
    if (n.find(text) != std::string::npos) return true;
  }
  return false;
}

// Whole-range statistics of channel 1 against the made rows.
void ExpectTrueSums(const Recording& recording, const MadeRecording& made) {
  int64_t sum = 0;
  uint64_t present = 0;
  for (uint64_t i = 0; i < made.axisCycles(); ++i) {
    if (made.Present(i)) sum += made.Code(i, 1), ++present;
  }
  const Statistics stats = recording.Stats(0, made.axisCycles() - 1);
  EXPECT_EQ(stats.cycles, present);
  EXPECT_EQ(stats.channels.at(1).sum, sum);
}

struct RecordingRepair : ::testing::Test {
  TempFolder folder;
  MadeRecording made{folder, {{20'000, {}}, {9'000, {{100, 50}}}}, 21};
  std::string summary0 = SummaryPath(made.binPath(0));
  std::string summary1 = SummaryPath(made.binPath(1));
};

// A summary that is missing or does not match its file is built again from
// the file, with progress, equal to the one the writer made.
TEST_F(RecordingRepair, SummariesThatDoNotMatchAreBuiltAgain) {
  const std::vector<uint8_t> written0 = ReadAll(summary0);
  const std::vector<uint8_t> written1 = ReadAll(summary1);
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(summary0); }},
      {"another version", [&] { auto b = written0; b[8] = 2; WriteAll(summary0, b); }},
      {"another file's", [&] { WriteAll(summary0, written1); }},
      {"cut short", [&] { WriteAll(summary0, {written0.begin(), written0.end() - 20}); }},
      {"a level above 0 changed", [&] { auto b = written0; b[b.size() - 3] ^= 1; WriteAll(summary0, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    uint64_t lastDone = 0, lastTotal = 0;
    RecordingOptions options;
    options.progress = [&](uint64_t done, uint64_t total) { lastDone = done, lastTotal = total; };
    const auto recording = Recording::Open(made.indexPath(), options);
    EXPECT_TRUE(Mentions(recording->notes(), "summary")) << c.what;
    EXPECT_EQ(lastDone, 20'000u * 16);
    EXPECT_EQ(lastTotal, 29'000u * 16);
    EXPECT_EQ(ReadAll(summary0), written0) << "rebuilt as the writer made it";
    ExpectTrueSums(*recording, made);
  }
}

// A .bin changed in place (same size) no longer matches its summary.
TEST_F(RecordingRepair, AChangedFileGetsANewSummary) {
  std::vector<uint8_t> bin = ReadAll(made.binPath(0));
  bin[bin.size() - 2] ^= 0x40;  // channel 8 of the last row
  WriteAll(made.binPath(0), bin);
  const auto recording = Recording::Open(made.indexPath());
  EXPECT_TRUE(Mentions(recording->notes(), "summary"));
  const BlockSummary fresh = SummarizeRows(reinterpret_cast<const int16_t*>(bin.data()), 20'000);
  const auto summary = ReadAll(summary0);
  EXPECT_EQ(DecodeSummary(summary.data(), summary.size()), fresh);
}

// A folder the summary cannot be written to: it goes to the cache folder,
// where the next opening finds it.
TEST_F(RecordingRepair, UnwritableBesideGoesToTheCacheFolder) {
  std::filesystem::remove(summary0);
  std::filesystem::create_directory(summary0);  // the name is taken by a folder
  RecordingOptions options;
  options.cacheFolder = folder.file("cache");
  const auto recording = Recording::Open(made.indexPath(), options);
  EXPECT_TRUE(Mentions(recording->notes(), "kept as " + folder.file("cache")));
  EXPECT_TRUE(std::filesystem::is_regular_file(CachedSummaryPath(made.binPath(0), options.cacheFolder)));
  ExpectTrueSums(*recording, made);
  EXPECT_TRUE(Recording::Open(made.indexPath(), options)->notes().empty()) << "found in the cache";
}

// A file cut in the middle of a cycle whose sidecar still tells its old
// size: its whole rows are shown, and said so.
TEST_F(RecordingRepair, ACutFileShowsItsOwnRowsAndSaysSo) {
  std::filesystem::resize_file(made.binPath(1), 5000 * 16 + 7);
  const auto recording = Recording::Open(made.indexPath());
  EXPECT_TRUE(Mentions(recording->notes(), "its sidecar says 144000"));
  EXPECT_TRUE(Mentions(recording->notes(), "7 bytes of a cut cycle"));
  EXPECT_EQ(recording->presentCycles(), 25'000u);
  const uint64_t last = made.Position(1, 4999);
  EXPECT_EQ(recording->end(), last + 1);
  const Rows rows = recording->Read(last, 2);
  EXPECT_EQ(rows.codes[3], made.Code(last, 3));
  EXPECT_EQ(rows.present, (std::vector<uint8_t>{1, 0}));
}

TEST_F(RecordingRepair, AMissingFileOfTheIndexIsAHoleOfItsLength) {
  std::filesystem::remove(made.binPath(0));
  const auto recording = Recording::Open(made.indexPath());
  EXPECT_TRUE(Mentions(recording->notes(), "is missing"));
  EXPECT_EQ(recording->presentCycles(), 9'000u);
  EXPECT_EQ(recording->Read(0, 1).present[0], 0);
  EXPECT_EQ(recording->Stats(0, 19'999).cycles, 0u);
  EXPECT_EQ(recording->Read(made.Position(1, 0), 1).codes[2], made.Code(made.Position(1, 0), 2));
}

// A file cut or grown while the recording is open: a query that would read
// it says so instead of answering.
TEST_F(RecordingRepair, AFileChangedWhileOpenIsAnErrorNotAnAnswer) {
  const auto recording = Recording::Open(made.indexPath());
  std::filesystem::resize_file(made.binPath(0), 10'000 * 16);
  EXPECT_THROW(recording->Read(15'000, 10), RecordingError);
  EXPECT_THROW(recording->Stats(3, 19'000), RecordingError);
  EXPECT_THROW(recording->Envelope(0, 19'999, 1000, {0}), RecordingError);
  EXPECT_NO_THROW(recording->Read(made.Position(1, 0), 10)) << "the other file still answers";
}

// Files are read through mappings too (a summary's finest level, the raw
// rows at a column's edge): pages a file cut short in place has lost read
// as zeros and are told, where they would end the program.
TEST_F(RecordingRepair, AMappedFileCutShortIsAnErrorNotACrash) {
  const std::string path = folder.file("mapped");
  WriteAll(path, std::vector<uint8_t>(64 << 10, 0x5a));
  const auto file = RandomAccessFile::Open(path, nullptr);
  const uint8_t* bytes = file->Map(64 << 10);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[40'000], 0x5a);
  std::filesystem::resize_file(path, 4096);
  EXPECT_FALSE(file->MapDamaged());
  EXPECT_EQ(bytes[40'000], 0);
  EXPECT_EQ(bytes[100], 0x5a) << "the pages the file kept";
  EXPECT_TRUE(file->MapDamaged());

  const auto recording = Recording::Open(made.indexPath());
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
  // Columns of 1,250 cycles: whole blocks of the finest level, raw rows at
  // their edges.
  EXPECT_NO_THROW(recording->Envelope(0, 19'999, 16, all));
  std::filesystem::resize_file(summary0, SummaryHeaderBytes);
  try {
    recording->Envelope(0, 19'999, 16, all);
    ADD_FAILURE() << "no error";
  } catch (const RecordingError& e) {
    EXPECT_EQ(std::string(e.what()), summary0 + " was cut short or changed since the recording was opened");
  }
  EXPECT_NO_THROW(recording->Envelope(made.Position(1, 0), made.Position(1, 8'999), 16, all)) << "the other file";
}

// The same when the changed file lies in the half of an envelope that a
// second thread answers.
TEST(RecordingThreads, AFileChangedUnderAnEnvelopesSecondHalfIsAnError) {
  TempFolder folder;
  MadeRecording made(folder, {{40'000, {}}, {40'000, {}}}, 5);
  const auto recording = Recording::Open(made.indexPath());
  EXPECT_NO_THROW(recording->Envelope(0, recording->end() - 1, 64, {0}));
  std::filesystem::resize_file(made.binPath(1), 10'000 * 16);
  EXPECT_THROW(recording->Envelope(0, recording->end() - 1, 64, {0}), RecordingError);
  EXPECT_NO_THROW(recording->Envelope(0, 39'999, 64, {0})) << "both halves in the first file";
}

TEST(RecordingOpen, WhatIsNoRecordingIsAClearError) {
  TempFolder folder;
  const std::string index = folder.file("x.recording.json");
  struct Case {
    const char* what;
    std::string path;
    std::string text;  // written to `path` first, unless empty
  } cases[] = {
      {"not JSON", index, "{\"format\": "},
      {"another format", index, R"({"format": "other", "files": []})"},
      {"a file without a name", index,
       R"({"format": "trelvan-recording", "full_scale_volts": 10, "factors": [1,1,1,1,1,1,1,1], "files": [{"sequence": 1, "cycles": 3}]})"},
      {"no such file", folder.file("none.bin"), ""},
      {"an empty folder", folder.file("empty"), ""},
  };
  std::filesystem::create_directory(folder.file("empty"));
  for (const Case& c : cases) {
    if (!c.text.empty()) WriteAll(c.path, {c.text.begin(), c.text.end()});
    try {
      Recording::Open(c.path);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const RecordingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// One .bin without a sidecar takes the conversion it is given, and says so.
TEST(RecordingOpen, ABinWithoutSidecarTakesTheCurrentSettings) {
  TempFolder folder;
  const std::vector<uint8_t> cycles = testing::NumberedCycles(1000);
  WriteAll(folder.file("loose.bin"), cycles);
  RecordingOptions options;
  options.current.fullScaleVolts = 5.0f;
  options.current.factors.fill(-2.0f);
  const auto recording = Recording::Open(folder.file("loose.bin"), options);
  EXPECT_TRUE(Mentions(recording->notes(), "the current settings are taken"));
  const Rows rows = recording->Read(999, 1);
  const int16_t code = reinterpret_cast<const int16_t*>(cycles.data())[999 * 8];
  EXPECT_EQ(rows.volts[0], static_cast<float>(code) * (5.0f / 32768.0f) * -2.0f);
  EXPECT_FALSE(recording->Seconds(0)) << "no period known";
}

}  // namespace
}  // namespace trelvan

namespace trelvan {
namespace {

// The file's pages out of the page cache (written to the disk first).
void DropFromPageCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

std::vector<uint8_t> SomeRows(uint64_t cycles) {
  std::vector<uint8_t> bytes(cycles * CycleBytes);
  uint32_t x = static_cast<uint32_t>(cycles);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return bytes;
}

// Opened on a worker: the summaries to build report their progress on the
// owner's thread, then the recording comes; a cancel ends it with a reason.
// A summary built from its file (in two halves at once when the file is
// long; summed through a mapping when the file is in the page cache, read
// when it is not) is the one the writer makes of the same rows, whatever the
// length; progress only grows and ends at the file's bytes; a file shorter
// than it is said to be fails, wherever the missing rows would have been.
TEST(SummaryBuild, EqualsTheWritersSummaryWhateverTheLength) {
  TempFolder folder;
  for (const uint64_t cycles : {uint64_t{1}, uint64_t{511}, uint64_t{8192}, uint64_t{4 * 8192 - 1}, uint64_t{4 * 8192},
                                uint64_t{4 * 8192 + 1}, uint64_t{7 * 8192 + 513}, uint64_t{100'003}})
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(::testing::Message() << cycles << (cached ? " cached" : " from the disk"));
    const std::vector<uint8_t> bytes = SomeRows(cycles);
    const std::string path = folder.file("b.bin");
    WriteAll(path, bytes);
    if (!cached) DropFromPageCache(path);
    const auto file = RandomAccessFile::Open(path, nullptr);
    std::vector<uint64_t> progress;
    std::string reason;
    const auto built =
        BuildSummary(*file, bytes.size(), [&](uint64_t done) { progress.push_back(done); }, nullptr, &reason);
    ASSERT_TRUE(built) << reason;
    EXPECT_EQ(built->summary, SummarizeRows(reinterpret_cast<const int16_t*>(bytes.data()), cycles));
    EXPECT_EQ(built->fingerprint, DataFingerprint(bytes.data(), bytes.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), bytes.size());

    for (const uint64_t kept : {uint64_t{0}, cycles / 3, cycles - 1}) {
      if (kept == cycles) continue;
      WriteAll(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept * CycleBytes)));
      const auto cut = RandomAccessFile::Open(path, nullptr);
      EXPECT_FALSE(BuildSummary(*cut, bytes.size(), {}, nullptr, &reason)) << kept << " rows kept";
      EXPECT_NE(reason.find("could not be read"), std::string::npos) << reason;
    }
  }
}

// A file cut short while its summary is built through its mapping (it is
// in the page cache), and given its bytes back before the build ends, fails
// the build: the rows read as zeros meanwhile are not taken for its rows.
TEST(SummaryBuild, FileCutShortWhileBuiltFails) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = SomeRows(400'000);  // the first half: three pieces of the mapping
  const std::string path = folder.file("b.bin");
  WriteAll(path, bytes);
  const auto file = RandomAccessFile::Open(path, nullptr);
  int calls = 0;
  std::string reason;
  const auto built = BuildSummary(
      *file, bytes.size(),
      [&](uint64_t) {
        if (++calls == 1) std::filesystem::resize_file(path, 0);
        if (calls == 3) {  // the same file, whole again: only the mapping can tell
          const int fd = ::open(path.c_str(), O_WRONLY);
          ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
          ::close(fd);
        }
      },
      nullptr, &reason);
  EXPECT_GE(calls, 3);
  EXPECT_FALSE(built);
  EXPECT_NE(reason.find("could not be read"), std::string::npos) << reason;
}

TEST(RecordingBackgroundOpen, BuildsOnTheWorkerWithProgressAndCancel) {
  TempFolder folder;
  MadeRecording made(folder, {{300'000, {}}, {1000, {}}}, 4);
  for (std::size_t f = 0; f < 2; ++f) std::filesystem::remove(SummaryPath(made.binPath(f)));
  testing::ReportQueue reports;
  BackgroundOpen opener(reports.deliver());
  std::vector<uint64_t> progress;
  std::shared_ptr<const Recording> opened;
  std::string reason = "none";
  opener.Start(made.indexPath(), {}, [&](uint64_t done, uint64_t) { progress.push_back(done); },
               [&](std::shared_ptr<const Recording> r, const std::string& why) { opened = r, reason = why; });
  ASSERT_TRUE(reports.RunUntil([&] { return reason != "none"; }));
  ASSERT_TRUE(opened) << reason;
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 301'000u * 16);
  ExpectTrueSums(*opened, made);

  for (std::size_t f = 0; f < 2; ++f) std::filesystem::remove(SummaryPath(made.binPath(f)));
  reason = "none";
  opener.Cancel();  // nothing running: no effect on the next start
  opener.Start(made.indexPath(), {}, [&](uint64_t, uint64_t) { opener.Cancel(); },
               [&](std::shared_ptr<const Recording> r, const std::string& why) { opened = r, reason = why; });
  ASSERT_TRUE(reports.RunUntil([&] { return reason != "none"; }));
  EXPECT_FALSE(opened);
  EXPECT_EQ(reason, "Opening the recording was cancelled");
}

}  // namespace
}  // namespace trelvan
