// What a run leaves on disk describes itself: a sidecar beside every sample
// file, an index of the run's files, and the run's last rows in a file of
// their own. The simulated module in its test pattern (each cycle carries its
// number in the run, so a gap shows) with its clock driven by hand.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "acquisition/conversion.h"
#include "app/main_form.h"
#include "app/parts/file_operations.h"
#include "device/linked/linked_device_library.h"
#include "files/file_test_support.h"
#include "files/recording_json.h"
#include "device/log_colours.h"
#include "kavrel_sim.h"
#include "support/file_work_settle.h"
#include "support/recording_fixture.h"
#include "support/scripted_dialogs.h"

namespace trelvan {
namespace {

using nlohmann::json;

TEST_F(RecordingFixture, ThreeAutoSavesAndAStopGiveFourFilesTheirSidecarsAndOneIndex) {
  Open(50'000);
  Start();
  Ticks(8);  // 160,000 cycles: three auto-saves and 10,000 in the store
  form->Button1Click();
  Settle();
  EXPECT_EQ(Names("*.bin").size(), 4);
  EXPECT_EQ(Names("*.bin.json").size(), 4);
  const json index = Index();
  EXPECT_EQ(index["format"], "trelvan-recording");
  EXPECT_EQ(index["version"], 1);
  EXPECT_EQ(index["state"], "ended");
  EXPECT_FALSE(index["ended_utc"].is_null());
  EXPECT_EQ(index["period_us"], 10);
  EXPECT_EQ(index["sample_rate_hz"], 100000.0);
  EXPECT_EQ(index["stored_cycles"], 160'000);
  EXPECT_EQ(index["estimated_lost_cycles"], 0);
  ASSERT_EQ(index["files"].size(), 4u);
  const uint64_t firsts[] = {0, 50'000, 100'000, 150'000};
  const uint64_t counts[] = {50'000, 50'000, 50'000, 10'000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(index["files"][i]["first_cycle_index"], firsts[i]) << i;
    EXPECT_EQ(index["files"][i]["cycles"], counts[i]) << i;
  }
  ExpectIndexMatchesTheFiles(index);
  EXPECT_EQ(form->acq.store.cycleCount, 10'000u) << "the store keeps the last rows for viewing";
  // A Start after that asks nothing: they are saved.
  const int asked = dialogs.asked.size();
  form->Button1Click();
  EXPECT_TRUE(IsRunning(form->acq.adcConfig));
  EXPECT_EQ(dialogs.asked.mid(asked).filter("Discard them?").size(), 0);
}

TEST_F(RecordingFixture, AnOverflowIsInTheSidecarOfTheFileWhereTheGapIs) {
  Open(200'000);  // a store every 10 ticks
  Start();
  Ticks(13);
  Advance(20'500'000);  // the FIFO's 20 s, then 0.5 s dropped
  Ticks(120);
  const uint64_t dropped = KavrelSim_DroppedCycles();
  ASSERT_GT(dropped, 40'000u);
  form->Button1Click();
  Settle();
  const json index = Index();
  ExpectIndexMatchesTheFiles(index);
  int withLoss = 0;
  for (const json& entry : index["files"]) {
    if (entry["losses"].empty()) continue;
    ++withLoss;
    ASSERT_EQ(entry["losses"].size(), 1u);
    const uint64_t row = entry["losses"][0]["row"];
    const double cycles = entry["losses"][0]["cycles"];
    EXPECT_NEAR(cycles, static_cast<double>(dropped), std::max(2000.0, 0.01 * static_cast<double>(dropped)));
    // The gap in the cycles' numbers sits just before that row.
    const std::vector<uint32_t> numbers = NumbersOf(entry["name"]);
    ASSERT_LT(row, numbers.size());
    EXPECT_EQ(numbers[row] - numbers[row - 1] - 1, dropped) << "row " << row;
    EXPECT_EQ(row, 2'260'000u - entry["first_cycle_index"].get<uint64_t>()) << "after the 2,260,000 cycles read";
  }
  EXPECT_EQ(withLoss, 1);
  EXPECT_NEAR(index["estimated_lost_cycles"].get<double>(), static_cast<double>(dropped), 2000.0);
}

// A pause for an auto-save (the writer held) is in the sidecar of the file
// whose rows it follows.
TEST_F(RecordingFixture, APauseIsInTheSidecarAtItsRow) {
  testing::GatedWriter slow;
  Open(50'000);
  form->files().SetFileWriter(slow);
  form->files().SetWriterBudgetBytes(uint64_t{50'000} * CycleBytes);  // one store: the next full one pauses
  Start();
  const auto tickHeld = [&] {
    Advance(200'000);
    form->Timer1Timer();
    QCoreApplication::processEvents();
  };
  for (int i = 0; i < 5; ++i) tickHeld();  // the first store held at the writer, the second full
  ASSERT_TRUE(form->acq.store.full());
  tickHeld();
  tickHeld();
  slow.syncGate.OpenForGood();
  Settle();
  Ticks(1);
  form->Button1Click();
  Settle();
  const json index = Index();
  ExpectIndexMatchesTheFiles(index);
  ASSERT_GE(index["files"].size(), 2u);
  ASSERT_GE(index["files"].size(), 3u);
  const json pauses = index["files"][2]["pauses"];
  ASSERT_EQ(pauses.size(), 1u) << index.dump(2);
  EXPECT_EQ(pauses[0]["row"], 0) << "before the third file's first row: the cycles read after the pause";
  EXPECT_NEAR(pauses[0]["seconds"].get<double>(), 0.4, 1e-9);
  EXPECT_TRUE(index["files"][0]["pauses"].empty());
  EXPECT_TRUE(index["files"][1]["pauses"].empty());
}

// A crash between two files leaves an index that lists the complete ones.
TEST_F(RecordingFixture, TheIndexListsTheCompleteFilesWhileTheRunGoesOn) {
  Open(50'000);
  Start();
  Ticks(6);  // two files written, a third store filling
  const json index = Index();
  EXPECT_EQ(index["state"], "recording");
  EXPECT_TRUE(index["ended_utc"].is_null());
  ASSERT_EQ(index["files"].size(), 2u);
  ExpectIndexMatchesTheFiles(index);
}

TEST_F(RecordingFixture, ARemovalEndsTheRunWithItsLastFile) {
  Open(50'000);
  Start();
  Ticks(3);  // one file, 10,000 in the store
  ASSERT_TRUE(KavrelSim_Unplug());
  ASSERT_TRUE(KavrelSim_WaitNotifications(5'000));
  QCoreApplication::processEvents();
  Settle();
  const json index = Index();
  EXPECT_EQ(index["state"], "removed");
  ASSERT_EQ(index["files"].size(), 2u);
  EXPECT_EQ(index["files"][1]["cycles"], 10'000);
  ExpectIndexMatchesTheFiles(index);
}

TEST_F(RecordingFixture, AFailedLastFileFallsUnderTheConsentQuestion) {
  Open(50'000);
  Start();
  Ticks(3);
  const QString away = folder + "-away";
  ASSERT_TRUE(QDir().rename(folder, away));
  form->Button1Click();  // the last file cannot be written
  Settle();
  dialogs.chooseAnswers.push_back(1);  // No
  form->Button1Click();
  EXPECT_FALSE(IsRunning(form->acq.adcConfig));
  EXPECT_EQ(dialogs.asked.filter("10000 cycles are not saved to a file. Discard them?").size(), 1);
  ASSERT_TRUE(QDir().rename(away, folder));
}

// Save As writes a sidecar too, for .bin and .txt, with the run's place of
// the rows.
TEST_F(RecordingFixture, SaveAsWritesASidecar) {
  Open(50'000);
  Start();
  Ticks(3);
  form->Button1Click();
  Settle();
  for (const auto& [filter, name] : {std::pair{0, "mine.bin"}, std::pair{1, "mine.txt"}}) {
    dialogs.saveAnswers.push_back({temp.path() + "/" + name, filter});
    form->Button4Click();
    Settle();
    const json sidecar = ReadJson(temp.path() + "/" + name + ".json");
    EXPECT_EQ(sidecar["file"], name);
    EXPECT_EQ(sidecar["content"], filter == 0 ? "codes" : "volts_text");
    EXPECT_EQ(sidecar["cycles"], 10'000);
    EXPECT_EQ(sidecar["first_cycle_index"], 50'000);
    EXPECT_TRUE(sidecar["sequence"].is_null()) << "the user's own copy is no file of the run";
  }
}

// Load From converts as it always has (the range now set, no factors) and
// says in red when the file's sidecar tells of another range or factors.
TEST_F(RecordingFixture, LoadFromSaysWhenTheFileWasRecordedWithAnotherConversion) {
  Open(50'000);
  form->ComboBox1->setCurrentIndex(0);  // +/-5 V
  for (QLineEdit* box : form->factorBoxes) box->setText("2");
  Start();
  Ticks(3);
  form->Button1Click();
  Settle();
  const json index = Index();
  const QString first = folder + "/" + QString::fromStdString(index["files"][0]["name"]);
  FileConversion recorded{5.0f, {}};
  recorded.factors.fill(2.0f);
  const std::string line = ConversionDiffersMessage(first.toStdString(), recorded, 10.0f);
  EXPECT_EQ(line, first.toStdString() +
                      " was recorded at +/-5 V with the factors 2 2 2 2 2 2 2 2; it is loaded at +/-10 V without "
                      "factors: its volts are not the recorded ones!");
  form->ComboBox1->setCurrentIndex(1);  // +/-10 V
  form->Button2Click();
  const auto load = [&](const QString& path) {
    dialogs.confirmAnswers.push_back(true);
    dialogs.openAnswers.push_back({path, 0});
    form->Button27Click();
    Settle();
    Settle();
  };
  load(first);
  EXPECT_EQ(form->acq.store.cycleCount, 50'000u);
  int lines = 0;
  for (const LogLine& l : form->log().Lines()) lines += l.text.ends_with(line) ? 1 : 0;
  EXPECT_EQ(lines, 1);

  // The same range and no factors: nothing to say.
  for (QLineEdit* box : form->factorBoxes) box->setText("1");
  Start();
  Ticks(3);
  form->Button1Click();
  Settle();
  EXPECT_EQ(Names("*.recording.json").size(), 2) << "two runs started within a second: a numbered index";
  const QString last = folder + "/" + QString::fromStdString(Index()["files"][0]["name"]);
  const auto before = form->log().Lines().size();
  load(last);
  const auto after = form->log().Lines();
  for (std::size_t i = before; i < after.size(); ++i) {
    EXPECT_EQ(after[i].text.find("recorded at"), std::string::npos) << after[i].text;
  }
}

// With TRELVAN_RECORDING_FIXTURE set: a recording with a loss, odd factors
// and the +/-5 V range, kept in that folder with the volts the program
// computes for every stored cycle (float32, file order) and the losses as
// written, for the reader's own tests.
TEST_F(RecordingFixture, WritesTheReadersFixture) {
  const char* into = std::getenv("TRELVAN_RECORDING_FIXTURE");
  if (!into || !*into) GTEST_SKIP() << "TRELVAN_RECORDING_FIXTURE is not set";
  ASSERT_TRUE(QDir().mkpath(into));
  Open(200'000, QString::fromLocal8Bit(into));
  form->ComboBox1->setCurrentIndex(0);  // +/-5 V
  const char* factors[] = {"1.5", "-0.75", "1", "0.1", "2", "1", "3.3", "1"};
  for (int c = 0; c < 8; ++c) form->factorBoxes[c]->setText(factors[c]);
  Start();
  Ticks(13);
  Advance(20'500'000);
  Ticks(30);
  form->Button1Click();
  Settle();
  const json index = Index();
  const float fullScale = form->acq.run.fullScaleVolts;
  const auto runFactors = form->acq.run.factors;
  EXPECT_EQ(fullScale, 5.0f);
  std::ofstream volts(std::string(into) + "/expected_volts.f32", std::ios::binary);
  json losses = json::array();
  for (const json& entry : index["files"]) {
    const std::string name = entry["name"];
    QFile file(folder + "/" + QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* codes = reinterpret_cast<const int16_t*>(bytes.constData());
    std::vector<float> rows(static_cast<std::size_t>(bytes.size()) / 2);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = CodeToVolts(codes[i], fullScale) * runFactors[i % 8];
    volts.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size() * sizeof(float)));
    for (const json& loss : entry["losses"]) losses.push_back({{"file", name}, {"row", loss["row"]}, {"cycles", loss["cycles"]}});
  }
  std::ofstream(std::string(into) + "/expected_losses.json") << losses.dump(2);
  EXPECT_EQ(losses.size(), 1u);
}

}  // namespace
}  // namespace trelvan
