// The Recording window, offscreen at 1,600 x 900, on recordings of 1 and 10
// minutes at a 1 us period (10 and 100 files of 6,000,000 cycles) and of 60
// minutes at 10 us (60 files: the cycles of 6 minutes at 1 us), written by
// the auto-save's own writer with one spike near the end; and a recording of
// one such file as the small case. Every figure waits until the window has
// shown every answer it asked for and the detail chart and the overview strip
// have painted them. The page cache is warm: each measure runs once before it
// is timed. Each benchmark repeats its work TRELVAN_BENCH_BROWSER_REPEATS
// times (default 5) and reports medians with the smallest and largest
// (counters *_med, *_min, *_max, in milliseconds unless named otherwise).
// Each has its baseline in the same run:
// - BM_OpenToPainted: the opener's whole work (the model's Open on its
//   worker, the window, both charts painted) per recording, against the same
//   for the one-file recording and against the model alone on the calling
//   thread: its Open, then the first queries of the fresh recording that the
//   window asks for (the envelopes of the whole recording at the detail
//   chart's and the overview's columns, the Stats of the whole recording);
//   and the same Envelope and Stats again on a recording already queried;
// - BM_WheelAndPanSession: wheel notches (wheel events sent to the detail
//   chart) about a point from the whole recording down to 100 cycles and
//   back, a pan of a tenth of the view every fourth step (the call a drag
//   makes), each step painted, against the picture of the same view made by the model
//   alone (what the window's worker does) and against a replot of the
//   detail chart with nothing new (the painting alone); the CPU time of the
//   window's thread per step beside the wall time (the machine may be busy);
// - BM_CursorMeasurement: cursor B moved to make A-B stretches from 100
//   cycles to the whole recording, measured and painted, against the
//   model's Stats of the same stretch;
// - BM_FindWhole10Minutes: Find from the start of the 10-minute recording to
//   its one spike, the view and cursor moved and painted, against the
//   model's Find alone, with the window thread's CPU time;
// - BM_MemoryThreeSideBySide: the process's resident memory (and its
//   anonymous part) with the three windows open, each zoomed through a few
//   steps, against before; a window on the one-file recording as baseline.
// The recordings go to $TRELVAN_BENCH_DIR/browser (default
// /tmp/trelvan-bench/browser), about 16 GB (0.96, 9.6, 5.8 and 0.1 GB), and
// are kept for the next run (a recording is reused when its folder holds the
// mark written after its last file); remove the folder to free the disk.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/chart_picture.h"
#include "browser/qt/detail_chart.h"
#include "browser/qt/overview_strip.h"
#include "browser/qt/recording_opener.h"
#include "browser/qt/recording_window.h"
#include "files/auto_saver.h"
#include "files/file_access.h"
#include "files/recording_json.h"
#include "offscreen_app.h"
#include "recording/recording.h"
#include "thread_cpu_and_memory.h"
#include "walk_rows.h"

namespace trelvan {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t FileCycles = StoreCapacity;
constexpr int SpikeChannel = 0;
constexpr double SpikeThresholdVolts = 9.5;  // the walk stays within 9.16 V
constexpr int Width = 1600, Height = 900;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Repeats() {
  const char* text = std::getenv("TRELVAN_BENCH_BROWSER_REPEATS");
  return text && *text ? std::max(1, std::atoi(text)) : 5;
}

// --- The recordings.

struct Kind {
  const char* name;
  int files;
  uint16_t periodUs;
};
constexpr Kind OneFile{"one-file", 1, 1}, Minute1{"1-minute", 10, 1}, Minute10{"10-minute", 100, 1},
    Minute60{"60-minute-10us", 60, 10};

std::filesystem::path Folder(const Kind& kind) {
  const char* dir = std::getenv("TRELVAN_BENCH_DIR");
  return std::filesystem::path(dir && *dir ? dir : "/tmp/trelvan-bench") / "browser" / kind.name;
}

// A random walk per channel that never reaches the spike's code.
std::unique_ptr<int16_t[]> Walk() { return bench::WalkRows(FileCycles); }

constexpr int64_t StartUtcUs = 1'800'000'000'000'000;

SampleFileFacts Facts(const Kind& kind, uint64_t firstCycle, uint32_t sequence) {
  SampleFileFacts facts;
  facts.cycles = FileCycles;
  facts.config.modeBits = 0x10;
  facts.config.trigBits = 1;
  facts.config.wPeriod = kind.periodUs;
  facts.factors = {1, 1, 1, 1, 1, 1, 1, 1};
  facts.firstCycleIndex = firstCycle;
  facts.firstCycleUtcUs = StartUtcUs + static_cast<int64_t>((firstCycle + 1) * kind.periodUs);
  facts.timeSource = "fifo_start_plus_index";
  facts.runId = kind.name;
  facts.sequence = sequence;
  return facts;
}

// The run index of `kind`, written unless a complete one is there.
std::string Made(const Kind& kind) {
  const std::filesystem::path folder = Folder(kind);
  const std::string index = (folder / "run.recording.json").string();
  if (std::filesystem::exists(folder / "complete")) return index;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  static const std::unique_ptr<int16_t[]> rows = Walk();
  RunRecord run;
  run.runId = kind.name;
  run.indexName = "run.recording.json";
  run.startUtcUs = StartUtcUs;
  run.config = Facts(kind, 0, 0).config;
  run.factors = Facts(kind, 0, 0).factors;
  run.state = RunState::Ended;
  PosixFileWriter writer;
  const std::size_t spikeRow = FileCycles - 1000;
  for (int f = 0; f < kind.files; ++f) {
    const uint64_t first = uint64_t{FileCycles} * static_cast<uint64_t>(f);
    const SampleFileFacts facts = Facts(kind, first, static_cast<uint32_t>(f + 1));
    int16_t& spike = rows[spikeRow * Channels + SpikeChannel];
    const int16_t kept = spike;
    if (f == kind.files - 1) spike = INT16_MAX;
    const std::string name = "file " + std::to_string(f + 1);
    const AutoSaveOutcome outcome =
        WriteAutoSaveFile(writer, rows.get(), FileCycles, folder.string() + "/", name, &facts);
    spike = kept;
    if (!outcome.reason.empty()) throw std::runtime_error(outcome.reason);
    run.files.push_back(
        {name + ".bin", facts.sequence.value(), first, FileCycles, facts.firstCycleUtcUs, {}, {}});
  }
  const WriteOutcome written = WriteJsonFile(writer, index, RunIndexJson(run));
  if (!written.ok) throw std::runtime_error(written.reason);
  std::ofstream(folder / "complete") << "written\n";
  return index;
}

// --- Figures.

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
  }
  double Max() const {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  }
};

void Report(benchmark::State& state, const std::string& name, const Figures& f) {
  state.counters[name + "_med"] = f.Median();
  state.counters[name + "_min"] = f.Min();
  state.counters[name + "_max"] = f.Max();
}

// --- A window and the wait for its painted answers.

// Counts the detail chart's and the overview strip's paintings after each
// picture shown: the window is painted when neither waits for one.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(RecordingWindow* window) : window_(window) {
    window->detail()->installEventFilter(this);
    window->overview()->installEventFilter(this);
    connect(window, &RecordingWindow::pictureShown, this,
            [this] { detailDue_ = true, pictures_++; });
    connect(window, &RecordingWindow::overviewShown, this,
            [this] { overviewDue_ = true, overviews_++; });
  }
  bool Painted() const { return !detailDue_ && !overviewDue_ && pictures_ > 0 && overviews_ > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (watched == window_->detail()) detailDue_ = false;
      if (watched == window_->overview()) overviewDue_ = false;
    }
    return false;
  }

 private:
  RecordingWindow* window_;
  bool detailDue_ = true, overviewDue_ = true;
  int pictures_ = 0, overviews_ = 0;
};

// Runs the event loop until the window has shown every answer it asked for
// and painted it, then handles what is left queued (a replot, the table's
// painting). False after a minute without getting there.
bool UntilPainted(RecordingWindow& window, const PaintWatch& watch) {
  QTimer wake;  // the loop looks again at least this often
  wake.start(20);
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (!(window.Settled() && watch.Painted())) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (Clock::now() > deadline) return false;
  }
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return true;
}

struct Opened {
  RecordingOpener opener{nullptr};
  QPointer<RecordingWindow> window;
  std::unique_ptr<PaintWatch> watch;

  Opened() {
    opener.SetLook(WindowLook{
        Width, Height, {true, true, true, true, true, true, true, true}, true, std::nullopt});
  }
  // Opens `index` and waits until both charts are painted; false on a failure.
  bool Open(const std::string& index) {
    watch.reset();
    QObject::connect(
        &opener, &RecordingOpener::opened, &opener,
        [this](RecordingWindow* w) {
          window = w;
          watch = std::make_unique<PaintWatch>(w);
        },
        Qt::SingleShotConnection);
    const auto start = Clock::now();
    opener.Open(QString::fromStdString(index));
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!window) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      if (Clock::now() > deadline) return false;
    }
    windowMs = Ms(Clock::now() - start);
    return UntilPainted(*window, *watch);
  }
  double windowMs = 0;  // from Open to the window made
  void Close() {
    watch.reset();
    if (window) window->close();  // deleted when the loop runs
    for (int i = 0; i < 3 && window; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }
  ~Opened() { Close(); }
};

// The CPU time of the window's thread in the last TimedMs: on a machine
// busy with other work, the wall time measures the machine as much.
double lastCpuMs = 0;

// The time `work` takes until the window has painted what it asked for.
template <class Work>
double TimedMs(Opened& o, Work&& work) {
  const double cpu = ThreadCpuUs();
  const auto start = Clock::now();
  work();
  if (!UntilPainted(*o.window, *o.watch)) throw std::runtime_error("the window did not settle");
  lastCpuMs = (ThreadCpuUs() - cpu) / 1000;
  return Ms(Clock::now() - start);
}

std::vector<int> AllChannels() { return {0, 1, 2, 3, 4, 5, 6, 7}; }

// --- Open to painted.

void BM_OpenToPainted(benchmark::State& state) {
  OffscreenApp();
  const Kind kinds[] = {OneFile, Minute1, Minute10, Minute60};
  std::vector<std::string> indexes;
  for (const Kind& kind : kinds) indexes.push_back(Made(kind));
  Figures open[4], envelope[4], model[4], stats[4], made[4], modelOpen[4], first[4];
  uint32_t columns = 0;
  const auto once = [&](bool keep) {
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      Opened o;
      const auto start = Clock::now();
      if (!o.Open(indexes[k])) throw std::runtime_error("not opened");
      const double ms = Ms(Clock::now() - start);
      columns = o.window->detail()->Columns();
      const auto& r = o.window->recording();
      const auto e0 = Clock::now();
      benchmark::DoNotOptimize(r.Envelope(r.begin(), r.end() - 1, columns, AllChannels()));
      const double envelopeMs = Ms(Clock::now() - e0);
      double modelOpenMs = 0, firstMs = 0;
      const auto s0 = Clock::now();
      benchmark::DoNotOptimize(r.Stats(r.begin(), r.end() - 1));
      const double statsMs = Ms(Clock::now() - s0);
      const auto m0 = Clock::now();
      {
        const auto fresh = Recording::Open(indexes[k]);
        benchmark::DoNotOptimize(fresh);
        const auto m1 = Clock::now();
        modelOpenMs = Ms(m1 - m0);
        // The first picture of a fresh recording: what the window asks for.
        benchmark::DoNotOptimize(
            fresh->Envelope(fresh->begin(), fresh->end() - 1, columns, AllChannels()));
        benchmark::DoNotOptimize(fresh->Envelope(fresh->begin(), fresh->end() - 1,
                                                 o.window->overview()->Columns(), AllChannels()));
        benchmark::DoNotOptimize(fresh->Stats(fresh->begin(), fresh->end() - 1));
        firstMs = Ms(Clock::now() - m1);
      }
      const double modelMs = Ms(Clock::now() - m0);
      if (keep)
        open[k].Add(ms), envelope[k].Add(envelopeMs), model[k].Add(modelMs), stats[k].Add(statsMs),
            made[k].Add(o.windowMs), modelOpen[k].Add(modelOpenMs), first[k].Add(firstMs);
    }
  };
  try {
    once(false);  // the page cache warmed
    for (auto _ : state) {
      once(true);
      state.SetIterationTime(open[3].values.back() / 1000);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    Report(state, std::string("open_") + kinds[k].name, open[k]);
    Report(state, std::string("envelope_") + kinds[k].name, envelope[k]);
    Report(state, std::string("model_") + kinds[k].name, model[k]);
    Report(state, std::string("model_open_") + kinds[k].name, modelOpen[k]);
    Report(state, std::string("model_first_queries_") + kinds[k].name, first[k]);
    Report(state, std::string("stats_") + kinds[k].name, stats[k]);
    Report(state, std::string("window_made_") + kinds[k].name, made[k]);
  }
  state.counters["ratio_60_to_1_min"] = open[3].Median() / open[1].Median();
  state.counters["ratio_10_to_1_min"] = open[2].Median() / open[1].Median();
  state.counters["ratio_1min_to_one_file"] = open[1].Median() / open[0].Median();
  state.counters["model_ratio_60_to_1_min"] = model[3].Median() / model[1].Median();
  state.counters["detail_columns"] = columns;
}
BENCHMARK(BM_OpenToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Repeats());

// --- Wheel steps and pans.

struct SessionFigures {
  Figures slowest, median, cpuSlowest, cpuMedian, floorSlowest, floorMedian, steps;
};

// One scripted session on an open window: wheel notches in about a point
// 37% into the plot, a pan of a tenth of the span every fourth step, down to
// 100 cycles, then notches out back to the whole recording.
void Session(Opened& o, SessionFigures& out, bool keep, double& replotMs) {
  RecordingWindow& window = *o.window;
  DetailChart& chart = *window.detail();
  TimedMs(o, [&] { window.Key(ViewKey::Fit); });
  const QRect plot = chart.axisRect()->rect();
  const QPoint at(plot.left() + plot.width() * 37 / 100, plot.center().y());
  const auto wheel = [&](int notches) {
    QWheelEvent event(at, chart.mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &event);
  };
  Figures steps, cpu, floors;
  const auto floorOfView = [&] {
    cpu.Add(lastCpuMs);
    const auto start = Clock::now();
    benchmark::DoNotOptimize(MakeChartPicture(window.recording(), window.view().FirstCycle(),
                                              window.view().LastCycle(), chart.Columns(),
                                              AllChannels()));
    floors.Add(Ms(Clock::now() - start));
  };
  int step = 0;
  while (window.view().span() > 100) {
    steps.Add(TimedMs(o, [&] { wheel(1); }));
    floorOfView();
    if (++step % 4 == 0) {
      steps.Add(TimedMs(o, [&] { window.PanBy(window.view().span() / 10); }));
      floorOfView();
    }
  }
  const double whole = static_cast<double>(window.recording().end() - window.recording().begin());
  while (window.view().span() < whole) {
    steps.Add(TimedMs(o, [&] { wheel(-1); }));
    floorOfView();
  }
  // The painting alone: the detail chart replotted with what it holds.
  const auto start = Clock::now();
  chart.replot(QCustomPlot::rpImmediateRefresh);
  replotMs = Ms(Clock::now() - start);
  if (!keep) return;
  out.slowest.Add(steps.Max());
  out.median.Add(steps.Median());
  out.cpuSlowest.Add(cpu.Max());
  out.cpuMedian.Add(cpu.Median());
  out.floorSlowest.Add(floors.Max());
  out.floorMedian.Add(floors.Median());
  out.steps.Add(static_cast<double>(steps.values.size()));
}

void BM_WheelAndPanSession(benchmark::State& state) {
  OffscreenApp();
  const Kind kinds[] = {Minute1, Minute10, Minute60};
  SessionFigures figures[3];
  Figures replot;
  std::vector<std::unique_ptr<Opened>> windows;
  try {
    for (const Kind& kind : kinds) {
      windows.push_back(std::make_unique<Opened>());
      if (!windows.back()->Open(Made(kind))) throw std::runtime_error("not opened");
    }
    double replotMs = 0;
    for (std::size_t k = 0; k < 3; ++k) Session(*windows[k], figures[k], false, replotMs);
    for (auto _ : state) {
      for (std::size_t k = 0; k < 3; ++k) {
        Session(*windows[k], figures[k], true, replotMs);
        replot.Add(replotMs);
      }
      state.SetIterationTime(figures[2].slowest.values.back() / 1000);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string name = kinds[k].name;
    Report(state, "slowest_" + name, figures[k].slowest);
    Report(state, "median_" + name, figures[k].median);
    Report(state, "window_cpu_slowest_" + name, figures[k].cpuSlowest);
    Report(state, "window_cpu_median_" + name, figures[k].cpuMedian);
    Report(state, "model_slowest_" + name, figures[k].floorSlowest);
    Report(state, "model_median_" + name, figures[k].floorMedian);
    state.counters["steps_" + name] = figures[k].steps.Median();
  }
  Report(state, "replot_alone", replot);
}
BENCHMARK(BM_WheelAndPanSession)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(Repeats());

// --- Cursor measurements.

void BM_CursorMeasurement(benchmark::State& state) {
  OffscreenApp();
  const Kind kinds[] = {Minute1, Minute10, Minute60};
  Figures slowest[3], model[3];
  Figures byLength[6];  // on the 60-minute recording
  const uint64_t lengths[] = {100, 10'000, 1'000'000, 100'000'000, 0 /* half */, 0 /* whole */};
  const char* lengthNames[] = {"100", "10k", "1M", "100M", "half", "whole"};
  std::vector<std::unique_ptr<Opened>> windows;
  const auto once = [&](bool keep) {
    for (std::size_t k = 0; k < 3; ++k) {
      Opened& o = *windows[k];
      RecordingWindow& window = *o.window;
      const Recording& r = window.recording();
      const uint64_t whole = r.end() - r.begin();
      TimedMs(o, [&] { window.PlaceCursor(false, r.begin()); });
      double worst = 0, worstModel = 0;
      for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const uint64_t length = i == 4 ? whole / 2 : i == 5 ? whole : std::min(lengths[i], whole);
        const uint64_t b = r.begin() + length - 1;
        const double ms = TimedMs(o, [&] { window.PlaceCursor(true, b); });
        const auto start = Clock::now();
        benchmark::DoNotOptimize(r.Stats(r.begin(), b));
        const double modelMs = Ms(Clock::now() - start);
        worst = std::max(worst, ms);
        worstModel = std::max(worstModel, modelMs);
        if (keep && k == 2) byLength[i].Add(ms);
      }
      // And cursor A moved with B at the end: the stretch shrinks from the left.
      TimedMs(o, [&] { window.PlaceCursor(true, r.end() - 1); });
      for (uint64_t a : {r.begin() + whole / 3, r.begin() + whole / 2 + 12345, r.end() - 1000}) {
        worst = std::max(worst, TimedMs(o, [&] { window.PlaceCursor(false, a); }));
      }
      TimedMs(o, [&] {
        window.PlaceCursor(false, std::nullopt);
        window.PlaceCursor(true, std::nullopt);
      });
      if (keep) slowest[k].Add(worst), model[k].Add(worstModel);
    }
  };
  try {
    for (const Kind& kind : kinds) {
      windows.push_back(std::make_unique<Opened>());
      if (!windows.back()->Open(Made(kind))) throw std::runtime_error("not opened");
    }
    once(false);
    for (auto _ : state) {
      once(true);
      state.SetIterationTime(slowest[2].values.back() / 1000);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    Report(state, std::string("slowest_") + kinds[k].name, slowest[k]);
    Report(state, std::string("model_slowest_") + kinds[k].name, model[k]);
  }
  for (std::size_t i = 0; i < std::size(lengths); ++i)
    state.counters[std::string("60min_") + lengthNames[i] + "_med"] = byLength[i].Median();
}
BENCHMARK(BM_CursorMeasurement)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(Repeats());

// --- Find.

void BM_FindWhole10Minutes(benchmark::State& state) {
  OffscreenApp();
  Figures find, model, cpu;
  Opened o;
  try {
    if (!o.Open(Made(Minute10))) throw std::runtime_error("not opened");
    RecordingWindow& window = *o.window;
    const Recording& r = window.recording();
    const FindRequest request{SpikeChannel, SpikeThresholdVolts, Crossing::Above,
                              Direction::Forward};
    const auto once = [&](bool keep) {
      TimedMs(o, [&] {
        window.PlaceCursor(false, std::nullopt);
        window.Key(ViewKey::Fit);
      });
      QSignalSpy finished(&window, &RecordingWindow::findFinished);
      const double ms = TimedMs(o, [&] {
        window.Find(request);
        while (finished.isEmpty())
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      });
      if (finished.isEmpty() || !finished.at(0).at(0).toBool() || !window.cursors().a)
        throw std::runtime_error("the spike was not found");
      const auto start = Clock::now();
      const auto found =
          r.Find(SpikeChannel, SpikeThresholdVolts, Crossing::Above, r.begin(), Direction::Forward);
      const double modelMs = Ms(Clock::now() - start);
      if (found != window.cursors().a)
        throw std::runtime_error("the window found another cycle than the model");
      if (keep) find.Add(ms), model.Add(modelMs), cpu.Add(lastCpuMs);
    };
    once(false);
    for (auto _ : state) {
      once(true);
      state.SetIterationTime(find.values.back() / 1000);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  Report(state, "find_painted", find);
  Report(state, "model_find", model);
  Report(state, "window_cpu", cpu);
  state.counters["ratio_to_model"] = find.Median() / std::max(model.Median(), 1e-6);
}
BENCHMARK(BM_FindWhole10Minutes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(Repeats());

// --- Memory.

// The process's resident memory and its anonymous part, in MB, after freed
// heap went back to the system.
std::pair<double, double> ResidentAndAnonymousMb() {
  const double resident = ResidentMb();
  std::ifstream status("/proc/self/status");
  std::string key;
  double anonymous = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> anonymous;
      break;
    }
    status.ignore(INT_MAX, '\n');
  }
  return {resident, anonymous / 1024};
}

void BM_MemoryThreeSideBySide(benchmark::State& state) {
  OffscreenApp();
  Figures three, threeAnonymous, one, oneAnonymous;
  const std::string indexes[] = {Made(Minute1), Made(Minute10), Made(Minute60)};
  const std::string small = Made(OneFile);
  // Each window zoomed through a few steps, as a user would look.
  const auto look = [](Opened& o) {
    for (int i = 0; i < 12; ++i)
      TimedMs(o, [&] {
        o.window->ZoomAbout(o.window->view().first() + o.window->view().span() / 3, 0.5);
      });
    TimedMs(o, [&] { o.window->Key(ViewKey::Fit); });
  };
  try {
    {  // the first window's one-time costs (fonts, styles) come before
      Opened o;
      if (!o.Open(small)) throw std::runtime_error("not opened");
    }
    for (auto _ : state) {
      const auto before = ResidentAndAnonymousMb();
      {
        Opened o;
        if (!o.Open(small)) throw std::runtime_error("not opened");
        look(o);
        const auto after = ResidentAndAnonymousMb();
        one.Add(after.first - before.first);
        oneAnonymous.Add(after.second - before.second);
      }
      {
        std::vector<std::unique_ptr<Opened>> windows;
        for (const std::string& index : indexes) {
          windows.push_back(std::make_unique<Opened>());
          if (!windows.back()->Open(index)) throw std::runtime_error("not opened");
          look(*windows.back());
        }
        const auto after = ResidentAndAnonymousMb();
        three.Add(after.first - before.first);
        threeAnonymous.Add(after.second - before.second);
      }
      state.SetIterationTime(1e-3);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  Report(state, "three_growth_mb", three);
  Report(state, "three_anon_growth_mb", threeAnonymous);
  Report(state, "one_file_growth_mb", one);
  Report(state, "one_file_anon_growth_mb", oneAnonymous);
}
BENCHMARK(BM_MemoryThreeSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(Repeats());

}  // namespace
}  // namespace trelvan
