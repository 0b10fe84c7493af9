// The Recording window offscreen over a three-file recording with losses:
// the mouse zooms and pans about the pointer, the detail chart draws the
// model's envelope and samples without joining a hole, cursors and
// measurements against the model, Find across a file boundary, Export,
// following a growing run, and a failure said in words.

#include <QApplication>
#include <QCheckBox>
#include <QWheelEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "browser/measurements.h"
#include "browser/time_axis.h"
#include "browser/y_range.h"
#include "window_fixture.h"

namespace trelvan {
namespace {

using testing::Await;
using testing::RecordingWindowFixture;

QPoint InPlot(const DetailChart& chart, double share) {
  const QRect plot = chart.axisRect()->rect();
  return {plot.left() + static_cast<int>(plot.width() * share), plot.center().y()};
}

TEST_F(RecordingWindowFixture, WheelAndDragKeepThePointUnderThePointer) {
  OpenWindow(data->made.indexPath());
  EXPECT_EQ(window->windowTitle(), "Recording");
  DetailChart& chart = *window->detail();
  for (double share : {0.3, 0.8, 0.5}) {
    const QPoint at = InPlot(chart, share);
    const double anchor = chart.CycleAtPixel(at.x());
    const double span = window->view().span();
    QWheelEvent wheel(at, chart.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&chart, &wheel);
    EXPECT_LT(window->view().span(), span);
    EXPECT_NEAR(chart.CycleAtPixel(at.x()), anchor, span * 1e-3) << share;
  }
  const QPoint from = InPlot(chart, 0.6), to = InPlot(chart, 0.4);
  const double grabbed = chart.CycleAtPixel(from.x());
  QTest::mousePress(&chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(&chart, (from + to) / 2);
  QTest::mouseMove(&chart, to);
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
  EXPECT_NEAR(chart.CycleAtPixel(to.x()), grabbed, window->view().span() * 1e-3);
  EXPECT_FALSE(window->cursors().a) << "a drag places no cursor";
  // Keys: F fits the whole recording again.
  QTest::keyClick(window, Qt::Key_F);
  EXPECT_EQ(window->view().span(), static_cast<double>(data->made.axisCycles()));
}

TEST_F(RecordingWindowFixture, DrawsTheModelsEnvelopeThenSamplesNeverJoiningAHole) {
  OpenWindow(data->made.indexPath());
  DetailChart& chart = *window->detail();
  const uint32_t columns = chart.Columns();
  const auto model = window->recording().Envelope(window->view().FirstCycle(), window->view().LastCycle(), columns,
                                                  {0, 1, 2, 3, 4, 5, 6, 7});
  const QCPGraph& low = *chart.graph(2 * 4);
  const QCPGraph& high = *chart.graph(2 * 4 + 1);
  int points = 0;
  for (int i = 0; i < low.data()->size(); ++i) {
    const auto point = low.data()->at(i);
    if (std::isnan(point->value)) continue;
    ++points;
    // The model's column under the point, and its extremes.
    const auto column = std::prev(std::upper_bound(model.begin(), model.end(), point->key,
                                                   [](double x, const EnvelopeColumn& e) { return x < e.first; }));
    ASSERT_GT(column->present, 0u);
    EXPECT_EQ(point->value, column->channels[4].minVolts);
    EXPECT_EQ(high.data()->at(i)->value, column->channels[4].maxVolts);
  }
  int shown = 0;
  for (const EnvelopeColumn& column : model) shown += column.present > 0;
  EXPECT_GE(points, shown);  // every column with cycles in files
  // Down to single cycles around the hole inside the second file.
  const uint64_t hole = data->made.Position(1, 699) + 1;
  AndWait([&] { window->ZoomTo(static_cast<double>(hole) - 20, static_cast<double>(hole) + 70); });
  ASSERT_LT(window->view().span(), columns);
  const QCPGraph& samples = *chart.graph(2 * 1);
  bool brokeAtHole = false;
  for (int i = 1; i < samples.data()->size(); ++i) {
    const auto a = samples.data()->at(i - 1);
    const auto b = samples.data()->at(i);
    if (std::isnan(a->value) || std::isnan(b->value)) {
      brokeAtHole |= a->key < hole + 50 && b->key >= hole;
      continue;
    }
    EXPECT_FALSE(a->key < hole + 50 && b->key >= hole) << "joined across the hole at " << a->key;
    EXPECT_EQ(b->value, data->made.Volts(static_cast<uint64_t>(b->key), 1));
  }
  EXPECT_TRUE(brokeAtHole);
  EXPECT_NE(samples.scatterStyle().shape(), QCPScatterStyle::ssNone) << "samples are marked";
}

TEST_F(RecordingWindowFixture, CursorsByClickAndMeasurementsAgainstTheModel) {
  OpenWindow(data->made.indexPath());
  DetailChart& chart = *window->detail();
  const QPoint click = InPlot(chart, 0.25);
  const auto expectA = static_cast<uint64_t>(std::llround(chart.CycleAtPixel(click.x())));
  AndWait([&] { QTest::mouseClick(&chart, Qt::LeftButton, {}, click); });
  EXPECT_EQ(window->cursors().a, expectA);
  const uint64_t a = data->made.Position(0, 2990), b = data->made.Position(2, 9);
  AndWait([&] {
    window->PlaceCursor(false, a);
    window->PlaceCursor(true, b);
  });
  QTableWidget& table = *window->table();
  const Measurement m = Measure(window->recording(), {a, b, true});
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(table.item(0, c)->text().toStdString(), DecimalText(data->made.Volts(a, c), 6)) << c;
    EXPECT_EQ(table.item(2, c)->text().toStdString(),
              DecimalText(double(data->made.Volts(b, c)) - data->made.Volts(a, c), 6));
    EXPECT_EQ(table.item(3, c)->text().toStdString(), DecimalText(m.stats.channels[c].minVolts, 6));
    EXPECT_EQ(table.item(8, c)->text().toStdString(), DecimalText(m.stats.channels[c].deviationVolts, 6));
  }
  EXPECT_TRUE(window->cursorText().contains("1/delta T")) << window->cursorText().toStdString();
  EXPECT_TRUE(window->cursorText().contains(QString::fromStdString(MeasurementSummary(m))));
  EXPECT_EQ(m.lost, 350u);
}

TEST_F(RecordingWindowFixture, FindForwardAndBackAcrossAFileBoundary) {
  OpenWindow(data->made.indexPath());
  AndWait([&] { window->ZoomTo(0, 200); });
  auto* threshold = window->findChild<QLineEdit*>("FindThreshold");
  ASSERT_NE(threshold, nullptr);
  threshold->setText("9,5");  // a comma is taken as the decimal point
  QPushButton* next = nullptr;
  QPushButton* previous = nullptr;
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == "Next") next = button;
    if (button->text() == "Previous") previous = button;
  }
  ASSERT_TRUE(next && previous);
  const auto press = [&](QPushButton* button) {
    QSignalSpy finished(window, &RecordingWindow::findFinished);
    button->click();
    EXPECT_TRUE(Await(finished));
    return finished.at(0).at(0).toBool();
  };
  for (uint64_t crossing : data->crossings) {
    ASSERT_TRUE(press(next));
    EXPECT_EQ(window->cursors().a, crossing);
    EXPECT_NEAR(window->view().first() + window->view().span() / 2, crossing + 0.5, 1.0);
  }
  EXPECT_FALSE(press(next));
  EXPECT_EQ(window->findStatus(), "not found");
  EXPECT_TRUE(press(previous));
  EXPECT_EQ(window->cursors().a, data->crossings[2]);
  EXPECT_TRUE(press(previous));
  EXPECT_EQ(window->cursors().a, data->crossings[1]);  // the one across the first file boundary
  EXPECT_EQ(window->findStatus(), "");
}

TEST_F(RecordingWindowFixture, ExportsTheCursorStretchInEachFormat) {
  OpenWindow(data->made.indexPath());
  const uint64_t a = data->made.Position(1, 690), b = data->made.Position(1, 720);
  window->PlaceCursor(false, b);
  window->PlaceCursor(true, a);  // the stretch between them, whichever comes first
  const std::pair<const char*, ExportFormat> formats[] = {
      {"stretch.csv", ExportFormat::Csv}, {"stretch.bin", ExportFormat::Bin},
      {"stretch.h5", ExportFormat::Hdf5}, {"stretch.txt", ExportFormat::Text}};
  for (const auto& [name, format] : formats) {
    const std::string path = data->folder.file(name);
    QSignalSpy finished(window, &RecordingWindow::exportFinished);
    window->ExportStretch(QString::fromStdString(path), format);
    ASSERT_TRUE(Await(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << name;
    QCoreApplication::processEvents();  // the finished export lets go of its thread
  }
  std::ifstream csv(data->folder.file("stretch.csv"));
  int lines = 0;
  for (std::string line; std::getline(csv, line);) ++lines;
  EXPECT_EQ(lines, 1 + 31);  // the header, then the 31 cycles in files of the 81
  // The .bin file read back: the same cycles at the run's places, the hole
  // inside listed as a loss.
  const auto back = Recording::Open(data->folder.file("stretch.bin"));
  EXPECT_EQ(back->presentCycles(), 31u);
  EXPECT_EQ(back->end(), b + 1);
  const Rows rows = back->Read(a, 1);
  EXPECT_EQ(rows.volts[2], data->made.Volts(a, 2));
}

TEST_F(RecordingWindowFixture, KeysPlaceTheCursorsAndTheImageIsSaved) {
  OpenWindow(data->made.indexPath());
  AndWait([&] { window->ZoomTo(1000, 2000); });
  AndWait([&] { QTest::keyClick(window, Qt::Key_A); });  // no pointer yet: the view's middle
  EXPECT_EQ(window->cursors().a, 1500u);
  AndWait([&] { QTest::keyClick(window, Qt::Key_End); });
  AndWait([&] { QTest::keyClick(window, Qt::Key_B); });
  EXPECT_EQ(window->cursors().b, data->made.axisCycles() - 500);
  EXPECT_TRUE(window->cursorText().startsWith("A: cycle 1,500")) << window->cursorText().toStdString();
  AndWait([&] { QTest::keyClick(window, Qt::Key_Escape); });
  EXPECT_FALSE(window->cursors().a || window->cursors().b);
  EXPECT_TRUE(window->cursorText().startsWith("View: ")) << window->cursorText().toStdString();
  const QString image = QString::fromStdString(data->folder.file("detail.png"));
  ASSERT_TRUE(window->SaveImage(image));
  EXPECT_FALSE(QImage(image).isNull());
}

TEST_F(RecordingWindowFixture, ANewWindowTakesTheLastOnesLook) {
  const WindowLook look{900, 720, {true, false, true, true, false, true, true, true}, false, std::nullopt};
  opener.SetLook(look);
  OpenWindow(data->made.indexPath(), {900, 720});
  EXPECT_EQ(window->look(), look);
  EXPECT_EQ(window->detail()->graph(2 * 1)->data()->size(), 0) << "AN2 is hidden";
  window->channelChecks()[1]->setChecked(true);
  window->resize(1000, 760);
  window->close();  // deleted once the event loop runs
  WindowLook closed = look;
  closed.width = 1000;
  closed.height = 760;
  closed.shown[1] = true;
  EXPECT_EQ(opener.look(), closed);
}

TEST_F(RecordingWindowFixture, ATypedYRangeIsTakenOrRefusedWithTheRangeInForceKept) {
  OpenWindow(data->made.indexPath());
  // The full scale by default: 10 V times the largest factor (3).
  EXPECT_EQ(window->fixedY(), (YRange{-30, 30}));
  auto* minBox = window->findChild<QLineEdit*>("YMinimum");
  auto* maxBox = window->findChild<QLineEdit*>("YMaximum");
  ASSERT_TRUE(minBox && maxBox);
  EXPECT_EQ(minBox->text(), "-30");
  const QCPAxis* y = window->detail()->yAxis;
  struct Case {
    const char* min;
    const char* max;
    std::optional<YRange> taken;  // else refused
    const char* said;             // in the refusal's line
  };
  const Case cases[] = {
      {"-2.5", "2,5", YRange{-2.5, 2.5}, ""},  // a comma is a decimal point
      {"abc", "1", std::nullopt, "The Y minimum 'abc' is not a number of volts"},
      {"", "1", std::nullopt, "The Y minimum is empty"},
      {"0", "   ", std::nullopt, "The Y maximum is empty"},
      {"1", "1", std::nullopt, "The Y minimum 1 V must lie below the maximum 1 V"},
      {"2", "-2", std::nullopt, "must lie below"},
      {"-0", "0", std::nullopt, "The Y minimum 0 V must lie below the maximum 0 V"},
      {"-1e308", "1e308", std::nullopt, "'-1e308' is out of range"},
      {"0", "1e400", std::nullopt, "'1e400' is out of range"},
      {"nan", "1", std::nullopt, "'nan' is not a number of volts"},
      {"-inf", "1", std::nullopt, "'-inf' is not a number of volts"},
      {"1.5.2", "3", std::nullopt, "'1.5.2' is not a number"},
      {"0x10", "20", std::nullopt, "'0x10' is not a number"},
      {"1 V", "3", std::nullopt, "'1 V' is not a number"},
      {"1", "1.0000001", std::nullopt, "narrower than 1 uV"},
      {" -0 ", "+7.25", YRange{0, 7.25}, ""},  // -0 is 0
      {"-5e-1", "1e6", YRange{-0.5, 1e6}, ""},
  };
  YRange inForce{-30, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.min) + " / " + c.max);
    minBox->setText(c.min);
    maxBox->setText(c.max);
    QTest::keyClick(maxBox, Qt::Key_Return);
    if (c.taken) {
      inForce = *c.taken;
      EXPECT_EQ(window->yRangeStatus(), "");
      EXPECT_FALSE(window->look().fitY) << "a typed range fixes the axis";
    } else {
      EXPECT_TRUE(window->yRangeStatus().contains(c.said))
          << window->yRangeStatus().toStdString();
      EXPECT_TRUE(window->yRangeStatus().endsWith(
          QString::fromStdString("the range stays " + YVoltsText(inForce.min) + " to " + YVoltsText(inForce.max) + " V")))
          << window->yRangeStatus().toStdString();
    }
    EXPECT_EQ(window->fixedY(), inForce);
    const std::optional<YRange> kept = inForce == YRange{-30, 30} ? std::nullopt : std::optional(inForce);
    EXPECT_EQ(window->look().fixedY, kept);
    EXPECT_EQ(y->range().lower, inForce.min);
    EXPECT_EQ(y->range().upper, inForce.max);
  }
  // A new picture keeps the fixed range; fitting the view again drops it.
  AndWait([&] { window->ZoomTo(1000, 1400); });
  EXPECT_EQ(y->range().lower, inForce.min);
  EXPECT_EQ(y->range().upper, inForce.max);
  auto* mode = window->findChild<QComboBox*>("YAxisMode");
  ASSERT_NE(mode, nullptr);
  AndWait([&] { mode->setCurrentIndex(0); });
  EXPECT_LT(y->range().upper, 40.0) << "fitted to the view's data";
  // A window opened with this look starts with the typed range, fixed.
  const WindowLook kept = window->look();
  EXPECT_EQ(kept.fixedY, inForce);
  window->close();  // its look (Y fitted) becomes the opener's
  opener.SetLook({kept.width, kept.height, kept.shown, false, kept.fixedY});
  OpenWindow(data->made.indexPath());
  EXPECT_EQ(window->fixedY(), inForce);
  EXPECT_EQ(window->detail()->yAxis->range().lower, inForce.min);
}

TEST_F(RecordingWindowFixture, FollowsAGrowingRun) {
  testing::TempFolder folder;
  testing::MadeRecording growing(folder, testing::SpikyPlans(), 3, 2);
  OpenWindow(growing.indexPath());
  const uint64_t before = window->recording().end();
  EXPECT_LT(before, growing.axisCycles());
  window->SetFollow(true);
  growing.WriteIndex(3);
  EXPECT_EQ(window->recording().state(), "recording");
  QSignalSpy reloaded(window, &RecordingWindow::reloaded);
  window->Reload();
  // The window also looks again by itself while the run records: the
  // answer asked for after the index was rewritten is the newest.
  for (int n = 1; n <= 3 && window->recording().end() != growing.axisCycles(); ++n) ASSERT_TRUE(Await(reloaded, n));
  EXPECT_EQ(window->recording().end(), growing.axisCycles());
  EXPECT_EQ(window->view().last(), static_cast<double>(growing.axisCycles()));
}

TEST_F(RecordingWindowFixture, MissingSummariesAreBuiltAndAMissingFileIsSaid) {
  for (std::size_t f = 0; f < 3; ++f) std::filesystem::remove(data->made.binPath(f) + ".summary");
  std::filesystem::remove(data->made.binPath(1));
  OpenWindow(data->made.indexPath());
  const QString info = window->findChild<QLabel*>("RecordingInfo")->text();
  EXPECT_TRUE(info.contains("summary") && info.contains("built")) << info.toStdString();
  EXPECT_TRUE(info.contains(QString::fromStdString(data->made.binPath(1)) + " is missing")) << info.toStdString();
  EXPECT_EQ(window->recording().presentCycles(), 3000u + 1500u) << "the missing file's cycles are a hole";
  EXPECT_TRUE(std::filesystem::exists(data->made.binPath(0) + ".summary")) << "kept beside its file";
}

// Files in `folder` whose name ends with `suffix`.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path().string());
  }
  return found;
}

// Cancel pressed while the summaries are built (at the first progress the
// dialog shows), and after the worker has built them all but before its
// answer is handled (late): no window, no failure said, no temporary
// summary left, and every summary left beside its file is whole (the next
// opening finds none broken).
TEST_F(RecordingWindowFixture, CancelWhileOpeningShowsNoWindowAndLeavesNoHalfSummary) {
  testing::TempFolder folder;
  // The first file long enough that its summary is still being built when
  // its first progress is shown.
  const std::vector<testing::FilePlan> plans = {{2'000'000, {}}, {100'000, {}}, {100'000, {}}};
  testing::MadeRecording big(folder, plans);
  const QString path = QString::fromStdString(big.indexPath());
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "late" : "at the first progress");
    for (std::size_t f = 0; f < plans.size(); ++f) std::filesystem::remove(big.binPath(f) + ".summary");
    QSignalSpy opened(&opener, &RecordingOpener::opened);
    QSignalSpy failed(&opener, &RecordingOpener::failed);
    opener.Open(path);
    QProgressDialog* progress = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      if (dialog && !dialog->wasCanceled() && dialog->labelText().contains(path)) progress = dialog;
    }
    ASSERT_NE(progress, nullptr);
    QSignalSpy gone(progress, &QObject::destroyed);
    if (late) {
      // The last summary under its own name: the worker has built them all
      // and looks at Cancel no more. Its answer waits for the event loop.
      const std::string last = big.binPath(plans.size() - 1) + ".summary";
      for (int i = 0; i < testing::SilenceMs && !std::filesystem::exists(last); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(std::filesystem::exists(last));
      progress->cancel();
    } else {
      auto* bar = progress->findChild<QProgressBar*>();
      ASSERT_NE(bar, nullptr);
      QObject::connect(bar, &QProgressBar::valueChanged, progress, [progress](int value) {
        if (value > 0) progress->cancel();
      });
    }
    ASSERT_TRUE(Await(gone)) << "the opening ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(errors.empty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(opener.windows().empty());
    EXPECT_EQ(FilesEndingWith(folder.folder(), ".part"), std::vector<std::string>{});
    const std::shared_ptr<const Recording> reopened = Recording::Open(big.indexPath());
    for (const std::string& note : reopened->notes()) {
      EXPECT_NE(note.find("summary (none) built"), std::string::npos) << "a summary left broken: " << note;
    }
  }
}

// Failures of the files said in the window, each on a recording of its
// own: a summary cut short is built again, a summary that cannot be written
// beside its file goes to the cache folder, a file removed while the window
// is open still shows (it stays open) and a reload says it is missing, a
// file cut short while open is named by the next query that reads it.
TEST_F(RecordingWindowFixture, FailuresOfTheFilesAreSaidInTheWindow) {
  // The user's cache folder is the test's own while it runs.
  struct CacheKept {
    QByteArray value = qgetenv("XDG_CACHE_HOME");
    bool set = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    ~CacheKept() { set ? qputenv("XDG_CACHE_HOME", value) : qunsetenv("XDG_CACHE_HOME"); }
  } kept;
  struct Case {
    const char* name;
    std::function<void(const testing::MadeRecording&)> before;  // the files changed before opening
    std::function<void(const testing::MadeRecording&)> during;  // ... while the window is open
    std::function<std::string(const testing::MadeRecording&)> said;  // in the info line or the problem line
  };
  const auto inFile2 = [](const testing::MadeRecording& made) { return made.Position(2, 700); };
  const Case cases[] = {
      {"a summary cut short",
       [](const testing::MadeRecording& made) {
         const std::string summary = made.binPath(1) + ".summary";
         std::filesystem::resize_file(summary, std::filesystem::file_size(summary) / 2);
       },
       nullptr,
       [](const testing::MadeRecording& made) {
         return made.binPath(1) + ": summary (";  // the reason, then "built and kept as" the same name
       }},
      {"a folder where the summary cannot be written",
       [](const testing::MadeRecording& made) {
         const std::string summary = made.binPath(0) + ".summary";
         std::filesystem::remove(summary);
         std::filesystem::create_directory(summary);  // its name is taken
       },
       nullptr, [this](const testing::MadeRecording&) { return " built and kept as " + data->folder.file("cache"); }},
      {"a file removed while open", nullptr,
       [](const testing::MadeRecording& made) { std::filesystem::remove(made.binPath(2)); },
       [](const testing::MadeRecording& made) { return made.binPath(2) + " is missing"; }},
      {"a file cut short while open", nullptr,
       [](const testing::MadeRecording& made) { std::filesystem::resize_file(made.binPath(2), 100 * 16); },
       [](const testing::MadeRecording& made) {
         return made.binPath(2) + " changed since the recording was opened";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (window) window->close();
    data = std::make_unique<testing::SpikyRecording>();
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(data->folder.file("cache")));
    if (c.before) c.before(data->made);
    OpenWindow(data->made.indexPath());
    const auto info = [&] { return window->findChild<QLabel*>("RecordingInfo")->text().toStdString(); };
    const auto shown = [&] { return info() + " | " + window->problem().toStdString(); };
    if (c.during) {
      c.during(data->made);
      // Single cycles of the third file: read from the file itself.
      const double at = static_cast<double>(inFile2(data->made));
      AndWait([&] { window->ZoomTo(at, at + 40); });
      if (window->problem().isEmpty()) {
        // The file is still open: the window shows its cycles, and a
        // reload finds it gone.
        EXPECT_EQ(window->detail()->graph(0)->data()->at(0)->value, data->made.Volts(inFile2(data->made), 0));
        QSignalSpy reloaded(window, &RecordingWindow::reloaded);
        window->Reload();
        ASSERT_TRUE(Await(reloaded));
        Settle();
      }
    }
    EXPECT_NE(shown().find(c.said(data->made)), std::string::npos) << shown();
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(RecordingWindowFixture, AMissingRecordingIsSaidInWords) {
  QSignalSpy failed(&opener, &RecordingOpener::failed);
  opener.Open(QString::fromStdString(data->folder.file("nothing here.recording.json")));
  ASSERT_TRUE(Await(failed));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("The recording could not be opened: ")) << errors[0].toStdString();
  EXPECT_TRUE(opener.windows().empty());
}

}  // namespace
}  // namespace trelvan
