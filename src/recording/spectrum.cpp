#include "recording/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <exception>
#include <map>
#include <memory>
#include <numbers>
#include <thread>

#include "device/adc_config.h"

namespace trelvan {

namespace {

// The cosine terms a_k of w[n] = sum_k (-1)^k a_k cos(2 pi k n / N).
std::vector<double> Terms(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::Hann: return {0.5, 0.5};
    case SpectrumWindow::BlackmanHarris: return {0.35875, 0.48829, 0.14128, 0.01168};
    case SpectrumWindow::FlatTop:
      return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
  }
  return {1.0};
}

// Bins either side of a peak that its main lobe covers (the first zero of
// the window's transform).
int HalfLobe(SpectrumWindow window) { return static_cast<int>(Terms(window).size()); }

// The window's transform at `x` bins from its centre (N points, periodic),
// in magnitude.
double Shape(const std::vector<double>& terms, uint32_t length, double x) {
  const double n = static_cast<double>(length);
  auto dirichlet = [&](double y) -> std::complex<double> {
    const double s = std::sin(std::numbers::pi * y / n);
    if (std::fabs(s) < 1e-300) return {n, 0.0};
    return std::polar(std::sin(std::numbers::pi * y) / s, -std::numbers::pi * y * (n - 1) / n);
  };
  std::complex<double> sum = 0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const double c = (k % 2 == 0 ? 1.0 : -1.0) * terms[k] / 2;
    const double kk = static_cast<double>(k);
    sum += c * (dirichlet(x - kk) + dirichlet(x + kk));
  }
  return std::abs(sum);
}

// FFTW's two precisions behind one name.
template <class Real>
struct Fftw;
template <>
struct Fftw<float> {
  using Complex = fftwf_complex;
  using Plan = fftwf_plan;
  static Plan Make(int n, float* in, Complex* out, unsigned flags) { return fftwf_plan_dft_r2c_1d(n, in, out, flags); }
  static void Run(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void* Alloc(std::size_t bytes) { return fftwf_malloc(bytes); }
  static void Free(void* p) { fftwf_free(p); }
};
template <>
struct Fftw<double> {
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static Plan Make(int n, double* in, Complex* out, unsigned flags) { return fftw_plan_dft_r2c_1d(n, in, out, flags); }
  static void Run(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void* Alloc(std::size_t bytes) { return fftw_malloc(bytes); }
  static void Free(void* p) { fftw_free(p); }
};

// Memory FFTW's SIMD code wants (aligned as the arrays the plans were made
// with).
template <class Real>
struct Buffers {
  explicit Buffers(uint32_t n)
      : in(static_cast<Real*>(Fftw<Real>::Alloc(sizeof(Real) * n))),
        out(static_cast<typename Fftw<Real>::Complex*>(
            Fftw<Real>::Alloc(sizeof(typename Fftw<Real>::Complex) * (n / 2 + 1)))) {
    if (!in || !out) throw std::bad_alloc();
  }
  ~Buffers() {
    Fftw<Real>::Free(in);
    Fftw<Real>::Free(out);
  }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  Real* in;
  typename Fftw<Real>::Complex* out;
};

// Plans made once per length and precision, for the process's lifetime
// (FFTW's plans may be executed from any thread at once, on other arrays).
template <class Real>
typename Fftw<Real>::Plan PlanFor(uint32_t n) {
  static std::map<uint32_t, typename Fftw<Real>::Plan> plans;
  std::lock_guard lock(FftwPlannerMutex());
  if (auto it = plans.find(n); it != plans.end()) return it->second;
  // Estimated, not measured: a measured plan runs about twice as fast but
  // takes 1.5 s to make at 65,536 points (a minute at the longest), more
  // than a spectrum of ten million cycles costs with the estimated one.
  const unsigned flags = FFTW_ESTIMATE;
  Buffers<Real> scratch(n);
  auto plan = Fftw<Real>::Make(static_cast<int>(n), scratch.in, scratch.out, flags);
  if (!plan) throw RecordingError("no transform of " + std::to_string(n) + " points could be planned");
  plans.emplace(n, plan);
  return plan;
}

// Windows by kind and length, kept as the plans are.
const std::vector<double>& WindowTable(SpectrumWindow window, uint32_t n) {
  static std::mutex mutex;
  static std::map<std::pair<int, uint32_t>, std::unique_ptr<const std::vector<double>>> tables;
  std::lock_guard lock(mutex);
  auto& table = tables[{static_cast<int>(window), n}];
  if (!table) table = std::make_unique<const std::vector<double>>(WindowValues(window, n));
  return *table;
}

// One thread's share: some channels over every segment of the grid.
struct Share {
  std::vector<std::size_t> slots;        // into the answer's channels
  std::vector<std::vector<double>> sums;  // per slot, sum of |X|^2 per bin
  uint64_t used = 0, skipped = 0;
};

struct Grid {
  uint64_t first = 0;
  uint32_t n = 0, hop = 0;
  uint64_t segments = 0;
};

class Progress {
 public:
  Progress(const SpectrumRequest& r, uint64_t total) : request_(r), total_(total) {}
  void Add(uint64_t work) {
    const uint64_t now = done_.fetch_add(work) + work;
    if (request_.cancel && request_.cancel->load(std::memory_order_relaxed)) throw SpectrumCancelled();
    if (stop_.load(std::memory_order_relaxed)) throw SpectrumCancelled();
    if (!request_.progress) return;
    std::lock_guard lock(mutex_);
    if (now > reported_) {
      reported_ = now;
      request_.progress(now, total_);
    }
  }
  void Stop() { stop_.store(true); }
  bool Cancelled() const { return request_.cancel && request_.cancel->load(); }

 private:
  const SpectrumRequest& request_;
  uint64_t total_;
  std::atomic<uint64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  uint64_t reported_ = 0;
};

// Reads rows [a, a + count) of the recording in one piece per file stretch:
// the codes of all eight channels, which rows are stored (a running count),
// and each stored row's conversion.
class RowReader {
 public:
  explicit RowReader(const Recording& r) : recording_(r) {}

  // Marks which rows are stored; true when rows were read.
  void Place(uint64_t a, uint64_t count) {
    a_ = a;
    count_ = count;
    recording_.Pieces(a, a + count, pieces_);
    stored_.assign(count + 1, 0);
    for (const Recording::Piece& p : pieces_) {
      const uint64_t at = p.first - a;
      for (uint64_t i = 0; i < p.count; ++i) stored_[at + i + 1] = 1;
    }
    for (uint64_t i = 0; i < count; ++i) stored_[i + 1] += stored_[i];
  }
  bool Whole(uint64_t from, uint64_t n) const { return stored_[from + n] - stored_[from] == n; }
  void ReadCodes() {
    codes_.resize(count_ * Channels);
    for (const Recording::Piece& p : pieces_) {
      recording_.files()[p.file]->ReadRows(p.row, p.count, codes_.data() + (p.first - a_) * Channels);
    }
  }
  // Channel c of the rows read, in volts (0 in holes).
  template <class Real>
  void Volts(int c, std::vector<Real>& out) const {
    out.assign(count_, Real(0));
    for (const Recording::Piece& p : pieces_) {
      const RecordedConversion& conversion = recording_.files()[p.file]->conversion();
      const uint64_t at = p.first - a_;
      const int16_t* codes = codes_.data() + at * Channels + c;
      Real* v = out.data() + at;
      // The conversion's own float arithmetic, so the volts are the model's.
      const float step = conversion.fullScaleVolts * (1.0f / 32768.0f);
      const float factor = conversion.factors[static_cast<std::size_t>(c)];
      for (uint64_t i = 0; i < p.count; ++i) v[i] = static_cast<Real>(static_cast<float>(codes[i * Channels]) * step * factor);
    }
  }

 private:
  const Recording& recording_;
  std::vector<Recording::Piece> pieces_;
  std::vector<uint32_t> stored_;
  std::vector<int16_t> codes_;
  uint64_t a_ = 0, count_ = 0;
};

// The mean of n values, summed in double in eight independent lanes.
template <class Real>
double Mean(const Real* x, uint32_t n) {
  double lane[8] = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int k = 0; k < 8; ++k) lane[k] += static_cast<double>(x[i + static_cast<uint32_t>(k)]);
  }
  double sum = 0;
  for (; i < n; ++i) sum += static_cast<double>(x[i]);
  for (const double l : lane) sum += l;
  return sum / n;
}

template <class Real>
void RunShare(const Recording& recording, const SpectrumRequest& request, const Grid& grid, Share& share,
              Progress& progress) {
  const uint32_t n = grid.n;
  const auto plan = PlanFor<Real>(n);
  const std::vector<double>& w = WindowTable(request.window, n);
  Buffers<Real> buffers(n);
  const std::size_t bins = n / 2 + 1;
  share.sums.assign(share.slots.size(), std::vector<double>(bins, 0.0));
  RowReader reader(recording);
  std::vector<Real> volts;
  std::vector<uint64_t> whole;  // segments of the batch without a hole
  // Batches of segments whose rows fill about half a million rows.
  const uint64_t perBatch = std::max<uint64_t>(1, ((1u << 19) > n ? (1u << 19) - n : 0) / grid.hop + 1);
  for (uint64_t j = 0; j < grid.segments; j += perBatch) {
    const uint64_t jEnd = std::min(grid.segments, j + perBatch);
    const uint64_t a = grid.first + j * grid.hop;
    const uint64_t count = (jEnd - 1 - j) * grid.hop + n;
    reader.Place(a, count);
    whole.clear();
    for (uint64_t s = j; s < jEnd; ++s) {
      if (reader.Whole((s - j) * grid.hop, n)) whole.push_back(s);
    }
    share.used += whole.size();
    share.skipped += (jEnd - j) - whole.size();
    if (whole.empty()) {
      progress.Add((jEnd - j) * share.slots.size());
      continue;
    }
    reader.ReadCodes();
    for (std::size_t k = 0; k < share.slots.size(); ++k) {
      reader.Volts<Real>(request.channels[share.slots[k]], volts);
      double* sums = share.sums[k].data();
      for (const uint64_t s : whole) {
        const Real* x = volts.data() + (s - j) * grid.hop;
        // In double up to the transform's input: a mean rounded to float
        // would leave a step of its rounding in every sample, which leaks
        // into the low bins of a channel whose level is far from 0 V.
        const double mean = request.removeMean ? Mean(x, n) : 0.0;
        Real* in = buffers.in;
        for (uint32_t i = 0; i < n; ++i) in[i] = static_cast<Real>((static_cast<double>(x[i]) - mean) * w[i]);
        Fftw<Real>::Run(plan, in, buffers.out);
        const auto* out = buffers.out;
        for (std::size_t b = 0; b < bins; ++b) {
          const double re = out[b][0], im = out[b][1];
          sums[b] += re * re + im * im;
        }
      }
      progress.Add(jEnd - j);
    }
  }
}

const char* ModeName(unsigned mode) {
  switch (mode) {
    case 0: return "IO trigger";
    case 2: return "IO and Period";
    case 3: return "Voltage and Period";
    default: return "Period";
  }
}

// The recording's one sample period, or the reason it has none.
double PeriodOf(const Recording& recording) {
  std::optional<unsigned> otherMode;
  for (const auto& file : recording.files()) {
    const auto& config = file->conversion().config;
    if (config && TriggerMode(*config) != 1) otherMode = TriggerMode(*config);
  }
  if (otherMode) {
    throw RecordingError(std::string("the recording was made in the ") + ModeName(*otherMode) +
                         " mode: its cycles are not evenly spaced in time, so it has no spectrum "
                         "(only recordings of the Period mode have one)");
  }
  const std::optional<double> period = recording.periodUs();
  if (!period || !(*period > 0)) {
    throw RecordingError("the recording's sample period is not known (no Period mode in its sidecars or index), "
                         "so it has no spectrum");
  }
  for (const auto& file : recording.files()) {
    const auto p = file->conversion().periodUs;
    if (p && *p != *period) {
      throw RecordingError("the recording's files have different periods (" + std::to_string(*period) + " and " +
                           std::to_string(*p) + " us): a spectrum needs one");
    }
  }
  return *period;
}

std::vector<SpectrumPeak> FindPeaks(const std::vector<double>& power, SpectrumWindow window, uint32_t n,
                                    double binHz, uint32_t count) {
  std::vector<SpectrumPeak> peaks;
  if (count == 0 || power.size() < 3) return peaks;
  const int half = HalfLobe(window);
  const std::size_t last = power.size() - 1;
  std::vector<std::size_t> found;
  for (std::size_t k = 1; k < last; ++k) {
    if (!(power[k] > 0)) continue;
    bool top = true;
    for (int j = 1; j <= half && top; ++j) {
      const std::size_t d = static_cast<std::size_t>(j);
      if (k >= d && power[k - d] > power[k]) top = false;
      if (k + d <= last && power[k + d] >= power[k]) top = false;
    }
    if (top) found.push_back(k);
  }
  std::sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) { return power[a] > power[b]; });
  if (found.size() > count) found.resize(count);
  const std::vector<double> terms = Terms(window);
  const double centre = Shape(terms, n, 0.0);
  for (const std::size_t k : found) {
    const double left = std::sqrt(power[k - 1]), mid = std::sqrt(power[k]), right = std::sqrt(power[k + 1]);
    // The offset d from bin k where the window's shape, centred on k + d,
    // meets the two neighbours' ratio (the shape falls away from its centre).
    double lo = -0.5, hi = 0.5;
    for (int i = 0; i < 60; ++i) {
      const double d = 0.5 * (lo + hi);
      const double gap = Shape(terms, n, 1 - d) * left - Shape(terms, n, 1 + d) * right;
      (gap < 0 ? lo : hi) = d;
    }
    const double d = 0.5 * (lo + hi);
    peaks.push_back({(static_cast<double>(k) + d) * binHz, mid * centre / Shape(terms, n, d),
                     static_cast<uint32_t>(k)});
  }
  return peaks;
}

}  // namespace

const char* WindowName(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::Hann: return "hann";
    case SpectrumWindow::BlackmanHarris: return "blackman-harris";
    case SpectrumWindow::FlatTop: return "flat-top";
  }
  return "";
}

std::optional<SpectrumWindow> ParseWindow(const std::string& name) {
  for (const SpectrumWindow w : {SpectrumWindow::Hann, SpectrumWindow::BlackmanHarris, SpectrumWindow::FlatTop}) {
    if (name == WindowName(w)) return w;
  }
  return std::nullopt;
}

std::vector<double> WindowValues(SpectrumWindow window, uint32_t length) {
  const std::vector<double> terms = Terms(window);
  std::vector<double> w(length);
  for (uint32_t i = 0; i < length; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
      v += (k % 2 == 0 ? 1.0 : -1.0) * terms[k] *
           std::cos(2.0 * std::numbers::pi * static_cast<double>(k) * i / length);
    }
    w[i] = v;
  }
  return w;
}

WindowFacts FactsOf(SpectrumWindow window, uint32_t length) {
  const std::vector<double> w = WindowValues(window, length);
  double sum = 0, squares = 0;
  for (const double v : w) sum += v, squares += v * v;
  return {sum / length, length * squares / (sum * sum)};
}

double Spectrum::Rms(std::size_t c, std::size_t bin) const { return std::sqrt(channels[c].power[bin]); }
double Spectrum::Dbv(std::size_t c, std::size_t bin) const { return 10.0 * std::log10(channels[c].power[bin]); }
double Spectrum::Density(std::size_t c, std::size_t bin) const { return std::sqrt(channels[c].power[bin] / enbwHz); }

std::mutex& FftwPlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

Spectrum ComputeSpectrum(const Recording& recording, const SpectrumRequest& request) {
  const uint32_t asked = request.segment;
  if (asked < SpectrumRequest::MinSegment || asked > SpectrumRequest::MaxSegment || !std::has_single_bit(asked)) {
    throw RecordingError("a segment of " + std::to_string(asked) + " cycles: give a power of two from " +
                         std::to_string(SpectrumRequest::MinSegment) + " to " +
                         std::to_string(SpectrumRequest::MaxSegment));
  }
  if (request.channels.empty()) throw RecordingError("no channel asked for");
  for (const int c : request.channels) {
    if (c < 0 || c >= Channels) throw RecordingError("no channel " + std::to_string(c + 1));
  }
  if (request.last < request.first) throw RecordingError("the stretch ends before it begins");
  const double periodUs = PeriodOf(recording);
  Spectrum s;
  s.first = request.first;
  s.last = request.last;
  s.window = request.window;
  s.removeMean = request.removeMean;
  s.doublePrecision = request.doublePrecision;
  for (const Recording::Piece& p : recording.Pieces(request.first, request.last + 1)) s.storedCycles += p.count;
  const uint64_t span = request.last - request.first + 1;
  Grid grid;
  grid.first = request.first;
  if (span >= asked) {
    grid.n = asked;
  } else {
    // A short stretch: one transform of its first 2^k cycles.
    if (span < SpectrumRequest::MinSegment) {
      throw RecordingError("the stretch holds " + std::to_string(span) + " cycles: a spectrum needs at least " +
                           std::to_string(SpectrumRequest::MinSegment));
    }
    grid.n = static_cast<uint32_t>(std::bit_floor(span));
    s.single = true;
  }
  grid.hop = grid.n / 2;
  grid.segments = s.single ? 1 : (span - grid.n) / grid.hop + 1;
  s.segment = grid.n;
  s.sampleRateHz = 1e6 / periodUs;
  s.binHz = s.sampleRateHz / grid.n;
  s.facts = FactsOf(request.window, grid.n);
  s.enbwHz = s.facts.enbwBins * s.binHz;

  // Channels dealt out in turn to the threads; the first share runs here.
  const std::size_t threads = std::clamp<std::size_t>(request.threads, 1, request.channels.size());
  std::vector<Share> shares(threads);
  for (std::size_t k = 0; k < request.channels.size(); ++k) shares[k % threads].slots.push_back(k);
  Progress progress(request, grid.segments * request.channels.size());
  auto run = [&](Share& share) {
    if (request.doublePrecision) {
      RunShare<double>(recording, request, grid, share, progress);
    } else {
      RunShare<float>(recording, request, grid, share, progress);
    }
  };
  std::vector<std::exception_ptr> failed(threads);
  std::vector<std::thread> others;
  for (std::size_t t = 1; t < threads; ++t) {
    others.emplace_back([&, t] {
      try {
        run(shares[t]);
      } catch (...) {
        failed[t] = std::current_exception();
        progress.Stop();
      }
    });
  }
  try {
    run(shares[0]);
  } catch (...) {
    failed[0] = std::current_exception();
    progress.Stop();
  }
  for (std::thread& t : others) t.join();
  // A real failure is told before the stop it caused in the other threads.
  for (const std::exception_ptr& e : failed) {
    if (!e) continue;
    try {
      std::rethrow_exception(e);
    } catch (const SpectrumCancelled&) {
    }
  }
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }

  s.segmentsUsed = shares[0].used;
  s.segmentsSkipped = shares[0].skipped;
  if (s.segmentsUsed == 0) {
    throw RecordingError(std::string(s.single ? "the stretch's " : "every segment of ") + std::to_string(grid.n) +
                         " cycles" + (s.single ? " spans" : " in the stretch spans") +
                         " a loss: give another stretch or a shorter segment");
  }
  const std::vector<double> w = WindowValues(request.window, grid.n);
  double sum = 0;
  for (const double v : w) sum += v;
  const double scale = 1.0 / (sum * sum * static_cast<double>(s.segmentsUsed));
  s.channels.resize(request.channels.size());
  for (const Share& share : shares) {
    for (std::size_t k = 0; k < share.slots.size(); ++k) {
      ChannelSpectrum& c = s.channels[share.slots[k]];
      c.channel = request.channels[share.slots[k]];
      c.power = share.sums[k];
      for (std::size_t b = 0; b < c.power.size(); ++b) {
        const bool edge = b == 0 || b + 1 == c.power.size();
        c.power[b] *= (edge ? 1.0 : 2.0) * scale;
      }
      c.peaks = FindPeaks(c.power, request.window, grid.n, s.binHz, request.peaks);
    }
  }
  return s;
}

}  // namespace trelvan
