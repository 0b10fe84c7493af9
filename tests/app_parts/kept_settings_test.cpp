/*
 * Checks that kept settings are filtered key by key, and that the settings file carries them to
 * disk and back. AllValid builds one legal value for every key. The first test expects that map
 * back whole; the second spoils one key at a time and expects ValidKeptValues to drop that key, or
 * that key and its partner. SettingsFileTest gives each test a fresh temporary folder and a path
 * two folders below it. WriteKeptSettings must therefore make the folders itself, while WriteRaw
 * places exact bytes there for ReadKeptSettings to reject or filter.
 */
#include "app/parts/kept_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/parts/settings_file.h"

namespace trelvan {
namespace {

// A full set of values, each one its key may hold.
KeptValues AllValid() {
  // Several values sit right at an accepted edge that a failing case crosses: MaxCycles 4294967295
  // against 4294967296, AutoSaveFolder "/tmp/" against "/tmp", TrigMode "IO " with its trailing
  // space against "IO", PeriodUnit "MS" against "ms". "/" "x" joins to "/x", since a bare "/" is
  // refused for LoadFromFolder.
  KeptValues v{{kept::MainChan, "AN3"},        {kept::MaxCycles, "4294967295"},
               {kept::Period, "1"},            {kept::PeriodUnit, "MS"},
               {kept::TrigMode, "IO "},        {kept::IoType, "Both"},
               {kept::TrigVol, "65535"},       {kept::TrigDirection, "<"},
               {kept::Range, "-5~+5V"},        {kept::Oversampling, "Invaild"},
               {kept::AutoSaveFolder, "/tmp/"}, {kept::SaveAsFolder, "/home/u/runs"},
               {kept::LoadFromFolder, "/"  "x"}, {kept::LogSaveFolder, "/tmp/ü ß"},
               {kept::ImageFolder, "/tmp"},     {kept::XDivision, "6400"},
               {kept::YIncrement, "0.0009765625"}, {kept::YShift, "-10000"},
               {kept::Page, "1"},               {kept::TableMode, "hex"},
               {kept::X, "-20"},                {kept::Y, "100000"},
               {kept::RecordingWidth, "1600"},  {kept::RecordingHeight, "200"},
               {kept::RecordingChannels, "10110000"}, {kept::RecordingYAxis, "fixed"},
               {kept::RecordingYMin, "-0.25"},  {kept::RecordingYMax, "1,5"}};
  // Eight factors, one per channel: a sign, a decimal comma, an exponent, zero, a leading dot, and
  // 123456789, where 1234567890 is refused below.
  const char* factors[] = {"1.00", "-2", "1,5", "1e3", "0", ".5", "123456789", "-1.5e-3"};
  // Factor(ch) gives the key for one channel; channels 0 to 7 all get a value.
  for (int ch = 0; ch < 8; ++ch) v[kept::Factor(ch)] = factors[ch];
  return v;
}

// Nothing is rewritten either: "1,5" must come back with its comma and "1.00" with its zeros.
TEST(KeptSettings, ValidValuesAreKeptWhole) {
  const KeptValues all = AllValid();
  EXPECT_EQ(ValidKeptValues(all), all);
}

// Each value a key may not hold is dropped alone (its control keeps its
// default); the Y axis's pair and the window's corner go together.
TEST(KeptSettings, GarbageEmptyAndOutOfRangeFallBackToTheDefault) {
  // Each case is one key and a text that this key must refuse.
  const struct {
    const std::string key;
    const char* text;
  } cases[] = {
      {kept::MainChan, "AN9"},           {kept::MainChan, "an1"},        {kept::MainChan, ""},
      {kept::MaxCycles, "4294967296"},   {kept::MaxCycles, "-1"},        {kept::MaxCycles, "12a"},
      {kept::MaxCycles, " 5"},           {kept::Period, "65536"},        {kept::Period, ""},
      {kept::Period, "99999999999999999999"}, {kept::TrigVol, "-500"},   {kept::TrigVol, "+5"},
      {kept::PeriodUnit, "ms"},          {kept::TrigMode, "IO"},         {kept::Oversampling, "128"},
      {kept::Factor(0), ""},             {kept::Factor(1), "abc"},       {kept::Factor(2), "1e39"},
      {kept::Factor(3), "1234567890"},   {kept::Factor(4), "nan"},       {kept::Factor(7), "0x10"},
      {kept::AutoSaveFolder, "data/"},   {kept::AutoSaveFolder, "/tmp"}, {kept::AutoSaveFolder, ""},
      {kept::SaveAsFolder, "relative"},  {kept::LoadFromFolder, "/"},    {kept::XDivision, "60"},
      {kept::XDivision, "12800"},        {kept::XDivision, "0"},         {kept::Page, "2"},
      {kept::Page, "-1"},                {kept::TableMode, "HEX"},       {kept::X, "100001"},
      {kept::YIncrement, "3"},           {kept::YIncrement, "32"},       {kept::YIncrement, "0.00048828125"},
      {kept::YIncrement, "2x"},          {kept::YShift, "10001"},        {kept::YShift, "1.5"},
      {kept::RecordingWidth, "199"},     {kept::RecordingHeight, "x"},   {kept::RecordingChannels, "1111111"},
      {kept::RecordingChannels, "11111112"}, {kept::RecordingYAxis, "Fit"},
      {kept::RecordingYMin, ""},         {kept::RecordingYMax, "999999999999999999999999999999999"},
  };
  // Every case starts from the full valid map with only one value replaced, so dropping any other
  // key shows up as a mismatch.
  for (const auto& c : cases) {
    KeptValues read = AllValid();
    read[c.key] = c.text;
    KeptValues expected = AllValid();
    expected.erase(c.key);
    // YIncrement and YShift live or die as a pair: a bad YShift of "1.5" also removes the valid
    // YIncrement.
    if (c.key == kept::YIncrement || c.key == kept::YShift) {
      expected.erase(kept::YIncrement);
      expected.erase(kept::YShift);
    }
    if (c.key == kept::RecordingYMin || c.key == kept::RecordingYMax) {
      expected.erase(kept::RecordingYMin);
      expected.erase(kept::RecordingYMax);
    }
    // X and Y are the window's corner: X "100001" takes the valid Y "100000" with it.
    if (c.key == kept::X || c.key == kept::Y) {
      expected.erase(kept::X);
      expected.erase(kept::Y);
    }
    // The streamed text names the failing case, because one loop runs all of them.
    EXPECT_EQ(ValidKeptValues(read), expected) << c.key << " = \"" << c.text << "\"";
  }
  // Keys outside the known set are removed, and so is the format mark itself, so the result equals
  // AllValid exactly.
  KeptValues unknown = AllValid();
  unknown["adc/Unknown"] = "1";
  unknown[KeptFormatKey] = KeptFormat;
  EXPECT_EQ(ValidKeptValues(unknown), AllValid());
}

struct SettingsFileTest : ::testing::Test {
  QTemporaryDir dir;
  // The file lies two folders deep inside a fresh temporary folder, and neither folder exists
  // until something writes there.
  QString Path() const { return dir.filePath("config/trelvan/trelvan.ini"); }
  // Writes exact bytes without going through WriteKeptSettings; an ASSERT failure here returns
  // only from this helper.
  void WriteRaw(const QByteArray& bytes) {
    QDir().mkpath(dir.filePath("config/trelvan"));
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(SettingsFileTest, WrittenValuesReadBackInAFolderMadeForThem) {
  EXPECT_EQ(ReadKeptSettings(Path()).values, KeptValues{});  // no file: defaults, nothing said
  EXPECT_TRUE(ReadKeptSettings(Path()).problem.isEmpty());
  // WriteKeptSettings returns an empty string on success and the reason on failure; comparing as
  // std::string prints that reason.
  ASSERT_EQ(WriteKeptSettings(Path(), AllValid()).toStdString(), "");
  const KeptSettingsRead read = ReadKeptSettings(Path());
  EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
  EXPECT_EQ(read.values, AllValid());
  // A second write replaces every value.
  ASSERT_EQ(WriteKeptSettings(Path(), {{kept::Page, "0"}}).toStdString(), "");
  EXPECT_EQ(ReadKeptSettings(Path()).values, (KeptValues{{kept::Page, "0"}}));
}

TEST_F(SettingsFileTest, ForeignOrDamagedFileIsIgnoredWithOneLine) {
  // Each of these four files must give no values and the same one-line message.
  const QByteArray files[] = {
      "[adc]\nPeriod=7\n",                                 // no format mark: another program's
      "format=trelvan-settings-9\n[adc]\nPeriod=7\n",      // a later format
      QByteArray("\x00\xff\xfe garbage \x01\n[[[\n=\n", 17),  // no INI text at all
      "",                                                  // empty
  };
  // Each pass overwrites the same file, so the four cases don't mix.
  for (const QByteArray& bytes : files) {
    WriteRaw(bytes);
    const KeptSettingsRead read = ReadKeptSettings(Path());
    EXPECT_EQ(read.values, KeptValues{}) << bytes.toStdString();
    EXPECT_EQ(read.problem.toStdString(),
              ("The settings file " + Path() +
               " is not Trelvan's or is damaged: it was ignored, and the window starts with its defaults.")
                  .toStdString());
  }
  // A folder in the file's place.
  QFile::remove(Path());
  // mkpath on the file's own path leaves a folder named like the file.
  QDir().mkpath(Path());
  EXPECT_TRUE(ReadKeptSettings(Path()).problem.contains("is no regular file"));
  // Writing over a folder fails with a short reason instead of an exception.
  EXPECT_EQ(WriteKeptSettings(Path(), AllValid()).toStdString(), "it cannot be written");
}

TEST_F(SettingsFileTest, OutOfRangeValuesOfAGoodFileAreDroppedOneByOne) {
  // The format mark is good, so a bad value is dropped alone and no problem is reported: Period
  // 65536 and the list "AN2, AN3" go, while TrigVol 500 stays.
  WriteRaw("format=trelvan-settings-1\n[adc]\nPeriod=65536\nTrigVol=500\nMainChan=AN2, AN3\n"
           "[window]\nPage=1\n");
  const KeptSettingsRead read = ReadKeptSettings(Path());
  EXPECT_TRUE(read.problem.isEmpty());
  // The extra parentheses keep the braced initializer's commas from splitting the macro's
  // arguments.
  EXPECT_EQ(read.values, (KeptValues{{kept::TrigVol, "500"}, {kept::Page, "1"}}));
}

}  // namespace
}  // namespace trelvan
