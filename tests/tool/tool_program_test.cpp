// trelvan-recording as a script runs it, on a run written by the program's
// own writers (losses inside and between files): each subcommand against
// the recording model and against the rows themselves, exports read back by
// independent readers, verify on each damage, and bad input.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

#include "files/summary_file.h"
#include "recording/recording.h"
#include "recording/recording_fixture.h"
#include "tool_runner.h"

namespace trelvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::MadeRecording;
using testing::RunTool;
using testing::TempFolder;

// Three files: a loss of 300 cycles inside the second, 50 before the third's
// first row and 7 inside it; summaries of three levels in the first.
const std::vector<testing::FilePlan> Plans = {{40'000, {}}, {5'000, {{100, 300}}}, {9'000, {{0, 50}, {4'000, 7}}}};

// Each test gets a fresh folder holding a run made from Plans. The first file covers cycles 0 to
// 39,999. The second covers 40,000 to 40,099, loses 40,100 to 40,399, then covers 40,400 to
// 45,299. Cycles 45,300 to 45,349 are lost. The third covers 45,350 to 49,349, loses 49,350 to
// 49,356, then covers 49,357 to 54,356.
class ToolProgram : public ::testing::Test {
 protected:
  TempFolder folder;
  MadeRecording made{folder, Plans};
  std::string index = made.indexPath();

  // Every file's name, size and time of change: what must stay as it is.
  std::map<std::string, std::pair<uint64_t, fs::file_time_type>> Snapshot() const {
    // The time of change catches a rewrite that keeps the size, and keying by name catches files
    // added or removed.
    std::map<std::string, std::pair<uint64_t, fs::file_time_type>> files;
    for (const auto& e : fs::directory_iterator(folder.folder())) {
      files[e.path().filename().string()] = {fs::file_size(e.path()), fs::last_write_time(e.path())};
    }
    return files;
  }
  // The made rows of [first, last] that are stored, channel c.
  std::vector<float> Volts(uint64_t first, uint64_t last, int c) const {
    std::vector<float> v;
    // The stretch includes last, and lost cycles are skipped, so the result holds exactly the
    // stored rows a tool run should read.
    for (uint64_t i = first; i <= last; ++i) {
      if (made.Present(i)) v.push_back(made.Volts(i, c));
    }
    return v;
  }
};

TEST_F(ToolProgram, InfoCountsStoredAndLostCyclesAndPlacesTheLosses) {
  const auto before = Snapshot();
  // info is given the folder, not the index, and must report that it opened a run's folder.
  const testing::Ran ran = RunTool({"info", folder.folder(), "--json"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const json j = json::parse(ran.out);
  // 54,000 = 40,000 + 5,000 + 9,000 stored cycles, and 357 = 300 + 50 + 7 lost.
  EXPECT_EQ(j["cycles_stored"], 54'000u);
  EXPECT_EQ(j["cycles_lost"], 357u);
  EXPECT_EQ(j["span_cycles"], made.axisCycles());
  EXPECT_EQ(j["files"], 3u);
  EXPECT_EQ(j["opened"], "folder of a run");
  ASSERT_EQ(j["holes"].size(), 3u);
  // Reading must leave every file's size and time of change as they were.
  EXPECT_EQ(Snapshot(), before);
  const uint64_t holes[][2] = {{40'100, 300}, {45'300, 50}, {49'350, 7}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(j["holes"][i]["cycle"], holes[i][0]);
    EXPECT_EQ(j["holes"][i]["cycles"], holes[i][1]);
    // Each hole starts exactly at its first lost cycle: that cycle is absent and the one before it
    // is stored.
    EXPECT_FALSE(made.Present(holes[i][0]));
    EXPECT_TRUE(made.Present(holes[i][0] - 1));
  }
  // A pause the index lists sits before its row, on the axis.
  std::ifstream in(index);
  json run = json::parse(in);
  // A pause before row 4000 of the third file is added to the index by hand. After the 7 lost
  // cycles, that row sits at axis cycle 49,357, and the pause must be placed there.
  run["files"][2]["pauses"] = json::parse(R"([{"row": 4000, "seconds": 0.25}])");
  std::ofstream(index) << run.dump();
  const json paused = json::parse(RunTool({"info", index, "--json"}).out);
  ASSERT_EQ(paused["pauses"].size(), 1u);
  EXPECT_EQ(paused["pauses"][0]["cycle"], made.Position(2, 4000));
  EXPECT_EQ(paused["pauses"][0]["pause_seconds"], 0.25);

  const testing::Ran text = RunTool({"info", index});
  ASSERT_EQ(text.status, 0) << text.err;
  // The text form must show the stored and lost counts and print the pause, in seconds with three
  // decimals, before the cycle it precedes.
  EXPECT_NE(text.out.find("Cycles:       54000 stored, 357 lost"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  0.250 s before cycle #" + std::to_string(made.Position(2, 4000))), std::string::npos)
      << text.out;
}

TEST_F(ToolProgram, StatsAgreeWithTheModelAndTheRows) {
  const auto recording = Recording::Open(index);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"#0", "#" + std::to_string(made.axisCycles() - 1)}, {"#513", "#45400"}, {"#40099", "#40400"}}) {
    const testing::Ran ran = RunTool({"stats", index, "--from", from, "--to", to, "--json", "--codes"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const json j = json::parse(ran.out);
    const uint64_t first = std::stoull(from.substr(1)), last = std::stoull(to.substr(1));
    const Statistics model = recording->Stats(first, last);
    EXPECT_EQ(j["cycles"], model.cycles);
    // Stored and lost cycles together must fill the stretch: for #40099 to #40400, 2 stored and
    // 300 lost make 302.
    EXPECT_EQ(j["lost"].get<uint64_t>() + model.cycles, last - first + 1);
    for (int c = 0; c < Channels; ++c) {
      const json& one = j["channels"][static_cast<std::size_t>(c)];
      const std::vector<float> v = Volts(first, last, c);
      double sum = 0, squares = 0;
      for (const float x : v) sum += x, squares += static_cast<double>(x) * x;
      // The reference mean and standard deviation are taken over the stored rows in double,
      // dividing by the count, so std_v is checked in its population form.
      const double mean = sum / static_cast<double>(v.size());
      EXPECT_EQ(one["min_v"].get<double>(), *std::min_element(v.begin(), v.end())) << c;
      EXPECT_EQ(one["max_v"].get<double>(), *std::max_element(v.begin(), v.end())) << c;
      EXPECT_NEAR(one["mean_v"].get<double>(), mean, 1e-9) << c;
      EXPECT_NEAR(one["std_v"].get<double>(), std::sqrt(squares / static_cast<double>(v.size()) - mean * mean), 1e-6) << c;
      // The tool's mean and minimum code must equal the model's exactly, not merely within a
      // tolerance.
      EXPECT_EQ(one["mean_v"].get<double>(), model.channels[static_cast<std::size_t>(c)].meanVolts);
      EXPECT_EQ(one["min_code"].get<int>(), model.channels[static_cast<std::size_t>(c)].minCode);
    }
  }
  // The Python reader answers the same from the same summaries.
  TempFolder scratch;
  const testing::Ran whole = RunTool({"stats", index, "--json", "--codes"});
  std::ofstream(scratch.file("stats.json")) << whole.out;
  // A separate Python reader gets the whole-run JSON on standard input and checks it against the
  // same recording. A zero status from std::system counts as agreement.
  const std::string command = "/usr/bin/python3 " TRELVAN_TOOL_TESTS "/check_stats.py " TRELVAN_SOURCE_DIR "/python " +
                              testing::Quoted(index) + " < " + testing::Quoted(scratch.file("stats.json"));
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  const testing::Ran csv = RunTool({"stats", index, "--channels", "AN2,AN1", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The CSV keeps the order given in --channels, so AN2's row comes before AN1's.
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "channel,min_v,max_v,peak_to_peak_v,mean_v,rms_v,std_v,cycles,lost");
  EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1, 4), "AN2,");
}

TEST_F(ToolProgram, FindGivesTheCrossingsTheRowsShow) {
  // AN1's volts (factor 1): the first cycle above the threshold from a
  // start, and every time it comes above, by walking the rows.
  const double threshold = made.Volts(40'500, 0) + 0.001;
  // A crossing is a stored cycle above the threshold whose previous stored cycle was not. Lost
  // cycles are skipped without resetting beyond, and because beyond starts false, a cycle already
  // above the threshold at #20000 counts too.
  std::vector<uint64_t> crossings;
  bool beyond = false;
  for (uint64_t i = 20'000; i < made.axisCycles(); ++i) {
    if (!made.Present(i)) continue;
    const bool now = made.Volts(i, 0) > threshold;
    if (now && !beyond) crossings.push_back(i);
    beyond = now;
  }
  ASSERT_GE(crossings.size(), 2u);
  const testing::Ran one = RunTool({"find", index, "--channel", "AN1", "--above", std::to_string(threshold),
                                    "--from", "#20000"});
  ASSERT_EQ(one.status, 0) << one.err;
  // Without --all, find reports only the first crossing after #20000.
  EXPECT_NE(one.out.find("at cycle #" + std::to_string(crossings[0]) + " ("), std::string::npos) << one.out;

  const testing::Ran all = RunTool({"find", index, "--channel", "AN1", "--above", std::to_string(threshold),
                                    "--from", "#20000", "--all", "--limit", "1000000"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<uint64_t> listed;
  // Each listed crossing follows the seven characters "cycle #", so its number starts at at + 7.
  // std::stoull stops at the first non-digit.
  for (std::size_t at = all.out.find("cycle #"); at != std::string::npos; at = all.out.find("cycle #", at + 1)) {
    listed.push_back(std::stoull(all.out.substr(at + 7)));
  }
  EXPECT_EQ(listed, crossings);

  // Finding no crossing gives status 1, nothing on standard output and the reason on standard
  // error; bad input gives status 2 instead.
  const testing::Ran none = RunTool({"find", index, "--channel", "AN1", "--above", "99"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("AN1 is never above 99 V"), std::string::npos) << none.err;
}

TEST_F(ToolProgram, ExportsReadBackWithIndependentReaders) {
  TempFolder out;
  const auto before = Snapshot();
  // Each format exports #39000 to #45400, a stretch that crosses the 300-cycle and 50-cycle
  // losses. A second export to the same file without --force is refused with status 2.
  for (const char* format : {"csv", "hdf5", "bin", "txt"}) {
    const std::string file = out.file(std::string("x.") + format);
    const testing::Ran ran = RunTool({"export", index, "--format", format, "--from", "#39000", "--to", "#45400", "-o", file});
    ASSERT_EQ(ran.status, 0) << format << ": " << ran.err;
    EXPECT_EQ(ran.err, "");  // no progress bar off a terminal
    const testing::Ran again = RunTool({"export", index, "--format", format, "-o", file});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("exists: give --force to replace it"), std::string::npos);
  }
  const testing::Ran some = RunTool({"export", index, "--channels", "AN3,AN1", "--from", "#39000", "--to", "#45400",
                                     "-o", out.file("x-channels.csv")});
  ASSERT_EQ(some.status, 0) << some.err;
  // Exports go to a separate folder, so the run's own folder must stay unchanged.
  EXPECT_EQ(Snapshot(), before);
  // Another Python script reads each exported file back and compares it with the index over cycles
  // 39,000 to 45,400.
  const std::string command = "/usr/bin/python3 " TRELVAN_TOOL_TESTS "/check_exports.py " TRELVAN_SOURCE_DIR
                              "/python " + testing::Quoted(index) + " " + testing::Quoted(out.folder()) + " 39000 45400";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // No file may be left with a .part name after the exports finish.
  for (const std::string& name : out.names()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Each damage: what is done to the run, and the line verify must print.
struct Damage {
  // name labels the failure messages; make damages a fresh run; line is the text verify must
  // print; repairable says whether, after verify --repair, a plain verify must return 0.
  const char* name;
  std::function<void(const MadeRecording&, const TempFolder&)> make;
  std::string line;
  bool repairable;
};

TEST_F(ToolProgram, VerifyNamesEachDamageAndRepairsWhatItMay) {
  const testing::Ran clean = RunTool({"verify", index});
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  // 864,000 bytes are 54,000 stored cycles of 16 bytes each.
  EXPECT_NE(clean.out.find("3 files, 864000 bytes: intact"), std::string::npos) << clean.out;

  const std::string second = fs::path(made.binPath(1)).filename().string();
  const std::string third = fs::path(made.binPath(2)).filename().string();
  // Truncating the second file to 4000 * 16 = 64,000 bytes leaves 4000 cycles against the 5000 the
  // index lists.
  const std::vector<Damage> damages = {
      {"a truncated .bin",
       [](const MadeRecording& m, const TempFolder&) { fs::resize_file(m.binPath(1), 4'000 * 16); },
       second + ": holds 4000 cycles, the run index says 5000", false},
      {"a flipped byte in a summary",
       [](const MadeRecording& m, const TempFolder&) {
         // Opened for both reading and writing, the stream overwrites one byte at offset 200
         // without truncating the summary.
         std::fstream f(SummaryPath(m.binPath(0)), std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(200);
         f.put('\x5a');
       },
       fs::path(made.binPath(0)).filename().string() + ".summary: does not match its file", true},
      {"a missing sidecar", [](const MadeRecording& m, const TempFolder&) { fs::remove(m.binPath(2) + ".json"); },
       third + ": no sidecar", true},
      {"a file missing from the folder", [](const MadeRecording& m, const TempFolder&) { fs::remove(m.binPath(1)); },
       second + ": missing (the run index lists it)", false},
      {"a stray .part", [](const MadeRecording&, const TempFolder& f) { std::ofstream(f.file("x.bin.part")) << "x"; },
       "x.bin.part: a leftover of an interrupted write", false},
  };
  // Each damage is made on its own fresh run, so one damage never hides or adds to another.
  for (const Damage& d : damages) {
    TempFolder other;
    MadeRecording run(other, Plans);
    d.make(run, other);
    // Sizes are taken after the damage, so verify without --repair must not create, remove or
    // resize any file.
    const auto before = [&] {
      std::map<std::string, uint64_t> sizes;
      for (const auto& e : fs::directory_iterator(other.folder())) sizes[e.path().filename().string()] = fs::file_size(e.path());
      return sizes;
    }();
    const testing::Ran found = RunTool({"verify", run.indexPath()});
    EXPECT_EQ(found.status, 1) << d.name << ": " << found.out;
    EXPECT_NE(found.out.find(d.line), std::string::npos) << d.name << ": " << found.out;
    std::map<std::string, uint64_t> after;
    for (const auto& e : fs::directory_iterator(other.folder())) after[e.path().filename().string()] = fs::file_size(e.path());
    EXPECT_EQ(after, before) << d.name << ": verify without --repair changed the folder";

    // For repairable damage, --repair must say what it repaired. A later plain verify then passes
    // for repairable damage and still fails for the rest.
    const testing::Ran repaired = RunTool({"verify", run.indexPath(), "--repair"});
    if (d.repairable) {
      EXPECT_NE(repaired.out.find("repaired: "), std::string::npos) << d.name << ": " << repaired.out;
    }
    const testing::Ran again = RunTool({"verify", run.indexPath()});
    EXPECT_EQ(again.status, d.repairable ? 0 : 1) << d.name << ": " << again.out;
  }
}

TEST_F(ToolProgram, TheRepairedSidecarIsTheOneTheProgramWrote) {
  std::ifstream in(made.binPath(2) + ".json");
  const json written = json::parse(in);
  fs::remove(made.binPath(2) + ".json");
  ASSERT_EQ(RunTool({"verify", index, "--repair"}).status, 1);  // the problem is named, then repaired
  std::ifstream again(made.binPath(2) + ".json");
  json repaired = json::parse(again);
  // The rebuilt sidecar must match the one the writers made on every listed key, from the cycle
  // counts to the settings.
  for (const char* key : {"cycles", "bytes", "first_cycle_index", "first_cycle_utc", "losses", "factors",
                          "full_scale_volts", "period_us", "run_id", "sequence", "settings"}) {
    EXPECT_EQ(repaired[key], written[key]) << key;
  }
}

TEST_F(ToolProgram, ARecoveredFileIsPartOfItsRunAndAnUnlistedOneIsNamed) {
  TempFolder other;
  MadeRecording run(other, Plans, 1, 2);  // the index lists two of the three files
  const std::string third = run.binPath(2);
  // With the third file missing from its index, verify names it and returns 1.
  const testing::Ran unlisted = RunTool({"verify", run.indexPath()});
  EXPECT_EQ(unlisted.status, 1);
  EXPECT_NE(unlisted.out.find("file 3.bin: a file of the run that its index does not list"), std::string::npos)
      << unlisted.out;
  // Recovered at start-up: its sidecar says so, and the run reads it.
  const std::string recovered = third.substr(0, third.size() - 4) + " (recovered).bin";
  // third ends in ".bin", so dropping four characters gives the stem. The .bin, its sidecar and
  // its summary are renamed together, so they stay paired.
  for (const char* end : {"", ".json", ".summary"}) fs::rename(third + end, recovered + end);
  std::ifstream in(recovered + ".json");
  json sidecar = json::parse(in);
  // Once the sidecar says recovered, verify accepts the file and info counts all 54,000 cycles
  // again, so the run counts that file as its own.
  sidecar["recovered"] = true;
  std::ofstream(recovered + ".json") << sidecar.dump();
  const testing::Ran verify = RunTool({"verify", run.indexPath()});
  EXPECT_EQ(verify.status, 0) << verify.out;
  const testing::Ran info = RunTool({"info", run.indexPath(), "--json"});
  EXPECT_EQ(json::parse(info.out)["cycles_stored"], 54'000u);
}

// Every case must fail with status 2, the program's name before the message on standard error, and
// nothing on standard output.
TEST_F(ToolProgram, BadInputGivesAClearMessageAndStatusTwo) {
  TempFolder empty;
  // Read directly, this text file is refused as volts held as text. The folder around it holds no
  // recording and no .bin file.
  std::ofstream(empty.file("notes.txt")) << "1.0\n";
  // The index is cut short before its closing brace, so it cannot be parsed as a run index.
  std::ofstream(folder.file("broken.recording.json")) << "{\"format\": \"trelvan-recording\"";
  const std::string broken = folder.file("broken.recording.json");
  // #99999999 lies past the axis, which ends at 54,356, and #40150 to #40160 falls inside the loss
  // at 40,100 to 40,399.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"info", folder.file("none.bin")}, "none.bin does not exist"},
      {{"verify", folder.file("none")}, "none does not exist"},
      {{"stats", broken}, "is no run index of this program's"},
      {{"verify", broken}, "is no run index of this program's"},
      {{"stats", empty.file("notes.txt")}, "holds volts as text, not codes"},
      {{"info", empty.folder()}, "holds no recording and no .bin file"},
      {{"verify", empty.folder()}, "holds no recording and no .bin file"},
      {{"stats", index, "--from", "#99999999"}, "lies outside the recording"},
      {{"stats", index, "--from", "#40150", "--to", "#40160"}, "lies inside a loss"},
      {{"find", index, "--channel", "AN1", "--above", "0", "--from", "#99999999"}, "lies outside the recording"},
      {{"info"}, "no recording given"},
      {{"info", index, "--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const testing::Ran ran = RunTool(c.args);
    EXPECT_EQ(ran.status, 2) << c.args[0] << " " << c.message;
    EXPECT_NE(ran.err.find("trelvan-recording: " ), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
  // A broken sidecar: the file is not shown with volts the reader made up.
  std::ofstream(made.binPath(1) + ".json") << "{]";
  // stats is pointed at the .bin itself rather than at the run index, so the broken sidecar is
  // read alongside that file.
  const testing::Ran sidecar = RunTool({"stats", made.binPath(1)});
  EXPECT_EQ(sidecar.status, 2);
  EXPECT_NE(sidecar.err.find("is no sidecar of a .bin file"), std::string::npos) << sidecar.err;
}

TEST_F(ToolProgram, HelpForEachSubcommand) {
  for (const char* sub : {"info", "stats", "find", "export", "verify", "spectrum"}) {
    const testing::Ran ran = RunTool({sub, "--help"});
    EXPECT_EQ(ran.status, 0);
    // rfind from position 0 can only match at the start, so this checks that the help begins with
    // the usage line for that subcommand.
    EXPECT_EQ(ran.out.rfind(std::string("Usage: trelvan-recording ") + sub, 0), 0u) << ran.out;
  }
  EXPECT_EQ(RunTool({"--version"}).out.rfind("trelvan-recording ", 0), 0u);
}

}  // namespace
}  // namespace trelvan
