// Temporary files of interrupted writes: a sample file's is recovered under
// a name that says so; any other is named and kept; one a writer still holds
// open is not touched.
#include "files/leftover_parts.h"
#include "files/recovered_sidecar.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "files/file_test_support.h"
#include "files/recording_json.h"
#include "files/safe_write.h"

namespace trelvan {
namespace {

TEST(LeftoverParts, SampleFilesAreRecoveredTheRestNamed) {
  testing::TempFolder folder;
  testing::WriteAll(folder.file("a.bin.part"), std::vector<uint8_t>(32 * 16, 7));
  testing::WriteAll(folder.file("a (recovered).bin"), {1});  // the name is taken: numbered
  testing::WriteAll(folder.file("b.bin.2.part"), std::vector<uint8_t>(16 * 3 + 5, 1));
  testing::WriteAll(folder.file("c.bin.part"), std::vector<uint8_t>(7, 1));
  testing::WriteAll(folder.file("c.bin.json.part"), {'{'});
  testing::WriteAll(folder.file("d.txt.part"), {'L'});
  testing::WriteAll(folder.file("e.bin"), {2});
  testing::FaultyWriter writer;
  const std::vector<Leftover> found = RecoverLeftovers(writer, folder.file(""));
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].recovered, folder.file("a (recovered) (2).bin"));
  EXPECT_EQ(testing::ReadAll(found[0].recovered), std::vector<uint8_t>(32 * 16, 7));
  EXPECT_EQ(LeftoverMessage(found[0]), "An interrupted write left " + folder.file("a.bin.part") + ": recovered as " +
                                           folder.file("a (recovered) (2).bin") + " (32 cycles)");
  EXPECT_EQ(LeftoverMessage(found[1]), "An interrupted write left " + folder.file("b.bin.2.part") + ": recovered as " +
                                           folder.file("b (recovered).bin") +
                                           " (3 cycles, and 5 bytes of no whole cycle)");
  EXPECT_EQ(LeftoverMessage(found[2]), "An interrupted write left " + folder.file("c.bin.json.part") +
                                           " (1 byte): it was not recovered (it is no sample file's)!");
  EXPECT_EQ(LeftoverMessage(found[3]), "An interrupted write left " + folder.file("c.bin.part") +
                                           " (7 bytes): it was not recovered (it holds no whole cycle)!");
  EXPECT_EQ(found[4].path, folder.file("d.txt.part"));
  EXPECT_TRUE(found[4].recovered.empty());
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"a (recovered) (2).bin", "a (recovered).bin", "b (recovered).bin",
                                                     "c.bin.json.part", "c.bin.part", "d.txt.part", "e.bin"}));
  EXPECT_EQ(writer.naming.back(), "flush " + folder.file("").substr(0, folder.file("").size() - 1));
}

// A temporary being written (its writer holds it open) is no leftover; nor
// is a folder that does not exist anything to report.
TEST(LeftoverParts, AFileBeingWrittenIsLeftAlone) {
  testing::TempFolder folder;
  int fd = -1;
  ASSERT_EQ(SystemFileWriter().CreateNew(folder.file("now.bin.part"), &fd), 0);
  ASSERT_EQ(SystemFileWriter().Write(fd, std::vector<uint8_t>(64).data(), 64), 64);
  EXPECT_TRUE(RecoverLeftovers(SystemFileWriter(), folder.file("")).empty());
  SystemFileWriter().Close(fd);
  EXPECT_EQ(RecoverLeftovers(SystemFileWriter(), folder.file("")).size(), 1u);
  EXPECT_TRUE(RecoverLeftovers(SystemFileWriter(), folder.file("missing/")).empty());

  // A file written and flushed, waiting for its name (a summary or sidecar
  // named after its .bin), is still locked: until named, or discarded.
  for (const bool named : {true, false}) {
    testing::TempFolder other;
    PreparedFile prepared = PrepareFile(SystemFileWriter(), other.file("s.bin.summary"),
                                        [](FileSink& sink) { return sink.Put("summary", 7); });
    ASSERT_TRUE(prepared.ok());
    EXPECT_TRUE(RecoverLeftovers(SystemFileWriter(), other.file("")).empty()) << named;
    if (named) {
      ASSERT_EQ(NamePrepared(SystemFileWriter(), prepared, other.file("s.bin.summary"), false), 0);
      EXPECT_EQ(other.names(), std::vector<std::string>{"s.bin.summary"});
    } else {
      DiscardPrepared(SystemFileWriter(), prepared);
      EXPECT_TRUE(other.names().empty());
    }
    EXPECT_EQ(prepared.fd, -1) << "the lock went with the name";
  }
}

void WriteText(const std::string& path, const std::string& text) {
  testing::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

// Sets a file's modification time (UTC text).
void WrittenAt(const std::string& path, const char* utc) {
  const int64_t us = *ParseUtcText(utc);
  const timespec times[2] = {{us / 1'000'000, (us % 1'000'000) * 1000}, {us / 1'000'000, (us % 1'000'000) * 1000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The index a run still recording leaves after its first file: 100 rows
// with a gap of 7 at row 50, and a gap of 5 seen 20 rows into the next.
RunRecord InterruptedRun() {
  RunRecord run;
  run.runId = "20261211T143000.000000Z";
  run.startUtcUs = *ParseUtcText("2026-12-11T14:30:00.000000Z");
  run.config.trigBits = 0x01;  // period trigger
  run.config.wPeriod = 10;     // us
  run.fullScaleVolts = 5.0f;
  run.factors = {1, 2, 3, 4, 5, 6, 7, 8};
  run.moduleVersions = {"module 1.0"};
  run.programVersion = "9.9";
  run.files.push_back({"2026-12-11 14-30-01.bin", 1, 0, 100, run.startUtcUs + 10, {{50, 7}}, {}});
  run.lossesAfterLastFile = {{120, 5}};
  return run;
}

// An interrupted auto-save of a run whose index knows it gets its sidecar
// again: the run's settings, the number and first cycle after the index's
// last file, the gap seen since, and a mark that it was recovered. The run
// that is not its own (ended, begun after it was written, begun before the
// run that was recording then, not an index) gives none.
TEST(LeftoverParts, ARecoveredAutoSaveGetsItsSidecarFromItsRunsIndex) {
  testing::TempFolder folder;
  testing::FaultyWriter writer;
  RunRecord ours = InterruptedRun();
  ours.indexName = "2026-12-11 14-30-00.recording.json";
  WriteText(folder.file(ours.indexName), RunIndexJson(ours));
  RunRecord ended = InterruptedRun();
  ended.state = RunState::Ended;
  WriteText(folder.file("2026-12-11 14-29-00.recording.json"), RunIndexJson(ended));
  RunRecord later = InterruptedRun();
  later.startUtcUs = *ParseUtcText("2026-12-11T14:40:00.000000Z");
  WriteText(folder.file("2026-12-11 14-40-00.recording.json"), RunIndexJson(later));
  // A run begun earlier whose name sorts between ours and the file's, as
  // names in the locale's date format do: the times choose, not the names.
  RunRecord earlier = InterruptedRun();
  earlier.startUtcUs = *ParseUtcText("2026-12-11T14:00:00.000000Z");
  WriteText(folder.file("2026-12-11 14-30-05.recording.json"), RunIndexJson(earlier));
  WriteText(folder.file("2026-12-11 14-20-00.recording.json"), "{\"format\": \"trelvan-recording\"");
  testing::WriteAll(folder.file("2026-12-11 14-30-07.bin.part"), std::vector<uint8_t>(40 * 16, 3));
  testing::WriteAll(folder.file("2026-12-11 14-19-00.bin.part"), std::vector<uint8_t>(16, 3));  // no run knows it
  WrittenAt(folder.file("2026-12-11 14-30-07.bin.part"), "2026-12-11T14:30:07.000000Z");
  WrittenAt(folder.file("2026-12-11 14-19-00.bin.part"), "2026-12-11T13:59:00.000000Z");

  const std::vector<Leftover> found = RecoverLeftovers(writer, folder.file(""));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].recovered, folder.file("2026-12-11 14-19-00 (recovered).bin"));
  EXPECT_TRUE(found[0].sidecarFrom.empty());
  EXPECT_FALSE(std::filesystem::exists(SidecarPath(found[0].recovered)));
  EXPECT_FALSE(LeftoverIsBad(found[0]));
  const std::string recovered = folder.file("2026-12-11 14-30-07 (recovered).bin");
  EXPECT_EQ(found[1].sidecarFrom, folder.file(ours.indexName));
  EXPECT_EQ(LeftoverMessage(found[1]), "An interrupted write left " + folder.file("2026-12-11 14-30-07.bin.part") +
                                           ": recovered as " + recovered + " (40 cycles), with a sidecar from " +
                                           folder.file(ours.indexName) + ", and listed in it");
  EXPECT_FALSE(LeftoverIsBad(found[1]));

  // The file joins its run: listed after the index's last file, with the
  // gap seen after that file, which the index no longer has after its end.
  const nlohmann::json index = nlohmann::json::parse(ReadText(folder.file(ours.indexName)));
  ASSERT_EQ(index["files"].size(), 2u);
  EXPECT_EQ(index["files"][1], nlohmann::json::parse(R"({"name": "2026-12-11 14-30-07 (recovered).bin",
      "sequence": 2, "first_cycle_index": 107, "cycles": 40, "first_cycle_utc": "2026-12-11T14:30:00.001080Z",
      "losses": [{"row": 20, "cycles": 5}], "pauses": [], "recovered": true})"));
  EXPECT_EQ(index["stored_cycles"], 140);
  EXPECT_EQ(index["losses_after_last_file"], nlohmann::json::array());
  EXPECT_EQ(index["state"], "recording") << "nothing is known of how it ended";
  for (const char* other : {"2026-12-11 14-29-00.recording.json", "2026-12-11 14-40-00.recording.json",
                            "2026-12-11 14-30-05.recording.json"}) {
    EXPECT_EQ(nlohmann::json::parse(ReadText(folder.file(other)))["files"].size(), 1u) << other;
  }
  EXPECT_TRUE(RecoverLeftovers(writer, folder.file("")).empty()) << "nothing to report at the next start";

  const nlohmann::json sidecar = nlohmann::json::parse(ReadText(SidecarPath(recovered)));
  EXPECT_EQ(sidecar["format"], "trelvan-sample-file");
  EXPECT_EQ(sidecar["file"], "2026-12-11 14-30-07 (recovered).bin");
  EXPECT_EQ(sidecar["cycles"], 40);
  EXPECT_EQ(sidecar["recovered"], true);
  EXPECT_EQ(sidecar["run_id"], ours.runId);
  EXPECT_EQ(sidecar["sequence"], 2);
  EXPECT_EQ(sidecar["first_cycle_index"], 107);  // 100 rows and the 7 lost inside them
  EXPECT_EQ(sidecar["first_cycle_utc"], "2026-12-11T14:30:00.001080Z");  // one period after the start, +107
  EXPECT_EQ(sidecar["losses"], nlohmann::json::parse(R"([{"row": 20, "cycles": 5}])"));
  EXPECT_EQ(sidecar["full_scale_volts"], 5.0);
  EXPECT_EQ(sidecar["factors"][7], 8.0);
  EXPECT_EQ(sidecar["period_us"], 10);
  EXPECT_EQ(sidecar["program_version"], "9.9");
}

// A sidecar that cannot be written makes the line red; the data file stays
// recovered.
TEST(LeftoverParts, ASidecarThatCannotBeWrittenIsSaid) {
  testing::TempFolder folder;
  RunRecord run = InterruptedRun();
  WriteText(folder.file("2026-12-11 14-30-00.recording.json"), RunIndexJson(run));
  testing::WriteAll(folder.file("2026-12-11 14-30-07.bin.part"), std::vector<uint8_t>(16, 3));
  testing::FaultyWriter writer;
  writer.fault = testing::FaultyWriter::Fault::FailSync;  // only the sidecar is written and flushed
  const std::vector<Leftover> found = RecoverLeftovers(writer, folder.file(""));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].recovered.empty());
  EXPECT_TRUE(LeftoverIsBad(found[0]));
  EXPECT_TRUE(LeftoverMessage(found[0]).ends_with(" could not be written (" + found[0].sidecarFailed + ")!"))
      << LeftoverMessage(found[0]);
}

// Indexes whose texts are not what the run writes give no sidecar, and no
// crash.
TEST(LeftoverParts, IndexesThatAreNotARunsGiveNoFacts) {
  const std::string good = RunIndexJson(InterruptedRun());
  ASSERT_TRUE(RecoveredFileFacts(good, 1));
  for (const std::string& text : {std::string(), std::string("[]"), std::string("{\"format\": \"trelvan-recording\"}"),
                                  good.substr(0, good.size() / 2)}) {
    EXPECT_FALSE(RecoveredFileFacts(text, 1)) << text;
  }
  nlohmann::json odd = nlohmann::json::parse(good);
  odd["files"][0]["sequence"] = "two";
  EXPECT_FALSE(RecoveredFileFacts(odd.dump(), 1));
  odd = nlohmann::json::parse(good);
  odd["files"] = nlohmann::json::array();  // no file yet: the first file of the run
  const std::optional<SampleFileFacts> first = RecoveredFileFacts(odd.dump(), 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sequence, 1u);
  EXPECT_EQ(first->firstCycleIndex, 0u);
}

}  // namespace
}  // namespace trelvan
