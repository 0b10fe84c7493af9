// The command line as the recorder reads its own: what is taken, what is
// refused and why; and times placed on a recording's axis.

#include <gtest/gtest.h>

#include "recording/recording_fixture.h"
#include "tool/stretch.h"
#include "tool/tool_command.h"

namespace trelvan {
namespace {

// Builds ReadToolCommand's argument list from a brace list of string literals, so each test can
// write its command line inline.
ToolCommand Read(std::initializer_list<const char*> args) { return ReadToolCommand({args.begin(), args.end()}); }

TEST(ToolCommand, TakesEachSubcommandsOptions) {
  // --from=12.5 is taken like --from 12.5. The channel list mixes names and numbers: AN3 gives
  // index 2, the range 1-2 gives 0 and 1, and the repeated 3 is dropped. The result keeps
  // first-seen order without duplicates.
  const ToolCommand stats = Read({"stats", "r", "--from=12.5", "--to", "#99", "--channels", "AN3,1-2,3", "--csv"});
  EXPECT_EQ(stats.action, ToolAction::Stats);
  EXPECT_EQ(stats.path, "r");
  EXPECT_EQ(*stats.from, "12.5");
  EXPECT_EQ(*stats.to, "#99");
  EXPECT_EQ(stats.channels, (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(stats.csv);

  // The channel name is accepted in lower case, and -0.5 after --below is read as its value, not
  // as an option.
  const ToolCommand find = Read({"find", "r", "--channel", "an1", "--below", "-0.5", "--backward", "--all", "--limit", "3"});
  EXPECT_EQ(find.action, ToolAction::Find);
  EXPECT_EQ(*find.channel, 0);
  EXPECT_EQ(*find.below, -0.5);
  EXPECT_TRUE(find.backward && find.all);
  EXPECT_EQ(find.limit, 3u);

  const ToolCommand exported = Read({"export", "r", "-o", "x.h5"});
  EXPECT_EQ(exported.action, ToolAction::Export);
  EXPECT_EQ(exported.format, "hdf5");  // from the name
  EXPECT_EQ(exported.output, "x.h5");

  // For spectrum, the .json output name sets the format, and --channels AN8 gives index 7.
  const ToolCommand spectrum = Read({"spectrum", "r", "--segment", "4096", "--window=flat-top", "--keep-mean",
                                     "--scale", "dbv", "--peaks", "3", "-o", "s.json", "--channels", "AN8"});
  EXPECT_EQ(spectrum.action, ToolAction::Spectrum);
  EXPECT_EQ(spectrum.segment, 4096u);
  EXPECT_EQ(spectrum.window, "flat-top");
  EXPECT_TRUE(spectrum.keepMean);
  EXPECT_EQ(spectrum.scale, "dbv");
  EXPECT_EQ(*spectrum.peaks, 3u);
  EXPECT_EQ(spectrum.format, "json");  // from the name
  EXPECT_EQ(spectrum.channels, (std::vector<int>{7}));
  // With only a path, spectrum falls back to CSV, 65,536-cycle segments, the Hann window, the mean
  // removed and no peak list.
  const ToolCommand plain = Read({"spectrum", "r"});
  EXPECT_EQ(plain.format, "csv");
  EXPECT_EQ(plain.segment, 65536u);
  EXPECT_EQ(plain.window, "hann");
  EXPECT_FALSE(plain.keepMean || plain.peaks);
}

// No arguments at all ask for help. --help wins even over an unknown option earlier on the line,
// and the subcommand before it is kept in subcommand.
TEST(ToolCommand, HelpWinsAndNamesItsSubcommand) {
  EXPECT_EQ(Read({}).action, ToolAction::PrintHelp);
  const ToolCommand help = Read({"find", "--bogus", "--help"});
  EXPECT_EQ(help.action, ToolAction::PrintHelp);
  EXPECT_EQ(help.subcommand, "find");
  EXPECT_EQ(Read({"--version"}).action, ToolAction::PrintVersion);
}

// Each reason is matched as a substring of command.refusal, so the refusal may wrap it in more
// text. The segment cases show 1000, 128 and 2097152 refused, while 4096 and 65536 are taken
// elsewhere.
TEST(ToolCommand, RefusesWithTheReason) {
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"list", "r"}, "unknown subcommand 'list'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"info"}, "no recording given"},
      {{"info", "r", "s"}, "unexpected argument 's'"},
      {{"info", "r", "--csv"}, "info takes no --csv"},
      {{"stats", "r", "--channels", "AN9"}, "'AN9' is no list of channels"},
      {{"stats", "r", "--json", "--csv"}, "--json and --csv exclude each other"},
      {{"find", "r", "--above", "1"}, "find needs --channel ANn"},
      {{"find", "r", "--channel", "AN2"}, "either --above V or --below V"},
      {{"find", "r", "--channel", "AN2", "--above", "1", "--below", "0"}, "either --above V or --below V"},
      {{"find", "r", "--channel", "AN2", "--above", "x"}, "'x' is no voltage"},
      {{"find", "r", "--channel", "AN2", "--above", "1", "--limit", "5"}, "--limit goes with --all"},
      {{"export", "r", "--format", "xls", "-o", "f"}, "'xls' is no export format"},
      {{"export", "r", "-o", "f.dat"}, "export needs --format"},
      {{"export", "r", "--format", "csv"}, "export needs -o FILE"},
      {{"export", "r", "--channels", "AN1", "-o", "f.h5"}, "--channels goes with --format csv"},
      {{"stats", "r", "--from"}, "the option --from needs a value"},
      {{"spectrum", "r", "--segment", "1000"}, "'1000' is no segment length"},
      {{"spectrum", "r", "--segment", "128"}, "'128' is no segment length"},
      {{"spectrum", "r", "--segment", "2097152"}, "'2097152' is no segment length"},
      {{"spectrum", "r", "--window", "hamming"}, "'hamming' is no window"},
      {{"spectrum", "r", "--scale", "psd"}, "'psd' is no scale"},
      {{"spectrum", "r", "--format", "hdf5"}, "'hdf5' is no spectrum format"},
      {{"spectrum", "r", "--peaks", "-1"}, "'-1' is no number of peaks"},
      {{"spectrum", "r", "--json"}, "spectrum takes no --json"},
      {{"stats", "r", "--segment", "256"}, "stats takes no --segment"},
  };
  for (const auto& c : cases) {
    const ToolCommand command = ReadToolCommand(c.args);
    EXPECT_EQ(command.action, ToolAction::Refuse) << c.args[0];
    EXPECT_NE(command.refusal.find(c.why), std::string::npos) << command.refusal;
  }
}

// The fixture's recording has 2000 cycles in the first file. Rows 0 to 99 of the second file sit
// at cycles 2000 to 2099, the 300 lost cycles at 2100 to 2399, and rows 100 to 999 at 2400 to
// 3299, so end() is 3300.
class Times : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  // 1 us period (the fixture's run); a loss of 300 cycles before row 100 of the second file.
  testing::MadeRecording made{folder, {{2000, {}}, {1000, {{100, 300}}}}};
  std::shared_ptr<const Recording> recording = Recording::Open(made.indexPath());
};

TEST_F(Times, PlaceSecondsCyclesAndUtc) {
  const Recording& r = *recording;
  ASSERT_EQ(r.periodUs(), 1.0);
  // A run's cycle c falls due at (c + 1) periods.
  EXPECT_EQ(PlaceTime(r, "0", true), 0u);
  // 0.001 s is 1000 us, the due time of cycle 999 when each period is 1 us.
  EXPECT_EQ(PlaceTime(r, "0.001", true), 999u);
  EXPECT_EQ(PlaceTime(r, "1ms", false), 999u);
  // 0.0010005 s falls between cycle 999, due at 1000 us, and cycle 1000, due at 1001 us. With true
  // PlaceTime takes the later cycle, with false the earlier one.
  EXPECT_EQ(PlaceTime(r, "0.0010005s", true), 1000u);
  EXPECT_EQ(PlaceTime(r, "0.0010005s", false), 999u);
  // A leading # names a cycle on the axis directly.
  EXPECT_EQ(PlaceTime(r, "#1234", true), 1234u);
  // UtcTextOf and PlaceTime must round-trip: the UTC text of cycle 1500 places back on 1500, with
  // or without its closing Z.
  const std::string utc = UtcTextOf(r, 1500);
  EXPECT_EQ(PlaceTime(r, utc, true), 1500u);
  EXPECT_EQ(PlaceTime(r, utc.substr(0, utc.size() - 1), false), 1500u);  // without the Z
  // Text that is neither a time nor a cycle, and a # with no number, throw StretchError instead of
  // placing anything.
  EXPECT_THROW(PlaceTime(r, "soon", true), StretchError);
  EXPECT_THROW(PlaceTime(r, "#", true), StretchError);
}

TEST_F(Times, AStretchOutsideOrInsideALossIsSaidPlainly) {
  const Recording& r = *recording;
  // With neither end given, the stretch is the whole axis, from cycle 0 to end() - 1.
  const Stretch whole = ResolveStretch(r, std::nullopt, std::nullopt);
  EXPECT_EQ(whole.first, 0u);
  EXPECT_EQ(whole.last, r.end() - 1);
  // why returns the StretchError's reason, or "accepted" when ResolveStretch throws nothing.
  const auto why = [&](const char* from, const char* to) {
    try {
      ResolveStretch(r, from ? std::optional<std::string>(from) : std::nullopt,
                     to ? std::optional<std::string>(to) : std::nullopt);
    } catch (const StretchError& e) {
      return e.why;
    }
    return std::string("accepted");
  };
  EXPECT_NE(why("#5000", nullptr).find("lies outside the recording"), std::string::npos);
  // #2110 to #2350 lies within the lost cycles 2100 to 2399, so no stored cycle is left in it.
  EXPECT_NE(why("#2110", "#2350").find("lies inside a loss"), std::string::npos);
  EXPECT_NE(why("#20", "#10").find("ends before it begins"), std::string::npos);
  // 2099 is the last stored cycle before the loss and 2400 the first one after it, so a stretch
  // around the hole is taken.
  EXPECT_EQ(why("#2099", "#2400"), "accepted");
}

}  // namespace
}  // namespace trelvan
