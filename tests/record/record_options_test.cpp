// The recorder's command line: what each option sets, and every refusal
// with the window's own message where the window has one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "device/input_error.h"
#include "files/recording_json.h"
#include "record/record_options.h"
#include "record/record_settings.h"

namespace trelvan {
namespace {

// Builds the record the settings start from when nothing else is given: a zero-filled config with
// the defaults applied over it.
AdcConfig StartupRecord() {
  AdcConfig config{};
  SetDefaultConfig(config);
  return config;
}

// The command line's refusal, else the settings' (as main checks them).
std::string Refusal(const std::vector<std::string>& args) {
  // The command line is checked first, so an unknown option or a missing value is reported before
  // any value is checked against its box.
  const RecordCommand command = ReadRecordCommand(args);
  if (command.action == RecordAction::Refuse) return command.refusal;
  // A command that parses can still be refused by the settings' own checks, which throw InputError
  // with the window's message. An empty string means the arguments were accepted.
  try {
    ResolveStartSettings(StartupRecord(), DefaultFactorTexts(), command.options.settings);
  } catch (const InputError& e) {
    return e.what();
  }
  return {};
}

TEST(RecordOptions, EveryBadOptionIsRefusedWithItsMessage) {
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"--speed", "3"}, "unknown option '--speed'"},
      {{"-x"}, "unknown option '-x'"},
      {{"data"}, "unexpected argument 'data'"},
      {{"--period"}, "the option --period needs a value"},
      {{"--period", "0us"}, "wPeriod can't set to 0!"},
      {{"--period", "70000"}, "'70000' is out of the range of the Period box (0 to 65535)"},
      {{"--period", "-1us"}, "'-1' is out of the range of the Period box (0 to 65535)"},
      {{"--period", "fast"}, "'fast' is not a valid integer value"},
      {{"--period", "5s"}, "'s' is not an item of the Period unit box"},
      {{"--cycles", "1e6"}, "'1e6' is not a valid integer value"},
      {{"--cycles", "4294967296"}, "'4294967296' is not a valid integer value"},
      {{"--trig-vol", "65536"}, "'65536' is out of the range of the TrigVol(mv) box (0 to 65535)"},
      {{"--main-chan", "AN9"}, "'AN9' is not an item of the MainChan box"},
      {{"--trig-mode", "Edge"}, "'Edge' is not an item of the Trig Mode box"},
      {{"--io-type", "Up"}, "'Up' is not an item of the IO Type box"},
      {{"--trig-direction", "="}, "'=' is not an item of the TrigVol direction box"},
      {{"--range", "20"}, "'20' is not an item of the Rangle box"},
      {{"--os", "128"}, "'128' is not an item of the OS box"},
      {{"--factor", "AN3=two"}, "'two' is not a valid floating point value"},
      {{"--factor", "AN9=2"}, "'AN9=2' is no factor: give it as AN1=1.5 (channels AN1 to AN8)"},
      {{"--factor", "2.5"}, "'2.5' is no factor: give it as AN1=1.5 (channels AN1 to AN8)"},
      {{"--duration", "10 days"}, "'10 days' is no duration: give seconds, or a number with s, min or h"},
      {{"--duration", "0"}, "'0' is no duration: give seconds, or a number with s, min or h"},
      {{"--duration=-5s"}, "'-5s' is no duration: give seconds, or a number with s, min or h"},
  };
  // Each case runs on its own, so the message shown is that argument list's first refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Refusal(c.args), c.refusal);
  }
}

TEST(RecordOptions, SettingsArePackedAsTheWindowPacksItsBoxes) {
  // Mixes "--opt value" and "--opt=value" forms, a lowercase trigger mode and channel name, and a
  // comma decimal, to show that each is accepted.
  const RecordCommand command = ReadRecordCommand(
      {"--period", "1us", "--range=5", "--trig-mode", "period", "--os", "4", "--main-chan", "3", "--trig-vol",
       "1500", "--trig-direction", "<", "--io-type", "Both", "--cycles", "700000", "--factor", "an2=2,5",
       "--factor=8=-1.25"});
  ASSERT_EQ(command.action, RecordAction::Record) << command.refusal;
  AdcConfig base = StartupRecord();
  // The memcmp below compares the whole record, so this nonzero byte must come through unchanged
  // for both resolved records.
  base.reserved2[0] = 0x5A;  // reserved bytes travel as the window sends them
  const StartSettings start = ResolveStartSettings(base, DefaultFactorTexts(), command.options.settings);
  EXPECT_EQ(start.config.wPeriod, 1);
  EXPECT_FALSE(PeriodInMilliseconds(start.config));
  EXPECT_FALSE(RangeIsTenVolts(start.config));
  // The test expects "period" to resolve to mode 1, "--os 4" to index 2 and "--main-chan 3" to
  // channel field 2.
  EXPECT_EQ(TriggerMode(start.config), 1u);
  EXPECT_EQ(OversamplingIndex(start.config), 2u);
  EXPECT_EQ(start.config.mainChannel, 2);
  EXPECT_EQ(start.config.trigVolMv, 1500);
  EXPECT_TRUE(TriggerBelow(start.config));
  EXPECT_EQ(IoEdge(start.config), 2u);
  EXPECT_EQ(start.config.maxCycles, 700000u);
  EXPECT_EQ(start.config.reserved2[0], 0x5A);
  // Resolving only packs settings; the record it returns is not marked as running.
  EXPECT_FALSE(IsRunning(start.config));
  // A factor for channel N lands at index N-1, kept as its text: "an2=2,5" gives "2,5" at index 1,
  // a bare "8=-1.25" gives index 7. Channels not named keep the default text.
  EXPECT_EQ(start.factorTexts[1], "2,5");
  EXPECT_EQ(start.factorTexts[7], "-1.25");
  EXPECT_EQ(start.factorTexts[0], "1.00");

  // Nothing given: the base record as it is.
  const StartSettings same = ResolveStartSettings(base, DefaultFactorTexts(), {});
  // With no settings given, every byte of the base record comes back as it was.
  EXPECT_EQ(std::memcmp(&same.config, &base, sizeof base), 0);
}

TEST(RecordOptions, RunOptionsAndTheirOrder) {
  const RecordCommand run = ReadRecordCommand(
      {"--folder", "/data/run", "--duration", "1.5h", "-q", "--json", "--log=/tmp/r.log", "--like", "x.bin.json"});
  ASSERT_EQ(run.action, RecordAction::Record);
  EXPECT_EQ(run.options.folder, "/data/run");
  // "1.5h" is 1.5 × 3600 s = 5400 s, which is 5,400,000,000 microseconds.
  EXPECT_EQ(run.options.durationUs, int64_t{5'400'000'000});
  EXPECT_TRUE(run.options.quiet);
  EXPECT_TRUE(run.options.json);
  EXPECT_EQ(run.options.logPath, "/tmp/r.log");
  EXPECT_EQ(run.options.like, "x.bin.json");
  EXPECT_EQ(ParseDuration("20"), 20'000'000);
  EXPECT_EQ(ParseDuration("2min"), 120'000'000);
  // The unit is matched without regard to case: "0.5S" is half a second, 500,000 microseconds.
  EXPECT_EQ(ParseDuration("0.5S"), 500'000);
  // --help wins over a refusal; a refusal wins over --version.
  EXPECT_EQ(ReadRecordCommand({"--bad", "--help"}).action, RecordAction::PrintHelp);
  EXPECT_EQ(ReadRecordCommand({"--version", "--bad"}).action, RecordAction::Refuse);
  // The short "-v" selects the version just as "--version" does.
  EXPECT_EQ(ReadRecordCommand({"-v"}).action, RecordAction::PrintVersion);
}

// The program itself: a refusal is one line and a hint on the error
// output, status 2, before any module is opened.
TEST(RecordProgram, RefusesABadOptionWithStatusTwo) {
  // Every case writes its error output to this one file. The shell's 2> redirection empties it for
  // each run.
  const std::filesystem::path err = std::filesystem::temp_directory_path() / "trelvan-record-refusal.txt";
  // The last two cases parse as options but name paths that do not exist; they must be refused
  // with the same status and format.
  for (const std::string args : {"--period 0us", "--range 7", "--like /nonexistent/run.recording.json",
                                 "--folder /nonexistent/folder"}) {
    SCOPED_TRACE(args);
    const std::string command = std::string(TRELVAN_RECORD_PROGRAM) + " " + args + " 2>" + err.string();
    const int status = std::system(command.c_str());
    // WIFEXITED rules out a crash or a signal, so WEXITSTATUS below is the program's own status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_TRUE(first.starts_with("trelvan-record: ")) << first;
    EXPECT_EQ(second, "Try 'trelvan-record --help' for the options.");
    // A third line must not exist; the refusal is exactly one line and the hint.
    EXPECT_FALSE(std::getline(in, third)) << third;
  }
  // Removed once after the loop; each case has already overwritten the file.
  std::filesystem::remove(err);
}

}  // namespace
}  // namespace trelvan
