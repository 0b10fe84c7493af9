/*
 * Checks that CaptureWindowSettings, run as one window closes, and ApplyWindowSettings plus
 * PlaceWindow, run on a fresh TMainForm, reproduce the same kept values. The fake device reports a
 * record of its own (period 100), so the tests can tell kept texts apart from what the module
 * says. They also check that an empty kept map, folders that do not exist and an off-screen corner
 * leave the start-up state alone.
 */
#include "app/window_settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QTemporaryDir>

#include "app/main_form.h"
#include "app/parts/dialog_folders.h"
#include "browser/qt/recording_opener.h"
#include "support/fake_device_library.h"
#include "support/scripted_dialogs.h"
#include "views/qt/table_view_adapter.h"
#include "views/qt/wave_chart_adapter.h"
#include "views/wave_chart.h"
#include "views/wave_y_axis.h"

namespace trelvan {
namespace {

// Two windows, one after the other, as two runs of the program.
struct WindowSettingsTest : ::testing::Test {
  testing::FakeDeviceLibrary device;
  testing::ScriptedDialogs dialogs;
  DialogFolders folders;
  QTemporaryDir dir;

  WindowSettingsTest() {
    device.openResult = 0;
    device.config.modeBits = 0x30;  // the module's own record: 100 ms
    device.config.trigBits = 0x01;
    // This 100 is what status panel 4 keeps showing, and what Edit1 shows after any connection but
    // the first.
    device.config.wPeriod = 100;
  }
  std::unique_ptr<TMainForm> NewForm() {
    auto form = std::make_unique<TMainForm>(device, dialogs, 1000, PollMode::ByHand);
    // FormCreate runs before the form is handed back, so the second test's baseline capture is the
    // start-up state.
    form->FormCreate();
    return form;
  }
  QString Folder(const QString& name) {
    // The folder is made on disk because folders that do not exist are left out when kept values
    // are applied.
    QDir().mkpath(dir.filePath(name));
    return dir.filePath(name);
  }
};

TEST_F(WindowSettingsTest, WhatOneRunShowsTheNextShowsAgain) {
  KeptValues kept;
  {
    auto form = NewForm();
    form->Edit1->setText("7");
    form->ComboBox6->setCurrentIndex(0);  // US
    form->Edit4->setText("500");
    form->ComboBox3->setCurrentIndex(1);  // <
    form->ComboBox1->setCurrentIndex(0);  // -5~+5V
    form->factorBoxes[2]->setText("1,5");
    form->Edit45->setText(Folder("autosave") + "/");
    folders.Remember("Save As", Folder("runs") + "/a.bin");
    folders.Remember("Save image", Folder("pictures") + "/chart.png");
    form->Button11->click();  // X: 50 -> 25 -> 10 per division
    form->Button11->click();
    form->Button21->click();  // Y: increment 2 -> 1, then three moves up, one down
    for (int i = 0; i < 3; ++i) form->Button23->click();
    form->Button24->click();
    form->PageControl1->setCurrentIndex(1);
    form->Button8->click();  // hex
    form->move(123, 45);
    // The eight channel flags are kept one character each, in order, so this list becomes
    // "10111110".
    form->recordings().SetLook({1300, 700, {true, false, true, true, true, true, true, false}, false, YRange{-0.25, 1.5}});
    // Captured before close, while every widget still holds this run's values.
    kept = CaptureWindowSettings(*form, folders);
    form->close();
  }
  // Filtering through ValidKeptValues drops nothing, so each captured value passes the next run's
  // checks.
  EXPECT_EQ(ValidKeptValues(kept), kept) << "every value captured is one the next run takes";
  EXPECT_EQ(kept.at(kept::Period), "7");
  EXPECT_EQ(kept.at(kept::YShift), "-2");
  EXPECT_EQ(kept.at(kept::XDivision), "10");
  EXPECT_EQ(kept.count(kept::LoadFromFolder), 0u) << "no file was loaded";
  EXPECT_EQ(kept.at(kept::RecordingChannels), "10111110");
  EXPECT_EQ(kept.at(kept::RecordingYAxis), "fixed");
  EXPECT_EQ(kept.at(kept::RecordingYMin), "-0.25");
  EXPECT_EQ(kept.at(kept::RecordingYMax), "1.5");

  auto form = NewForm();
  // A fresh DialogFolders, so the remembered folders can come only from the kept values.
  DialogFolders next;
  ApplyWindowSettings(*form, next, kept);
  PlaceWindow(*form, kept);
  EXPECT_EQ(CaptureWindowSettings(*form, next), kept);
  EXPECT_EQ(form->wave().yAxis().minimum(), -7.5);
  EXPECT_EQ(form->StatusPanel(8)->text(), "Rangle: -5~+5V") << "the panels that follow the boxes";
  // Applying restores texts and panels only: adcConfig keeps the module's period and no
  // ADCSetConfig call is made.
  EXPECT_EQ(form->StatusPanel(4)->text(), "Period: 100ms") << "adcConfig itself is not changed";
  EXPECT_TRUE(device.count("ADCSetConfig") == 0);

  // The first connection shows the module's record, then the kept texts again.
  form->Button7->click();
  ASSERT_NE(form->acq.deviceIndex, NoDevice);
  EXPECT_EQ(form->Edit1->text(), "7");
  EXPECT_EQ(form->ComboBox6->currentText(), "US");
  EXPECT_EQ(form->StatusPanel(4)->text(), "Period: 100ms");
  // Set Config sends them; a later connection shows the module's record only.
  form->Button2->click();
  // Set Config takes its period from Edit1's restored "7", not from the module's 100.
  EXPECT_EQ(form->acq.adcConfig.wPeriod, 7);
  form->Button7->click();
  // Once the first connection has passed, neither the kept text nor an edit survives a reconnect.
  form->Edit1->setText("9");
  form->Button7->click();
  EXPECT_EQ(form->Edit1->text(), "100") << "the module's record, not the kept text";
  form->close();
}

TEST_F(WindowSettingsTest, NothingKeptLeavesTheStartUpStateAndMissingFoldersAreLeftOut) {
  auto form = NewForm();
  const KeptValues before = CaptureWindowSettings(*form, folders);
  // An empty map is the first run's case, and it must leave every captured value as it was.
  ApplyWindowSettings(*form, folders, {});
  EXPECT_EQ(CaptureWindowSettings(*form, folders), before);
  ApplyWindowSettings(*form, folders, {{kept::AutoSaveFolder, "/nonexistent-trelvan/"},
                                       {kept::SaveAsFolder, "/nonexistent-trelvan"}});
  EXPECT_EQ(CaptureWindowSettings(*form, folders), before);
  // A corner no screen shows leaves the window where it is.
  const QPoint at = form->pos();
  PlaceWindow(*form, {{kept::X, "-90000"}, {kept::Y, "-90000"}});
  EXPECT_EQ(form->pos(), at);
  form->close();
}

}  // namespace
}  // namespace trelvan
