/*
 * Converts the main window's state to and from KeptValues, a map of strings under kept:: keys.
 * Capture reads the controls and view objects as text. Apply writes the texts back, mostly by
 * clicking the form's own buttons, so that the chart, table and panels go through their usual
 * handlers. Chart scales are kept as values but replayed as clicks, so restoring them reaches the
 * kept value only when the button steps land on it. Panel texts are put back a second time after
 * the first device connection overwrites them.
 */
#include "app/window_settings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <array>
#include <cmath>
#include <memory>

#include "app/main_form.h"
#include "app/parts/dialog_folders.h"
#include "browser/qt/recording_opener.h"
#include "browser/window_look.h"
#include "views/qt/table_view_adapter.h"
#include "views/qt/wave_chart_adapter.h"
#include "views/wave_chart.h"
#include "views/wave_ladder.h"
#include "views/wave_y_axis.h"

namespace trelvan {

namespace {

// Dialog titles and their keys.
constexpr std::array<std::pair<const char*, const char*>, 4> DialogKeys = {{
    {"Save As", kept::SaveAsFolder},
    {"Load From", kept::LoadFromFolder},
    {"Save as", kept::LogSaveFolder},
    {"Save image", kept::ImageFolder},
}};

// Exactly one of combo and edit is set; callers branch on combo.
struct PanelBox {
  const char* key;
  QComboBox* combo;
  QLineEdit* edit;
};

// Capture and ShowPanel both walk this list, so a control added here is both saved and restored.
std::array<PanelBox, 10> PanelBoxes(const TMainForm& f) {
  return {{{kept::MainChan, f.ComboBox8, nullptr},
           {kept::MaxCycles, nullptr, f.Edit2},
           {kept::Period, nullptr, f.Edit1},
           {kept::PeriodUnit, f.ComboBox6, nullptr},
           {kept::TrigMode, f.ComboBox5, nullptr},
           {kept::IoType, f.ComboBox4, nullptr},
           {kept::TrigVol, nullptr, f.Edit4},
           {kept::TrigDirection, f.ComboBox3, nullptr},
           {kept::Range, f.ComboBox1, nullptr},
           {kept::Oversampling, f.ComboBox2, nullptr}}};
}

std::string Text(const QString& text) { return text.toStdString(); }
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The kept panel texts into the boxes; true when any was kept.
bool ShowPanel(TMainForm& form, const KeptValues& values) {
  bool shown = false;
  for (const PanelBox& box : PanelBoxes(form)) {
    const auto it = values.find(box.key);
    if (it == values.end()) continue;
    shown = true;
    if (box.combo) {
      // findText gives -1 for a text that is no item, which clears the selection; setEditText
      // still shows the kept text in the editable box.
      box.combo->setCurrentIndex(box.combo->findText(Text(it->second), Qt::MatchExactly));
      box.combo->setEditText(Text(it->second));
    } else {
      box.edit->setText(Text(it->second));
    }
  }
  // The status panels are refreshed once, after all the kept texts are in.
  if (shown) static_cast<AcquisitionHooks&>(form).UpdateStatusPanels();  // the panels that follow the boxes
  return shown;
}

void ShowChart(TMainForm& form, const KeptValues& values) {
  WaveChartAdapter& wave = form.wave();
  if (const auto it = values.find(kept::XDivision); it != values.end()) {
    const uint32_t division = static_cast<uint32_t>(std::stoul(it->second));
    // Each click moves the division one ladder step towards the target, Button12 when below it and
    // Button11 when above. The cap at the ladder's length stops the loop when the kept division is
    // not on the ladder.
    for (std::size_t step = 0; step < WaveDivisionLadder.size() && wave.waveDivision() != division; ++step) {
      (wave.waveDivision() < division ? form.Button12 : form.Button11)->click();
    }
  }
  const auto inc = values.find(kept::YIncrement);
  const auto shift = values.find(kept::YShift);
  if (inc == values.end() || shift == values.end()) return;
  const double increment = std::stod(inc->second);
  // The same approach is used for the y increment, capped at 16 clicks. The comparison is exact,
  // which is why Capture keeps the increment with 17 significant digits.
  for (int step = 0; step < 16 && wave.yAxis().increment() != increment; ++step) {
    (wave.yAxis().increment() < increment ? form.Button22 : form.Button21)->click();
  }
  // Each move shifts the axis by one increment: Move Up lowers it.
  const long long moves = std::stoll(shift->second);
  // Done after the increment is restored, because each move is one increment: a kept shift of -3
  // gives three clicks on Button23, +2 two clicks on Button24.
  for (long long m = 0; m < std::llabs(moves); ++m) (moves < 0 ? form.Button23 : form.Button24)->click();
}

bool IsFolder(const std::string& path) { return QFileInfo(Text(path)).isDir(); }

}  // namespace

KeptValues CaptureWindowSettings(const TMainForm& form, const DialogFolders& folders) {
  KeptValues values;
  for (const PanelBox& box : PanelBoxes(form)) {
    // Both kinds of control are kept as their shown text, never as an index.
    values[box.key] = Text(box.combo ? box.combo->currentText() : box.edit->text());
  }
  for (int ch = 0; ch < 8; ++ch) values[kept::Factor(ch)] = Text(form.factorBoxes[ch]->text());
  values[kept::AutoSaveFolder] = Text(form.Edit45->text());
  for (const auto& [title, key] : DialogKeys) {
    const QString folder = folders.LastFolder(title);
    // A title with no remembered folder leaves its key absent rather than empty.
    if (!folder.isEmpty()) values[key] = Text(folder);
  }
  TMainForm& f = const_cast<TMainForm&>(form);  // the adapters' readers are not const
  values[kept::XDivision] = std::to_string(f.wave().waveDivision());
  const WaveYAxis& y = f.wave().yAxis();
  // 17 significant digits let the double be read back unchanged, so ShowChart's exact comparison
  // can match.
  values[kept::YIncrement] = Text(QString::number(y.increment(), 'g', 17));
  // For example, increment 0.5 and minimum -2.0 give -4 + 5.5 = 1.5, kept as 2.
  values[kept::YShift] = std::to_string(std::llround(y.minimum() / y.increment() + 5.5));
  values[kept::Page] = std::to_string(form.PageControl1->currentIndex());
  // On apply, only "hex" counts as hex; any other text means volts.
  values[kept::TableMode] = f.table().table().hexView ? "hex" : "volts";
  const WindowLook look = f.recordings().look();
  values[kept::RecordingWidth] = std::to_string(look.width);
  values[kept::RecordingHeight] = std::to_string(look.height);
  values[kept::RecordingChannels] = ShownChannelsText(look.shown);
  values[kept::RecordingYAxis] = look.fitY ? "fit" : "fixed";
  // The y limits are kept only while a fixed range exists.
  if (look.fixedY) {
    values[kept::RecordingYMin] = YVoltsText(look.fixedY->min);
    values[kept::RecordingYMax] = YVoltsText(look.fixedY->max);
  }
  // pos() includes the frame, as move() in PlaceWindow does, so the window returns to the same
  // place.
  values[kept::X] = std::to_string(form.pos().x());
  values[kept::Y] = std::to_string(form.pos().y());
  return values;
}

void ApplyWindowSettings(TMainForm& form, DialogFolders& folders, const KeptValues& values) {
  if (ShowPanel(form, values)) {
    // The first connection shows the module's record; the kept texts come
    // back once, after it, unless the module is sampling.
    auto pending = std::make_shared<bool>(true);
    QObject::connect(form.Button7, &QPushButton::clicked, &form, [&form, values, pending] {
      // Clicks made while no device is connected do not use up the one restore.
      if (!*pending || form.acq.deviceIndex == NoDevice) return;
      *pending = false;
      if (!IsRunning(form.acq.adcConfig)) ShowPanel(form, values);
    });
  }
  for (int ch = 0; ch < 8; ++ch) {
    if (const auto it = values.find(kept::Factor(ch)); it != values.end()) form.factorBoxes[ch]->setText(Text(it->second));
  }
  // The folder must exist as a directory now, so a kept path that has since been removed is
  // skipped.
  if (const auto it = values.find(kept::AutoSaveFolder); it != values.end() && IsFolder(it->second)) {
    form.Edit45->setText(Text(it->second));
  }
  for (const auto& [title, key] : DialogKeys) {
    if (const auto it = values.find(key); it != values.end() && IsFolder(it->second)) {
      folders.SetLastFolder(title, Text(it->second));
    }
  }
  ShowChart(form, values);
  if (const auto it = values.find(kept::Page); it != values.end()) form.PageControl1->setCurrentIndex(std::stoi(it->second));
  if (const auto it = values.find(kept::TableMode); it != values.end()) {
    // Button8 toggles the mode, so it is clicked only when the kept mode differs from the current
    // one.
    if ((it->second == "hex") != form.table().table().hexView) form.Button8->click();
  }
  // Starting from the current look keeps each field whose key is absent.
  WindowLook look = form.recordings().look();
  if (const auto it = values.find(kept::RecordingWidth); it != values.end()) look.width = std::stoi(it->second);
  if (const auto it = values.find(kept::RecordingHeight); it != values.end()) look.height = std::stoi(it->second);
  if (const auto it = values.find(kept::RecordingChannels); it != values.end()) {
    // Channel text that does not parse keeps the current channels.
    look.shown = ParseShownChannels(it->second).value_or(look.shown);
  }
  if (const auto it = values.find(kept::RecordingYAxis); it != values.end()) look.fitY = it->second == "fit";
  const auto yMin = values.find(kept::RecordingYMin), yMax = values.find(kept::RecordingYMax);
  if (yMin != values.end() && yMax != values.end()) {
    // A range the boxes would refuse is not taken: each recording's full scale then.
    if (const auto range = ParseYRange(yMin->second, yMax->second).range) look.fixedY = range;
  }
  // The look is set once, after every field is settled.
  form.recordings().SetLook(look);
}

void PlaceWindow(QWidget& window, const KeptValues& values) {
  const auto x = values.find(kept::X);
  const auto y = values.find(kept::Y);
  if (x == values.end() || y == values.end()) return;
  const QPoint corner(std::stoi(x->second), std::stoi(y->second));
  // The title bar's start must be on a screen, so that the window can be moved.
  constexpr int Margin = 40;
  // The check is made 40 px inside the corner, not at the corner itself. For example, a corner at
  // (-10, 100) on a screen starting at x=0 passes, because (30, 140) lies on that screen.
  if (!QGuiApplication::screenAt(corner + QPoint(Margin, Margin))) return;
  window.move(corner);
}

}  // namespace trelvan
