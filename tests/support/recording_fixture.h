#pragma once
// A window on the simulated module in its test pattern (each cycle carries
// its number in the run, so a gap shows) with its clock driven by hand, and
// the checks of what a run leaves on disk: its files, their sidecars and the
// run's index.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <nlohmann/json.hpp>

#include "app/main_form.h"
#include "app/parts/file_operations.h"
#include "device/linked/linked_device_library.h"
#include "files/file_test_support.h"
#include "kavrel_sim.h"
#include "support/file_work_settle.h"
#include "support/scripted_dialogs.h"

namespace trelvan {

using nlohmann::json;

inline json ReadJson(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return json::parse(file.readAll().toStdString());  // throws on a broken file
}

inline int64_t UtcUsOf(const std::string& text) {
  // "2026-12-11T14:30:00.000001Z"
  std::tm tm{};
  int micros = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &micros),
            7)
      << text;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&tm)) * 1'000'000 + micros;
}

struct RecordingFixture : ::testing::Test {
  QTemporaryDir temp;
  QString folder;
  LinkedDeviceLibrary device;
  testing::ScriptedDialogs dialogs;
  std::unique_ptr<TMainForm> form;
  uint64_t moduleUs = 0;  // the PC's clock follows the module's

  void Open(uint32_t capacity, const QString& into = {}) {
    folder = into.isEmpty() ? temp.path() : into;
    KavrelSim_Reset();
    KavrelSim_SetManualClock(1);
    KavrelSim_SelectSource(KAVREL_SIM_SEQUENCE);
    form = std::make_unique<TMainForm>(device, dialogs, capacity, PollMode::ByHand);
    form->SetSteadyClock([this] { return static_cast<int64_t>(1'000'000 + moduleUs); });
    form->FormCreate();
    form->Edit45->setText(folder + "/");
    form->Button7Click();
    ASSERT_NE(form->acq.deviceIndex, 255);
    form->Edit1->setText("10");
    form->ComboBox6->setCurrentIndex(0);  // 10 us: 20,000 cycles a tick
  }
  void Start() {
    form->Button2Click();
    form->Button1Click();
    ASSERT_TRUE(IsRunning(form->acq.adcConfig));
    form->Timer1->stop();  // the test ticks by hand
  }
  void TearDown() override {
    if (form) {
      dialogs.chooseAnswers.assign({2});
      form->close();
    }
    form.reset();
    KavrelSim_Reset();
  }
  void Settle() { testing::SettleFileWork(*form); }
  void Advance(uint64_t us) {
    KavrelSim_AdvanceClock(us);
    moduleUs += us;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Advance(200'000);
      form->Timer1Timer();
      Settle();
    }
  }
  QStringList Names(const QString& pattern) const {
    QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    names.sort();
    return names;
  }
  // The index of the latest run (one file per run).
  json Index() {
    json found;
    int runs = 0;
    for (const QString& name : Names("*.recording.json")) {
      json index = ReadJson(folder + "/" + name);
      if (index["run_id"] == form->acq.run.runId) {
        ++runs;
        found = std::move(index);
      }
    }
    EXPECT_EQ(runs, 1);
    return found;
  }
  std::vector<uint32_t> NumbersOf(const std::string& name) {
    QFile file(folder + "/" + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return testing::CycleNumbers(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size()) / 16);
  }
  // Every file the index lists is on disk with its sidecar, both saying the
  // same, its size and first cycle number as listed, files one after another.
  void ExpectIndexMatchesTheFiles(const json& index) {
    uint64_t next = 0;
    uint32_t sequence = 1;
    for (const json& entry : index["files"]) {
      const std::string name = entry["name"];
      const json sidecar = ReadJson(folder + "/" + QString::fromStdString(name) + ".json");
      EXPECT_EQ(sidecar["format"], "trelvan-sample-file");
      EXPECT_EQ(sidecar["file"], name);
      EXPECT_EQ(sidecar["run_id"], index["run_id"]);
      EXPECT_EQ(sidecar["sequence"], sequence++);
      for (const char* key : {"first_cycle_index", "cycles", "first_cycle_utc", "losses"}) {
        EXPECT_EQ(sidecar[key], entry[key]) << name << " " << key;
      }
      const std::vector<uint32_t> numbers = NumbersOf(name);
      EXPECT_EQ(numbers.size(), entry["cycles"].get<uint64_t>()) << name;
      EXPECT_EQ(sidecar["bytes"], numbers.size() * 16);
      const uint64_t first = entry["first_cycle_index"];
      if (entry["losses"].empty()) {
        EXPECT_EQ(first, next) << name;
      }
      ASSERT_FALSE(numbers.empty());
      uint64_t atRowZero = 0;  // a gap right before the file's first row
      for (const json& loss : entry["losses"]) atRowZero += loss["row"] == 0 ? loss["cycles"].get<uint64_t>() : 0;
      EXPECT_EQ(numbers[0], first + atRowZero) << name << ": its first cycle's number is its index in the run";
      next = first + numbers.size();
      for (const json& loss : entry["losses"]) next += loss["cycles"].get<uint64_t>();
      // The first cycle falls due one period after the FIFO's initialisation.
      EXPECT_EQ(UtcUsOf(entry["first_cycle_utc"]), UtcUsOf(index["started_utc"]) + static_cast<int64_t>(first + 1) * 10)
          << name;
    }
  }
};

}  // namespace trelvan
