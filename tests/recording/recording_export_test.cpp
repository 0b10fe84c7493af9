// Each export of a stretch that crosses a file boundary and holes, read
// back: .bin (with its sidecar and summary) by opening it as a recording,
// .txt byte for byte against the Save As writer, CSV by a plain parser,
// HDF5 by the library.

#include <gtest/gtest.h>
#include <hdf5.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "files/sample_formats.h"
#include "files/summary_file.h"
#include "recording/recording_export.h"
#include "recording_fixture.h"

namespace trelvan {
namespace {

using testing::MadeRecording;
using testing::ReadAll;
using testing::TempFolder;

// Collects every byte an export or the text writer puts into one string and never refuses, so two
// outputs can be compared byte for byte.
struct StringSink : ByteSink {
  std::string bytes;
  bool Put(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
};

// Opens the made recording once per test and fixes a stretch that spans the end of file 1 and file
// 2's first 9,000 rows, holes included.
struct RecordingExport : ::testing::Test {
  RecordingExport() {
    recording = Recording::Open(made.indexPath());
    // Position(1, 0) is file 2's first row. Of the 2,000 positions before it, the last 40 are the
    // hole ahead of file 2, so the stretch opens with 1,960 present rows of file 1.
    first = made.Position(1, 0) - 2000;  // file 1's end, file 2 with its holes
    last = made.Position(1, 9'000) + 10;
    // The expectations below are built only from these present cycles, because each export writes
    // no row for a missing cycle.
    for (uint64_t i = first; i <= last; ++i) {
      if (made.Present(i)) cycles.push_back(i);
    }
  }
  TempFolder folder;
  // Two files of 20,000 and 15,000 cycles. The second has holes of 40 cycles before its row 0, 77
  // before row 300 and 3 before row 301.
  MadeRecording made{folder, {{20'000, {}}, {15'000, {{0, 40}, {300, 77}, {301, 3}}}}, 31};
  std::shared_ptr<const Recording> recording;
  uint64_t first = 0, last = 0;
  std::vector<uint64_t> cycles;  // the present ones of the stretch
};

TEST_F(RecordingExport, TextIsTheSaveAsTextOfTheSameRows) {
  std::vector<float> volts;
  // Row-major volts, Channels values per present cycle, in the layout the Save As writer takes.
  for (const uint64_t i : cycles) {
    for (int c = 0; c < Channels; ++c) volts.push_back(made.Volts(i, c));
  }
  StringSink want, got;
  // The expected text is the Save As writer's output over the present rows only, so a hole must
  // produce no filler line in the export.
  ASSERT_TRUE(WriteTextRows(volts.data(), static_cast<uint32_t>(cycles.size()), want, 1, {}));
  std::string reason;
  ASSERT_TRUE(ExportRows(*recording, first, last, ExportFormat::Text, got, {}, &reason)) << reason;
  // A plain boolean check, so that a mismatch does not print both whole texts.
  EXPECT_TRUE(got.bytes == want.bytes);
}

// Under a comma-decimal locale too: the numbers keep their point.
TEST_F(RecordingExport, CsvReadsBackAsTheTimesAndVolts) {
  // setlocale's result may be overwritten by the next call, so its name is copied before the
  // locale is switched.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  // If de_DE.UTF-8 is not installed, setlocale returns null and leaves the locale unchanged, so
  // the export still runs under the saved one.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  StringSink sink;
  std::string reason;
  ASSERT_TRUE(ExportRows(*recording, first, last, ExportFormat::Csv, sink, {}, &reason)) << reason;
  // The locale is restored before parsing, so that strtod and strtof below read a point as the
  // decimal separator.
  std::setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "no de_DE.UTF-8 locale: run under C only";

  std::istringstream in(sink.bytes);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "time_s,AN1_V,AN2_V,AN3_V,AN4_V,AN5_V,AN6_V,AN7_V,AN8_V");
  std::size_t row = 0;
  while (std::getline(in, line)) {
    // Checked before cycles[row] is indexed, so that an extra line fails the test instead of
    // reading past the vector.
    ASSERT_LT(row, cycles.size());
    std::vector<std::string> fields;
    std::stringstream split(line);
    // Splitting on commas also catches a comma decimal: one would split a number and give more
    // than 9 fields.
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 9u) << line;
    // Exact equality: the printed time has to read back to the same double that Seconds gives for
    // that cycle.
    EXPECT_EQ(std::strtod(fields[0].c_str(), nullptr), *recording->Seconds(cycles[row]));
    for (int c = 0; c < Channels; ++c) {
      ASSERT_EQ(std::strtof(fields[static_cast<std::size_t>(c) + 1].c_str(), nullptr), made.Volts(cycles[row], c))
          << line;
    }
    ++row;
  }
  // One line per present cycle, none for a hole and none missing.
  EXPECT_EQ(row, cycles.size());
}

// The exported .bin opened as a recording shows the stretch where it was,
// with its holes; its summary is the one of its rows.
TEST_F(RecordingExport, BinWithSidecarAndSummaryOpensAsTheSameStretch) {
  const std::string path = folder.file("stretch.bin");
  const WriteOutcome outcome =
      ExportToFile(*recording, first, last, ExportFormat::Bin, path, SystemFileWriter(), {});
  ASSERT_TRUE(outcome.ok) << outcome.reason;
  const std::vector<uint8_t> bytes = ReadAll(path);
  // The .bin holds only the present rows, CycleBytes each, with nothing written for the holes.
  ASSERT_EQ(bytes.size(), cycles.size() * CycleBytes);
  const std::vector<uint8_t> summary = ReadAll(SummaryPath(path));
  // The summary written beside the file must equal one computed afresh from the file's own codes.
  EXPECT_EQ(DecodeSummary(summary.data(), summary.size()),
            SummarizeRows(reinterpret_cast<const int16_t*>(bytes.data()), cycles.size()));

  const auto stretch = Recording::Open(path);
  // The front() message is evaluated only when the check fails, which is when notes is not empty.
  EXPECT_TRUE(stretch->notes().empty()) << stretch->notes().front();
  EXPECT_EQ(stretch->presentCycles(), cycles.size());
  // The same cycle range is read from both recordings: the sidecar keeps the original cycle
  // numbering, so present flags and codes line up position for position.
  const Rows rows = stretch->Read(first, last - first + 1);
  const Rows original = recording->Read(first, last - first + 1);
  EXPECT_EQ(rows.present, original.present);
  EXPECT_EQ(rows.codes, original.codes);
  // The UTC time of a cycle carries over as well, not only the cycle indices.
  EXPECT_EQ(stretch->UtcMicros(first + 5), recording->UtcMicros(first + 5));
}

// Exported again over itself, a .bin's sidecar and summary replace the
// old ones (which keep their permission bits, and, for a summary with a
// second hard link, their inode); a sidecar that cannot be written is the
// export's failure, and no temporary stays behind.
TEST_F(RecordingExport, BinExportedAgainReplacesItsSidecarAndSummary) {
  const std::string path = folder.file("again.bin");
  // The first export covers only 100 rows, so the second one differs and a stale sidecar or
  // summary would show.
  ASSERT_TRUE(ExportToFile(*recording, first, first + 99, ExportFormat::Bin, path, SystemFileWriter(), {}).ok);
  ::chmod(SidecarPath(path).c_str(), 0600);
  const std::string link = folder.file("summary link");
  // A second name for the summary's inode. After the re-export, the link has to show the new
  // summary as well.
  ASSERT_EQ(::link(SummaryPath(path).c_str(), link.c_str()), 0);

  const WriteOutcome again = ExportToFile(*recording, first, last, ExportFormat::Bin, path, SystemFileWriter(), {});
  ASSERT_TRUE(again.ok) << again.reason;
  const std::vector<uint8_t> bytes = ReadAll(path);
  const BlockSummary want = SummarizeRows(reinterpret_cast<const int16_t*>(bytes.data()), cycles.size());
  // Each name must decode to the summary of the new 100-plus-row file.
  for (const std::string& summary : {SummaryPath(path), link}) {
    const std::vector<uint8_t> read = ReadAll(summary);
    EXPECT_EQ(DecodeSummary(read.data(), read.size()), want) << summary;
  }
  struct stat st {};
  ASSERT_EQ(::stat(SidecarPath(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto reopened = Recording::Open(path);
  EXPECT_TRUE(reopened->notes().empty()) << reopened->notes().front();
  EXPECT_EQ(reopened->presentCycles(), cycles.size());

  testing::FaultyWriter failing;
  failing.fault = testing::FaultyWriter::Fault::FailSync;
  // A file that cannot be synced makes the whole export fail.
  const WriteOutcome failed = ExportToFile(*recording, first, last, ExportFormat::Bin, path, failing, {});
  EXPECT_FALSE(failed.ok);
  // Refuses with EACCES only names containing ".json", so the .bin and its summary can still be
  // created and only the sidecar fails.
  struct NoSidecar : PosixFileWriter {
    int CreateNew(const std::string& name, int* fd) override {
      return name.find(".json") != std::string::npos ? EACCES : PosixFileWriter::CreateNew(name, fd);
    }
  } noSidecar;
  const WriteOutcome withoutSidecar = ExportToFile(*recording, first, last, ExportFormat::Bin, path, noSidecar, {});
  EXPECT_FALSE(withoutSidecar.ok);
  // rfind with position 0 tests that the reason starts with the sidecar prefix.
  EXPECT_EQ(withoutSidecar.reason.rfind("its sidecar: ", 0), 0u) << withoutSidecar.reason;
  // Neither failure may leave a .part temporary in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder.folder())) {
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(RecordingExport, Hdf5HoldsTheCodesConversionAndLosses) {
  const std::string path = folder.file("stretch.h5");
  uint64_t lastDone = 0;
  ExportControl control;
  control.progress = [&](uint64_t done, uint64_t) { lastDone = done; };
  const WriteOutcome outcome = ExportToFile(*recording, first, last, ExportFormat::Hdf5, path, SystemFileWriter(), control);
  ASSERT_TRUE(outcome.ok) << outcome.reason;
  // Progress counts cycle positions, holes included: last - first + 1, not the number of present
  // rows.
  EXPECT_EQ(lastDone, last - first + 1);

  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t codes = H5Dopen2(file, "codes", H5P_DEFAULT);
  const hid_t space = H5Dget_space(codes);
  hsize_t dims[2] = {};
  ASSERT_EQ(H5Sget_simple_extent_ndims(space), 2);
  H5Sget_simple_extent_dims(space, dims, nullptr);
  // One row per present cycle, with 8 channel codes each.
  EXPECT_EQ(dims[0], cycles.size());
  EXPECT_EQ(dims[1], 8u);
  std::vector<int16_t> data(dims[0] * dims[1]);
  H5Dread(codes, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data());
  for (std::size_t r = 0; r < cycles.size(); ++r) {
    for (int c = 0; c < Channels; ++c) ASSERT_EQ(data[r * 8 + static_cast<std::size_t>(c)], made.Code(cycles[r], c));
  }
  const hid_t plist = H5Dget_create_plist(codes);
  // The codes dataset is stored in chunks, not as one contiguous block.
  EXPECT_EQ(H5Pget_layout(plist), H5D_CHUNKED);
  float factors[8] = {};
  const hid_t factorsAttr = H5Aopen(codes, "factors", H5P_DEFAULT);
  H5Aread(factorsAttr, H5T_NATIVE_FLOAT, factors);
  for (int c = 0; c < Channels; ++c) EXPECT_EQ(factors[c], testing::TestFactors[static_cast<std::size_t>(c)]);
  double period = 0;
  const hid_t periodAttr = H5Aopen(codes, "period_us", H5P_DEFAULT);
  H5Aread(periodAttr, H5T_NATIVE_DOUBLE, &period);
  EXPECT_EQ(period, 1.0);

  // The holes: 40 before file 2 (after 1960 rows of file 1), 77 before its
  // row 300, 3 before its row 301.
  const hid_t losses = H5Dopen2(file, "losses", H5P_DEFAULT);
  const hid_t lossSpace = H5Dget_space(losses);
  H5Sget_simple_extent_dims(lossSpace, dims, nullptr);
  // One entry per hole, each a pair of row and lost-cycle count.
  EXPECT_EQ(dims[0], 3u);
  H5Sclose(lossSpace);
  uint64_t pairs[6] = {};
  H5Dread(losses, H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, pairs);
  // Rows count the exported rows: 1,960 rows of file 1 come before the first hole, 1,960 + 300 =
  // 2,260 before the second and 2,261 before the third.
  EXPECT_EQ(std::vector<uint64_t>(pairs, pairs + 6), (std::vector<uint64_t>{1960, 40, 2260, 77, 2261, 3}));
  for (const hid_t id : {factorsAttr, periodAttr}) H5Aclose(id);
  H5Pclose(plist);
  H5Sclose(space);
  H5Dclose(losses);
  H5Dclose(codes);
  H5Fclose(file);
}

// A stretch of many pieces (read while the one before is written) comes
// out whole in .bin and HDF5; an HDF5 file's folder that cannot be flushed
// and a file cut short under any export are failures, the latter with
// nothing left behind.
TEST_F(RecordingExport, ManyPiecesComeOutWholeAndAFileCutUnderThemFails) {
  TempFolder big;
  // A larger recording, 150,000 and 140,000 cycles with holes of 40 and 5, so the export runs in
  // many pieces.
  MadeRecording long_{big, {{150'000, {}}, {140'000, {{0, 40}, {70'000, 5}}}}, 7};
  const auto whole = Recording::Open(long_.indexPath());
  // Starts 3 cycles in and stops 2 before the end, so neither end of the range falls on a file
  // boundary.
  const uint64_t from = 3, to = whole->end() - 2;
  const Rows want = whole->Read(from, to - from + 1);
  std::vector<int16_t> present;
  // The present rows' codes in order are exactly what the .bin and the HDF5 dataset must hold.
  for (uint64_t i = 0; i < want.present.size(); ++i) {
    if (want.present[i]) present.insert(present.end(), &want.codes[i * Channels], &want.codes[(i + 1) * Channels]);
  }

  const std::string bin = big.file("long.bin"), h5 = big.file("long.h5");
  ASSERT_TRUE(ExportToFile(*whole, from, to, ExportFormat::Bin, bin, SystemFileWriter(), {}).ok);
  const std::vector<uint8_t> bytes = ReadAll(bin);
  // Two bytes per int16 code.
  ASSERT_EQ(bytes.size(), present.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), present.data(), bytes.size()), 0);
  const std::vector<uint8_t> summary = ReadAll(SummaryPath(bin));
  EXPECT_EQ(DecodeSummary(summary.data(), summary.size()), SummarizeRows(present.data(), present.size() / Channels));

  ASSERT_TRUE(ExportToFile(*whole, from, to, ExportFormat::Hdf5, h5, SystemFileWriter(), {}).ok);
  const hid_t file = H5Fopen(h5.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t codes = H5Dopen2(file, "codes", H5P_DEFAULT);
  std::vector<int16_t> read(present.size());
  const hid_t space = H5Dget_space(codes);
  // npoints counts values, not rows: present.size() codes in all.
  EXPECT_EQ(H5Sget_simple_extent_npoints(space), static_cast<hssize_t>(present.size()));
  H5Dread(codes, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, read.data());
  EXPECT_EQ(read, present);
  H5Sclose(space);
  H5Dclose(codes);
  H5Fclose(file);

  // A folder that cannot be flushed: the file is there, and said to be.
  testing::FaultyWriter unflushed;
  unflushed.fault = testing::FaultyWriter::Fault::FailFolderSync;
  const WriteOutcome notLasting = ExportToFile(*whole, from, to, ExportFormat::Hdf5, h5, unflushed, {});
  EXPECT_FALSE(notLasting.ok);
  // Everything after the first ';' says the export failed but the file stays, complete, under its
  // final name.
  EXPECT_EQ(notLasting.reason.substr(notLasting.reason.find(';')), "; the file is complete as " + h5);

  // File 2 is cut to 100,000 cycles after the recording was opened. Each export below must notice
  // the change instead of writing short or stale rows.
  ASSERT_EQ(::truncate(long_.binPath(1).c_str(), 100'000 * CycleBytes), 0);
  for (const ExportFormat format : {ExportFormat::Bin, ExportFormat::Text, ExportFormat::Csv, ExportFormat::Hdf5}) {
    const WriteOutcome cut = ExportToFile(*whole, from, to, format, big.file("cut"), SystemFileWriter(), {});
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.reason.find("changed since the recording was opened"), std::string::npos) << cut.reason;
  }
  // No name containing "cut" stays behind, temporaries included.
  for (const std::string& name : big.names()) EXPECT_EQ(name.find("cut"), std::string::npos) << name;
}

// Cancelled exports leave nothing behind, in every format; one run on a
// worker reports its progress and its end on the owner's thread.
TEST_F(RecordingExport, CancelLeavesNoFileAndTheWorkerReports) {
  // Cancel is already set when each export starts, so each one stops before it finishes.
  std::atomic<bool> cancel{true};
  ExportControl control;
  control.cancel = &cancel;
  for (const ExportFormat format : {ExportFormat::Bin, ExportFormat::Text, ExportFormat::Csv, ExportFormat::Hdf5}) {
    const WriteOutcome outcome =
        ExportToFile(*recording, first, last, format, folder.file("cancelled"), SystemFileWriter(), control);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.reason, "cancelled");
  }
  const std::vector<std::string> before = folder.names();
  // No final file or temporary named after the cancelled exports remains.
  EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const std::string& n) { return n.find("cancelled") != std::string::npos; }), 0);

  testing::ReportQueue reports;
  // Progress and the end are delivered through reports, and RunUntil runs them on the test's
  // thread until the end has arrived.
  BackgroundExport exporter(reports.deliver());
  uint64_t shown = 0;
  std::optional<WriteOutcome> end;
  exporter.Start(recording, 0, recording->end() - 1, ExportFormat::Csv, folder.file("all.csv"),
                 [&](uint64_t done, uint64_t) { shown = done; }, [&](const WriteOutcome& o) { end = o; });
  ASSERT_TRUE(reports.RunUntil([&] { return end.has_value(); }));
  EXPECT_TRUE(end->ok) << end->reason;
  // The whole recording is exported, positions 0 to end - 1, so the last progress equals end().
  EXPECT_EQ(shown, recording->end());
}

}  // namespace
}  // namespace trelvan
