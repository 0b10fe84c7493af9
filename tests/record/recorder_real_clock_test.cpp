// The one run on the simulated module's real clock: 20 s at 1 us (the top
// rate) with the test pattern, read back by the Python reader: every cycle
// once, and the volts the window computes for the same settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "acquisition/conversion.h"
#include "device/linked/linked_device_library.h"
#include "files/file_test_support.h"
#include "kavrel_sim.h"
#include "record/recorder.h"

namespace trelvan {
namespace {

#ifdef TRELVAN_SANITIZED_BUILD
constexpr const char* PeriodUs = "10";  // the sanitizers slow every cycle down
#else
constexpr const char* PeriodUs = "1";
#endif

TEST(RecorderRealClock, TwentySecondsAreGaplessWithTheWindowsVolts) {
  KavrelSim_Reset();
  KavrelSim_SelectSource(KAVREL_SIM_SEQUENCE);
  testing::TempFolder temp;
  LinkedDeviceLibrary device;
  RecordOutput quiet;
  RecorderSetup setup;
  setup.device = &device;
  setup.folder = temp.folder();
  setup.settings.period = PeriodUs;
  setup.settings.periodUnit = "US";
  setup.settings.trigMode = "Period";
  setup.settings.range = "-5~+5V";
  setup.settings.factors[1] = "2.5";
  setup.settings.factors[7] = "-1.25";
  setup.durationUs = 20'000'000;
  setup.programVersion = "test";
  Recorder recorder(std::move(setup), quiet);
  ASSERT_EQ(recorder.Run(), CleanExitStatus) << recorder.Summary().reason;
  const RecordSummary s = recorder.Summary();
  EXPECT_EQ(s.lostCycles, 0u);
  EXPECT_EQ(s.storedCycles, s.receivedCycles);
  ASSERT_GT(s.storedCycles, 1'000'000u);
  const AcquisitionState& state = recorder.state();
  KavrelSim_Reset();

  const uint64_t n = s.storedCycles;
  // Rows at the start, at the first files' boundary (where there is one), in
  // the middle and at the end.
  std::vector<uint64_t> rows = {0, 1, 12'345, n / 2, n - 1};
  if (n > StoreCapacity) rows.insert(rows.end(), {StoreCapacity - 1, StoreCapacity});
  const std::string out = temp.file("reader.txt");
  std::string command = "/usr/bin/python3 " TRELVAN_RECORD_TESTS "/check_recording.py " TRELVAN_SOURCE_DIR
                        "/python '" + s.index + "'";
  for (const uint64_t row : rows) command += " " + std::to_string(row);
  ASSERT_EQ(std::system((command + " > '" + out + "'").c_str()), 0) << command;

  std::ifstream in(out);
  std::string word, runState;
  uint64_t cycles = 0, files = 0;
  in >> word >> cycles >> runState >> files;
  EXPECT_EQ(cycles, n);
  EXPECT_EQ(runState, "ended");
  EXPECT_EQ(files, s.files);
  // The window's volts: the store step's conversion of the same codes with
  // the run's range and factors (the test pattern's codes follow from the
  // cycle number).
  for (const uint64_t row : rows) {
    uint64_t shown = 0;
    in >> shown;
    ASSERT_EQ(shown, row);
    const uint32_t number = static_cast<uint32_t>(row);
    int16_t codes[8];
    for (int c = 0; c < 6; ++c) codes[c] = static_cast<int16_t>(static_cast<uint16_t>(number + c));
    codes[6] = static_cast<int16_t>(static_cast<uint16_t>(number >> 16));
    codes[7] = static_cast<int16_t>(static_cast<uint16_t>(number));
    AcquisitionState window(1);
    StoreCyclesAs(window, reinterpret_cast<const uint8_t*>(codes), 1, state.fullScaleVolts, state.channelFactor);
    for (int c = 0; c < 8; ++c) {
      double volts = 0;
      in >> volts;
      EXPECT_EQ(static_cast<float>(volts), window.store.voltsRow(0)[c]) << "row " << row << " AN" << c + 1;
    }
  }
  EXPECT_EQ(state.fullScaleVolts, 5.0f);
  EXPECT_EQ(state.channelFactor[1], 2.5f);
}

}  // namespace
}  // namespace trelvan
